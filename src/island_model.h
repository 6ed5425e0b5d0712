#pragma once
// The island as geometry for the model files (glTF, OBJ, STL, 3MF), made on the CPU from the
// land mesh exactly as the window draws it: the land above the water, the sea disc and the moon,
// each a list of flat triangles cut along the colour bands, so that every triangle has one
// colour of the palette; and the closed solid a printer takes.
//
// Everything is in the program's units and axes (Y up, the water line at 0); the files scale it.
#include <cstdint>
#include <vector>

#include "island.h"

struct holm_model_point {
    float x, y, z;
};

// Triangles, three corners each, counter-clockwise seen from outside; one palette pixel each
// (HOLM_PALETTE_PIXELS: 1-7 the ground row, 9-15 the sky row).
struct holm_model_mesh {
    std::vector<holm_model_point> corners;
    std::vector<uint8_t> pixels; // one per triangle
};

struct holm_model_scene {
    holm_model_mesh land; // above the water line
    holm_model_mesh sea;  // a disc at the water line, the clear colour
    holm_model_mesh moon; // where the island places it; empty when it is under the horizon
    holm_model_point moon_centre;
    // The widest extent of the land mesh along X or Z: the width of what a file calls its size.
    float width;
    tarngl_sys_color palette[HOLM_PALETTE_PIXELS];
};

// The palette pixel the window gives a point of the land at height y (above 0), and the same
// for the moon (the sky row): floor(9.6 y) + 2 of the row, at most its last.
int32_t holm_model_band_pixel(double y, bool sky);

// The scene of island. Needs holm_island_init (the land mesh) and reads the sky mesh for the
// moon; false with the reason (size bytes) when that cannot be read. Rewrites the heights of the
// land mesh in memory to island's, as a refresh of the window's land model does.
bool holm_model_scene_of(const holm_island *island, holm_model_scene *scene, char *error,
                         size_t size);

// A closed solid to print: the land over the whole mesh (the sea floor raised to the water
// line), walls down from its edge and a base plate base units thick under the water line. Every
// edge is shared by exactly two triangles that run it in opposite directions. The walls and the
// base take the clear colour.
holm_model_mesh holm_model_solid(const holm_island *island, double base);

// The land mesh's triangles with island's heights cut along the water line and the band edges
// (for tests): above is the land as the window draws it, below the rest of the mesh with its
// height set to the water line.
void holm_model_land_pieces(const holm_island *island, holm_model_mesh *above,
                            holm_model_mesh *below);
