// The island record: bump shapes, land height, random islands, blends and the land-mesh reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "island.h"
#include "tarngl/math.h"
#include "temp_dir.h"
#include "testing.h"

namespace {

// The starting record for tests that set only a few fields. The bumps are mounds of height 0, so
// they add nothing and the land height is the bare -0.1 shift everywhere.
holm_island flat_island() {
    holm_island island = {};
    for (holm_blob &blob : island.blobs)
        blob = {0, 0.0, 0.0, 0.0, 0.5};
    return island;
}

// Comparing bit patterns is stricter than comparing values: it tells -0.0 from 0.0, and it lets a
// NaN match an identical NaN, which == never does. The copy through memcpy avoids reading a float
// through an integer pointer.
uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A temporary directory for small model files.
struct ModelDir : TempDir {
    std::string write(const char *name, const void *bytes, size_t n) const {
        std::string file = sub(name);
        FILE *f = std::fopen(file.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty file passes a null pointer and length 0, so the write is skipped and only the
        // empty file is created.
        if (n) {
            EXPECT_EQ(std::fwrite(bytes, 1, n, f), n);
        }
        // Closing flushes the bytes to disk, so the reader can open the returned path straight
        // away.
        std::fclose(f);
        return file;
    }
    // A model file: the count, then the given bytes.
    std::string write_model(const char *name, int32_t count, const void *bytes, size_t n) const {
        // The count is stored in the machine's byte order and is not checked against n, so a test
        // can make the two disagree, such as a count of 72 over 36 bytes of data.
        std::vector<unsigned char> all(4 + n);
        std::memcpy(all.data(), &count, 4);
        if (n) std::memcpy(all.data() + 4, bytes, n);
        return write(name, all.data(), all.size());
    }
};

// A land mesh like the shipped one: independent triangles over a square grid, two per cell, so
// that inner grid points are shared by six vertices. Colours and normals carry marker values.
std::vector<tarngl_vertex> grid_mesh(int cells, double half_size) {
    std::vector<tarngl_vertex> v;
    auto point = [&](int i, int j) {
        tarngl_vertex p = {};
        // Maps 0..cells onto -half_size..half_size; 2 cells and half size 1 give -1, 0 and 1.
        // Triangles that meet at a grid point run the same expression with the same indices, so
        // their coordinates are bit-identical.
        p.position[0] = (float)(-half_size + 2.0 * half_size * i / cells);
        // Random bumps stay below 0.5 each, so five of them cannot reach 7, and a vertex whose y
        // was not rewritten stands out.
        p.position[1] = 7.0f;
        p.position[2] = (float)(-half_size + 2.0 * half_size * j / cells);
        p.color[0] = 0.25f * (float)(i % 4);
        p.color[2] = 0.5f;
        p.normal[1] = 1.0f;
        // The normal and the colour vary with the grid indices, so a vertex copied to the wrong
        // place or overwritten beyond its y shows up in a byte comparison.
        p.normal[0] = (float)j;
        return p;
    };
    // Gives 6 * cells * cells vertices: 24 for 2 cells, 2400 for 20 and 7776 for 36.
    for (int i = 0; i < cells; i++)
        for (int j = 0; j < cells; j++) {
            v.push_back(point(i, j));
            v.push_back(point(i, j + 1));
            v.push_back(point(i + 1, j));
            v.push_back(point(i + 1, j));
            v.push_back(point(i, j + 1));
            v.push_back(point(i + 1, j + 1));
        }
    return v;
}

} // namespace

// ---- Bump shapes -----------------------------------------------------------------------------

TEST(IslandBlob, ShapesAtSamplePoints) {
    // Radius 0.4 makes the unit of m' exactly 1, so x is m' for a bump at the centre.
    struct Case {
        const char *what;
        // Initialiser order is type, angle, dist, height, radius. The angle and distance are polar
        // coordinates of the bump's centre.
        holm_blob blob;
        double x, z;
        float expected;
    } cases[] = {
        {"mound centre", {0, 0.0, 0.0, 0.5, 0.4}, 0.0, 0.0, 0.5f},
        {"mound m'=0.4", {0, 0.0, 0.0, 0.5, 0.4}, 0.4, 0.0, 0.08f},
        {"mound m'=0.4 along z", {0, 0.0, 0.0, 0.5, 0.4}, 0.0, -0.4, 0.08f},
        {"mound m'=2/3", {0, 0.0, 0.0, 0.5, 0.4}, 2.0 / 3.0, 0.0, 0.0f},
        {"mound m'=0.9", {0, 0.0, 0.0, 0.5, 0.4}, 0.9, 0.0, 0.0f},
        {"plateau top", {1, 0.0, 0.0, 0.3, 0.4}, 0.1, 0.0, 0.3f},
        {"plateau inner edge", {1, 0.0, 0.0, 0.3, 0.4}, 0.2, 0.0, 0.3f},
        {"plateau mid edge", {1, 0.0, 0.0, 0.3, 0.4}, 0.25, 0.0, 0.15f},
        {"plateau outer edge", {1, 0.0, 0.0, 0.3, 0.4}, 0.3, 0.0, 0.0f},
        {"plateau outside", {1, 0.0, 0.0, 0.3, 0.4}, 0.5, 0.0, 0.0f},
        {"spike centre", {2, 0.0, 0.0, 0.5, 0.4}, 0.0, 0.0, 0.5f},
        {"spike m'=0.2", {2, 0.0, 0.0, 0.5, 0.4}, 0.2, 0.0, 0.2f},
        {"spike m'=0.5", {2, 0.0, 0.0, 0.5, 0.4}, 0.5, 0.0, 0.0f},
        {"dip centre", {4, 0.0, 0.0, 0.5, 0.4}, 0.0, 0.0, -0.5f},
        {"dip m'=0.4", {4, 0.0, 0.0, 0.5, 0.4}, 0.4, 0.0, -0.08f},
        {"dip outside", {4, 0.0, 0.0, 0.5, 0.4}, 0.8, 0.0, 0.0f},
        // radius 0.15: unit 0.5, so m' = 0.4 at distance 0.2
        {"mound radius 0.15", {0, 0.0, 0.0, 0.5, 0.15}, 0.2, 0.0, 0.08f},
        // the centre at angle pi/2, distance 0.5 is (0, 0.5); a negative distance mirrors it
        {"mound moved along z", {0, 3.14159265359 / 2, 0.5, 0.5, 0.4}, 0.0, 0.5, 0.5f},
        {"mound negative dist", {0, 0.0, -0.5, 0.5, 0.4}, -0.5, 0.0, 0.5f},
        {"mound negative dist, far side", {0, 0.0, -0.5, 0.5, 0.4}, 0.5, 0.0, 0.0f},
        {"type 5", {5, 0.0, 0.0, 0.5, 0.4}, 0.0, 0.0, 0.0f},
        {"type -1", {-1, 0.0, 0.0, 0.5, 0.4}, 0.0, 0.0, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison allows a few units in the last place, since decimals such as 0.4 and the
        // cosine of pi/2 are not exact in binary.
        EXPECT_FLOAT_EQ(_holm_blob_height(&c.blob, c.x, c.z), c.expected);
    }
}

// 0.1 has no exact binary form. The nearest float, widened to double, is about 0.10000000149, so
// it equals 0.1f but differs from the double 0.1.
TEST(IslandBlob, ResultIsRoundedToFloat) {
    holm_blob blob = {0, 0.0, 0.0, 0.1, 0.4};
    float h = _holm_blob_height(&blob, 0.0, 0.0);
    EXPECT_EQ(h, 0.1f);
    EXPECT_NE((double)h, 0.1);
}

TEST(IslandBlob, NoiseOnlyRaisesWithinItsBound) {
    const double height = 0.4;
    holm_blob blob = {3, 0.0, 0.0, height, 0.4}; // centred, unit 1
    int raised = 0, flat = 0;
    for (int i = 0; i < 400; i++) {
        // 37 shares no factor with 400, so x takes each of its 400 steps exactly once, in
        // scattered order, while z climbs steadily. For i = 1 the point is (-0.815, -0.995). The
        // samples therefore spread over the square instead of lying on its diagonal.
        double x = -1.0 + 2.0 * ((i * 37) % 400) / 400.0;
        double z = -1.0 + 2.0 * i / 400.0;
        float h = _holm_blob_height(&blob, x, z);
        // With the centre at the origin and a unit of 1, the plain distance is m' itself.
        double mp = std::sqrt(x * x + z * z);
        ASSERT_GE(h, 0.0f) << x << ", " << z;
        // |1 - m'| / 2 at most: beyond m' = 1 the sign of (1 - m') turns and the other half of
        // the draws raise the land there.
        double bound = std::min(1.0, std::fabs(1.0 - mp) * 0.5) * height;
        // At m' = 0.5 the bound is 0.25 * 0.4 = 0.1. The small slack covers the rounding of the
        // result to float.
        ASSERT_LE(h, (float)bound + 1e-7f) << x << ", " << z;
        (h > 0.0f ? raised : flat)++;
    }
    // About half of the draws give nothing; the rest raise the land.
    EXPECT_GT(raised, 50);
    // 50 out of 400 is a loose limit on purpose: it shows that both outcomes occur without fixing
    // the exact share of each.
    EXPECT_GT(flat, 50);
    // At the centre: between 0 and half the height.
    float centre = _holm_blob_height(&blob, 0.0, 0.0);
    EXPECT_GE(centre, 0.0f);
    EXPECT_LE(centre, (float)(0.5 * height));
}

TEST(IslandBlob, NoiseFollowsTheBump) {
    // The same offset from two different centres gives the same value, every time.
    holm_blob at_origin = {3, 0.0, 0.0, 0.5, 0.4};
    // Angle 0 is used because its cosine and sine are exactly 1 and 0, which puts the centre at
    // exactly (0.5, 0).
    holm_blob moved = {3, 0.0, 0.5, 0.5, 0.4}; // centre (0.5, 0)
    int nonzero = 0;
    for (int i = 0; i < 64; i++) {
        // Steps of 1/128 and 1/256 are exact in binary, so adding 0.5 to dx and taking the centre
        // away again returns dx unchanged. With decimal steps the two offsets could differ in the
        // last bit, and the exact comparisons below would no longer be justified.
        double dx = -0.25 + i / 128.0, dz = 0.125 - i / 256.0;
        float a = _holm_blob_height(&at_origin, dx, dz);
        EXPECT_EQ(a, _holm_blob_height(&moved, 0.5 + dx, dz));
        EXPECT_EQ(a, _holm_blob_height(&at_origin, dx, dz));
        // Without this count the test would also pass if noise were 0 at each sample.
        if (a > 0.0f) nonzero++;
    }
    EXPECT_GT(nonzero, 0);
}

// ---- Land height -----------------------------------------------------------------------------

TEST(IslandHeight, SumOfBumpsShiftedDown) {
    // Bumps 0 and 3 are filled and the others left flat, so the sum has to reach across the array:
    // 0.5 + 0.25 - 0.1 = 0.65 at the centre.
    holm_island island = flat_island();
    island.blobs[0] = {0, 0.0, 0.0, 0.5, 0.4};
    island.blobs[3] = {2, 0.0, 0.0, 0.25, 0.4};
    EXPECT_FLOAT_EQ(_holm_island_height_at_point(&island, 0.0, 0.0), 0.65f);
    // mound 0.08 + spike 0 at m' = 0.4
    EXPECT_FLOAT_EQ(_holm_island_height_at_point(&island, 0.0, 0.4), -0.02f);
    // no bumps: the water level lies 0.1 above the land
    holm_island flat = flat_island();
    EXPECT_EQ(_holm_island_height_at_point(&flat, 0.3, -0.2), -0.1f);
}

TEST(IslandHeight, FallOffTowardsTheRim) {
    // Five plateaus centred on the point looked at, together 2.5 high there.
    auto plateaus_at = [](double angle, double dist) {
        holm_island island = flat_island();
        // Five tops of 0.5 make 2.5, and the shift of 0.1 leaves the 2.4 expected below.
        for (holm_blob &blob : island.blobs)
            blob = {1, angle, dist, 0.5, 1.0};
        return island;
    };
    // The point is computed from the same angle and distance as the plateaus' centre, so it sits
    // on their flat tops wherever it is. A change in the result can then only come from the
    // fall-off.
    auto height = [&](double angle, double dist) {
        holm_island island = plateaus_at(angle, dist);
        return _holm_island_height_at_point(&island, dist * std::cos(angle),
                                            dist * std::sin(angle));
    };
    // Full height within 0.8 of the centre.
    EXPECT_FLOAT_EQ(height(0.0, 0.0), 2.4f);
    EXPECT_FLOAT_EQ(height(0.0, 0.5), 2.4f);
    EXPECT_FLOAT_EQ(height(1.0, 0.79), 2.4f);
    // Fading between 0.8 and 0.9, lower further out.
    float inner = height(2.0, 0.82), outer = height(2.0, 0.88);
    // Only the order of the values is checked in the fading band, not the curve, so a different
    // falling curve between the same two radii would still pass.
    EXPECT_LT(inner, 2.4f);
    EXPECT_LT(outer, inner);
    EXPECT_GT(outer, -0.1f);
    // From 0.9 on exactly -0.1 whatever the bumps.
    for (double r : {0.9, 0.95, 1.0, 1.5}) {
        // Several directions are tried because the fall-off must depend on the distance from the
        // centre alone.
        for (double a : {0.0, 1.0, 2.5, 4.0}) {
            SCOPED_TRACE(r);
            EXPECT_EQ(height(a, r), -0.1f);
        }
    }
}

// ---- Random islands --------------------------------------------------------------------------

TEST(IslandRandom, UsesFortyDrawsInOrder) {
    tarngl_random_seed seed = tarngl_random_seed_init(1234);
    // Copied before the island is made, because holm_island_random advances the seed through its
    // pointer.
    tarngl_random_seed replay = seed;
    holm_island island = holm_island_random(&seed);

    // All 40 draws are replayed as floats, although five of them are integer draws for the bump
    // types. The seeds can only match afterwards if both kinds of draw advance the state equally.
    std::vector<double> f(40);
    for (double &v : f)
        v = tarngl_random_float(&replay);
    // One island is exactly 40 draws.
    EXPECT_EQ(std::memcmp(&seed, &replay, sizeof seed), 0);

    // The order is 9 draws for the colours, 3 for the moon, 3 for the middle sky colour and 5 for
    // each bump. Bump b starts at draw 15 + 5b with its type, so the radius of bump 4 is draw 15 +
    // 20 + 4 = 39.
    EXPECT_EQ(island.colors[0].r, f[0]);
    EXPECT_EQ(island.colors[2].b, f[8]);
    EXPECT_EQ(island.moon_size, f[9]);
    EXPECT_EQ(island.moon_angle, f[11]);
    EXPECT_EQ(island.sky_colors[1].r, f[12]);
    EXPECT_EQ(island.sky_colors[1].b, f[14]);
    EXPECT_EQ(island.blobs[0].angle, f[16] * 6.28318530718);
    EXPECT_EQ(island.blobs[4].radius, f[39]);
    // The outer sky colours are copies of land colours and take no draws. Giving them draws of
    // their own would shift the bumps and change the island that a seed produces.
    EXPECT_EQ(std::memcmp(&island.sky_colors[0], &island.colors[0], sizeof(holm_float_color)), 0);
    EXPECT_EQ(std::memcmp(&island.sky_colors[2], &island.colors[2], sizeof(holm_float_color)), 0);
    EXPECT_FALSE(island.randomize || island.save_gif || island.quit);

    // The bump types are the integer draws 15, 20, 25, 30 and 35.
    tarngl_random_seed again = tarngl_random_seed_init(1234);
    // Skips the colours and the moon to reach draw 15, the first bump type.
    for (int k = 0; k < 15; k++)
        tarngl_random_float(&again);
    for (int b = 0; b < 5; b++) {
        EXPECT_EQ(island.blobs[b].type, tarngl_random_int(&again, 5));
        for (int k = 0; k < 4; k++)
            tarngl_random_float(&again);
    }
}

TEST(IslandRandom, RangesAndCopiedSeeds) {
    tarngl_random_seed seed = tarngl_random_seed_init(99);
    for (int n = 0; n < 200; n++) {
        tarngl_random_seed copy = seed;
        holm_island a = holm_island_random(&seed);
        holm_island b = holm_island_random(&copy);
        // The whole record is compared byte by byte, so any padding between the fields has to
        // match as well as the values.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        ASSERT_EQ(std::memcmp(&seed, &copy, sizeof seed), 0);
        for (const holm_blob &blob : a.blobs) {
            ASSERT_GE(blob.type, 0);
            ASSERT_LE(blob.type, 4);
            ASSERT_GT(blob.angle, 0.0);
            ASSERT_LT(blob.angle, 6.28318530718);
            // A negative distance is allowed: it puts the centre on the opposite side of the
            // origin.
            ASSERT_GT(blob.dist, -0.9);
            ASSERT_LT(blob.dist, 0.9);
            ASSERT_GT(blob.height, 0.0);
            ASSERT_LT(blob.height, 0.5);
        }
    }
    // Successive islands differ.
    holm_island a = holm_island_random(&seed);
    // The seed has moved on by one island since the previous call, so the same call must give
    // another result.
    holm_island b = holm_island_random(&seed);
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
}

// ---- Blends ----------------------------------------------------------------------------------

TEST(IslandLerp, TypeSwitchesJustAboveHalf) {
    holm_island from = flat_island(), to = flat_island();
    for (int k = 0; k < 5; k++) {
        // The types run 0..4 in one island and 4..0 in the other, so every bump but the middle
        // one, which is 2 in both, shows which side its type came from.
        from.blobs[k].type = k;
        to.blobs[k].type = 4 - k;
    }
    holm_island half = holm_island_lerp(&from, &to, 0.5);
    // nextafter gives the smallest double above 0.5, which pins the rule to t > 0.5 and not t >=
    // 0.5.
    holm_island above = holm_island_lerp(&from, &to, std::nextafter(0.5, 1.0));
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(half.blobs[k].type, k);
        EXPECT_EQ(above.blobs[k].type, 4 - k);
    }
}

TEST(IslandLerp, AnglesTakeTheShortArcMoonDoesNot) {
    holm_island from = flat_island(), to = flat_island();
    // The short way from 6.0 to 0.2 crosses 2*pi and is 0.2 - 6.0 + 6.283185 = 0.483185 long. Half
    // of it gives 6.0 + 0.241593 = 6.241593.
    from.blobs[0].angle = 6.0;
    to.blobs[0].angle = 0.2;
    // Halfway between 0.9 and 0.1 is 0.5 on a plain line, whereas wrapping at 1 would give 0 or 1,
    // so the check below separates the two.
    from.moon_angle = 0.9;
    to.moon_angle = 0.1;
    // Through 0: just below 2*pi at the middle, just above 0 near the end.
    EXPECT_NEAR(holm_island_lerp(&from, &to, 0.5).blobs[0].angle, 6.24159265359, 1e-9);
    // 6.0 + 0.9 * 0.483185 = 6.434867, and taking off 2*pi leaves about 0.15168, within the
    // tolerance of the expected value.
    EXPECT_NEAR(holm_island_lerp(&from, &to, 0.9).blobs[0].angle, 0.15174, 1e-4);
    for (int i = 0; i <= 20; i++) {
        double a = holm_island_lerp(&from, &to, i / 20.0).blobs[0].angle;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 6.28318530718);
        // The angle must stay on the arc between the two ends; a value such as 3.0 would mean that
        // the blend went the long way round.
        EXPECT_TRUE(a >= 6.0 - 1e-12 || a <= 0.2 + 1e-12) << a;
    }
    // The moon's angle is a plain number.
    EXPECT_DOUBLE_EQ(holm_island_lerp(&from, &to, 0.5).moon_angle, 0.5);
}

