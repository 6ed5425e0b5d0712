// Writes the program's data files: the land mesh, the sky sphere, the font picture, the dither
// pattern and the application icon in several sizes. Usage: make_data OUTDIR (writes
// OUTDIR/model/*.vmb, OUTDIR/image/*.png and OUTDIR/icon/vastrey_<size>.png), or
// make_data --page OUTDIR for the web page's own icons (OUTDIR/vastrey_*.png).
//
// The output is the same byte for byte on every run: no clock, no unordered containers, and
// the only randomness is a fixed-seed generator keyed by lattice position.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct point {
    float x, y, z;
};

struct vertex {
    float v[9]; // position, colour, normal
};

// ---------------------------------------------------------------------------------------------
// Small deterministic generator (SplitMix64), keyed so that a lattice point's jitter does not
// depend on the order the points are visited in.

uint64_t splitmix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Uniform in [-1, 1), from the top 53 bits of a hash.
double hash_unit(uint64_t key) {
    return (double)(splitmix64(key) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

uint64_t lattice_key(int64_t i, int64_t j, uint64_t salt) {
    return splitmix64(((uint64_t)i << 32) ^ (uint64_t)(uint32_t)j ^ (salt << 56));
}

vertex make_vertex(point p, point normal) {
    vertex v = {{p.x, p.y, p.z, 1.0f, 1.0f, 1.0f, normal.x, normal.y, normal.z}};
    return v;
}

// ---------------------------------------------------------------------------------------------
// Land mesh: an even triangular lattice in the (x, z) plane, gently jittered, keeping every
// triangle that touches the disc of radius 0.9 (where the island's bumps and fall-off act).
// Each lattice point is computed once, so corners shared by triangles are bit-identical and
// the heights written per vertex later never open cracks.

constexpr double land_spacing = 0.07;     // lattice edge, in land units
constexpr double land_jitter = 0.16;      // largest jitter per axis, as a fraction of the edge
constexpr double land_cover = 0.9 + 1e-3; // radius that must lie under the mesh
constexpr uint64_t land_seed = 0x1a2d;

double segment_distance(double ax, double az, double bx, double bz) {
    // Distance from the origin to the segment a-b.
    double dx = bx - ax, dz = bz - az;
    double len2 = dx * dx + dz * dz;
    double t = len2 > 0 ? -(ax * dx + az * dz) / len2 : 0.0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    double px = ax + dx * t, pz = az + dz * t;
    return std::sqrt(px * px + pz * pz);
}

// Distance from the origin to the triangle (0 when the origin is inside it); the triangle is
// counter-clockwise seen from +y.
double triangle_distance(point a, point b, point c) {
    auto side = [](point p, point q) { return (double)q.x * p.z - (double)p.x * q.z; };
    // For a triangle counter-clockwise from above, the origin is inside when it lies on the
    // inner side of all three edges.
    if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0) return 0.0;
    double d = segment_distance(a.x, a.z, b.x, b.z);
    d = std::fmin(d, segment_distance(b.x, b.z, c.x, c.z));
    return std::fmin(d, segment_distance(c.x, c.z, a.x, a.z));
}

std::vector<vertex> make_land() {
    const double row = land_spacing * std::sqrt(3.0) / 2.0;
    const int64_t n = (int64_t)std::ceil((land_cover + 2 * land_spacing) / row) + 1;
    const int64_t width = 2 * n + 1;
    // Lattice point (i, j), i and j in [-n, n]: row j at z = j * row, odd rows shifted by half
    // an edge.
    std::vector<point> lattice((size_t)(width * width));
    for (int64_t j = -n; j <= n; j++) {
        for (int64_t i = -n; i <= n; i++) {
            double x = ((double)i + ((j & 1) ? 0.5 : 0.0)) * land_spacing;
            double z = (double)j * row;
            x += hash_unit(lattice_key(i, j, 1) ^ land_seed) * land_jitter * land_spacing;
            z += hash_unit(lattice_key(i, j, 2) ^ land_seed) * land_jitter * land_spacing;
            lattice[(size_t)((j + n) * width + (i + n))] = {(float)x, 0.0f, (float)z};
        }
    }
    auto at = [&](int64_t i, int64_t j) { return lattice[(size_t)((j + n) * width + (i + n))]; };

    std::vector<vertex> out;
    const point up = {0.0f, 1.0f, 0.0f};
    auto emit = [&](point a, point b, point c) {
        if (triangle_distance(a, b, c) > land_cover) return;
        out.push_back(make_vertex(a, up));
        out.push_back(make_vertex(b, up));
        out.push_back(make_vertex(c, up));
    };
    // Between rows j and j+1 every column holds an upward and a downward triangle. q0 is the
    // point of row j+1 that sits above the middle of p0-p1: odd rows are shifted half an edge
    // to the right, so it has the same index on an even row and the next one on an odd row.
    // Both triangles are counter-clockwise seen from +y: the y component of (b-a) x (c-a) is
    // row * spacing > 0 before jitter.
    for (int64_t j = -n; j < n; j++) {
        int64_t qi_offset = (j & 1) ? 1 : 0;
        for (int64_t i = -n; i < n; i++) {
            int64_t qi = i + qi_offset;
            if (qi + 1 > n) continue;
            point p0 = at(i, j), p1 = at(i + 1, j);
            point q0 = at(qi, j + 1), q1 = at(qi + 1, j + 1);
            emit(p0, q0, p1);
            emit(p1, q0, q1);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Sky sphere: a latitude-longitude sphere of radius 10, every triangle counter-clockwise seen
// from inside. Ring 0 is the top pole and ring sky_stacks the bottom pole; the equator is a
// ring, so the horizon band edge follows mesh edges.

constexpr double sky_radius = 10.0;
constexpr int sky_slices = 48;
constexpr int sky_stacks = 24;

std::vector<vertex> make_skysphere() {
    const double pi = 3.14159265358979323846;
    std::vector<point> ring_points((size_t)((sky_stacks + 1) * sky_slices));
    for (int k = 0; k <= sky_stacks; k++) {
        double theta = pi * k / sky_stacks;
        double ring = sky_radius * std::sin(theta);
        double y = sky_radius * std::cos(theta);
        if (2 * k == sky_stacks) y = 0.0; // an exact equator
        for (int i = 0; i < sky_slices; i++) {
            double phi = 2.0 * pi * i / sky_slices;
            point p = {(float)(ring * std::cos(phi)), (float)y, (float)(ring * std::sin(phi))};
            // One pole point for the whole ring, without the signed zeros of 0 * sin.
            if (k == 0 || k == sky_stacks)
                p = {0.0f, (float)(k == 0 ? sky_radius : -sky_radius), 0.0f};
            ring_points[(size_t)k * sky_slices + i] = p;
        }
    }
    auto at = [&](int k, int i) { return ring_points[(size_t)k * sky_slices + i % sky_slices]; };

    std::vector<vertex> out;
    auto emit = [&](point a, point b, point c) {
        // Normals point to the centre, where the sky is seen from.
        for (point p : {a, b, c}) {
            float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            out.push_back(make_vertex(p, {-p.x / len, -p.y / len, -p.z / len}));
        }
    };
    // Going round in +phi and down in theta, (a, b, c) = (upper, upper next, lower) faces
    // outwards; the sky is seen from inside, so each triangle is emitted as (a, c, b).
    for (int k = 0; k < sky_stacks; k++) {
        for (int i = 0; i < sky_slices; i++) {
            point a = at(k, i), b = at(k, i + 1), c = at(k + 1, i), d = at(k + 1, i + 1);
            if (k != 0) emit(a, c, b);              // the top cap has one point for a and b
            if (k != sky_stacks - 1) emit(b, c, d); // the bottom cap has one for c and d
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Font: 46 glyphs in 6 x 12 cells, six to a row, each 5 pixels wide with the sixth column left
// blank for spacing. Capitals stand on cell rows 2 to 8 (the rows a menu slider's outline
// spans); the comma hangs two rows lower. Below the glyphs, at (0, 96), two 10 x 14 icons.

constexpr int font_cell_w = 6;
constexpr int font_cell_h = 12;
constexpr int font_top = 2; // first cell row of a capital
constexpr int icon_y = 96;
constexpr int icon_w = 10;
constexpr int icon_h = 14;
constexpr int font_w = 36;
constexpr int font_h = icon_y + icon_h;

// In glyph order: A-Z, 0-9, then , . : $ ! ' ? - < >. Rows from font_top down; '#' is ink.
const char *const glyphs[46][9] = {
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},                   // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},                   // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},                   // C
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},                   // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},                   // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},                   // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},                   // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},                   // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},                   // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},                   // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},                   // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},                   // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},                   // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},                   // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},                   // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},                   // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},                   // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},                   // R
    {".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."},                   // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},                   // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},                   // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},                   // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},                   // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},                   // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},                   // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},                   // Z
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},                   // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},                   // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},                   // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},                   // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},                   // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},                   // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},                   // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},                   // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},                   // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},                   // 9
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##..", "..#..", ".#..."}, // ,
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},                   // .
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},                   // :
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."},                   // $
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},                   // !
    {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."},                   // '
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},                   // ?
    {".....", ".....", ".....", "####.", ".....", ".....", "....."},                   // -
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},                   // <
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},                   // >
};

