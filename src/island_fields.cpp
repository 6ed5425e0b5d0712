#include "island_fields.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "tarngl/math.h"

// Indexed by a bump's type; the sixth stands for the count and is never shown.
const char *const blob_type_name_array[6] = {"mound", "plateau", "spike",
                                             "noise", "dip",     "max error"};

// ---- The rows ------------------------------------------------------------------------------

// One field of a bump, a colour or the moon, relative to its record.
struct _holm_field_row {
    const char *label;
    int32_t kind;
    int32_t blend;
    size_t offset;
    double min, max;
};

static constexpr _holm_field_row _bump_rows[] = {
    {"type", HOLM_FIELD_SHAPE, HOLM_BLEND_SWITCH, offsetof(holm_blob, type), 0.0, 4.0},
    {"radius", HOLM_FIELD_PLAIN, HOLM_BLEND_LINE, offsetof(holm_blob, radius), 0.0, 1.0},
    {"height", HOLM_FIELD_PLAIN, HOLM_BLEND_LINE, offsetof(holm_blob, height), 0.0, 0.5},
    {"angle", HOLM_FIELD_WRAP, HOLM_BLEND_ARC, offsetof(holm_blob, angle), 0.0, TARNGL_TAU},
    {"dist", HOLM_FIELD_PLAIN, HOLM_BLEND_LINE, offsetof(holm_blob, dist), -0.9, 0.9},
};

static constexpr _holm_field_row _channel_rows[] = {
    {"red", HOLM_FIELD_COLOR, HOLM_BLEND_LINE, offsetof(holm_float_color, r), 0.0, 1.0},
    {"green", HOLM_FIELD_COLOR, HOLM_BLEND_LINE, offsetof(holm_float_color, g), 0.0, 1.0},
    {"blue", HOLM_FIELD_COLOR, HOLM_BLEND_LINE, offsetof(holm_float_color, b), 0.0, 1.0},
};

static constexpr _holm_field_row _moon_rows[] = {
    {"size", HOLM_FIELD_PLAIN, HOLM_BLEND_LINE, offsetof(holm_island, moon_size), 0.0, 1.0},
    {"height", HOLM_FIELD_PLAIN, HOLM_BLEND_LINE, offsetof(holm_island, moon_height), 0.0, 1.0},
    // In turns, and not blended as an angle: along the straight line.
    {"angle", HOLM_FIELD_WRAP, HOLM_BLEND_LINE, offsetof(holm_island, moon_angle), 0.0, 1.0},
};

// The colours in the menu's order (the ground's are stored bottom, top, middle), then the sky
// ramp's ends, which are copied from the ground's bottom and middle.
struct _holm_color_place {
    const char *name;
    int32_t group;
    size_t offset;
};

static constexpr _holm_color_place _color_places[] = {
    {"bottom", 8, offsetof(holm_island, colors) + 0 * sizeof(holm_float_color)},
    {"middle", 9, offsetof(holm_island, colors) + 2 * sizeof(holm_float_color)},
    {"top", 10, offsetof(holm_island, colors) + 1 * sizeof(holm_float_color)},
    {"sky", 11, offsetof(holm_island, sky_colors) + 1 * sizeof(holm_float_color)},
    {"sky bottom", HOLM_FIELD_NO_GROUP, offsetof(holm_island, sky_colors)},
    {"sky middle", HOLM_FIELD_NO_GROUP,
     offsetof(holm_island, sky_colors) + 2 * sizeof(holm_float_color)},
};

static_assert(5 * std::size(_bump_rows) + std::size(_color_places) * std::size(_channel_rows) +
                      std::size(_moon_rows) ==
                  HOLM_ISLAND_FIELD_COUNT,
              "one count for the rows above");
static_assert(1 + 5 + 1 + 4 + 1 == HOLM_ISLAND_FIELD_GROUP_COUNT,
              "the bumps, five bumps, the colours, four of them, the moon");

constexpr int32_t _HOLM_FIRST_BUMP_GROUP = 2;
constexpr int32_t _HOLM_MOON_GROUP = 12;

// ---- Building the tables (at compile time: a name too long for its room stops the build) ---

template <size_t N> static constexpr void _holm_join(char (&out)[N], const char *a, const char *b) {
    size_t n = 0;
    for (; *a; a++)
        out[n++] = *a;
    if (n > 0 && *b) out[n++] = ' ';
    for (; *b; b++)
        out[n++] = *b;
    out[n] = '\0';
}

static constexpr holm_island_field _holm_field(const char *group_name, int32_t group, size_t base,
                                               const _holm_field_row &row) {
    holm_island_field f = {};
    _holm_join(f.name, group_name, row.label);
    _holm_join(f.label, "", row.label);
    f.group = group;
    f.kind = row.kind;
    f.blend = row.blend;
    f.offset = base + row.offset;
    f.min = row.min;
    f.max = row.max;
    if (row.kind == HOLM_FIELD_SHAPE) {
        f.step = 1.0;
        f.count = (int64_t)(row.max - row.min) + 1;
        f.names = blob_type_name_array;
    } else {
        // As the menu works it out for a key: the range times the stick's 1, times the share.
        f.step = (row.max - row.min) * 1.0 * HOLM_FIELD_KEY_STEP;
    }
    return f;
}

