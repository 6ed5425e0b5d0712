// The menu drawn into framebuffer 0 and read back. Glyphs and icons are compared with the same
// font picture drawn by hand, so the checks do not depend on how the letters look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_environment.h"
#include "gl_picture.h"
#include "island.h"
#include "tarngl/sys.h"
#include "ui.h"

namespace {

constexpr int64_t W = GL_W, H = GL_H;
const tarngl_sprite FONT = {1, {0, 0}, {6, 12}};
const tarngl_sprite ICONS = {1, {0, 96}, {10, 14}};
const tarngl_sys_color BLACK = {0, 0, 0, 255};

// The colour channels of the pixels of a box, row by row from the top.
std::vector<uint8_t> block(const Picture &f, int64_t x, int64_t y, int64_t w, int64_t h) {
    std::vector<uint8_t> out;
    for (int64_t j = y; j < y + h; j++) {
        for (int64_t i = x; i < x + w; i++) {
            tarngl_sys_color c = f.from_top(i, j);
            out.insert(out.end(), {c.r, c.g, c.b});
        }
    }
    return out;
}
bool block_blank(const Picture &f, int64_t x, int64_t y, int64_t w, int64_t h) {
    for (uint8_t v : block(f, x, y, w, h)) {
        if (v != 0) return false;
    }
    return true;
}

template <class Draw> Picture draw(Draw body) {
    Picture f(W, H, 7);
    tarngl_sys_set_clear_color(BLACK);
    tarngl_sys_draw_init(0);
    body();
    tarngl_sys_capture_frame_to_data(f.px.data(), true, 0);
    tarngl_sys_draw_finish();
    return f;
}

// Every glyph and both icons, drawn by hand on an empty frame.
constexpr const char *GLYPHS = "abcdefghijklmnopqrstuvwxyz0123456789<>";
const Picture &reference() {
    static Picture ref = draw([] {
        tarngl_sys_draw_text(FONT, GLYPHS, {0, 100});
        tarngl_sys_draw_sprite(ICONS, {0, 0}, {0, 150});
        tarngl_sys_draw_sprite(ICONS, {1, 0}, {20, 150});
    });
    return ref;
}
std::vector<uint8_t> glyph(char c) {
    const char *at = strchr(GLYPHS, c);
    EXPECT_NE(at, nullptr) << c;
    return block(reference(), (at - GLYPHS) * 6, 100, 6, 12);
}
std::vector<uint8_t> icon(int64_t frame) {
    return block(reference(), frame * 20, 150, 10, 14);
}

// The cells of text at (x, y) hold its glyphs; spaces stay empty. A cell's bottom line is left
// out: the marker of a row one column deeper starts on it.
void expect_text(const Picture &f, const std::string &text, int64_t x, int64_t y) {
    for (size_t k = 0; k < text.size(); k++) {
        int64_t cx = x + 6 * (int64_t)k;
        SCOPED_TRACE("'" + text + "' cell " + std::to_string(k) + " at " + std::to_string(cx) +
                     "," + std::to_string(y));
        if (text[k] == ' ') {
            EXPECT_TRUE(block_blank(f, cx, y, 6, 11));
        } else {
            std::vector<uint8_t> want = glyph(text[k]);
            want.resize(6 * 11 * 3);
            EXPECT_TRUE(block(f, cx, y, 6, 11) == want);
        }
    }
}

void expect_box_color(const Picture &f, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int lo,
                      int hi) {
    for (int64_t y = y0; y < y1; y++) {
        for (int64_t x = x0; x < x1; x++) {
            tarngl_sys_color c = f.from_top(x, y);
            ASSERT_TRUE(c.r >= lo && c.r <= hi && c.g >= lo && c.g <= hi && c.b >= lo && c.b <= hi)
                << x << "," << y << " is " << (int)c.r << " " << (int)c.g << " " << (int)c.b;
        }
    }
}
void expect_white(const Picture &f, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    expect_box_color(f, x0, y0, x1, y1, 255, 255);
}
// Translucent white (alpha 127) blended over black.
void expect_grey(const Picture &f, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    expect_box_color(f, x0, y0, x1, y1, 125, 129);
}
void expect_black(const Picture &f, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    expect_box_color(f, x0, y0, x1, y1, 0, 0);
}

class MenuDraw : public ::testing::Test {
  protected:
    holm_island island{};
    holm_menu *menu = nullptr;
    holm_menu_pointer p = holm_menu_pointer_zero;

