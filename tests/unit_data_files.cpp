// Checks the committed data files against what the program relies on: the land mesh covers the
// island's disc with upward-facing triangles, the sky sphere is a closed shell seen from inside
// that holds the camera and the moon, the font picture has its glyphs and icons where the
// sprite sheets look for them, the dither is a full 4 x 4 threshold pattern, and the window and
// desktop icons are one tile at whole-number scales.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct vec3 {
    double x, y, z;
};

vec3 sub(vec3 a, vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double length(vec3 a) {
    return std::sqrt(dot(a, a));
}

// One model file as stored: the byte count, then nine floats per vertex.
struct model_file {
    bool ok = false;
    std::string error;
    std::vector<std::array<float, 9>> vertices;
};

model_file read_model(const char *path) {
    model_file m;
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        m.error = "cannot open";
        return m;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 4) {
        m.error = "no byte count";
        return m;
    }
    int32_t count = (int32_t)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 |
                              (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24);
    if (count <= 0 || count % 36 != 0 || (size_t)count + 4 != bytes.size()) {
        m.error = "byte count " + std::to_string(count) + " does not match a file of " +
                  std::to_string(bytes.size()) + " bytes of whole vertices";
        return m;
    }
    m.vertices.resize((size_t)count / 36);
    std::memcpy(m.vertices.data(), bytes.data() + 4, (size_t)count);
    if (m.vertices.size() % 3 != 0) {
        m.error = "vertex count is not a whole number of triangles";
        return m;
    }
    for (const auto &v : m.vertices)
        for (float x : v)
            if (!std::isfinite(x)) {
                m.error = "non-finite float";
                return m;
            }
    m.ok = true;
    return m;
}

vec3 position(const std::array<float, 9> &v) {
    return {v[0], v[1], v[2]};
}

// A corner by its exact float bits, so that "shared" means bit-identical.
using corner = std::tuple<uint32_t, uint32_t, uint32_t>;
corner corner_of(const std::array<float, 9> &v) {
    uint32_t b[3];
    std::memcpy(b, v.data(), sizeof b);
    return {b[0], b[1], b[2]};
}

float float_of(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Counts every directed edge of the triangle list.
std::map<std::pair<corner, corner>, int> directed_edges(const model_file &m) {
    std::map<std::pair<corner, corner>, int> edges;
    for (size_t t = 0; t < m.vertices.size(); t += 3)
        for (int k = 0; k < 3; k++)
            edges[{corner_of(m.vertices[t + k]), corner_of(m.vertices[t + (k + 1) % 3])}]++;
    return edges;
}

struct picture {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t *at(int x, int y) const { return &rgba[(size_t)(y * width + x) * 4]; }
};

// The engine reads pictures without adding an alpha channel, so a data picture must already be
// stored as 8-bit RGBA.
picture read_png(const char *path) {
    picture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        p.error = image.message;
        return p;
    }
    if (image.format != PNG_FORMAT_RGBA) {
        p.error = "stored format is not 8-bit RGBA";
        png_image_free(&image);
        return p;
    }
    p.width = (int)image.width;
    p.height = (int)image.height;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
        p.error = image.message;
        return p;
    }
    p.ok = true;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Land mesh

class LandMesh : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { land = new model_file(read_model("data/model/land.vmb")); }
    static void TearDownTestSuite() {
        delete land;
        land = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(land->ok) << "data/model/land.vmb: " << land->error; }
    static model_file *land;
};
model_file *LandMesh::land = nullptr;

TEST_F(LandMesh, FlatTrianglesFacingUp) {
    // Flat in (x, z), and counter-clockwise seen from +y so back-face culling keeps them when
    // the camera looks down on the island.
    for (size_t t = 0; t < land->vertices.size(); t += 3) {
        vec3 a = position(land->vertices[t]), b = position(land->vertices[t + 1]),
             c = position(land->vertices[t + 2]);
        ASSERT_EQ(a.y, 0.0) << "triangle " << t / 3;
        ASSERT_EQ(b.y, 0.0) << "triangle " << t / 3;
        ASSERT_EQ(c.y, 0.0) << "triangle " << t / 3;
        ASSERT_GT(cross(sub(b, a), sub(c, a)).y, 1e-6)
            << "triangle " << t / 3 << " is clockwise or degenerate from above";
    }
}

