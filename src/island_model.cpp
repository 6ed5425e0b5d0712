#include "island_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "paths.h"
#include "scene.h"

// The window's band index is floor(y * 8 * 1.2) in the shader's float arithmetic.
static const float _holm_band_scale = 8.0f * 1.2f;
// Band edges: the water line and the heights where the index steps up to the row's last pixel.
static const int _holm_num_levels = 6;
// The sea disc's number of sides.
static const int _holm_sea_sides = 96;

int32_t holm_model_band_pixel(double y, bool sky) {
    double band = std::floor((float)y * _holm_band_scale) + 2.0;
    int32_t pixel = band >= 7.0 ? 7 : band <= 1.0 ? 1 : (int32_t)band;
    return sky ? pixel + (int32_t)HOLM_PALETTE_WHITE : pixel;
}

static float _holm_level(int k) {
    return k == 0 ? 0.0f : (float)k / _holm_band_scale;
}

static uint32_t _holm_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

static bool _holm_point_less(const holm_model_point &a, const holm_model_point &b) {
    if (_holm_bits(a.x) != _holm_bits(b.x)) return _holm_bits(a.x) < _holm_bits(b.x);
    if (_holm_bits(a.y) != _holm_bits(b.y)) return _holm_bits(a.y) < _holm_bits(b.y);
    return _holm_bits(a.z) < _holm_bits(b.z);
}

static bool _holm_point_same(const holm_model_point &a, const holm_model_point &b) {
    return _holm_bits(a.x) == _holm_bits(b.x) && _holm_bits(a.y) == _holm_bits(b.y) &&
           _holm_bits(a.z) == _holm_bits(b.z);
}

// Where the edge p-q meets the height c. Worked out from the two ends in one fixed order, so
// that the two triangles that share an edge get the same point, bit for bit: no crack opens
// between them.
static holm_model_point _holm_crossing(holm_model_point p, holm_model_point q, float c) {
    if (_holm_point_less(q, p)) std::swap(p, q);
    double t = ((double)c - p.y) / ((double)q.y - p.y);
    return {(float)(p.x + t * ((double)q.x - p.x)), c, (float)(p.z + t * ((double)q.z - p.z))};
}

// A convex polygon: a triangle and the pieces the band edges cut from it.
struct _holm_polygon {
    holm_model_point points[3 + _holm_num_levels];
    int count;
    int slab; // 0: under the water line, k: between level k - 1 and level k
};

static void _holm_split(const _holm_polygon &in, float c, _holm_polygon *under,
                        _holm_polygon *over) {
    under->count = over->count = 0;
    for (int i = 0; i < in.count; i++) {
        holm_model_point p = in.points[i], q = in.points[(i + 1) % in.count];
        if (p.y <= c) under->points[under->count++] = p;
        if (p.y >= c) over->points[over->count++] = p;
        if ((p.y < c && q.y > c) || (p.y > c && q.y < c)) {
            holm_model_point x = _holm_crossing(p, q, c);
            under->points[under->count++] = x;
            over->points[over->count++] = x;
        }
    }
}

// Cuts triangle a b c (in that order) along every band edge and hands each piece, with the
// number of its slab (0 under the water line, 1..levels above), to take as a triangle fan.
template <typename Take>
static void _holm_cut_triangle(holm_model_point a, holm_model_point b, holm_model_point c,
                               Take take) {
    _holm_polygon rest = {{a, b, c}, 3, 0};
    for (int k = 0; k <= _holm_num_levels; k++) {
        _holm_polygon under, over;
        if (k < _holm_num_levels) {
            _holm_split(rest, _holm_level(k), &under, &over);
        } else {
            under = rest;
            over.count = 0;
        }
        // Points on a cut appear twice in a row where a corner lies on it.
        _holm_polygon piece = {{}, 0, k};
        for (int i = 0; i < under.count; i++)
            if (piece.count == 0 ||
                !_holm_point_same(piece.points[piece.count - 1], under.points[i]))
                piece.points[piece.count++] = under.points[i];
        while (piece.count > 1 && _holm_point_same(piece.points[0], piece.points[piece.count - 1]))
            piece.count--;
        if (piece.count >= 3) take(piece);
        rest = over;
        if (rest.count < 3) break;
    }
}

static void _holm_add_triangle(holm_model_mesh *mesh, holm_model_point a, holm_model_point b,
                               holm_model_point c, int32_t pixel) {
    mesh->corners.push_back(a);
    mesh->corners.push_back(b);
    mesh->corners.push_back(c);
    mesh->pixels.push_back((uint8_t)pixel);
}

