#pragma once
// The places the program gives its things in the engine's tables. Shader slots and framebuffers
// are table positions; images and models are ids the program picks.
#include <cstdint>

#include "tarngl/sys.h"

// Shader slots. Slots 1 and 3 keep the engine's own textured and composition shaders; the
// program's flat shader replaces the engine's in slot 0, for every flat 2D shape.
enum holm_shader_slot : uint32_t {
    HOLM_SHADER_FLAT = tarngl_shader_flat,
    HOLM_SHADER_TEXTURE = tarngl_shader_texture, // framebuffer panes and sprites
    HOLM_SHADER_ISLAND = tarngl_shader_model,
    HOLM_SHADER_COMPOSE = tarngl_shader_post,
    HOLM_SHADER_SKY = 4,
    HOLM_SHADER_REFLECTION = 5,
};

// Framebuffers: the scene is drawn into one and laid into the other, which the engine composes
// onto the window.
enum holm_framebuffer : int32_t {
    HOLM_FRAMEBUFFER_COMPOSED = 0,
    HOLM_FRAMEBUFFER_SCENE = 1,
    HOLM_NUM_FRAMEBUFFERS = 2,
};

// Images.
enum holm_image : int32_t {
    HOLM_IMAGE_PALETTE = 0, // HOLM_PALETTE_SIZE, rebuilt from the island every update
    HOLM_IMAGE_FONT = 1,    // the glyphs and, below them, the menu icons
    HOLM_IMAGE_DITHER = 2,  // the reflection's threshold pattern
};

constexpr tarngl_ivec HOLM_PALETTE_SIZE = {8, 2};

// Models.
enum holm_model : int32_t {
    HOLM_MODEL_LAND = 0, // the land mesh at the island's heights
    HOLM_MODEL_SKY = 1,  // the sky sphere, also drawn small as the moon
};

// The sheets of the font image: 6 x 12 glyphs, and the 10 x 14 menu icons below them.
constexpr tarngl_sprite HOLM_FONT = {HOLM_IMAGE_FONT, {0, 0}, {6, 12}};
constexpr tarngl_sprite HOLM_ICONS = {HOLM_IMAGE_FONT, {0, 96}, {10, 14}};