TEST_F(LandMesh, CoversTheIslandDiscOnce) {
    // Every point of the disc of radius 0.9 lies in a triangle, and in the interior of at most
    // one: no holes where the bumps act and no overlapping folds.
    struct tri {
        double ax, az, bx, bz, cx, cz, area2;
    };
    std::vector<tri> tris;
    for (size_t t = 0; t < land->vertices.size(); t += 3) {
        const auto &a = land->vertices[t], &b = land->vertices[t + 1], &c = land->vertices[t + 2];
        tri r = {a[0], a[2], b[0], b[2], c[0], c[2], 0};
        r.area2 = (r.bz - r.az) * (r.cx - r.ax) - (r.bx - r.ax) * (r.cz - r.az);
        tris.push_back(r);
    }
    // Bucket triangles by their bounding boxes on a coarse grid to keep the test quick.
    const double cell = 0.05, lo = -1.2;
    const int cells = 48;
    std::vector<std::vector<size_t>> grid((size_t)(cells * cells));
    auto index = [&](double v) {
        return std::clamp((int)std::floor((v - lo) / cell), 0, cells - 1);
    };
    for (size_t i = 0; i < tris.size(); i++) {
        const tri &r = tris[i];
        int x0 = index(std::min({r.ax, r.bx, r.cx})), x1 = index(std::max({r.ax, r.bx, r.cx}));
        int z0 = index(std::min({r.az, r.bz, r.cz})), z1 = index(std::max({r.az, r.bz, r.cz}));
        for (int z = z0; z <= z1; z++)
            for (int x = x0; x <= x1; x++)
                grid[(size_t)(z * cells + x)].push_back(i);
    }
    int sampled = 0;
    const double step = 0.9 / 100;
    for (int j = -100; j <= 100; j++) {
        for (int i = -100; i <= 100; i++) {
            // A slight offset keeps most samples off the lattice's edges.
            double x = i * step + 1.3e-4, z = j * step + 0.7e-4;
            if (x * x + z * z > 0.9 * 0.9) continue;
            sampled++;
            int inside = 0, strictly = 0;
            for (size_t k : grid[(size_t)(index(z) * cells + index(x))]) {
                const tri &r = tris[k];
                // Edge functions, positive on the inner side of a counter-clockwise triangle.
                double e0 = ((r.bz - r.az) * (x - r.ax) - (r.bx - r.ax) * (z - r.az)) / r.area2;
                double e1 = ((r.cz - r.bz) * (x - r.bx) - (r.cx - r.bx) * (z - r.bz)) / r.area2;
                double e2 = ((r.az - r.cz) * (x - r.cx) - (r.ax - r.cx) * (z - r.cz)) / r.area2;
                if (e0 >= -1e-9 && e1 >= -1e-9 && e2 >= -1e-9) inside++;
                if (e0 > 1e-9 && e1 > 1e-9 && e2 > 1e-9) strictly++;
            }
            ASSERT_GE(inside, 1) << "no triangle under (" << x << ", " << z << ")";
            ASSERT_LE(strictly, 1) << "overlapping triangles at (" << x << ", " << z << ")";
        }
    }
    EXPECT_GT(sampled, 25000);
}

TEST_F(LandMesh, CornersAreSharedExactlyInsideTheDisc) {
    // Heights are written per vertex from x and z; two triangles meeting along an edge must list
    // bit-identical corners, or the raised land would open cracks. Each edge inside the disc is
    // used once in each direction.
    auto edges = directed_edges(*land);
    int inner = 0;
    for (const auto &[edge, count] : edges) {
        ASSERT_EQ(count, 1) << "an edge is listed twice in the same direction";
        float ax = float_of(std::get<0>(edge.first)), az = float_of(std::get<2>(edge.first));
        float bx = float_of(std::get<0>(edge.second)), bz = float_of(std::get<2>(edge.second));
        double mx = (ax + bx) / 2.0, mz = (az + bz) / 2.0;
        if (mx * mx + mz * mz >= 0.9 * 0.9) continue;
        inner++;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
            << "edge from (" << ax << ", " << az << ") to (" << bx << ", " << bz
            << ") inside the disc has no neighbour";
    }
    EXPECT_GT(inner, 0);
}

// ---------------------------------------------------------------------------------------------
// Sky sphere

class SkySphere : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sky = new model_file(read_model("data/model/skysphere.vmb")); }
    static void TearDownTestSuite() {
        delete sky;
        sky = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sky->ok) << "data/model/skysphere.vmb: " << sky->error; }
    static model_file *sky;
};
model_file *SkySphere::sky = nullptr;

TEST_F(SkySphere, ClosedShell) {
    // Every edge is used once in each direction: no gap the clear colour could show through.
    auto edges = directed_edges(*sky);
    for (const auto &[edge, count] : edges) {
        ASSERT_EQ(count, 1) << "an edge is listed twice in the same direction";
        ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << "an edge has no neighbour";
    }
}

