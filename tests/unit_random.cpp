/*
 * Checks a 64-bit TinyMT generator and the integer, float and seeding calls built on it: exact
 * output, state changes, result ranges and the fatal empty range. A seed is a plain struct that
 * holds the whole generator state, so assigning it gives a second generator at the same point.
 * Many tests rely on this: one copy supplies the raw draw, another goes through the call under
 * test, and same_state then shows that both moved on by the same single step. Seeds are constants,
 * so the statistical bounds give the same outcome on each run.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "tarngl/random.h"

namespace {

// The parameters mat1, mat2 and tmat count as well as the status words, since two generators with
// equal status but different parameters would drift apart.
bool same_state(const tarngl_random_seed &a, const tarngl_random_seed &b) {
    return a.status[0] == b.status[0] && a.status[1] == b.status[1] && a.mat1 == b.mat1 &&
           a.mat2 == b.mat2 && a.tmat == b.tmat;
}

} // namespace

TEST(Random, SeedOneVectors) {
    tarngl_random_seed seed = tarngl_random_seed_init(1);
    EXPECT_EQ(seed.status[0], 0xC42CBDFAB8D17A07ull);
    EXPECT_EQ(seed.status[1], 0xE55F3F35AE51A486ull);
    EXPECT_EQ(seed.mat1, 0u);
    EXPECT_EQ(seed.mat2, 0u);
    EXPECT_EQ(seed.tmat, 0u);

    // Raw, integer and float draws each start from their own copy, so equal end states prove that
    // each kind consumes exactly one step.
    tarngl_random_seed a = seed, b = seed, c = seed;
    EXPECT_EQ(_tarngl_random_draw(&a), 0x42995EFADB9E6008ull);
    // A step shifts the state: the seed's old second word is now the first.
    EXPECT_EQ(a.status[0], 0xE55F3F35AE51A486ull);
    EXPECT_EQ(a.status[1], 0x5D1CC2903FDE8D26ull);
    EXPECT_EQ(tarngl_random_int(&b, 100), 64);
    EXPECT_TRUE(same_state(a, b));
    EXPECT_DOUBLE_EQ(tarngl_random_float(&c), 0.2601527559705745);
    EXPECT_TRUE(same_state(a, c));
}

// The published TinyMT64 check values, with the published parameter set.
TEST(Random, PublishedTinyMT64Vectors) {
    tarngl_random_seed s = {};
    s.mat1 = 0xfa051f40;
    s.mat2 = 0xffd0fff4;
    s.tmat = 0x58d02ffeffbfffbcull;
    // Copied before any initialisation, so both start with the parameters set and a zero status.
    // The parameters must be in place first because initialisation mixes them into the status.
    tarngl_random_seed by_array = s;

    tinymt64_init(&s, 1);
    const uint64_t want[] = {15503804787016557143ull, 17280942441431881838ull,
                             2177846447079362065ull, 10087979609567186558ull};
    for (uint64_t w : want)
        EXPECT_EQ(_tarngl_random_draw(&s), w);

    const uint64_t key[] = {1};
    tinymt64_init_by_array(&by_array, key, 1);
    const double want_double[] = {0.125567123229521, 0.818262400607750, 0.308221102032817,
                                  0.825591822990855};
    // Dropping 11 bits leaves 53, as many as a double holds exactly, and dividing by 2^53 maps
    // them into [0, 1). The tolerance allows for the 15 decimals of the expected values.
    for (double w : want_double)
        EXPECT_NEAR((double)(_tarngl_random_draw(&by_array) >> 11) / 9007199254740992.0, w, 1e-14);
}

TEST(Random, InitByArrayUsesEveryKeyWord) {
    // Keys longer than the minimum number of rounds, and keys that differ in one word only.
    uint64_t key[12];
    for (int i = 0; i < 12; i++)
        key[i] = 1000 + i;
    tarngl_random_seed a = {}, b = {}, c = {};
    tinymt64_init_by_array(&a, key, 12);
    // Changes the last word from 1011 to 1010, which goes unnoticed if mixing stops before the end
    // of the key.
    key[11] ^= 1;
    tinymt64_init_by_array(&b, key, 12);
    tinymt64_init_by_array(&c, key, 11);
    EXPECT_FALSE(same_state(a, b));
    EXPECT_FALSE(same_state(b, c));
    tarngl_random_seed again = {};
    tinymt64_init_by_array(&again, key, 12);
    EXPECT_TRUE(same_state(b, again));
}

TEST(Random, ZeroSeedIsValid) {
    tarngl_random_seed seed = tarngl_random_seed_init(0);
    // An all-zero status is a fixed point of the generator: it would repeat one value forever.
    EXPECT_FALSE(seed.status[0] == 0 && seed.status[1] == 0);
    uint64_t first = _tarngl_random_draw(&seed);
    EXPECT_NE(first, _tarngl_random_draw(&seed));
}

TEST(Random, SequencesAreReproducibleAndCopiesIndependent) {
    tarngl_random_seed a = tarngl_random_seed_init(-12345);
    tarngl_random_seed b = tarngl_random_seed_init(-12345);
    // The two generators advance in separate loops, not in turns, so state shared between them
    // would make b differ from a.
    for (int i = 0; i < 8; i++)
        _tarngl_random_draw(&a);
    for (int i = 0; i < 8; i++)
        _tarngl_random_draw(&b);

    tarngl_random_seed copy = a;
    int64_t from_a[64], from_copy[64];
    for (int i = 0; i < 64; i++)
        from_a[i] = tarngl_random_int(&a, 1000);
    // The copy was not advanced by a's draws and repeats them.
    for (int i = 0; i < 64; i++)
        from_copy[i] = tarngl_random_int(&copy, 1000);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(from_a[i], from_copy[i]) << i;
        EXPECT_EQ(tarngl_random_int(&b, 1000), from_a[i]) << i;
    }
    tarngl_random_seed other = tarngl_random_seed_init(-12344);
    int same = 0;
    for (int i = 0; i < 64; i++)
        same += tarngl_random_int(&other, 1000) == from_copy[i];
    // Unrelated sequences agree on about 64/1000 of a value here, so 8 matches would mean that
    // neighbouring seeds are correlated.
    EXPECT_LT(same, 8);
}

TEST(Random, SeedFromSeedAdvancesTheParentOnce) {
    tarngl_random_seed parent = tarngl_random_seed_init(1);
    tarngl_random_seed twin = parent;
    tarngl_random_seed child = tarngl_random_seed_init_from_seed(&parent);
    // The twin replays the draw that the parent spent on its child, which reveals the seed the
    // child must have received.
    uint64_t o = _tarngl_random_draw(&twin);
    EXPECT_TRUE(same_state(parent, twin));
    EXPECT_TRUE(same_state(child, tarngl_random_seed_init((int64_t)o)));
    // The child's sequence is not the parent's.
    EXPECT_NE(_tarngl_random_draw(&child), _tarngl_random_draw(&parent));
}

TEST(Random, IntStaysInRangeAndOneStillAdvances) {
    tarngl_random_seed seed = tarngl_random_seed_init(7);
    int counts[6] = {};
    for (int i = 0; i < 6000; i++) {
        int64_t r = tarngl_random_int(&seed, 6);
        // These assertions stop the test before a bad r could index outside counts.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 6);
        counts[r]++;
    }
    // An even spread gives 1000 per value.
    for (int c : counts)
        EXPECT_GT(c, 800);

    tarngl_random_seed before = seed;
    // Only 0 is possible for n = 1, yet the draw is still spent, so the position in the sequence
    // does not depend on n.
    EXPECT_EQ(tarngl_random_int(&seed, 1), 0);
    EXPECT_FALSE(same_state(before, seed));
}

TEST(RandomDeathTest, IntOfAnEmptyRangeIsFatal) {
    tarngl_random_seed seed = tarngl_random_seed_init(7);
    EXPECT_PANIC(tarngl_random_int(&seed, 0),
                 "PANIC +src/tarngl/random.cpp:[0-9]{3,}  tarngl_random_int: n is 0\n");
}

TEST(Random, NegativeNIsAHugeUnsignedModulus) {
    // The first draw of seed 1 is below 2^63, so every negative n returns it unchanged.
    for (int64_t n : {int64_t{-1}, int64_t{-100}, INT64_MIN}) {
        // As unsigned numbers, INT64_MIN is 2^63, the smallest modulus a negative n can give, and
        // -1 is 2^64 - 1, the largest.
        tarngl_random_seed seed = tarngl_random_seed_init(1);
        EXPECT_EQ(tarngl_random_int(&seed, n), 0x42995EFADB9E6008) << n;
    }
    // Over many draws the result is the unsigned remainder, one draw each; with n = INT64_MIN
    // the draws of 2^63 and above lose their top bit.
    for (int64_t n : {int64_t{-1}, int64_t{-2}, int64_t{-1000}, INT64_MIN}) {
        tarngl_random_seed seed = tarngl_random_seed_init(42), twin = seed;
        int reduced = 0;
        for (int i = 0; i < 256; i++) {
            uint64_t raw = _tarngl_random_draw(&twin);
            int64_t got = tarngl_random_int(&seed, n);
            ASSERT_EQ(got, (int64_t)(raw % (uint64_t)n)) << n << " draw " << i;
            reduced += (uint64_t)got != raw;
        }
        EXPECT_TRUE(same_state(seed, twin));
        // About half of the 256 draws should reach 2^63. The count proves that the reduction
        // really took place, which the other moduli are too large to show.
        if (n == INT64_MIN) {
            EXPECT_GT(reduced, 64);
        }
    }
}

TEST(Random, FloatIsAnOddMultipleOfTwoToTheMinus52) {
    tarngl_random_seed seed = tarngl_random_seed_init(99);
    double lo = 1, hi = 0;
    for (int i = 0; i < 20000; i++) {
        double f = tarngl_random_float(&seed);
        ASSERT_GT(f, 0.0);
        ASSERT_LT(f, 1.0);
        // Scaling by a power of two is exact, so the whole-number and parity checks need no
        // tolerance.
        double scaled = std::ldexp(f, 52);
        ASSERT_EQ(scaled, std::floor(scaled));
        // Odd multiples exclude both ends: the smallest result is 2^-52 and the largest 1 - 2^-52.
        // A plain 0.5 would scale to 2^51, which is even, and fail.
        ASSERT_EQ(std::fmod(scaled, 2.0), 1.0) << f;
        lo = std::fmin(lo, f);
        hi = std::fmax(hi, f);
    }
    // About 20 of the 20000 draws should fall within 0.001 of each end.
    EXPECT_LT(lo, 0.001);
    EXPECT_GT(hi, 0.999);
}