TEST(IslandLerp, RandomizeBlendEndsOnTargetAfter25Steps) {
    tarngl_random_seed seed = tarngl_random_seed_init(2024);
    for (int n = 0; n < 20; n++) {
        holm_island from = holm_island_random(&seed);
        holm_island to = holm_island_random(&seed);
        // The flags are set on both inputs to show that a blend carries none of them over, not
        // even at its last step.
        from.quit = true;
        to.randomize = true;
        to.save_gif = true;

        // The main loop's blend step.
        double blend_t = 0.0;
        holm_island island = from;
        int steps = 0;
        while (blend_t < 1.0) {
            // The step is 1/24, but rounding leaves the sum just under 1 after 24 additions, so
            // the loop runs once more. The clamp then makes blend_t exactly 1, which the exact
            // comparisons with the target below rely on.
            blend_t = tarngl_fmin(1.0, blend_t + 0.041666666666666664);
            island = holm_island_lerp(&from, &to, blend_t);
            steps++;
            if (steps == 24) {
                ASSERT_EQ(blend_t, 0.9999999999999996);
            }
            ASSERT_FALSE(island.randomize || island.save_gif || island.quit);
            ASSERT_EQ(island.blobs[0].type, blend_t > 0.5 ? to.blobs[0].type : from.blobs[0].type);
        }
        ASSERT_EQ(steps, 25);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(std::memcmp(&island.colors[k], &to.colors[k], sizeof(holm_float_color)), 0);
            EXPECT_EQ(
                std::memcmp(&island.sky_colors[k], &to.sky_colors[k], sizeof(holm_float_color)), 0);
        }
        EXPECT_EQ(island.moon_size, to.moon_size);
        EXPECT_EQ(island.moon_height, to.moon_height);
        EXPECT_EQ(island.moon_angle, to.moon_angle);
        for (int k = 0; k < 5; k++) {
            EXPECT_EQ(island.blobs[k].type, to.blobs[k].type);
            EXPECT_EQ(island.blobs[k].dist, to.blobs[k].dist);
            EXPECT_EQ(island.blobs[k].height, to.blobs[k].height);
            EXPECT_EQ(island.blobs[k].radius, to.blobs[k].radius);
            // Normalised into [0, 2pi), on the target up to the wrap's rounding.
            EXPECT_GE(island.blobs[k].angle, 0.0);
            EXPECT_LT(island.blobs[k].angle, 6.28318530718);
            // The difference is taken on the circle because rounding can leave the result just
            // below 2*pi when the target lies just above 0, and a plain subtraction would then
            // report nearly 6.28.
            EXPECT_NEAR(tarngl_angle_diff(island.blobs[k].angle, to.blobs[k].angle), 0.0, 1e-6);
        }
    }
}

