#pragma once
// The island's generator, the land mesh and the palette ramps; the record is island_record.h.
#include <cstdint>

#include "island_record.h"
#include "tarngl/random.h"
#include "tarngl/sys.h"

bool holm_island_init();
void holm_island_shutdown();
holm_island holm_island_random(tarngl_random_seed *seed);
holm_island holm_island_lerp(const holm_island *from, const holm_island *to, double t);
float holm_island_update_model(const holm_island *island);
// The land mesh with island's heights as holm_island_update_model leaves it, without the upload
// (no GL needed); it holds them until the next rewrite. Null before holm_island_init.
const tarngl_vertex *holm_island_land_mesh(const holm_island *island, int32_t *num_vertices);

// Draws candidates from seed until one has at least 100 units of land above the water; its
// mesh is the one left in model 0. Panics, naming the mesh file, when none of
// HOLM_ISLAND_MAX_CANDIDATES does.
constexpr int32_t HOLM_ISLAND_MAX_CANDIDATES = 100000;
holm_island holm_island_random_accepted(tarngl_random_seed *seed);
// The same search on the CPU alone (no GL needed): the land mesh in memory holds the kept
// island's heights, model 0 is left as it was.
holm_island holm_island_find_accepted(tarngl_random_seed *seed);
// The start island of a seed: the first accepted island drawn from it.
holm_island holm_island_start(int64_t seed);

// Palette ramps.
void holm_color_ramp_palette(const holm_float_color *points, tarngl_sys_color *out, int64_t count);
tarngl_sys_color holm_float_color_to_sys_color(holm_float_color c);
holm_float_color holm_float_color_blend(holm_float_color a, holm_float_color b, double t);
// The palette picture's pixels: two rows of 8, the ground ramp in pixels 1-7 and the sky ramp
// in 9-15. Pixel 1, the bottom colour, is also the sea and the clear colour; pixels 0 and 8 are
// only entries of the GIF colour table (8 is white).
enum : int64_t {
    HOLM_PALETTE_PIXELS = 16,
    HOLM_PALETTE_BOTTOM = 1,
    HOLM_PALETTE_WHITE = 8,
};
// Both ramps into the palette picture.
void holm_island_build_palette(const holm_island *island, tarngl_sys_color *palette_pixels);