static void _holm_add_fan(holm_model_mesh *mesh, const _holm_polygon &piece, int32_t pixel) {
    for (int i = 1; i + 1 < piece.count; i++)
        _holm_add_triangle(mesh, piece.points[0], piece.points[i], piece.points[i + 1], pixel);
}

// The slab's band: the pixel of a height inside it.
static int32_t _holm_slab_pixel(int slab, bool sky) {
    if (slab == 0) return HOLM_PALETTE_BOTTOM;
    float lo = _holm_level(slab - 1);
    float hi = slab < _holm_num_levels ? _holm_level(slab) : lo + 1.0f;
    return holm_model_band_pixel(0.5 * ((double)lo + hi), sky);
}

static holm_model_point _holm_vertex_point(const tarngl_vertex &v) {
    return {v.position[0], v.position[1], v.position[2]};
}

void holm_model_land_pieces(const holm_island *island, holm_model_mesh *above,
                            holm_model_mesh *below) {
    int32_t n = 0;
    const tarngl_vertex *v = holm_island_land_mesh(island, &n);
    for (int32_t i = 0; v && i + 2 < n; i += 3) {
        holm_model_point a = _holm_vertex_point(v[i]), b = _holm_vertex_point(v[i + 1]),
                         c = _holm_vertex_point(v[i + 2]);
        // Up, whatever the winding of the mesh file: (b - a) x (c - a) has a positive y.
        double up =
            ((double)b.z - a.z) * ((double)c.x - a.x) - ((double)b.x - a.x) * ((double)c.z - a.z);
        if (up == 0.0) continue; // no area seen from above: nothing of it shows
        if (up < 0.0) std::swap(b, c);
        _holm_cut_triangle(a, b, c, [&](const _holm_polygon &piece) {
            if (piece.slab > 0) {
                if (above) _holm_add_fan(above, piece, _holm_slab_pixel(piece.slab, false));
            } else if (below) {
                _holm_polygon flat = piece;
                for (int k = 0; k < flat.count; k++)
                    flat.points[k].y = 0.0f;
                _holm_add_fan(below, flat, HOLM_PALETTE_BOTTOM);
            }
        });
    }
}

bool holm_model_scene_of(const holm_island *island, holm_model_scene *scene, char *error,
                         size_t size) {
    *scene = {};
    holm_island_build_palette(island, scene->palette);
    holm_model_land_pieces(island, &scene->land, nullptr);

    int32_t n = 0;
    const tarngl_vertex *v = holm_island_land_mesh(island, &n);
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    for (int32_t i = 0; v && i < n; i++) {
        min_x = i == 0 ? v[i].position[0] : std::fmin(min_x, v[i].position[0]);
        max_x = i == 0 ? v[i].position[0] : std::fmax(max_x, v[i].position[0]);
        min_z = i == 0 ? v[i].position[2] : std::fmin(min_z, v[i].position[2]);
        max_z = i == 0 ? v[i].position[2] : std::fmax(max_z, v[i].position[2]);
    }
    scene->width = std::fmax(max_x - min_x, max_z - min_z);

    // The sea: in the window the lowest band of the sky all round; here a disc as wide as the
    // land mesh, under it.
    double r = scene->width * 0.5;
    for (int k = 0; k < _holm_sea_sides; k++) {
        double a0 = TARNGL_TAU * k / _holm_sea_sides, a1 = TARNGL_TAU * (k + 1) / _holm_sea_sides;
        // Counter-clockwise seen from above (+y): from +x towards -z.
        holm_model_point p0 = {(float)(r * std::cos(a0)), 0.0f, (float)(-r * std::sin(a0))};
        holm_model_point p1 = {(float)(r * std::cos(a1)), 0.0f, (float)(-r * std::sin(a1))};
        _holm_add_triangle(&scene->sea, {0.0f, 0.0f, 0.0f}, p0, p1, HOLM_PALETTE_BOTTOM);
    }

    // The moon: the sky mesh where the scene puts it, banded from the sky row by its height,
    // and like the land only above the water line.
    void *data = nullptr;
    int32_t num_bytes = 0;
    holm_path path = holm_data_path("model/skysphere.vmb");
    if (!TARNGL_LOAD_MODEL_FILE(path.text, &data, &num_bytes, TARNGL_MODEL_MIN_VERTICES)) {
        snprintf(error, size, "%s", tarngl_model_file_error());
        return false;
    }
    const tarngl_vertex *sky = (const tarngl_vertex *)data;
    int32_t num_sky = num_bytes / (int32_t)sizeof(tarngl_vertex);
    tarngl_fmat m = holm_scene_moon_matrix(island);
    tarngl_fvec3 centre = tarngl_fvec3_apply_fmat({0, 0, 0}, m);
    scene->moon_centre = {(float)centre.x, (float)centre.y, (float)centre.z};
    auto place = [&](const tarngl_vertex &s) {
        tarngl_fvec3 p = tarngl_fvec3_apply_fmat(
            {(double)s.position[0], (double)s.position[1], (double)s.position[2]}, m);
        return holm_model_point{(float)p.x, (float)p.y, (float)p.z};
    };
    for (int32_t i = 0; i + 2 < num_sky; i += 3) {
        holm_model_point a = place(sky[i]), b = place(sky[i + 1]), c = place(sky[i + 2]);
        tarngl_fvec3 ab = {(double)b.x - a.x, (double)b.y - a.y, (double)b.z - a.z};
        tarngl_fvec3 ac = {(double)c.x - a.x, (double)c.y - a.y, (double)c.z - a.z};
        tarngl_fvec3 out = {a.x - centre.x, a.y - centre.y, a.z - centre.z};
        double facing = tarngl_fvec3_dot(tarngl_fvec3_cross(ab, ac), out);
        if (facing == 0.0) continue;
        if (facing < 0.0) std::swap(b, c); // the sky mesh faces inwards
        _holm_cut_triangle(a, b, c, [&](const _holm_polygon &piece) {
            if (piece.slab > 0)
                _holm_add_fan(&scene->moon, piece, _holm_slab_pixel(piece.slab, true));
        });
    }
    std::free(data);
    return true;
}