static constexpr std::array<holm_island_field_group, HOLM_ISLAND_FIELD_GROUP_COUNT>
_holm_build_groups() {
    std::array<holm_island_field_group, HOLM_ISLAND_FIELD_GROUP_COUNT> groups = {};
    size_t n = 0;
    groups[n++] = {1, 0, "bumps"};
    for (int32_t k = 0; k < 5; k++) {
        holm_island_field_group &g = groups[n++];
        g = {_HOLM_FIRST_BUMP_GROUP + k, 1, {}};
        const char digit[2] = {(char)('1' + k), '\0'};
        _holm_join(g.name, "bump", digit);
    }
    groups[n++] = {7, 0, "colors"};
    for (const _holm_color_place &c : _color_places)
        if (c.group != HOLM_FIELD_NO_GROUP) {
            holm_island_field_group &g = groups[n++];
            g = {c.group, 7, {}};
            _holm_join(g.name, "", c.name);
        }
    groups[n++] = {_HOLM_MOON_GROUP, 0, "moon"};
    return groups;
}

static constexpr std::array<holm_island_field_group, HOLM_ISLAND_FIELD_GROUP_COUNT> _groups =
    _holm_build_groups();

static constexpr std::array<holm_island_field, HOLM_ISLAND_FIELD_COUNT> _holm_build_fields() {
    std::array<holm_island_field, HOLM_ISLAND_FIELD_COUNT> fields = {};
    size_t n = 0;
    for (int32_t k = 0; k < 5; k++) {
        size_t base = offsetof(holm_island, blobs) + (size_t)k * sizeof(holm_blob);
        for (const _holm_field_row &row : _bump_rows)
            fields[n++] = _holm_field(_groups[1 + k].name, _HOLM_FIRST_BUMP_GROUP + k, base, row);
    }
    // The colours of a group first (the menu's), those of none after the moon.
    for (const _holm_color_place &c : _color_places)
        if (c.group != HOLM_FIELD_NO_GROUP)
            for (const _holm_field_row &row : _channel_rows)
                fields[n++] = _holm_field(c.name, c.group, c.offset, row);
    for (const _holm_field_row &row : _moon_rows)
        fields[n++] = _holm_field("moon", _HOLM_MOON_GROUP, 0, row);
    for (const _holm_color_place &c : _color_places)
        if (c.group == HOLM_FIELD_NO_GROUP)
            for (const _holm_field_row &row : _channel_rows)
                fields[n++] = _holm_field(c.name, c.group, c.offset, row);
    return fields;
}

constinit const std::array<holm_island_field_group, HOLM_ISLAND_FIELD_GROUP_COUNT>
    holm_island_field_groups = _groups;
constinit const std::array<holm_island_field, HOLM_ISLAND_FIELD_COUNT> holm_island_fields =
    _holm_build_fields();

// ---- Access --------------------------------------------------------------------------------

const holm_island_field_group *holm_island_field_group_of(int32_t id) {
    for (const holm_island_field_group &g : holm_island_field_groups)
        if (g.id == id) return &g;
    return nullptr;
}

double *holm_island_field_value(holm_island *island, const holm_island_field *field) {
    // The record is plain data: a field's offset names a double inside it.
    void *at = reinterpret_cast<char *>(island) + field->offset;
    return static_cast<double *>(at);
}

int64_t *holm_island_field_shape(holm_island *island, const holm_island_field *field) {
    void *at = reinterpret_cast<char *>(island) + field->offset;
    return static_cast<int64_t *>(at);
}

double holm_island_field_get(const holm_island *island, const holm_island_field *field) {
    const char *at = reinterpret_cast<const char *>(island) + field->offset;
    if (field->kind == HOLM_FIELD_SHAPE) {
        int64_t shape;
        std::memcpy(&shape, at, sizeof(shape));
        return (double)shape;
    }
    double value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void _holm_island_field_set(holm_island *island, const holm_island_field *field, double value) {
    if (field->kind == HOLM_FIELD_SHAPE) {
        // Compared before the conversion, which is undefined outside int64_t's range.
        double top = (double)(field->count - 1);
        int64_t shape = value >= 0.0 ? (int64_t)(value < top ? value : top) : 0;
        *holm_island_field_shape(island, field) = shape;
        return;
    }
    *holm_island_field_value(island, field) = value;
}

void holm_island_field_copy(holm_island *to, const holm_island *from,
                            const holm_island_field *field) {
    static_assert(sizeof(double) == sizeof(int64_t), "every field is eight bytes");
    std::memcpy(reinterpret_cast<char *>(to) + field->offset,
                reinterpret_cast<const char *>(from) + field->offset, sizeof(double));
}

double holm_island_field_lowest(const holm_island_field *field) {
    if (field->kind != HOLM_FIELD_WRAP) return field->min;
    // tarngl_fwrap steps by the range rounded to single precision. Where that span is longer
    // than the range, a value of max (a slider dragged to its end) wraps to max - span, a hair
    // below min, and so can anything a blend or a key step wraps.
    double span = (double)(float)(field->max - field->min);
    return std::fmin(field->min, field->max - span);
}

bool holm_island_field_accepts(const holm_island_field *field, double value) {
    if (field->kind == HOLM_FIELD_SHAPE)
        return value >= 0.0 && value < (double)field->count && value == std::floor(value);
    // NaN fails both comparisons.
    return value >= holm_island_field_lowest(field) - HOLM_FIELD_ROUNDING &&
           value <= field->max + HOLM_FIELD_ROUNDING;
}