TEST_F(SkySphere, FacesTheCentre) {
    // Counter-clockwise seen from inside: the winding normal points towards the origin, so the
    // sky is kept by back-face culling from the camera, and the moon (the same mesh drawn with
    // clockwise front faces) from outside.
    for (size_t t = 0; t < sky->vertices.size(); t += 3) {
        vec3 a = position(sky->vertices[t]), b = position(sky->vertices[t + 1]),
             c = position(sky->vertices[t + 2]);
        vec3 n = cross(sub(b, a), sub(c, a));
        vec3 centre = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        ASSERT_LT(dot(n, centre), 0.0) << "triangle " << t / 3 << " faces outwards";
        ASSERT_GT(length(n), 1e-9) << "triangle " << t / 3 << " is degenerate";
    }
}

TEST_F(SkySphere, HoldsCameraAndMoonInsideFarPlane) {
    double max_radius = 0, min_plane = 1e30, max_y = -1e30;
    for (const auto &v : sky->vertices) {
        max_radius = std::max(max_radius, length(position(v)));
        max_y = std::max(max_y, (double)v[1]);
    }
    for (size_t t = 0; t < sky->vertices.size(); t += 3) {
        vec3 a = position(sky->vertices[t]), b = position(sky->vertices[t + 1]),
             c = position(sky->vertices[t + 2]);
        vec3 n = cross(sub(b, a), sub(c, a));
        min_plane = std::min(min_plane, std::fabs(dot(n, a)) / length(n));
    }
    // The moon is this mesh scaled by up to 0.2, centred 4 units out: even its far side stays
    // inside every face, and so does the camera (within 1.7 of the centre).
    EXPECT_GT(min_plane, 4.0 + 0.2 * max_radius);
    EXPECT_GT(min_plane, 1.7);
    // Seen from anywhere on the camera's orbit, the whole sky lies before the far plane (20).
    EXPECT_LT(max_radius + 1.7, 20.0);
    // The sky shader's top band starts at height 5.
    EXPECT_GT(max_y, 5.0);
    // Round: the faces stay close to the sphere through the corners.
    EXPECT_GT(min_plane, 0.98 * max_radius);
}

// ---------------------------------------------------------------------------------------------
// Font picture

constexpr int glyph_count = 46;
constexpr int cell_w = 6, cell_h = 12;
constexpr int icon_top = 96, icon_w = 10, icon_h = 14;

class FontPicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { font = new picture(read_png("data/image/font.png")); }
    static void TearDownTestSuite() {
        delete font;
        font = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(font->ok) << "data/image/font.png: " << font->error;
        ASSERT_GE(font->width, 6 * cell_w);
        ASSERT_GE(font->width, 2 * icon_w);
        ASSERT_GE(font->height, icon_top + icon_h);
    }
    static picture *font;

    // The glyph's pixels as a string of '#' and '.', row by row.
    static std::string glyph_bits(int g) {
        std::string s;
        for (int y = 0; y < cell_h; y++)
            for (int x = 0; x < cell_w; x++)
                s += font->at((g % 6) * cell_w + x, (g / 6) * cell_h + y)[3] ? '#' : '.';
        return s;
    }
};
picture *FontPicture::font = nullptr;

TEST_F(FontPicture, InkOnlyInGlyphAndIconCells) {
    auto owner = [](int x, int y) -> int { // glyph number, 100 + icon number, or -1
        if (y < 8 * cell_h) {
            int g = (y / cell_h) * 6 + x / cell_w;
            return x < 6 * cell_w && g < glyph_count ? g : -1;
        }
        if (y >= icon_top && y < icon_top + icon_h && x < 2 * icon_w) return 100 + x / icon_w;
        return -1;
    };
    std::set<int> inked;
    for (int y = 0; y < font->height; y++) {
        for (int x = 0; x < font->width; x++) {
            if (font->at(x, y)[3] == 0) continue;
            int cell = owner(x, y);
            ASSERT_NE(cell, -1) << "ink outside every cell at (" << x << ", " << y << ")";
            inked.insert(cell);
        }
    }
    for (int g = 0; g < glyph_count; g++)
        EXPECT_TRUE(inked.count(g)) << "glyph " << g << " is empty";
    EXPECT_TRUE(inked.count(100)) << "the hidden-menu tab icon is empty";
    EXPECT_TRUE(inked.count(101)) << "the menu header icon is empty";
}

