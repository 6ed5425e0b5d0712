// The scene drawn into framebuffer 1 for fixed islands and the default camera, read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "camera.h"
#include "gl_environment.h"
#include "gl_picture.h"
#include "island.h"
#include "scene.h"
#include "tarngl/random.h"
#include "tarngl/sys.h"

namespace {

constexpr int64_t W = GL_W, H = GL_H;

// Scene colours are told apart by r, g and b; what the drawing leaves in alpha does not show.
tarngl_sys_color rgb(tarngl_sys_color c) {
    return {c.r, c.g, c.b, 255};
}
struct ByChannels {
    bool operator()(tarngl_sys_color a, tarngl_sys_color b) const {
        return std::tie(a.r, a.g, a.b, a.a) < std::tie(b.r, b.g, b.b, b.a);
    }
};
using Colours = std::set<tarngl_sys_color, ByChannels>;

// Distinct colours so that every palette column can be told apart.
holm_island base_island() {
    holm_island island = {};
    island.colors[0] = {0.05, 0.10, 0.25}; // bottom
    island.colors[1] = {0.95, 0.90, 0.60}; // top
    island.colors[2] = {0.20, 0.70, 0.30}; // middle
    island.sky_colors[0] = island.colors[0];
    island.sky_colors[1] = {0.60, 0.30, 0.90}; // sky
    island.sky_colors[2] = island.colors[2];
    island.moon_size = 0; // keep the moon out of the picture
    island.moon_height = 0.5;
    island.moon_angle = 0.5;
    return island;
}

// One drawn scene: the palette it was drawn with and framebuffer 1.
struct Shot {
    tarngl_sys_color palette[16];
    Picture picture;

