// The colour operations' integer rounding and the font sheet's glyph layout.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "tarngl/sys.h"
#include "tarngl/testing.h"

namespace {

bool same(tarngl_sys_color a, tarngl_sys_color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

std::string str(tarngl_sys_color c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

TEST(Color, BlendAndMultiplyRounding) {
    const tarngl_sys_color black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
    const tarngl_sys_color odd = {200, 100, 0, 255}, other = {128, 255, 10, 255};
    struct {
        const char *name;
        tarngl_sys_color got, want;
    } cases[] = {
        {"blend 0.5", tarngl_sys_color_blend(black, white, 0.5), {127, 127, 127, 255}},
        // 0.3 weighs a with 179 and b with 76, so even alpha loses one step.
        {"blend 0.3", tarngl_sys_color_blend(black, white, 0.3), {75, 75, 75, 254}},
        {"blend 0 gives a", tarngl_sys_color_blend(odd, other, 0.0), odd},
        {"blend 1 gives b", tarngl_sys_color_blend(odd, other, 1.0), other},
        {"multiply whites", tarngl_sys_color_multiply(white, white), {254, 254, 254, 254}},
        {"multiply mixed", tarngl_sys_color_multiply(odd, other), {100, 99, 0, 254}},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(same(c.got, c.want)) << c.name << ": " << str(c.got);
}

TEST(Glyph, LayoutOfEveryByte) {
    // The sheet, six cells a row, read left to right and top to bottom.
    const char *sheet = "ABCDEF"
                        "GHIJKL"
                        "MNOPQR"
                        "STUVWX"
                        "YZ0123"
                        "456789"
                        ",.:$!'"
                        "?-<>";
    ASSERT_EQ(strlen(sheet), 46u);
    for (int c = 0; c < 256; c++) {
        const char *at = c ? strchr(sheet, toupper(c)) : nullptr;
        int32_t want = at ? (int32_t)(at - sheet) : (c == ' ' ? -1 : -2);
        EXPECT_EQ(_tarngl_sys_glyph((unsigned char)c), want) << "byte " << c;
    }
    // Spot checks of the layout itself.
    EXPECT_EQ(_tarngl_sys_glyph('H'), 7);
    EXPECT_EQ(_tarngl_sys_glyph('i'), 8);
    EXPECT_EQ(_tarngl_sys_glyph('!'), 40);
    EXPECT_EQ(_tarngl_sys_glyph('z'), 25);
    EXPECT_EQ(_tarngl_sys_glyph('0'), 26);
    EXPECT_EQ(_tarngl_sys_glyph('>'), 45);
    EXPECT_EQ(_tarngl_sys_glyph('+'), -2);
    EXPECT_EQ(_tarngl_sys_glyph('\n'), -2);
    EXPECT_EQ(_tarngl_sys_glyph(0xC1), -2); // 'A' with the top bit set is not a letter
}

} // namespace