// Icons, 10 x 14. '#' white, '+' light grey, '-' dark ink, '*' translucent white, '.' empty.
// Every empty pixel next to (not diagonally) a solid one becomes a translucent dark outline,
// so the white shapes stay legible over a light sky as well as over the dark sea.
const char *const icon_tab[icon_h] = {
    "..........", //
    "..........", //
    "..######..", //
    ".########.", //
    ".#------#.", //
    ".########.", //
    ".#------#.", //
    ".########.", //
    ".#------#.", //
    ".########.", //
    "..######..", //
    "..........", //
    "..........", //
    "..........", //
};

// A palm on a small island, with the water line below.
const char *const icon_header[icon_h] = {
    "..........", //
    "...##.##..", //
    "..######..", //
    ".##.##.##.", //
    ".#..#.#.#.", //
    "....#.....", //
    "....#.....", //
    ".....#....", //
    ".....#....", //
    ".....#....", //
    "..++++++..", //
    ".++++++++.", //
    "**********", //
    "..........", //
};

struct rgba {
    uint8_t r, g, b, a;
};

constexpr rgba icon_outline = {24, 24, 32, 170};

rgba icon_color(char c) {
    switch (c) {
    case '#':
        return {255, 255, 255, 255};
    case '+':
        return {200, 200, 200, 255};
    case '-':
        return {40, 40, 52, 255};
    case '*':
        return {255, 255, 255, 127};
    default:
        return {0, 0, 0, 0};
    }
}