holm_model_mesh holm_model_solid(const holm_island *island, double base) {
    holm_model_mesh top;
    holm_model_land_pieces(island, &top, &top);
    holm_model_mesh solid = top;

    // The points of the top by their exact bits, and its edges by their ends.
    std::unordered_map<uint64_t, uint32_t> index;
    auto key = [](const holm_model_point &p) {
        // x and z name a point of the top: it is a height field.
        return (uint64_t)_holm_bits(p.x) << 32 | _holm_bits(p.z);
    };
    std::vector<uint32_t> ids(top.corners.size());
    for (size_t i = 0; i < top.corners.size(); i++) {
        auto found = index.emplace(key(top.corners[i]), (uint32_t)index.size());
        ids[i] = found.first->second;
    }
    std::unordered_map<uint64_t, uint32_t> edges; // directed edge -> its triangle's first corner
    auto edge = [](uint32_t a, uint32_t b) { return (uint64_t)a << 32 | b; };
    for (size_t t = 0; t < ids.size(); t += 3)
        for (int k = 0; k < 3; k++)
            edges.emplace(edge(ids[t + k], ids[t + (k + 1) % 3]), (uint32_t)(t + k));
    float bottom = (float)-base;
    auto down = [&](holm_model_point p) { return holm_model_point{p.x, bottom, p.z}; };
    // Walls under the edges that only one triangle has, run the other way.
    std::vector<std::pair<holm_model_point, holm_model_point>> rim; // a -> b as the top runs it
    for (size_t t = 0; t < ids.size(); t += 3)
        for (int k = 0; k < 3; k++) {
            uint32_t a = ids[t + k], b = ids[t + (k + 1) % 3];
            if (edges.count(edge(b, a))) continue;
            holm_model_point pa = top.corners[t + k], pb = top.corners[t + (k + 1) % 3];
            _holm_add_triangle(&solid, pb, pa, down(pa), HOLM_PALETTE_BOTTOM);
            _holm_add_triangle(&solid, pb, down(pa), down(pb), HOLM_PALETTE_BOTTOM);
            rim.push_back({pa, pb});
        }
    // The base: a fan from the centre to the walls' feet, where every foot edge is seen from
    // the centre turning the same way (the mesh's outline is round), else the top's triangles
    // turned over; either closes the solid along the same edges.
    bool fan = !rim.empty();
    for (const auto &[a, b] : rim)
        fan = fan && ((double)a.z * b.x - (double)a.x * b.z) > 0.0;
    holm_model_point centre = {0.0f, bottom, 0.0f};
    if (fan) {
        for (const auto &[a, b] : rim)
            _holm_add_triangle(&solid, centre, down(b), down(a), HOLM_PALETTE_BOTTOM);
    } else {
        for (size_t t = 0; t < top.corners.size(); t += 3)
            _holm_add_triangle(&solid, down(top.corners[t]), down(top.corners[t + 2]),
                               down(top.corners[t + 1]), HOLM_PALETTE_BOTTOM);
    }
    return solid;
}