    tarngl_sys_color at(int64_t x, int64_t y_from_top) const {
        return rgb(picture.from_top(x, y_from_top));
    }
    tarngl_sys_color column(int row, int col) const { return rgb(palette[row * 8 + col]); }
};

Shot draw(const holm_island &island, const holm_camera &camera) {
    Shot f;
    f.picture = Picture(W, H, 0);
    holm_island_update_model(&island);
    for (auto &c : f.palette)
        c = {0, 0, 0, 0};
    f.palette[8] = {255, 255, 255, 255};
    holm_island_build_palette(&island, f.palette);
    tarngl_sys_update_image_from_data(0, {8, 2}, f.palette);
    tarngl_sys_set_clear_color(f.palette[1]);
    tarngl_sys_capture_frame_to_data(f.picture.px.data(), true, 1);
    holm_scene_draw(&island, &camera, W, H);
    tarngl_sys_draw_finish();
    return f;
}

TEST(Scene, FlatSeaShowsSeaBelowAndSkyBandsAboveTheHorizon) {
    holm_island island = base_island(); // every bump of height 0: nothing above the water
    Shot f = draw(island, holm_camera_zero);

    Colours allowed;
    for (int c = 1; c < 8; c++)
        allowed.insert(f.column(1, c));
    // Scan one column from the bottom up: sea, then sky bands whose column never goes down.
    int last_band = 1;
    bool saw_sky = false;
    for (int64_t y = H - 1; y >= 0; y--) {
        tarngl_sys_color c = f.at(W / 2, y);
        ASSERT_TRUE(allowed.count(c)) << "row " << y;
        int band = 1;
        while (band < 8 && !(f.column(1, band) == c))
            band++;
        EXPECT_GE(band, last_band) << "row " << y;
        last_band = band;
        saw_sky = saw_sky || band >= 2;
    }
    EXPECT_TRUE(saw_sky);
    EXPECT_TRUE(f.at(W / 2, H - 1) == f.column(0, 1)) << "the bottom row is sea";
    for (int64_t x = 0; x < W; x++)
        for (int64_t y = H - 20; y < H; y++)
            ASSERT_TRUE(f.at(x, y) == f.column(0, 1)) << x << "," << y;
}

TEST(Scene, IslandTakesTheBandsOfItsHeights) {
    holm_island island = base_island();
    // A plateau in the middle: flat top at 0.5 - 0.1 = 0.4, which is band floor(3.84) + 2 = 5.
    island.blobs[0] = {1, 0.0, 0.0, 0.5, 1.0};
    Shot f = draw(island, holm_camera_zero);

    std::map<int, int> ground; // ground palette column -> pixel count
    for (int64_t y = 0; y < H; y++)
        for (int64_t x = 0; x < W; x++)
            for (int c = 2; c < 8; c++)
                if (f.at(x, y) == f.column(0, c)) ground[c]++;
    EXPECT_GT(ground[2], 0);
    EXPECT_GT(ground[5], 0);
    EXPECT_EQ(ground.count(6), 0u) << "nothing stands above 0.4";
    EXPECT_EQ(ground.count(7), 0u);
}

TEST(Scene, ReflectionIsDitheredAndFrameStateIsRestored) {
    holm_island island = base_island();
    island.blobs[0] = {1, 0.0, 0.0, 0.5, 1.0};
    island.moon_size = 1;
    island.moon_height = 0.1;
    holm_island_update_model(&island);
    Shot f = draw(island, holm_camera_zero);

    // The reflection alone, through the same shader and matrices the frame uses.
    tarngl_sys_draw_init(1);
    tarngl_sys_enable_depth(true);
    tarngl_fmat flip = {{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    tarngl_fmat p = tarngl_fmat_perspective(1.256637061436, 2.0, (double)0.1f, 20.0);
    glFrontFace(GL_CW);
    tarngl_sys_draw_model(0, 5, flip, holm_camera_view(&holm_camera_zero), p);
    glFrontFace(GL_CCW);
    Picture mirror = Picture::read(W, H);
    tarngl_sys_draw_finish();

    // Near the water line the dither drops every texel above 0.6: at least 6 of 16 pixels of
    // each 4x4 block show the sea, so no block is filled by the mirror image.
    tarngl_sys_color sea = f.column(0, 1);
    int mirrored = 0;
    for (int64_t by = 0; by < H; by += 4)
        for (int64_t bx = 0; bx < W; bx += 4) {
            int land = 0;
            for (int64_t y = by; y < by + 4; y++)
                for (int64_t x = bx; x < bx + 4; x++) {
                    if (!(rgb(mirror.at(x, y)) == sea)) land++;
                }
            EXPECT_LE(land, 10) << bx << "," << by;
            mirrored += land;
        }
    EXPECT_GT(mirrored, 0);

    EXPECT_EQ(shaders[2].values[2].fvec.x, 0.0);
    EXPECT_EQ(shaders[2].values[2].fvec.y, 0.0);
    EXPECT_EQ(shaders[5].values[2].fvec.x, 0.0);
    EXPECT_EQ(shaders[5].values[2].fvec.y, 0.0);
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}

TEST(Scene, MoonAndItsReflectionTakeTheSkyRow) {
    // A flat sea and a moon low in front of the camera (+z): the pixels that the moon changes
    // are the moon above the horizon and its dithered reflection below it.
    holm_island island = base_island();
    island.moon_height = 0.2; // centre 0.25 above the water, its lower part under it
    island.moon_angle = 0.75;
    Shot without = draw(island, holm_camera_zero);
    island.moon_size = 1;
    Shot with = draw(island, holm_camera_zero);

    Colours ground, sky;
    for (int c = 2; c < 8; c++) {
        ground.insert(with.column(0, c));
        sky.insert(with.column(1, c));
    }
    for (const tarngl_sys_color &c : sky)
        ASSERT_EQ(ground.count(c), 0u) << "the two rows must be told apart";

    // The horizon: the first row from the top where the empty scene shows the sea.
    tarngl_sys_color sea = without.column(1, 1);
    int64_t horizon = 0;
    for (int64_t y = 0; y < H; y++)
        if (without.at(W / 2, y) == sea) {
            horizon = y;
            break;
        }
    ASSERT_GT(horizon, 0);

    int moon = 0, reflection = 0, off_row[2] = {0, 0};
    for (int64_t y = 0; y < H; y++)
        for (int64_t x = 0; x < W; x++) {
            tarngl_sys_color c = with.at(x, y);
            if (c == without.at(x, y)) continue;
            int below = y >= horizon;
            (below ? reflection : moon)++;
            if (!sky.count(c)) off_row[below]++;
        }
    EXPECT_GT(moon, 30);
    EXPECT_GT(reflection, 5);
    EXPECT_EQ(off_row[0], 0) << "moon pixels outside the sky row, of " << moon;
    EXPECT_EQ(off_row[1], 0) << "reflection pixels outside the sky row, of " << reflection;
}

// The program's shaders, models and images on top of the set-up.
void load_scene() {
    holm_scene_load_shaders();
    // Compiling is checked by the engine (it panics); linking is not, so it is checked here.
    for (uint32_t slot : {0u, 2u, 4u, 5u}) {
        GLint linked = GL_FALSE;
        glGetProgramiv(shaders[slot].program, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE) << "slot " << slot;
    }
    holm_scene_bind_fixed_uniforms();
    ASSERT_TRUE(holm_island_init());
    ASSERT_TRUE(tarngl_load_model(1, "data/model/skysphere.vmb"));
    tarngl_sys_color none[16] = {};
    tarngl_sys_add_image_from_data(0, {8, 2}, none);
    tarngl_sys_add_image(1, "data/image/font.png");
    tarngl_sys_add_image(2, "data/image/dither.png");
}

// The search for an island tests each candidate on the CPU and uploads only the one it keeps;
// it must keep the very island that testing each by its upload (holm_island_update_model's sum)
// keeps, seed for seed.
TEST(Scene, AcceptedIslandsAreThoseTheUploadsWouldAccept) {
    for (int64_t s = -20; s < 40; s++) {
        tarngl_random_seed by_upload = tarngl_random_seed_init(s * 1000003);
        holm_island expected;
        do {
            expected = holm_island_random(&by_upload);
        } while (holm_island_update_model(&expected) < 100.0f);
        tarngl_random_seed seed = tarngl_random_seed_init(s * 1000003);
        holm_island kept = holm_island_random_accepted(&seed);
        ASSERT_EQ(std::memcmp(&kept, &expected, sizeof(kept)), 0) << "seed " << s * 1000003;
        EXPECT_EQ(tarngl_random_float(&seed), tarngl_random_float(&by_upload))
            << "the two searches drew a different number of candidates";
        holm_island start = holm_island_start(s * 1000003);
        EXPECT_EQ(std::memcmp(&start, &expected, sizeof(start)), 0);
    }
}

// The browser compiles the GLSL ES variants of the same sources; Mesa compiles ES 3.00 too, so a
// literal the rewrite missed (ES converts no int to float) fails here rather than in a page.
GLuint compile_es(GLenum type, const char *source, std::string *log) {
    std::string es = _tarngl_shader_to_es(source);
    const char *text = es.c_str();
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char buffer[1024] = {};
    glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
    *log += buffer;
    return ok == GL_TRUE ? shader : 0;
}

TEST(Scene, EveryShaderHasAnEsVariantThatLinks) {
    for (uint32_t slot = 0; slot <= 5; slot++) {
        const tarngl_shader &shader = shaders[slot].shader;
        std::string log;
        GLuint vertex =
            compile_es(GL_VERTEX_SHADER, shader.vertex_src ? shader.vertex_src : _vertex_src, &log);
        GLuint fragment = compile_es(
            GL_FRAGMENT_SHADER, shader.fragment_src ? shader.fragment_src : _fragment_src, &log);
        ASSERT_NE(vertex, 0u) << "slot " << slot << ": " << log;
        ASSERT_NE(fragment, 0u) << "slot " << slot << ": " << log;
        GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "slot " << slot;
        glDeleteProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlEnvironment("scene test", load_scene));
    return RUN_ALL_TESTS();
}
