// Colour ramps and the palette picture built from an island.
#include <gtest/gtest.h>

#include <cstring>

#include "island.h"

namespace {

// Pins colour conversion, blending, ramps and the 16-entry island palette to exact 8-bit results.
// Ramp tests pass three control colours and compare the entries with integer tables, so a change
// in rounding shows up as a difference of one. The palette test builds a base picture, edits one
// island colour at a time, rebuilds, and checks which entries moved.
struct Rgb {
    int r, g, b;
};

// Compares all four bytes, so a difference in alpha alone also counts.
bool same(tarngl_sys_color a, tarngl_sys_color b) {
    return std::memcmp(&a, &b, 4) == 0;
}

} // namespace

TEST(PaletteRamp, SevenEntryTables) {
    struct Case {
        const char *what;
        // The middle comes last in the array, so the ramp runs from points[0] towards points[2]
        // and ends at points[1].
        holm_float_color points[3]; // start, end, middle
        // The values fit a curve with weights (1-t)^2 for the start, 2t(1-t) for the middle and
        // t^2 for the end, where t = i/6. In the first case entry 1 is 2 * 1/6 * 5/6 * 255 = 70.8,
        // cut to 70. The 84 and 169 in the second case are 85 and 170 that land just below the
        // whole number before truncation.
        Rgb expected[7];
    } cases[] = {
        {"black through white to black",
         {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
         {{0, 0, 0},
          {70, 70, 70},
          {113, 113, 113},
          {127, 127, 127},
          {113, 113, 113},
          {70, 70, 70},
          {0, 0, 0}}},
        {"red through grey to blue",
         {{1, 0, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}},
         {{255, 0, 0},
          {212, 35, 42},
          {169, 56, 85},
          {127, 63, 127},
          {84, 56, 170},
          {42, 35, 212},
          {0, 0, 255}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarngl_sys_color out[7];
        holm_color_ramp_palette(c.points, out, 7);
        for (int i = 0; i < 7; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out[i].a, 255);
            EXPECT_EQ(out[i].r, c.expected[i].r);
            EXPECT_EQ(out[i].g, c.expected[i].g);
            EXPECT_EQ(out[i].b, c.expected[i].b);
        }
    }
}

TEST(PaletteRamp, EndsDoNotDependOnTheMiddle) {
    holm_float_color points[3] = {{0.3, 0.6, 0.9}, {0.9, 0.1, 0.5}, {0, 0, 0}};
    tarngl_sys_color a[7], b[7];
    holm_color_ramp_palette(points, a, 7);
    points[2] = {1, 1, 1};
    holm_color_ramp_palette(points, b, 7);
    EXPECT_TRUE(same(a[0], b[0]));
    EXPECT_TRUE(same(a[6], b[6]));
    // Halfway along, the middle colour has its greatest weight, one half, so changing it must show
    // here.
    EXPECT_FALSE(same(a[3], b[3]));
}

TEST(PaletteRamp, ShortCounts) {
    holm_float_color points[3] = {{1, 0.5, 0}, {0, 0, 1}, {0, 1, 0}};
    tarngl_sys_color out[3];
    for (tarngl_sys_color &c : out)
        c = {1, 2, 3, 4};
    // Counts of zero or less must write nothing, which the 1, 2, 3, 4 filler reveals.
    holm_color_ramp_palette(points, out, 0);
    holm_color_ramp_palette(points, out, -5);
    EXPECT_TRUE(same(out[0], {1, 2, 3, 4}));
    // A single entry is the start colour.
    holm_color_ramp_palette(points, out, 1);
    EXPECT_TRUE(same(out[0], {255, 127, 0, 255}));
    EXPECT_TRUE(same(out[1], {1, 2, 3, 4}));
}

TEST(PaletteColor, ConversionTruncatesAndBlendMixes) {
    // Scaling is by 255 with the fraction dropped: 0.999 gives 254.7 and so 254, 0.0039 gives 0.99
    // and so 0, 0.0040 gives 1.02 and so 1.
    struct Case {
        holm_float_color c;
        tarngl_sys_color expected;
    } cases[] = {
        {{1.0, 0.999, 0.5}, {255, 254, 127, 255}},
        {{0.0, 0.0039, 0.0040}, {0, 0, 1, 255}},
        {{0.2, 0.6, 0.8}, {51, 153, 204, 255}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(same(holm_float_color_to_sys_color(c.c), c.expected));

    holm_float_color a = {0.0, 0.5, 1.0}, b = {1.0, 0.5, 0.0};
    // The weight counts towards the second colour: red is 0.75 * 0 + 0.25 * 1 = 0.25.
    holm_float_color q = holm_float_color_blend(a, b, 0.25);
    EXPECT_DOUBLE_EQ(q.r, 0.25);
    EXPECT_DOUBLE_EQ(q.g, 0.5);
    EXPECT_DOUBLE_EQ(q.b, 0.75);
    // A full weight must return the second colour bit for bit, hence the byte comparison.
    holm_float_color e = holm_float_color_blend(a, b, 1.0);
    EXPECT_EQ(std::memcmp(&e, &b, sizeof e), 0);
}

// What one colour edit changes in the palette, with the sky copies kept in step as the main
// loop does on every update.
TEST(PalettePicture, EditedColourReachesItsPixels) {
    holm_island island = {};
    island.colors[0] = {0.1, 0.2, 0.3}; // bottom
    island.colors[1] = {0.9, 0.8, 0.7}; // top
    island.colors[2] = {0.5, 0.4, 0.6}; // middle
    island.sky_colors[1] = {0.2, 0.3, 0.9};

    auto build = [](holm_island isl, tarngl_sys_color *pixels) {
        // The island is passed by value, so these copies do not reach the caller's. They overwrite
        // sky entries 0 and 2, leaving sky_colors[1] as the one sky colour a case can edit.
        isl.sky_colors[0] = isl.colors[0];
        isl.sky_colors[2] = isl.colors[2];
        for (int i = 0; i < 16; i++)
            pixels[i] = {0, 0, 0, 0};
        // Entries 0 and 8 get known values beforehand to show that the build leaves them alone.
        pixels[8] = {255, 255, 255, 255};
        holm_island_build_palette(&isl, pixels);
    };
    tarngl_sys_color base[16];
    build(island, base);
    EXPECT_TRUE(same(base[0], {0, 0, 0, 0}));
    EXPECT_TRUE(same(base[8], {255, 255, 255, 255}));
    EXPECT_TRUE(same(base[1], holm_float_color_to_sys_color(island.colors[0])));
    EXPECT_TRUE(same(base[7], holm_float_color_to_sys_color(island.colors[1])));
    EXPECT_TRUE(same(base[9], base[1])); // the sky starts at the bottom colour
    EXPECT_TRUE(same(base[15], holm_float_color_to_sys_color(island.sky_colors[1])));

    struct Case {
        const char *what;
        // Points into the local island, so an edit through it is seen by the next build.
        holm_float_color *field;
        bool changed[16];
    } cases[] = {
        {"sky", &island.sky_colors[1], {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"bottom", &island.colors[0], {0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0}},
        {"top", &island.colors[1], {0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"middle", &island.colors[2], {0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The edit replaces v with 1 - v, which leaves 0.5 unchanged; the middle colour still
        // changes through its 0.4 and 0.6. The saved value goes back before the next case, so
        // edits do not add up.
        holm_float_color saved = *c.field;
        *c.field = {1.0 - saved.r, 1.0 - saved.g, 1.0 - saved.b};
        tarngl_sys_color edited[16];
        build(island, edited);
        *c.field = saved;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(!same(base[i], edited[i]), c.changed[i]) << i;
    }
}
