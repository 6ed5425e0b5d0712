// Render area and pixel scale for a window, where the composed frame lands on the window, and
// the vertices of a textured quad.
#include <gtest/gtest.h>

#include "tarngl/sys.h"
#include "tarngl/testing.h"

namespace {

struct AreaCase {
    const char *what;
    int32_t mode;
    tarngl_ivec framebuffer;
    tarngl_ivec request;
    int32_t request_scale;
    tarngl_ivec area;
    int32_t scale;
};

const AreaCase area_cases[] = {
    {"mode 0, the application's window", 0, {880, 440}, {440, 220}, 2, {440, 220}, 2},
    {"mode 0, double density", 0, {1760, 880}, {440, 220}, 2, {440, 220}, 4},
    {"mode 0, too short at w/rx, one step down", 0, {1920, 800}, {440, 220}, 2, {640, 266}, 3},
    {"mode 0, full HD", 0, {1920, 1080}, {440, 220}, 2, {480, 270}, 4},
    {"mode 0, larger window keeps the scale", 0, {1000, 500}, {440, 220}, 2, {500, 250}, 2},
    {"mode 0, too low at every scale above 1", 0, {880, 300}, {440, 220}, 2, {880, 300}, 1},
    {"mode 0, narrower than requested: scale 1", 0, {300, 200}, {440, 220}, 2, {300, 200}, 1},
    {"mode 0, the defaults", 0, {480, 320}, {120, 80}, 4, {120, 80}, 4},
    {"mode 0, exact fit at scale 1", 0, {440, 220}, {440, 220}, 3, {440, 220}, 1},
    {"mode 1, full HD", 1, {1920, 1080}, {440, 220}, 2, {384, 216}, 5},
    {"mode 1, the application's window", 1, {880, 440}, {440, 220}, 2, {440, 220}, 2},
    {"mode 1, an odd column is dropped", 1, {881, 440}, {440, 220}, 2, {440, 220}, 2},
    {"mode 1, one column too many at scale 2", 1, {882, 440}, {440, 220}, 2, {294, 146}, 3},
    {"mode 1, smaller than requested: scale 1", 1, {300, 200}, {440, 220}, 2, {300, 200}, 1},
    {"mode 2 keeps the request", 2, {1920, 1080}, {440, 220}, 2, {440, 220}, 2},
    {"mode 2 keeps the request in a small window", 2, {100, 50}, {440, 220}, 3, {440, 220}, 3},
    {"mode 3 takes the framebuffer size", 3, {1000, 500}, {440, 220}, 2, {1000, 500}, 2},
    {"mode 3 keeps the scale", 3, {100, 50}, {440, 220}, 7, {100, 50}, 7},
    {"an unknown mode acts as mode 2", 9, {1920, 1080}, {440, 220}, 2, {440, 220}, 2},
};

TEST(SysLayout, RenderAreaAndScaleForEveryMode) {
    for (const AreaCase &c : area_cases) {
        tarngl_ivec size = c.request;
        int32_t scale = c.request_scale;
        _tarngl_sys_render_area(c.mode, c.framebuffer, &size, &scale);
        EXPECT_EQ(size.x, c.area.x) << c.what;
        EXPECT_EQ(size.y, c.area.y) << c.what;
        EXPECT_EQ(scale, c.scale) << c.what;
    }
}

struct BoxCase {
    const char *what;
    int32_t mode;
    tarngl_ivec window;
    tarngl_iaabb box;
};

// Render area 440 x 220 at scale 2 throughout.
const BoxCase box_cases[] = {
    {"exact fit", 0, {880, 440}, {{0, 0}, {880, 440}}},
    {"larger window: centred", 0, {1000, 500}, {{60, 30}, {940, 470}}},
    {"smaller window: edges cut equally", 0, {800, 400}, {{-40, -20}, {840, 420}}},
    {"one column more: the last shows the clear colour", 0, {881, 440}, {{0, 0}, {880, 440}}},
    {"one column less: -1/2 truncates to 0", 0, {879, 440}, {{0, 0}, {880, 440}}},
    {"odd difference upwards", 0, {880, 443}, {{0, 1}, {880, 441}}},
    {"odd difference downwards", 0, {880, 437}, {{0, -1}, {880, 439}}},
    {"mode 1 centres the same way", 1, {1000, 500}, {{60, 30}, {940, 470}}},
    {"an unknown mode centres", 7, {1000, 500}, {{60, 30}, {940, 470}}},
    {"mode 2 stretches", 2, {1000, 300}, {{0, 0}, {1000, 300}}},
    {"mode 3 stretches", 3, {500, 700}, {{0, 0}, {500, 700}}},
};

TEST(SysLayout, CompositionBoxCentresAtTheScaleOrStretches) {
    for (const BoxCase &c : box_cases) {
        tarngl_iaabb box = _tarngl_sys_composition_box(c.mode, c.window, {440, 220}, 2);
        EXPECT_EQ(box.a.x, c.box.a.x) << c.what;
        EXPECT_EQ(box.a.y, c.box.a.y) << c.what;
        EXPECT_EQ(box.b.x, c.box.b.x) << c.what;
        EXPECT_EQ(box.b.y, c.box.b.y) << c.what;
    }
}

struct MouseCase {
    const char *what;
    int32_t mode;
    tarngl_ivec window;
    tarngl_ivec pos;     // window pixels
    tarngl_ivec pixels;  // at pixel size 2: the render area's pixels
    tarngl_ivec scale_1; // at pixel size 1
};

// The application's render area, 440 x 220 at scale 2, on windows it was resized to.
const MouseCase mouse_cases[] = {
    {"the opening window", 0, {880, 440}, {101, 50}, {50, 25}, {101, 50}},
    {"the opening window, last pixel", 0, {880, 440}, {879, 439}, {439, 219}, {879, 439}},
    {"wider: the frame starts at (60, 30)", 0, {1000, 500}, {60, 30}, {0, 0}, {0, 0}},
    {"wider, last pixel of the frame", 0, {1000, 500}, {939, 469}, {439, 219}, {879, 439}},
    {"wider, the blank band left of it", 0, {1000, 500}, {20, 200}, {-20, 85}, {-40, 170}},
    {"the drawn randomize row at 1080 x 672", 0, {1080, 672}, {220, 174}, {60, 29}, {120, 58}},
    {"the blank band where quit used to be", 0, {1080, 672}, {60, 180}, {-20, 32}, {-40, 64}},
    {"smaller: the edges are cut", 0, {800, 400}, {0, 0}, {20, 10}, {40, 20}},
    {"smaller, last pixel", 0, {800, 400}, {799, 399}, {419, 209}, {839, 419}},
    {"stretched to a wide window", 2, {1760, 440}, {880, 220}, {220, 110}, {440, 220}},
    {"stretched to a small window", 2, {440, 220}, {439, 219}, {439, 219}, {878, 438}},
};

TEST(SysLayout, WindowPositionsLandOnTheComposedFrame) {
    for (const MouseCase &c : mouse_cases) {
        tarngl_composition frame = {
            _tarngl_sys_composition_box(c.mode, c.window, {440, 220}, 2), {440, 220}, 2};
        tarngl_ivec at2 = _tarngl_sys_window_to_frame(c.pos, frame, 2);
        tarngl_ivec at1 = _tarngl_sys_window_to_frame(c.pos, frame, 1);
        EXPECT_EQ(at2.x, c.pixels.x) << c.what;
        EXPECT_EQ(at2.y, c.pixels.y) << c.what;
        EXPECT_EQ(at1.x, c.scale_1.x) << c.what;
        EXPECT_EQ(at1.y, c.scale_1.y) << c.what;
    }
}

TEST(SysLayout, FullScreenUsesTheLargestWholeScaleAndMapsThePointerBack) {
    struct Case {
        tarngl_ivec screen;
        int64_t scale;
    } cases[] = {
        {{1920, 1080}, 4}, {{3840, 2160}, 8}, {{1366, 768}, 3}, {{880, 440}, 2},
        {{1759, 1080}, 3}, {{300, 100}, 1}, // smaller than the frame: never below 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.x);
        EXPECT_EQ(_tarngl_sys_fit_scale(c.screen, {440, 220}), c.scale);
    }
    // 1920 x 1080: 1760 x 880 centred; the pointer lands where it would at the set-up's scale.
    tarngl_iaabb box = _tarngl_sys_composition_box(0, {1920, 1080}, {440, 220}, 4);
    EXPECT_EQ(box.a.x, 80);
    EXPECT_EQ(box.a.y, 100);
    EXPECT_EQ(box.b.x, 1840);
    EXPECT_EQ(box.b.y, 980);
    tarngl_composition frame = {box, {440, 220}, 2};
    tarngl_ivec first = _tarngl_sys_window_to_frame({80, 100}, frame, 2);
    tarngl_ivec last = _tarngl_sys_window_to_frame({1839, 979}, frame, 2);
    tarngl_ivec block = _tarngl_sys_window_to_frame({80 + 4 * 50 + 3, 100 + 4 * 25}, frame, 2);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(last.x, 439);
    EXPECT_EQ(last.y, 219);
    EXPECT_EQ(block.x, 50);
    EXPECT_EQ(block.y, 25);
}

TEST(SysLayout, BeforeTheFirstFrameWindowPositionsAreOnlyDivided) {
    tarngl_ivec p = _tarngl_sys_window_to_frame({101, -5}, tarngl_composition_zero, 2);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, -2); // toward zero
}

