#include "island.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "island_fields.h"
#include "paths.h"
#include "resources.h"
#include "tarngl/log.h"
#include "tarngl/math.h"

// The land mesh as read from its file, and that file's path.
static tarngl_vertex *_model_data = nullptr;
static int32_t _model_num_vertices = 0;
static char _model_path[1024];

// Heights depend only on (x, z), and the mesh is made of independent triangles, so every point is
// listed several times. Each distinct (x, z) is evaluated once per rewrite and its height copied
// into every vertex that shares it.
struct _holm_point {
    double x, z;
};
static _holm_point *_points = nullptr;
static int32_t _num_points = 0;
static int32_t *_vertex_point = nullptr; // per vertex: its index in _points
static float *_point_heights = nullptr;  // scratch, one per point

// ---- Heights -------------------------------------------------------------------------------

// One bump's contribution at offset d from its centre, m = |d|, scale = 2 * radius + 0.2.
// type must be 0..4.
static inline float _holm_blob_value(int64_t type, tarngl_fvec d, double m, double scale,
                                     double height) {
    double mp = m / scale;
    double v = 0.0;
    switch (type) {
    case 0: {
        double c = tarngl_fclamp(1.0 - 1.5 * mp, 0.0, 1.0);
        v = c * c;
        break;
    }
    case 1:
        v = 1.0 - tarngl_fsmoothstep((float)mp, 0.2, 0.3);
        break;
    case 2:
        v = 1.0 - 3.0 * mp;
        break;
    case 3: {
        // Seeded from the offset, so the noise stays put relative to the bump.
        tarngl_random_seed seed =
            tarngl_random_seed_init((int64_t)(d.x * 100000.0 + d.y * 10000.0));
        double r = tarngl_random_float(&seed);
        v = (1.0 - mp) * ((2.0 * r - 1.0) * 0.5);
        break;
    }
    case 4: {
        double c = tarngl_fclamp(1.0 - 1.5 * mp, 0.0, 1.0);
        v = -(c * c);
        break;
    }
    }
    if (type == 4)
        v = tarngl_fclamp(v, -1.0, 0.0);
    else
        v = tarngl_fclamp(v, 0.0, 1.0);
    return (float)(v * height);
}

static inline bool _holm_blob_type_valid(int64_t type) {
    return (uint64_t)type <= 4;
}

float _holm_blob_height(const holm_blob *blob, double x, double z) {
    tarngl_fvec centre = tarngl_fvec_scale_val(tarngl_angle_to_fvec(blob->angle), blob->dist);
    tarngl_fvec d = tarngl_fvec_sub({x, z}, centre);
    double m = tarngl_fvec_magnitude(d);
    if (!_holm_blob_type_valid(blob->type)) return 0.0f;
    return _holm_blob_value(blob->type, d, m, blob->radius + blob->radius + 0.2, blob->height);
}

static inline double _holm_falloff(double x, double z) {
    return tarngl_fsmoothstep((float)(1.0 - std::sqrt(x * x + z * z)), 0.1, 0.2);
}

float _holm_island_height_at_point(const holm_island *island, double x, double z) {
    double s = 0.0;
    for (const holm_blob &blob : island->blobs)
        s += _holm_blob_height(&blob, x, z);
    double f = _holm_falloff(x, z);
    return (float)(s * f - 0.1);
}

// Per-bump values that do not depend on the point, worked out once per rewrite.
struct _holm_bump_prep {
    int64_t type;
    tarngl_fvec centre;
    double scale;
    double height;
};

struct _holm_island_prep {
    _holm_bump_prep bumps[5];
    int32_t num_bumps;
    // Every bump is finite wherever it is evaluated, so where the fall-off is 0 the height is
    // -0.1 whatever the bumps add up to, and they need not be evaluated there.
    bool skip_outside;
};

static _holm_island_prep _holm_prepare(const holm_island *island) {
    _holm_island_prep prep = {};
    prep.skip_outside = true;
    for (const holm_blob &blob : island->blobs) {
        // A bump of another type adds exactly 0, which leaves the sum as it is.
        if (!_holm_blob_type_valid(blob.type)) continue;
        _holm_bump_prep &b = prep.bumps[prep.num_bumps++];
        b.type = blob.type;
        b.centre = tarngl_fvec_scale_val(tarngl_angle_to_fvec(blob.angle), blob.dist);
        b.scale = blob.radius + blob.radius + 0.2;
        b.height = blob.height;
        bool finite = std::isfinite(b.centre.x) && std::isfinite(b.centre.y) &&
                      std::isfinite(b.height) && std::isfinite(b.scale) && b.scale > 0.0;
        if (!finite) prep.skip_outside = false;
    }
    return prep;
}