TEST_F(FontPicture, GlyphsAreWhiteDistinctAndSpaced) {
    const char *order = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.:$!'?-<>";
    std::map<std::string, int> seen;
    for (int g = 0; g < glyph_count; g++) {
        int cx = (g % 6) * cell_w, cy = (g / 6) * cell_h;
        for (int y = 0; y < cell_h; y++) {
            for (int x = 0; x < cell_w; x++) {
                const uint8_t *p = font->at(cx + x, cy + y);
                if (p[3] == 0) continue;
                // Text is drawn as it is stored: opaque white ink, nothing half-transparent.
                ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255)
                    << "glyph '" << order[g] << "' pixel (" << x << ", " << y << ")";
                // The right-hand column separates neighbouring letters.
                ASSERT_LT(x, cell_w - 1) << "glyph '" << order[g] << "' touches its right edge";
            }
        }
        auto [it, fresh] = seen.emplace(glyph_bits(g), g);
        EXPECT_TRUE(fresh) << "glyph '" << order[g] << "' looks the same as '" << order[it->second]
                           << "'";
    }
}

TEST_F(FontPicture, LettersAndDigitsShareTopAndBaseline) {
    // Every capital and digit spans the same rows, so a line of text sits level; the comma is
    // the one glyph that reaches below them.
    auto rows = [&](int g) {
        int top = cell_h, bottom = -1;
        std::string bits = glyph_bits(g);
        for (int y = 0; y < cell_h; y++)
            if (bits.substr((size_t)(y * cell_w), cell_w).find('#') != std::string::npos) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return std::pair<int, int>(top, bottom);
    };
    auto [top, baseline] = rows(0);
    for (int g = 1; g < 36; g++) {
        EXPECT_EQ(rows(g).first, top) << "glyph " << g;
        EXPECT_EQ(rows(g).second, baseline) << "glyph " << g;
    }
    EXPECT_GT(rows(36).second, baseline) << "the comma does not hang below the line";
    for (int g = 37; g < glyph_count; g++) {
        EXPECT_GE(rows(g).first, top) << "glyph " << g;
        EXPECT_LE(rows(g).second, baseline) << "glyph " << g;
    }
}

// ---------------------------------------------------------------------------------------------
// Dither picture

TEST(DitherPicture, FullOrderedThresholdPattern) {
    picture d = read_png("data/image/dither.png");
    ASSERT_TRUE(d.ok) << "data/image/dither.png: " << d.error;
    ASSERT_EQ(d.width, 4);
    ASSERT_EQ(d.height, 4);
    std::set<int> reds;
    std::vector<std::pair<int, int>> by_value; // (red, texel)
    for (int i = 0; i < 16; i++) {
        const uint8_t *p = d.at(i % 4, i / 4);
        EXPECT_EQ(p[3], 255) << "texel " << i;
        reds.insert(p[0]);
        by_value.push_back({p[0], i});
    }
    // Sixteen levels, so the reflection thins out in sixteen steps; exactly one texel of 0 keeps
    // a sparse pattern even where the test value has fallen to 0.
    EXPECT_EQ(reds.size(), 16u);
    EXPECT_EQ(*reds.begin(), 0);
    // Ordered, not clustered: the four lowest thresholds fall in four different 2 x 2 quarters,
    // so a thin reflection is spread evenly instead of bunching in one corner.
    std::sort(by_value.begin(), by_value.end());
    std::set<int> quarters;
    for (int k = 0; k < 4; k++) {
        int texel = by_value[(size_t)k].second;
        quarters.insert((texel / 8) * 2 + (texel % 4) / 2);
    }
    EXPECT_EQ(quarters.size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Application icon

TEST(AppIcon, EverySizeIsTheBaseTileEnlargedPixelForPixel) {
    picture base = read_png("data/icon/vastrey_16.png");
    ASSERT_TRUE(base.ok) << "data/icon/vastrey_16.png: " << base.error;
    ASSERT_EQ(base.width, 16);
    ASSERT_EQ(base.height, 16);
    // A tile with cut corners: fully transparent there, fully opaque elsewhere, and the white
    // palm on it.
    int white = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const uint8_t *p = base.at(x, y);
            bool corner = std::min(x, 15 - x) + std::min(y, 15 - y) < 2;
            EXPECT_EQ(p[3], corner ? 0 : 255) << "(" << x << ", " << y << ")";
            white += p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        }
    EXPECT_GE(white, 10) << "the palm is missing";

    for (int n : {32, 48, 64, 128, 256}) {
        std::string path = "data/icon/vastrey_" + std::to_string(n) + ".png";
        picture icon = read_png(path.c_str());
        ASSERT_TRUE(icon.ok) << path << ": " << icon.error;
        ASSERT_EQ(icon.width, n) << path;
        ASSERT_EQ(icon.height, n) << path;
        int scale = n / 16;
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++)
                ASSERT_EQ(0, std::memcmp(icon.at(x, y), base.at(x / scale, y / scale), 4))
                    << path << " (" << x << ", " << y << ")";
    }
}

} // namespace