// ---- The land mesh ---------------------------------------------------------------------------

class IslandMesh : public ::testing::Test {
  protected:
    ModelDir dir;
    // The loaded vertices are reached through functions that take no handle, so they are shared by
    // the whole process. Shutting down after each test keeps one test's mesh from reaching the
    // next.
    void TearDown() override { holm_island_shutdown(); }

    // Loads a file and returns what the reader logged.
    std::string load(const std::string &path, bool *ok) {
        ::testing::internal::CaptureStdout();
        *ok = _holm_island_init_from(path.c_str());
        // Text still in the stdio buffer has to reach the redirected output before the capture is
        // read.
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(IslandMesh, ReaderFailuresAndTheirLogLines) {
    tarngl_vertex one = {};
    tarngl_vertex nan_vertex = {};
    // The bad number is in y, which the height writer later replaces; the reader is still expected
    // to reject it.
    nan_vertex.position[1] = std::numeric_limits<float>::quiet_NaN();
    tarngl_vertex three[3] = {one, nan_vertex, one};
    struct Case {
        const char *what;
        std::string path;
        const char *message; // with the path
        // Each row isolates one check or fixes their order. A count of 100 fits in the 108 bytes
        // but is 2 * 36 + 28, so only the whole-vertex check can catch it. The huge count is no
        // multiple of 36 either, yet must be reported as too long, so the size check comes first.
        const char *reason;
    } cases[] = {
        {"missing file", dir.path + "/absent.vmb", "Failed to open %s for load. (",
         "No such file or directory"},
        {"empty file", dir.write("empty.vmb", nullptr, 0),
         "Failed to read size from %s: ", "0 bytes, too short for the 4-byte count"},
        {"short count", dir.write("short.vmb", "\x24\x00", 2),
         "Failed to read size from %s: ", "2 bytes, too short for the 4-byte count"},
        {"short data", dir.write_model("trunc.vmb", 72, &one, 36),
         "Failed to read object from %s: ", "its count (72 bytes) is more than it holds"},
        {"negative count", dir.write_model("neg.vmb", -36, &one, 36),
         "Failed to read object from %s: ", "a negative count (-36)"},
        {"huge count", dir.write_model("huge.vmb", 0x7fffffff, &one, 36),
         "Failed to read object from %s: ", "its count (2147483647 bytes) is more than it holds"},
        {"a part of a vertex", dir.write_model("part.vmb", 100, three, 108),
         "Failed to read object from %s: ",
         "its count (100 bytes) is not a whole number of 36-byte vertices"},
        {"no triangle", dir.write_model("zero.vmb", 0, three, 108),
         "Failed to read object from %s: ", "0 vertices, fewer than the 3 it needs"},
        {"NaN", dir.write_model("nan.vmb", 108, three, 108),
         "Failed to read object from %s: ", "vertex 1 holds a number that is not finite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that the expectation below proves that the load set it to false.
        bool ok = true;
        std::string log = load(c.path, &ok);
        EXPECT_FALSE(ok);
        char message[512];
        std::snprintf(message, sizeof message, c.message, c.path.c_str());
        char line[600];
        // Pads the source name on the left to 24 characters, here with 10 spaces, before the
        // colon.
        std::snprintf(line, sizeof line, "%24s:", "src/island.cpp");
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(log.rfind(line, 0), 0u) << log;
        EXPECT_NE(log.find(std::string("  ") + message + c.reason), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(_holm_island_num_vertices(), 0);
        // What a fatal error then says on standard error: the file and what is wrong with it.
        EXPECT_EQ(std::string(tarngl_model_file_error()).rfind(c.path + ": ", 0), 0u);
        EXPECT_NE(std::string(tarngl_model_file_error()).find(c.reason), std::string::npos);
    }
}

TEST_F(IslandMesh, LoadsWholeVertices) {
    std::vector<tarngl_vertex> mesh = grid_mesh(2, 1.0); // 24 vertices
    // The 28 extra bytes are less than one vertex, so a reader that went by the file size instead
    // of the count would not find a whole number of vertices.
    std::vector<unsigned char> bytes(24 * 36 + 28);
    std::memcpy(bytes.data(), mesh.data(), 24 * 36);
    // The bytes after the count are never read.
    for (int32_t count : {3 * 36, 24 * 36}) {
        SCOPED_TRACE(count);
        std::string path = dir.write_model("m.vmb", count, bytes.data(), bytes.size());
        bool ok = false;
        std::string log = load(path, &ok);
        EXPECT_TRUE(ok);
        EXPECT_NE(log.find("src/island.cpp:"), std::string::npos) << log;
        EXPECT_NE(log.find("  Loaded data from " + path + "\n"), std::string::npos) << log;
        // Stops here on a wrong count, because the next comparison reads count bytes from the
        // loaded array.
        ASSERT_EQ(_holm_island_num_vertices(), count / 36);
        EXPECT_EQ(std::memcmp(_holm_island_vertices(), mesh.data(), count), 0);
    }
}

TEST_F(IslandMesh, FlatIslandIsAllWaterAndNeverAccepted) {
    std::vector<tarngl_vertex> mesh = grid_mesh(20, 1.05);
    bool ok = false;
    load(dir.write_model("land.vmb", (int32_t)(mesh.size() * 36), mesh.data(), mesh.size() * 36),
         &ok);
    ASSERT_TRUE(ok);
    holm_island island = flat_island();
    tarngl_vertex *v = _holm_island_vertices();
    float sum = _holm_island_write_heights(&island, v, _holm_island_num_vertices());
    // The sum takes in only heights above 0, so land at -0.1 adds nothing and the total is exactly
    // 0, not negative.
    EXPECT_EQ(sum, 0.0f);
    EXPECT_LT(sum, 100.0f);
    for (int32_t i = 0; i < _holm_island_num_vertices(); i++)
        ASSERT_EQ(v[i].position[1], -0.1f);
}

// The point index must give exactly what evaluating every vertex on its own gives.
TEST_F(IslandMesh, SharedPointsMatchPerVertexEvaluation) {
    // 36 cells give 7776 vertices on only 37 * 37 = 1369 distinct points. A half size of 1.05
    // carries the grid past the rim at 0.9, so the constant part is covered too.
    std::vector<tarngl_vertex> mesh = grid_mesh(36, 1.05);
    bool ok = false;
    load(dir.write_model("land.vmb", (int32_t)(mesh.size() * 36), mesh.data(), mesh.size() * 36),
         &ok);
    ASSERT_TRUE(ok);
    const int32_t n = _holm_island_num_vertices();
    // Must hold before the loops below, which index the mesh and the loaded array with the same i.
    ASSERT_EQ(n, (int32_t)mesh.size());

    std::vector<holm_island> islands;
    tarngl_random_seed seed = tarngl_random_seed_init(77);
    for (int i = 0; i < 150; i++)
        islands.push_back(holm_island_random(&seed));
    // Values the generator never makes but the menu or a blend can.
    holm_island edited = islands[0];
    // Types outside 0..4 must add no height, in the indexed path as well as in the direct one.
    edited.blobs[0].type = 7;
    edited.blobs[1].type = -3;
    edited.blobs[2] = {3, 0.0, 0.0, 0.5, 0.0};
    edited.blobs[3] = {4, 6.28318530718, 0.9, 0.0, 1.0};
    islands.push_back(edited);
    holm_island noisy = flat_island();
    for (holm_blob &blob : noisy.blobs)
        blob = {3, 1.0, 0.3, 0.5, 0.7};
    islands.push_back(noisy);
    // Bumps that are not finite everywhere: their sum is not a number even where the fall-off
    // is 0, so the rim is not simply -0.1 there.
    holm_island broken = islands[1];
    // Infinity times a fall-off of 0 is NaN, so a shortcut that writes -0.1 beyond the rim without
    // summing the bumps would differ here.
    broken.blobs[2] = {0, 0.0, 0.0, INFINITY, 0.5};
    islands.push_back(broken);
    broken = islands[2];
    broken.blobs[4].radius = -0.1; // a unit of 0
    islands.push_back(broken);

    int accepted = 0;
    for (const holm_island &island : islands) {
        // The loaded array is reused from island to island, so a height left over from the
        // previous one would also be caught.
        float fast = _holm_island_write_heights(&island, _holm_island_vertices(), n);
        // A second array with the same points but its own storage: the heights must not depend on
        // being written into the loader's array.
        std::vector<tarngl_vertex> copy = mesh;
        float copy_sum = _holm_island_write_heights(&island, copy.data(), n);

        double sum = 0.0;
        const tarngl_vertex *v = _holm_island_vertices();
        for (int32_t i = 0; i < n; i++) {
            float h =
                _holm_island_height_at_point(&island, mesh[i].position[0], mesh[i].position[2]);
            // A NaN fails this comparison and is left out of the sum. Adding in vertex order and
            // in double matters, because the totals are compared bit for bit after one final
            // rounding to float.
            if (h > 0) sum += h;
            ASSERT_EQ(float_bits(v[i].position[1]), float_bits(h)) << i;
            ASSERT_EQ(float_bits(copy[i].position[1]), float_bits(h)) << i;
            // Only y is rewritten.
            tarngl_vertex expected = mesh[i];
            expected.position[1] = h;
            ASSERT_EQ(std::memcmp(&v[i], &expected, 36), 0) << i;
        }
        ASSERT_EQ(float_bits(fast), float_bits((float)sum));
        ASSERT_EQ(float_bits(copy_sum), float_bits((float)sum));
        if (fast >= 100.0f) accepted++;
    }
    // The grid is dense enough for some islands to pass the acceptance test.
    EXPECT_GT(accepted, 0);
}