static inline float _holm_prepared_height(const _holm_island_prep *prep, double x, double z) {
    double f = _holm_falloff(x, z);
    if (f == 0.0 && prep->skip_outside) return (float)(0.0 - 0.1);
    double s = 0.0;
    for (int32_t k = 0; k < prep->num_bumps; k++) {
        const _holm_bump_prep &b = prep->bumps[k];
        tarngl_fvec d = tarngl_fvec_sub({x, z}, b.centre);
        s += _holm_blob_value(b.type, d, tarngl_fvec_magnitude(d), b.scale, b.height);
    }
    return (float)(s * f - 0.1);
}

float _holm_island_write_heights(const holm_island *island, tarngl_vertex *vertices,
                                 int32_t num_vertices) {
    _holm_island_prep prep = _holm_prepare(island);
    double sum = 0.0;
    if (vertices == _model_data && num_vertices == _model_num_vertices && _vertex_point) {
        for (int32_t p = 0; p < _num_points; p++)
            _point_heights[p] = _holm_prepared_height(&prep, _points[p].x, _points[p].z);
        for (int32_t i = 0; i < num_vertices; i++) {
            float h = _point_heights[_vertex_point[i]];
            vertices[i].position[1] = h;
            if (h > 0.0f) sum += h;
        }
    } else {
        for (int32_t i = 0; i < num_vertices; i++) {
            float h =
                _holm_prepared_height(&prep, vertices[i].position[0], vertices[i].position[2]);
            vertices[i].position[1] = h;
            if (h > 0.0f) sum += h;
        }
    }
    return (float)sum;
}

float holm_island_update_model(const holm_island *island) {
    float sum = _holm_island_write_heights(island, _model_data, _model_num_vertices);
    tarngl_sys_update_model_from_data(HOLM_MODEL_LAND, _model_num_vertices, _model_data);
    return sum;
}

const tarngl_vertex *holm_island_land_mesh(const holm_island *island, int32_t *num_vertices) {
    *num_vertices = _model_num_vertices;
    if (!_model_data) return nullptr;
    _holm_island_write_heights(island, _model_data, _model_num_vertices);
    return _model_data;
}

tarngl_vertex *_holm_island_vertices() {
    return _model_data;
}
int32_t _holm_island_num_vertices() {
    return _model_num_vertices;
}

// ---- The land mesh -------------------------------------------------------------------------

static uint64_t _holm_point_key(const tarngl_vertex &v) {
    uint32_t x, z;
    std::memcpy(&x, &v.position[0], 4);
    std::memcpy(&z, &v.position[2], 4);
    return (uint64_t)x << 32 | z;
}

// Groups the vertices by the exact bits of their (x, z).
static void _holm_build_point_index() {
    int32_t n = _model_num_vertices > 0 ? _model_num_vertices : 0;
    _vertex_point = (int32_t *)std::malloc(sizeof(int32_t) * (n > 0 ? n : 1));
    _points = (_holm_point *)std::malloc(sizeof(_holm_point) * (n > 0 ? n : 1));
    _point_heights = (float *)std::malloc(sizeof(float) * (n > 0 ? n : 1));
    if (!_vertex_point || !_points || !_point_heights)
        TARNGL_PANIC("Out of memory for the land mesh index");
    int32_t *order = (int32_t *)std::malloc(sizeof(int32_t) * (n > 0 ? n : 1));
    if (!order) TARNGL_PANIC("Out of memory for the land mesh index");
    for (int32_t i = 0; i < n; i++)
        order[i] = i;
    std::sort(order, order + n, [](int32_t a, int32_t b) {
        return _holm_point_key(_model_data[a]) < _holm_point_key(_model_data[b]);
    });
    _num_points = 0;
    for (int32_t k = 0; k < n; k++) {
        const tarngl_vertex &v = _model_data[order[k]];
        if (k == 0 || _holm_point_key(v) != _holm_point_key(_model_data[order[k - 1]]))
            _points[_num_points++] = {v.position[0], v.position[2]};
        _vertex_point[order[k]] = _num_points - 1;
    }
    std::free(order);
}

void holm_island_shutdown() {
    std::free(_model_data);
    std::free(_points);
    std::free(_vertex_point);
    std::free(_point_heights);
    _model_data = nullptr;
    _points = nullptr;
    _vertex_point = nullptr;
    _point_heights = nullptr;
    _model_num_vertices = 0;
    _num_points = 0;
}

bool _holm_island_init_from(const char *path) {
    void *data = nullptr;
    int32_t num_bytes = 0;
    if (!TARNGL_LOAD_MODEL_FILE(path, &data, &num_bytes, TARNGL_MODEL_MIN_VERTICES)) return false;
    holm_island_shutdown();
    _model_data = (tarngl_vertex *)data;
    _model_num_vertices = num_bytes / (int32_t)sizeof(tarngl_vertex);
    snprintf(_model_path, sizeof(_model_path), "%s", path);
    _holm_build_point_index();
    return true;
}

bool holm_island_init() {
    return _holm_island_init_from(holm_data_path("model/land.vmb").text);
}

// ---- Random islands and blends -------------------------------------------------------------