    void SetUp() override {
        menu = new holm_menu;
        holm_menu_zero(menu, &island);
    }
    void TearDown() override { delete menu; }
    void open_fully() {
        p.open = true;
        p.opened_once = true;
        p.openness = 1.0;
    }
    Picture frame() {
        return draw([&] { holm_menu_draw(menu, &p, W, H); });
    }
};

TEST_F(MenuDraw, ReferenceGlyphsHaveInk) {
    // Without ink the glyph comparisons below would prove nothing.
    for (const char *c = GLYPHS; *c; c++) {
        SCOPED_TRACE(*c);
        EXPECT_FALSE(block_blank(reference(), (c - GLYPHS) * 6, 100, 6, 12));
    }
    EXPECT_FALSE(block_blank(reference(), 0, 150, 10, 14));
    EXPECT_FALSE(block_blank(reference(), 20, 150, 10, 14));
    EXPECT_TRUE(glyph('<') != glyph('>'));
}

TEST_F(MenuDraw, OpenRootMenu) {
    open_fully();
    Picture f = frame();

    // Header: icon 1 at (8, 8) and the title beside it.
    EXPECT_TRUE(block(f, 8, 8, 10, 14) == icon(1));
    expect_text(f, "vastrey", 24, 8);

    // Rows from y 24, text at x 32; closed submenus show ">" one cell after their name.
    expect_text(f, "randomize ", 32, 24);
    expect_text(f, "save gif ", 32, 36);
    expect_text(f, "bumps >", 32, 48);
    expect_text(f, "colors >", 32, 60);
    expect_text(f, "moon >", 32, 72);
    expect_text(f, "quit ", 32, 84);

    // The selected marker covers x 22-29 over the row's height; the others x 23-28, and
    // translucent. Row 1's marker begins on the last line of row 0's.
    expect_white(f, 22, 23, 30, 35);
    expect_black(f, 21, 23, 22, 36);
    expect_black(f, 30, 23, 32, 36);
    expect_grey(f, 23, 36, 29, 47); // y 47 is under the next marker too
    expect_black(f, 22, 36, 23, 48);
    expect_black(f, 29, 36, 32, 48);
    expect_grey(f, 23, 84, 29, 96); // y 83 is under two markers
    expect_black(f, 0, 96, W, H);   // nothing below the last row
    expect_black(f, 0, 0, 8, 24);   // the tab has slid away
}

TEST_F(MenuDraw, OpenSubmenuWithListAndSliders) {
    open_fully();
    p.path[1] = 1;
    p.path[2] = 2;
    p.depth = 3;
    p.selected = 4; // bump 1 "type"
    island.blobs[0] = {2, 3.14159265359, 0.45, 0.125, 0.9};
    Picture f = frame();

    if (const char *path = getenv("GL_MENU_SCREENSHOT")) {
        EXPECT_TRUE(tarngl_sys_save_png(path, {W, H}, f.px.data()));
    }

    expect_text(f, "bumps <", 32, 48); // open submenus point back
    expect_text(f, "bump 1 <", 44, 60);
    expect_text(f, "type", 56, 72);
    expect_text(f, "radius", 56, 84);
    expect_text(f, "bump 2 >", 44, 132);
    expect_text(f, "colors >", 32, 180);
    expect_text(f, "quit", 32, 204);

    // The list's choice is centred on the track: "spike" is 30 wide, so at 56 + 48 + 13; the
    // selected list shows arrows on both sides when it can move both ways.
    expect_text(f, "spike", 117, 72);
    expect_text(f, "<", 108, 72);
    expect_text(f, ">", 151, 72);
    expect_white(f, 46, 71, 54, 83); // its marker, one column in

    // Radius 0.9: track outline (104, 86)-(161, 93), filled translucent to 104 + 50.4.
    expect_white(f, 104, 86, 161, 87);
    expect_white(f, 104, 92, 161, 93);
    expect_white(f, 104, 86, 105, 93);
    expect_white(f, 160, 86, 161, 93);
    expect_grey(f, 105, 87, 154, 92);
    expect_black(f, 154, 87, 160, 92);
    expect_black(f, 103, 85, 162, 86);
    expect_black(f, 103, 93, 162, 96);
    expect_black(f, 103, 86, 104, 93);
    expect_black(f, 161, 86, 162, 93);
    // Height 0.125 of 0.5: a quarter, to x 104 + 14.
    expect_grey(f, 105, 99, 118, 104);
    expect_black(f, 118, 99, 160, 104);
}

TEST_F(MenuDraw, SelectedSliderAndListEnds) {
    open_fully();
    p.path[1] = 12;
    p.depth = 2;
    p.selected = 52; // moon "height"
    island.moon_height = 1.0;
    island.moon_size = 0.0;
    Picture f = frame();
    // Rows: 0 24, 1 36, 2 48, 33 60, 50 72, 51 84, 52 96; the moon's items at x 44.
    expect_text(f, "moon <", 32, 72);
    expect_text(f, "height", 44, 96);
    expect_white(f, 92, 98, 148, 105); // full and selected: solid white
    expect_black(f, 93, 87, 148, 92);  // size 0: an empty track
    expect_white(f, 92, 86, 149, 87);

    // A list at its ends shows only the arrow it can still move by.
    p.path[1] = 1;
    p.path[2] = 2;
    p.depth = 3;
    p.selected = 4;
    island.blobs[0].type = 0; // "mound"
    f = frame();
    expect_text(f, "mound", 117, 72);
    EXPECT_TRUE(block_blank(f, 108, 72, 6, 12));
    expect_text(f, ">", 151, 72);
    island.blobs[0].type = 4; // "dip", 18 wide
    f = frame();
    expect_text(f, "dip", 123, 72);
    expect_text(f, "<", 114, 72);
    EXPECT_TRUE(block_blank(f, 145, 72, 6, 12));
    // Not selected: no arrows.
    p.selected = 5;
    island.blobs[0].type = 2;
    f = frame();
    expect_text(f, "spike", 117, 72);
    EXPECT_TRUE(block_blank(f, 108, 72, 6, 12));
    EXPECT_TRUE(block_blank(f, 151, 72, 6, 12));
}

TEST_F(MenuDraw, SlidingMenuMovesLeft) {
    open_fully();
    p.openness = 0.9; // slide = 220 * smoothstep(0.1) = 6.16
    Picture f = frame();
    EXPECT_TRUE(block(f, 1, 8, 10, 14) == icon(1));
    expect_text(f, "vastrey", 17, 8);
    expect_text(f, "randomize", 25, 24);
    expect_white(f, 15, 23, 23, 35);
}

TEST_F(MenuDraw, ClosedMenuShowsOnlyTheTab) {
    Picture f = frame();
    EXPECT_TRUE(block(f, 8, 8, 10, 14) == icon(0));
    expect_black(f, 0, 0, W, 8);
    expect_black(f, 0, 22, W, H);
    expect_black(f, 0, 8, 8, 22);
    expect_black(f, 18, 8, W, 22);

    // Late in the phase the tab nudges right until the menu has been opened once.
    p.phase = 0.95;
    f = frame();
    EXPECT_TRUE(block(f, 14, 8, 10, 14) == icon(0));
    expect_black(f, 0, 8, 14, 22);
    p.opened_once = true;
    f = frame();
    EXPECT_TRUE(block(f, 8, 8, 10, 14) == icon(0));
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(
        new GlEnvironment("menu test", [] { tarngl_sys_add_image(1, "data/image/font.png"); }));
    return RUN_ALL_TESTS();
}