bool icon_solid(const char *const *icon, int x, int y) {
    if (x < 0 || y < 0 || x >= icon_w || y >= icon_h) return false;
    char c = icon[y][x];
    return c != '.' && c != '*';
}

rgba icon_pixel(const char *const *icon, int c, int r) {
    if (icon[r][c] == '.' && (icon_solid(icon, c - 1, r) || icon_solid(icon, c + 1, r) ||
                              icon_solid(icon, c, r - 1) || icon_solid(icon, c, r + 1)))
        return icon_outline;
    return icon_color(icon[r][c]);
}

std::vector<uint8_t> make_font() {
    std::vector<uint8_t> pixels((size_t)(font_w * font_h * 4), 0);
    auto put = [&](int x, int y, rgba c) {
        uint8_t *p = &pixels[((size_t)y * font_w + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    };
    for (int g = 0; g < 46; g++) {
        int cx = (g % 6) * font_cell_w, cy = (g / 6) * font_cell_h;
        for (int r = 0; r < 9 && glyphs[g][r]; r++)
            for (int c = 0; c < 5; c++)
                if (glyphs[g][r][c] == '#') put(cx + c, cy + font_top + r, {255, 255, 255, 255});
    }
    const char *const *icons[2] = {icon_tab, icon_header};
    for (int k = 0; k < 2; k++)
        for (int r = 0; r < icon_h; r++)
            for (int c = 0; c < icon_w; c++)
                put(k * icon_w + c, icon_y + r, icon_pixel(icons[k], c, r));
    return pixels;
}

// ---------------------------------------------------------------------------------------------
// Application icon: the header's palm island on a 16 x 16 tile of banded sky over the sea,
// with its corners cut, then enlarged pixel for pixel. A tile behind the white palm keeps it
// legible on light and dark desktops alike.

constexpr int app_icon_base = 16;
constexpr int app_icon_scales[] = {1, 2, 3, 4, 8, 16};
constexpr int app_icon_art_x = 3; // where the 10 x 14 art sits on the tile
constexpr int app_icon_art_y = 1;
constexpr int app_icon_sea_y = 13; // first sea row, just under the art's water line

rgba app_icon_backdrop(int x, int y) {
    int dx = std::min(x, app_icon_base - 1 - x), dy = std::min(y, app_icon_base - 1 - y);
    if (dx + dy < 2) return {0, 0, 0, 0};                                    // rounded corners
    if (x >= 13 && x <= 14 && y >= 2 && y <= 3) return {240, 232, 196, 255}; // the moon
    if (y >= app_icon_sea_y) return {28, 4, 150, 255};
    if (y < 4) return {168, 40, 210, 255};
    if (y < 8) return {150, 96, 140, 255};
    return {84, 66, 124, 255};
}

// Source-over with 8-bit alpha, rounded the same way everywhere so the files never change.
rgba blend_over(rgba dst, rgba src) {
    auto mix = [&](uint8_t d, uint8_t s) {
        return (uint8_t)((s * src.a + d * (255 - src.a) + 127) / 255);
    };
    uint8_t a = (uint8_t)(src.a + (dst.a * (255 - src.a) + 127) / 255);
    return {mix(dst.r, src.r), mix(dst.g, src.g), mix(dst.b, src.b), a};
}

std::vector<uint8_t> make_app_icon(int scale) {
    int n = app_icon_base * scale;
    std::vector<uint8_t> pixels((size_t)(n * n * 4));
    for (int y = 0; y < app_icon_base; y++)
        for (int x = 0; x < app_icon_base; x++) {
            rgba color = app_icon_backdrop(x, y);
            int c = x - app_icon_art_x, r = y - app_icon_art_y;
            if (c >= 0 && r >= 0 && c < icon_w && r < icon_h)
                color = blend_over(color, icon_pixel(icon_header, c, r));
            for (int sy = 0; sy < scale; sy++)
                for (int sx = 0; sx < scale; sx++) {
                    uint8_t *p =
                        &pixels[((size_t)(y * scale + sy) * n + (size_t)x * scale + sx) * 4];
                    p[0] = color.r;
                    p[1] = color.g;
                    p[2] = color.b;
                    p[3] = color.a;
                }
        }
    return pixels;
}

// The phone's home-screen icon: the same picture without cut corners on a tile one pixel wider
// at each side (the edge rows and columns repeated), 18 x 18 so that 180 pixels, the size the
// phone asks for, is a whole scale. The phone rounds the corners itself and shows no alpha.
constexpr int touch_icon_base = app_icon_base + 2;
constexpr int touch_icon_scale = 10;

std::vector<uint8_t> make_touch_icon() {
    int n = touch_icon_base * touch_icon_scale;
    std::vector<uint8_t> pixels((size_t)(n * n * 4));
    for (int y = 0; y < touch_icon_base; y++)
        for (int x = 0; x < touch_icon_base; x++) {
            int bx = std::clamp(x - 1, 0, app_icon_base - 1);
            int by = std::clamp(y - 1, 0, app_icon_base - 1);
            // The corners' neighbours along the edge stand in for the cut pixels.
            int dx = std::min(bx, app_icon_base - 1 - bx),
                dy = std::min(by, app_icon_base - 1 - by);
            if (dx + dy < 2) bx = bx < app_icon_base / 2 ? 2 : app_icon_base - 3;
            rgba color = app_icon_backdrop(bx, by);
            int c = x - 1 - app_icon_art_x, r = y - 1 - app_icon_art_y;
            if (c >= 0 && r >= 0 && c < icon_w && r < icon_h)
                color = blend_over(color, icon_pixel(icon_header, c, r));
            for (int sy = 0; sy < touch_icon_scale; sy++)
                for (int sx = 0; sx < touch_icon_scale; sx++) {
                    uint8_t *p = &pixels[((size_t)(y * touch_icon_scale + sy) * n +
                                          (size_t)x * touch_icon_scale + sx) *
                                         4];
                    p[0] = color.r;
                    p[1] = color.g;
                    p[2] = color.b;
                    p[3] = 255;
                }
        }
    return pixels;
}

// ---------------------------------------------------------------------------------------------
// Dither: the 4 x 4 Bayer matrix, threshold k/16 as k * 16 in red (and green and blue, so the
// picture reads as grey). The one 0 keeps a sparse pattern of deep reflections.

std::vector<uint8_t> make_dither() {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> pixels((size_t)4 * 4 * 4);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            uint8_t v = (uint8_t)(bayer[y][x] * 16);
            uint8_t *p = &pixels[((size_t)y * 4 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return pixels;
}

// ---------------------------------------------------------------------------------------------
// Writers.

bool write_model(const std::string &path, const std::vector<vertex> &vertices) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_data: cannot write %s\n", path.c_str());
        return false;
    }
    // Little-endian byte count, then the floats as stored (this tool runs on little-endian
    // machines only, like the program that reads the files).
    uint32_t bytes = (uint32_t)(vertices.size() * sizeof(vertex));
    uint8_t count[4] = {(uint8_t)bytes, (uint8_t)(bytes >> 8), (uint8_t)(bytes >> 16),
                        (uint8_t)(bytes >> 24)};
    bool ok =
        std::fwrite(count, 1, 4, f) == 4 && std::fwrite(vertices.data(), 1, bytes, f) == bytes;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "make_data: failed writing %s\n", path.c_str());
    return ok;
}

bool write_png(const std::string &path, int width, int height, const std::vector<uint8_t> &rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_data: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

} // namespace

static_assert(sizeof(vertex) == 36, "model file vertices are nine floats");

// The page's icons: the home-screen icon, and the sizes an installed web app asks for.
static int write_page_icons(const std::string &out) {
    std::error_code err;
    std::filesystem::create_directories(out, err);
    if (err) {
        std::fprintf(stderr, "make_data: cannot create %s\n", out.c_str());
        return 1;
    }
    int n = touch_icon_base * touch_icon_scale;
    bool ok =
        write_png(out + "/vastrey_touch_" + std::to_string(n) + ".png", n, n, make_touch_icon());
    for (int scale : {12, 32}) {
        n = app_icon_base * scale;
        ok =
            write_png(out + "/vastrey_" + std::to_string(n) + ".png", n, n, make_app_icon(scale)) &&
            ok;
    }
    return ok ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--page") == 0) return write_page_icons(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_data OUTDIR\n       make_data --page OUTDIR\n");
        return 2;
    }
    std::string out = argv[1];
    std::error_code err;
    std::filesystem::create_directories(out + "/model", err);
    if (!err) std::filesystem::create_directories(out + "/image", err);
    if (!err) std::filesystem::create_directories(out + "/icon", err);
    if (err) {
        std::fprintf(stderr, "make_data: cannot create directories under %s\n", out.c_str());
        return 1;
    }
    bool ok = write_model(out + "/model/land.vmb", make_land());
    ok = write_model(out + "/model/skysphere.vmb", make_skysphere()) && ok;
    ok = write_png(out + "/image/font.png", font_w, font_h, make_font()) && ok;
    ok = write_png(out + "/image/dither.png", 4, 4, make_dither()) && ok;
    for (int scale : app_icon_scales) {
        int n = app_icon_base * scale;
        std::string path = out + "/icon/vastrey_" + std::to_string(n) + ".png";
        ok = write_png(path, n, n, make_app_icon(scale)) && ok;
    }
    return ok ? 0 : 1;
}