holm_island holm_island_random(tarngl_random_seed *seed) {
    holm_island island = {};
    for (holm_float_color &c : island.colors) {
        c.r = tarngl_random_float(seed);
        c.g = tarngl_random_float(seed);
        c.b = tarngl_random_float(seed);
    }
    island.moon_size = tarngl_random_float(seed);
    island.moon_height = tarngl_random_float(seed);
    island.moon_angle = tarngl_random_float(seed);
    for (int k = 0; k < 3; k++)
        island.sky_colors[k] = island.colors[k];
    island.sky_colors[1].r = tarngl_random_float(seed);
    island.sky_colors[1].g = tarngl_random_float(seed);
    island.sky_colors[1].b = tarngl_random_float(seed);
    for (holm_blob &blob : island.blobs) {
        blob.type = tarngl_random_int(seed, 5);
        blob.angle = tarngl_random_float(seed) * TARNGL_TAU;
        blob.dist = tarngl_random_float(seed) * 1.8 - 0.9;
        blob.height = tarngl_random_float(seed) * 0.5;
        blob.radius = tarngl_random_float(seed);
    }
    return island;
}

holm_island holm_island_find_accepted(tarngl_random_seed *seed) {
    // The shipped mesh needs at most a handful of draws; one that never gets there (a wrong or
    // damaged file) must not hang the program. The candidates' heights are only computed here:
    // the mesh is uploaded once, for the island that is kept.
    for (int32_t tries = 0; tries < HOLM_ISLAND_MAX_CANDIDATES; tries++) {
        holm_island island = holm_island_random(seed);
        if (_holm_island_write_heights(&island, _model_data, _model_num_vertices) >= 100.0f)
            return island;
    }
    TARNGL_PANIC("%s is no usable land mesh: none of %d random islands stands out of the water",
                 _model_path, (int)HOLM_ISLAND_MAX_CANDIDATES);
}

holm_island holm_island_random_accepted(tarngl_random_seed *seed) {
    holm_island island = holm_island_find_accepted(seed);
    tarngl_sys_update_model_from_data(HOLM_MODEL_LAND, _model_num_vertices, _model_data);
    return island;
}

holm_island holm_island_start(int64_t seed) {
    tarngl_random_seed s = tarngl_random_seed_init(seed);
    return holm_island_find_accepted(&s);
}

holm_island holm_island_lerp(const holm_island *from, const holm_island *to, double t) {
    holm_island out = {}; // the request flags false
    for (const holm_island_field &field : holm_island_fields) {
        if (field.blend == HOLM_BLEND_SWITCH) {
            holm_island_field_copy(&out, t > 0.5 ? to : from, &field);
            continue;
        }
        double a = holm_island_field_get(from, &field), b = holm_island_field_get(to, &field);
        *holm_island_field_value(&out, &field) = field.blend == HOLM_BLEND_ARC
                                                     ? tarngl_angle_lerp(a, b, t)
                                                     : tarngl_finterpolate(a, b, t);
    }
    return out;
}

// ---- Colours and the palette ---------------------------------------------------------------

static inline uint8_t _holm_channel_byte(double v) {
    return (uint8_t)(int64_t)(v * 255.0);
}

tarngl_sys_color holm_float_color_to_sys_color(holm_float_color c) {
    return {_holm_channel_byte(c.r), _holm_channel_byte(c.g), _holm_channel_byte(c.b), 255};
}

holm_float_color holm_float_color_blend(holm_float_color a, holm_float_color b, double t) {
    return {a.r * (1.0 - t) + b.r * t, a.g * (1.0 - t) + b.g * t, a.b * (1.0 - t) + b.b * t};
}

static inline double _holm_bezier(double p0, double p1, double p2, double t, double u) {
    double a = p0 * u + t * p1;
    double b = p1 * u + p2 * t;
    return a * u + b * t;
}

void holm_color_ramp_palette(const holm_float_color *points, tarngl_sys_color *out, int64_t count) {
    const holm_float_color &start = points[0];
    const holm_float_color &end = points[1];
    const holm_float_color &middle = points[2];
    for (int64_t i = 0; i < count; i++) {
        // A single entry is the start colour (i / 0 would be 0 / 0).
        double t = count > 1 ? (double)((float)i / (float)(count - 1)) : 0.0;
        double u = 1.0 - t;
        holm_float_color c = {_holm_bezier(start.r, middle.r, end.r, t, u),
                              _holm_bezier(start.g, middle.g, end.g, t, u),
                              _holm_bezier(start.b, middle.b, end.b, t, u)};
        out[i] = holm_float_color_to_sys_color(c);
    }
}

void holm_island_build_palette(const holm_island *island, tarngl_sys_color *palette_pixels) {
    holm_color_ramp_palette(island->colors, palette_pixels + 1, 7);
    holm_color_ramp_palette(island->sky_colors, palette_pixels + 9, 7);
}