// Vertices are (x, y, z, u, v).
void expect_vertices(const float *got, const float (&want)[6][5]) {
    for (int v = 0; v < 6; v++)
        for (int k = 0; k < 5; k++)
            EXPECT_FLOAT_EQ(got[v * 5 + k], want[v][k]) << v << "." << k;
}

TEST(SysLayout, CompositionQuadShowsTheLastRowAtTheTop) {
    // Source (0, bh)-(bw, 0) onto the centred box of a 1000 x 500 window.
    float out[30];
    _tarngl_populate_vertices(out, {440, 220}, {{0, 220}, {440, 0}}, {{60, 30}, {940, 470}});
    const float want[6][5] = {
        {60, 470, 1, 0, 0}, {940, 30, 1, 1, 1},  {60, 30, 1, 0, 1},
        {60, 470, 1, 0, 0}, {940, 470, 1, 1, 0}, {940, 30, 1, 1, 1},
    };
    expect_vertices(out, want);
}

TEST(SysLayout, QuadMapsCornerAToCornerAOfATextureCell) {
    // A 6 x 12 cell at (12, 24) of a 36 x 96 sheet, drawn at (100, 50) twice the size.
    float out[30];
    _tarngl_populate_vertices(out, {36, 96}, {{12, 24}, {18, 36}}, {{100, 50}, {112, 74}});
    const float ua = 12.0f / 36, ub = 18.0f / 36, va = 24.0f / 96, vb = 36.0f / 96;
    const float want[6][5] = {
        {100, 74, 1, ua, vb}, {112, 50, 1, ub, va}, {100, 50, 1, ua, va},
        {100, 74, 1, ua, vb}, {112, 74, 1, ub, vb}, {112, 50, 1, ub, va},
    };
    expect_vertices(out, want);
}

} // namespace
