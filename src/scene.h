#pragma once
// The 3D scene: the island, its dithered reflection, the sky sphere and the moon, drawn into the
// scene framebuffer and laid into the composed one (resources.h).
#include <cstdint>

#include "camera.h"
#include "island.h"

// Compiles the scene's four shaders into their slots; a source that does not compile stops the
// program with the compiler's log, as every engine shader does.
void holm_scene_load_shaders();
// Binds the uniforms that never change.
void holm_scene_bind_fixed_uniforms();

// The moon's model matrix for an island.
tarngl_fmat holm_scene_moon_matrix(const holm_island *island);
// One frame of the scene into the scene framebuffer, for a render area of w x h; leaves depth
// testing off.
void holm_scene_draw(const holm_island *island, const holm_camera *camera, int64_t w, int64_t h);
// Lays the scene framebuffer into the composed one, which the window shows.
void holm_scene_compose(int64_t w, int64_t h);
