#pragma once
// The island's fields, each written once: where it lives in holm_island, its range, its step and
// how it wraps and blends. The menu's sliders and lists, the island code's checks and the blend
// are made from this table, and so can any other editor of the island (the page's).
#include <array>
#include <cstddef>
#include <cstdint>

#include "island_record.h"

enum : int32_t {
    HOLM_FIELD_PLAIN = 0, // a double kept between min and max
    HOLM_FIELD_WRAP = 1,  // a double whose steps wrap around from max to min (tarngl_fwrap)
    HOLM_FIELD_SHAPE = 2, // a bump's shape: an int64_t, 0 to count - 1, naming one of names
    HOLM_FIELD_COLOR = 3, // a channel of a colour: a double kept between 0 and 1
};

// How a blend takes a field from one island to the other.
enum : int32_t {
    HOLM_BLEND_LINE = 0,   // along the straight line (tarngl_finterpolate)
    HOLM_BLEND_ARC = 1,    // an angle, along the shorter arc (tarngl_angle_lerp)
    HOLM_BLEND_SWITCH = 2, // the first island's value up to half way, the second's after
};

// A group of fields, listed together: a submenu of the menu, which uses the ids as its menu
// ids. 0 is the root, which holds no field.
struct holm_island_field_group {
    int32_t id;
    int32_t parent;
    char name[16];
};

// Fields of no group are not edited by hand: the sky ramp's ends, which follow the ground's.
constexpr int32_t HOLM_FIELD_NO_GROUP = -1;

struct holm_island_field {
    char name[24];  // unique: the group's name and the label, "bump 1 angle"
    char label[16]; // the menu's: "angle"
    int32_t group;  // id of the group that lists it, or HOLM_FIELD_NO_GROUP
    int32_t kind;   // HOLM_FIELD_*
    int32_t blend;  // HOLM_BLEND_*
    size_t offset;  // of the double (a shape: the int64_t) in holm_island
    double min, max;
    double step;              // what one update of a held direction key adds (a shape: 1)
    int64_t count;            // a shape: how many there are; 0 for the others
    const char *const *names; // a shape: their names; null for the others
};

// A held direction key moves a slider by this share of its range each update.
constexpr double HOLM_FIELD_KEY_STEP = 0.015;

constexpr int64_t HOLM_ISLAND_FIELD_GROUP_COUNT = 12;
constexpr int64_t HOLM_ISLAND_FIELD_COUNT = 46;

// In the menu's order: the five bumps, the colours (bottom, middle, top, sky), the moon; then
// the fields of no group.
extern const std::array<holm_island_field_group, HOLM_ISLAND_FIELD_GROUP_COUNT>
    holm_island_field_groups;
extern const std::array<holm_island_field, HOLM_ISLAND_FIELD_COUNT> holm_island_fields;

// The group of that id, or null.
const holm_island_field_group *holm_island_field_group_of(int32_t id);

// Where the field lives in island: its double (not for a shape), its int64_t (a shape only).
double *holm_island_field_value(holm_island *island, const holm_island_field *field);
int64_t *holm_island_field_shape(holm_island *island, const holm_island_field *field);

// The field of either kind as a double (its writing half, for tests: testing.h).
double holm_island_field_get(const holm_island *island, const holm_island_field *field);
// The field of from into to, bit for bit.
void holm_island_field_copy(holm_island *to, const holm_island *from,
                            const holm_island_field *field);

// The smallest value the program's own controls, blends and draws give the field: min, or for
// a wrapping field whose single-precision span overshoots the range, max - span, where
// tarngl_fwrap lands a value of max.
double holm_island_field_lowest(const holm_island_field *field);

// Whether an island code may hold value for the field: what the program itself can make, from
// holm_island_field_lowest to max, give or take a blend's rounding; a shape, one of the count.
bool holm_island_field_accepts(const holm_island_field *field, double value);

// How far beyond those ends a blend's arithmetic may land.
constexpr double HOLM_FIELD_ROUNDING = 1e-9;
