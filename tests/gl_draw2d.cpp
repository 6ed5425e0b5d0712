// 2D drawing read back from framebuffer 0: solid shapes, the sprite batch, sprites and text.
#include <cmath>
#include <functional>

#include "gl_draw_fixture.h"

namespace {

// Has to equal the clear colour begin_frame sets. Its alpha of 0 also tells an untouched pixel
// from one drawn in opaque black.
constexpr tarngl_sys_color CLEAR = {0, 0, 0, 0};
constexpr int32_t SPRITE = 10; // 8x8 red
constexpr int32_t FONT = 11;   // 36x96 test font
constexpr int32_t BLUE = 12;   // 4x4 blue
constexpr int32_t SHEET = 13;  // 4x2: a grey frame and a four-colour frame

// Glyph g of the test font: a white top row over a colour that names the glyph.
tarngl_sys_color glyph_color(int32_t g) {
    // For the glyphs used, 0 to 45, each channel stays within a byte: red runs 10 to 235, green
    // 200 down to 20, blue 40 to 85. Red alone differs for every glyph, so a cell taken from the
    // wrong place cannot match, and it never reaches the white of GLYPH_TOP.
    return {(uint8_t)(g * 5 + 10), (uint8_t)(200 - g * 4), (uint8_t)(40 + g), 255};
}
constexpr tarngl_sys_color GLYPH_TOP = {255, 255, 255, 255};
// Cells of 6x12 divide the 36x96 image into 6 columns and 8 rows, 48 cells in all. The last two
// hold no glyph and stay transparent.
const tarngl_sprite FONT_SHEET = {FONT, {0, 0}, {6, 12}};

// Uploads the pictures and the model the tests share. It needs a running engine, so it has to be
// registered after GlEnvironment.
class Draw2dImages : public ::testing::Environment {
  public:
    void SetUp() override {
        tarngl_sys_add_image_from_data(SPRITE, {8, 8}, solid_pixels(8, 8, {255, 0, 0, 255}).data());
        std::vector<uint8_t> font(36 * 96 * 4, 0);
        for (int32_t y = 0; y < 96; y++)
            for (int32_t x = 0; x < 36; x++) {
                // Glyphs are numbered left to right, then down. Pixel (7, 13) gives 1 * 6 + 1 = 7,
                // the cell the text test expects for H.
                int32_t g = (y / 12) * 6 + x / 6;
                tarngl_sys_color c = g < 46 ? (y % 12 == 0 ? GLYPH_TOP : glyph_color(g)) : CLEAR;
                uint8_t *p = &font[(y * 36 + x) * 4];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        tarngl_sys_add_image_from_data(FONT, {36, 96}, font.data());
        tarngl_sys_add_image_from_data(BLUE, {4, 4}, solid_pixels(4, 4, {0, 0, 255, 255}).data());
        // Rows run from the top. The right-hand frame is red, green over blue, white; with four
        // different corners, a flip along either axis or a swap of the two shows up.
        const uint8_t sheet[] = {90,  90,  90,  255, 90,  90,  90,  255, 255, 0,  0,
                                 255, 0,   255, 0,   255, 90,  90,  90,  255, 90, 90,
                                 90,  255, 0,   0,   255, 255, 255, 255, 255, 255};
        tarngl_sys_add_image_from_data(SHEET, {4, 2}, sheet);
        // A one-triangle model for the flush test.
        const float tri[27] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1,
                               1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1};
        // 27 floats for 3 vertices, so 9 floats to a vertex.
        tarngl_sys_update_model_from_data(0, 3, tri);
    }
};

// Compares every pixel of the bound framebuffer with the wanted picture.
void expect_picture(const std::function<tarngl_sys_color(int64_t, int64_t)> &want) {
    // Reading back does not flush the sprite batch. A test that queued sprites or text has to
    // flush first, or the waiting quads are missing from the picture.
    Picture frame = read_back();
    int64_t wrong = 0;
    for (int64_t y = 0; y < GL_H; y++)
        for (int64_t x = 0; x < GL_W; x++) {
            tarngl_sys_color got = frame.from_top(x, y), w = want(x, y);
            if (got == w) continue;
            // Only the first five wrong pixels are printed, but the counter goes on, so the final
            // check reports the full number.
            if (wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", wanted " << w;
        }
    EXPECT_EQ(wrong, 0);
}

// Half-open: the a corner is inside, the b corner outside. {10, 20}-{30, 25} therefore holds 20 x
// 5 = 100 pixels, and boxes that share an edge share no pixel.
bool in(int64_t x, int64_t y, tarngl_iaabb box) {
    return x >= box.a.x && x < box.b.x && y >= box.a.y && y < box.b.y;
}

TEST(Draw2d, FilledBoxCoversExactlyItsPixels) {
    begin_frame();
    const tarngl_iaabb box = {{10, 20}, {30, 25}};
    tarngl_sys_draw_iaabb(box, {255, 0, 0, 255});
    expect_picture([&](int64_t x, int64_t y) {
        return in(x, y, box) ? tarngl_sys_color{255, 0, 0, 255} : CLEAR;
    });
}

TEST(Draw2d, HollowBoxIsFourBandsInsideItsEdges) {
    begin_frame();
    tarngl_sys_draw_hollow_iaabb({{0, 0}, {10, 10}}, 1, {0, 255, 0, 255});
    tarngl_sys_draw_hollow_iaabb({{100, 50}, {120, 80}}, 3, {0, 0, 255, 255});
    expect_picture([](int64_t x, int64_t y) {
        if (in(x, y, {{0, 0}, {10, 1}}) || in(x, y, {{9, 0}, {10, 10}}) ||
            in(x, y, {{0, 9}, {10, 10}}) || in(x, y, {{0, 0}, {1, 10}}))
            return tarngl_sys_color{0, 255, 0, 255};
        // The inner box is the outer one shrunk by the thickness of 3 on each side: 100 + 3 = 103
        // and 120 - 3 = 117 across, 53 and 77 down.
        if (in(x, y, {{100, 50}, {120, 80}}) && !in(x, y, {{103, 53}, {117, 77}}))
            return tarngl_sys_color{0, 0, 255, 255};
        return CLEAR;
    });
}

TEST(Draw2d, LinesLightPixelsAlongTheSegment) {
    // The box type only carries the two end points here. The cases are a level line, a diagonal
    // and a steep one, since each steps through pixels differently.
    struct {
        tarngl_iaabb line;
    } cases[] = {{{{20, 150}, {60, 150}}}, {{{100, 100}, {130, 130}}}, {{{300, 40}, {310, 90}}}};
    for (const auto &c : cases) {
        begin_frame();
        tarngl_sys_draw_line(c.line, {255, 255, 0, 255});
        Picture frame = read_back();
        const double ax = c.line.a.x, ay = c.line.a.y, bx = c.line.b.x, by = c.line.b.y;
        int64_t lit = 0, stray = 0;
        for (int64_t y = 0; y < GL_H; y++)
            for (int64_t x = 0; x < GL_W; x++) {
                tarngl_sys_color p = frame.from_top(x, y);
                if (p == CLEAR) continue;
                EXPECT_EQ(p, (tarngl_sys_color{255, 255, 0, 255}));
                lit++;
                // Distance of the pixel centre from the segment.
                double px = x + 0.5 - ax, py = y + 0.5 - ay, dx = bx - ax, dy = by - ay;
                // Projects the pixel centre on the segment and clamps to its ends, so light beyond
                // an end point counts as stray too. The division needs a segment of non-zero
                // length.
                double t = std::fmax(0, std::fmin(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
                if (std::hypot(px - t * dx, py - t * dy) > 1.0) stray++;
            }
        // A thin line lights about one pixel per step along its longer axis. From (300, 40) to
        // (310, 90) that is max(10, 50) = 50, and 49 to 51 are accepted because the end pixels may
        // or may not be lit.
        int64_t length =
            std::max(std::abs(c.line.b.x - c.line.a.x), std::abs(c.line.b.y - c.line.a.y));
        EXPECT_GE(lit, length - 1);
        EXPECT_LE(lit, length + 1);
        EXPECT_EQ(stray, 0);
    }
}

TEST(Draw2d, CircleOfFourTrianglesIsADiamond) {
    begin_frame();
    const double cx = 200, cy = 100, r = 20;
    tarngl_sys_draw_fcircle({{cx, cy}, r}, {255, 0, 255, 255}, 4);
    Picture frame = read_back();
    int64_t lit = 0;
    for (int64_t y = 0; y < GL_H; y++)
        for (int64_t x = 0; x < GL_W; x++) {
            // The sum of the horizontal and vertical distances is constant along a diamond's edge.
            // For pixel (214, 110) it is 14.5 + 10.5 = 25, outside the diamond of 20, though the
            // straight distance is only about 18.
            double d = std::fabs(x + 0.5 - cx) + std::fabs(y + 0.5 - cy);
            tarngl_sys_color p = frame.from_top(x, y);
            if (p == (tarngl_sys_color{255, 0, 255, 255})) lit++;
            // Pixels within 1 of the edge are left to the area check below, because which of them
            // light up depends on rasterisation. Below 19 must be filled, above 21 must be clear.
            if (d < r - 1) {
                EXPECT_EQ(p, (tarngl_sys_color{255, 0, 255, 255})) << x << "," << y;
            } else if (d > r + 1) {
                EXPECT_EQ(p, CLEAR) << x << "," << y;
            }
        }
    EXPECT_NEAR(lit, 2 * r * r, 2 * r); // the square's area, give or take its edge pixels
    // Inside a true circle of that radius, outside the diamond.
    EXPECT_EQ(frame.from_top(214, 110), CLEAR);
}

TEST(Draw2d, CircleOfNoTrianglesDrawsNothingAndRaisesNoError) {
    begin_frame();
    std::string log = logged([] { tarngl_sys_draw_fcircle({{50, 50}, 10}, {255, 0, 0, 255}, 0); });
    // GL errors are recognised by their log lines, so the call runs inside logged; the picture
    // check alone would not notice an error that draws nothing.
    EXPECT_FALSE(has_gl_error_line(log)) << log;
    expect_picture([](int64_t, int64_t) { return CLEAR; });
}

TEST(Draw2d, TextPutsGlyphsInCellsAndSkipsUnknownBytes) {
    begin_frame();
    // H i ! space a + b newline c: '+' and the newline take no cell, the space one empty cell.
    tarngl_sys_draw_text(FONT_SHEET, "Hi! a+b\nc", {10, 20});
    _tarngl_sys_flush_tex_iaabb();
    // Each cell advances x by 6. The space uses the one at 28, hence the jump from 22 to 34.
    // Letters count from a = 0, and the capital H gives 7, the same place in the alphabet.
    struct cell {
        int64_t x;
        int32_t glyph;
    } cells[] = {{10, 7}, {16, 8}, {22, 40}, {34, 0}, {40, 1}, {46, 2}};
    expect_picture([&](int64_t x, int64_t y) {
        for (const cell &c : cells)
            if (in(x, y, {{c.x, 20}, {c.x + 6, 32}}))
                return y == 20 ? GLYPH_TOP : glyph_color(c.glyph);
        return CLEAR;
    });
}

TEST(Draw2d, SpritesAndSheetFramesKeepTheirOrientation) {
    begin_frame();
    const tarngl_sprite sheet = {SHEET, {0, 0}, {2, 2}};
    // The 2x2 frame grows to 8x8, so each source pixel becomes a 4x4 block and the colours change
    // at x 304 and y 14. The third draw stretches a single grey pixel over 3x2.
    tarngl_sys_draw_sprite_sized(sheet, {1, 0}, {300, 10}, {8, 8});
    tarngl_sys_draw_sprite(sheet, {1, 0}, {320, 10});
    tarngl_sys_draw_tex_iaabb(SHEET, {{0, 0}, {1, 1}}, {{330, 10}, {333, 12}});
    _tarngl_sys_flush_tex_iaabb();
    const tarngl_sys_color red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
                           blue = {0, 0, 255, 255}, white = {255, 255, 255, 255},
                           grey = {90, 90, 90, 255};
    expect_picture([&](int64_t x, int64_t y) {
        if (in(x, y, {{300, 10}, {308, 18}}))
            return y < 14 ? (x < 304 ? red : green) : (x < 304 ? blue : white);
        if (in(x, y, {{320, 10}, {322, 12}}))
            return y < 11 ? (x < 321 ? red : green) : (x < 321 ? blue : white);
        if (in(x, y, {{330, 10}, {333, 12}})) return grey;
        return CLEAR;
    });
}

TEST(Draw2d, QueuedSpritesGoUnderLaterShapesAndOverEarlierOnes) {
    begin_frame();
    tarngl_sys_draw_iaabb({{50, 50}, {70, 70}}, {0, 0, 255, 255});
    tarngl_sys_draw_sprite({SPRITE, {0, 0}, {8, 8}}, {0, 0}, {60, 60});
    EXPECT_EQ(buffer_index, 1); // still waiting when the next box comes
    // Drawing this box first empties the batch, which puts the sprite between the two boxes. No
    // flush is needed before the read-back for the same reason.
    tarngl_sys_draw_iaabb({{64, 64}, {80, 80}}, {0, 255, 0, 255});
    expect_picture([](int64_t x, int64_t y) {
        // Tested from the topmost shape down: (66, 66) lies in all three boxes and must be green.
        if (in(x, y, {{64, 64}, {80, 80}})) return tarngl_sys_color{0, 255, 0, 255};
        if (in(x, y, {{60, 60}, {68, 68}})) return tarngl_sys_color{255, 0, 0, 255};
        if (in(x, y, {{50, 50}, {70, 70}})) return tarngl_sys_color{0, 0, 255, 255};
        return CLEAR;
    });
}

// 32 cells to a row, 4x4 pixels each with a one-pixel gap. Cell 33 is column 1 of row 1, so it
// starts at (15, 105).
tarngl_iaabb grid_cell(int64_t i) {
    tarngl_ivec a = {10 + (i % 32) * 5, 100 + (i / 32) * 5};
    return {a, {a.x + 4, a.y + 4}};
}

// Which of the first n grid cells show the blue image.
std::vector<bool> blue_cells(int64_t n) {
    Picture frame = read_back();
    std::vector<bool> drawn;
    for (int64_t i = 0; i < n; i++) {
        tarngl_iaabb c = grid_cell(i);
        // Samples one pixel inside the cell's corner. As nothing is flushed here, a quad still
        // waiting in the batch reads as not drawn.
        drawn.push_back(frame.from_top(c.a.x + 1, c.a.y + 1) == (tarngl_sys_color{0, 0, 255, 255}));
    }
    return drawn;
}

TEST(Draw2d, BatchHolds127QuadsAndThe128thDrawsThem) {
    begin_frame();
    for (int64_t i = 0; i < 127; i++)
        tarngl_sys_draw_tex_iaabb(BLUE, {{0, 0}, {4, 4}}, grid_cell(i));
    EXPECT_EQ(buffer_index, 127);
    // The batch remembers the image's place in the image table, not its id, hence the lookup.
    EXPECT_EQ(buffer_curindex, _tarngl_sys_find_image(BLUE));
    EXPECT_EQ(blue_cells(128), std::vector<bool>(128, false)) << "nothing drawn before the 128th";

    // The image is the same for all 128 quads, so only the full batch can cause this flush. The
    // 127 waiting quads are drawn and the new one becomes the first of the next batch.
    tarngl_sys_draw_tex_iaabb(BLUE, {{0, 0}, {4, 4}}, grid_cell(127));
    EXPECT_EQ(buffer_index, 1);
    std::vector<bool> want(128, true);
    want[127] = false;
    EXPECT_EQ(blue_cells(128), want) << "the 127 drawn, the 128th waiting";

    _tarngl_sys_flush_tex_iaabb();
    EXPECT_EQ(buffer_index, 0);
    EXPECT_EQ(buffer_curindex, -1);
    EXPECT_EQ(blue_cells(128), std::vector<bool>(128, true));
}

TEST(Draw2d, ChangingImageFlushesOneQuadEachTime) {
    begin_frame();
    const tarngl_iaabb src = {{0, 0}, {4, 4}};
    int32_t order[] = {BLUE, SPRITE, BLUE, SPRITE};
    for (int i = 0; i < 4; i++) {
        // Each change of image draws the one quad waiting and queues the new one, so the count
        // stays at 1 while the remembered image changes.
        tarngl_sys_draw_tex_iaabb(order[i], src, grid_cell(i));
        EXPECT_EQ(buffer_index, 1) << i;
        EXPECT_EQ(buffer_curindex, _tarngl_sys_find_image(order[i])) << i;
    }
    Picture frame = read_back();
    EXPECT_EQ(frame.from_top(11, 101), (tarngl_sys_color{0, 0, 255, 255}));
    EXPECT_EQ(frame.from_top(16, 101), (tarngl_sys_color{255, 0, 0, 255}));
    EXPECT_EQ(frame.from_top(21, 101), (tarngl_sys_color{0, 0, 255, 255}));
    EXPECT_EQ(frame.from_top(26, 101), CLEAR) << "the last quad still waits";
}

TEST(Draw2d, WhatEmptiesTheBatch) {
    const tarngl_fvec3 corners[4] = {{0, 10, 0}, {10, 10, 0}, {0, 0, 0}, {10, 0, 0}};
    const tarngl_fmat ortho = tarngl_fmat_orthographic(0, (float)GL_W, 0, (float)GL_H, 0, 100);
    // Each case runs with one sprite waiting and says whether the operation must draw it. The
    // entries that must not flush guard against batches being split for nothing.
    struct {
        const char *name;
        std::function<void()> op;
        bool flushes;
    } cases[] = {
        {"box",
         [] {
             tarngl_sys_draw_iaabb({{0, 0}, {1, 1}}, {1, 2, 3, 255});
         },
         true},
        {"line",
         [] {
             tarngl_sys_draw_line({{0, 0}, {5, 5}}, {1, 2, 3, 255});
         },
         true},
        {"circle",
         [] {
             tarngl_sys_draw_fcircle({{5, 5}, 3}, {1, 2, 3, 255}, 6);
         },
         true},
        {"same colour uniform", [] { tarngl_set_shader_color(0, 0, shaders[0].values[0].color); },
         false},
        {"new colour uniform",
         [] {
             tarngl_sys_color c = shaders[0].values[0].color;
             // Flipping bits gives a value different from the current one, whatever that is. The
             // case does not put the old colour back; the checks here look at the batch counters,
             // not at pixels.
             c.r ^= 0x55;
             tarngl_set_shader_color(0, 0, c);
         },
         true},
        {"pane",
         [&] {
             tarngl_sys_draw_buffer_pane(1, corners, 1, tarngl_fmat_identity, tarngl_fmat_identity,
                                         ortho);
         },
         true},
        {"model",
         [] {
             tarngl_sys_draw_model(0, 2, tarngl_fmat_identity, tarngl_fmat_identity,
                                   tarngl_fmat_identity);
         },
         true},
        {"frame finish", [] { tarngl_sys_draw_finish(); }, true},
        {"another sprite",
         [] {
             tarngl_sys_draw_sprite({SPRITE, {0, 0}, {8, 8}}, {0, 0}, {9, 9});
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Also flushes what the case before left behind, so every case starts with exactly one
        // quad waiting.
        begin_frame();
        tarngl_sys_draw_sprite({SPRITE, {0, 0}, {8, 8}}, {0, 0}, {200, 100});
        ASSERT_EQ(buffer_index, 1);
        c.op();
        if (c.flushes) {
            EXPECT_EQ(buffer_index, 0);
            EXPECT_EQ(buffer_curindex, -1);
        } else {
            // The unchanged uniform leaves 1 quad, the second sprite of the same image makes it 2.
            EXPECT_GE(buffer_index, 1);
        }
    }
    // The last case leaves its sprites waiting; this keeps them out of whatever runs next.
    _tarngl_sys_flush_tex_iaabb();
}

TEST(Draw2d, DrawingRaisesNoGlErrors) {
    std::string log = logged([] {
        begin_frame();
        tarngl_sys_draw_iaabb({{1, 1}, {5, 5}}, {9, 9, 9, 255});
        tarngl_sys_draw_hollow_iaabb({{1, 1}, {50, 50}}, 2, {9, 9, 9, 255});
        tarngl_sys_draw_line({{1, 1}, {50, 9}}, {9, 9, 9, 255});
        tarngl_sys_draw_fcircle({{30, 30}, 9}, {9, 9, 9, 255}, 12);
        tarngl_sys_draw_text(FONT_SHEET, "Vastrey 1.0!", {5, 5});
        tarngl_sys_draw_sprite_sized({SPRITE, {0, 0}, {8, 8}}, {0, 0}, {70, 70}, {3, 30});
        // Has to stay inside the logged block: quads still queued reach GL only when flushed, and
        // their errors would otherwise go unseen.
        _tarngl_sys_flush_tex_iaabb();
    });
    EXPECT_FALSE(has_gl_error_line(log)) << log;
}

TEST(Draw2d, UnknownImagePanics) {
    // Ids 55 and 56 are not among the uploaded images. No flush follows, so the panic has to come
    // from the draw call itself.
    EXPECT_PANIC(tarngl_sys_draw_tex_iaabb(55, {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}),
                 "ERR Cannot find image 55");
    EXPECT_PANIC(tarngl_sys_draw_text({56, {0, 0}, {6, 12}}, "a", {0, 0}),
                 "ERR Cannot find image 56");
}

} // namespace

// Environments are set up in the order they are added and torn down in reverse, so the engine
// exists before the images are uploaded. GoogleTest owns and deletes both objects.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // With this style a death test starts the program again instead of carrying on in a forked
    // copy, so the child sets up its own window and GL context. Set after InitGoogleTest, it
    // overrides a value from the command line.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::AddGlobalTestEnvironment(new GlEnvironment("draw test"));
    ::testing::AddGlobalTestEnvironment(new Draw2dImages);
    return RUN_ALL_TESTS();
}
