#pragma once
// The island record and the names of its bumps' shapes, apart from the generator (island.h),
// so that the table of its fields (island_fields.h), which the generator's blend reads, can
// name them without reaching up.
#include <cstdint>

struct holm_float_color {
    double r, g, b;
};

// One bump. type: 0 mound, 1 plateau, 2 spike, 3 noise, 4 dip.
struct holm_blob {
    int64_t type;
    double angle;
    double dist;
    double height;
    double radius;
};

struct holm_island {
    holm_float_color colors[3];     // bottom, top, middle
    holm_float_color sky_colors[3]; // bottom, sky, middle (0 and 2 copied from colors)
    double moon_size;
    double moon_height;
    double moon_angle;
    holm_blob blobs[5];
    bool randomize;
    bool save_gif;
    bool quit;
};

extern const char *const blob_type_name_array[6];
