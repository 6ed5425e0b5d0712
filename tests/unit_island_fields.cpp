// The table of the island's fields: it reaches every field a code keeps, once, and says what
// the program's own controls can leave in each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "island_code.h"
#include "island_fields.h"
#include "tarngl/math.h"
#include "tarngl/random.h"
#include "testing.h"

namespace {

holm_island random_island(int64_t seed) {
    tarngl_random_seed s = tarngl_random_seed_init(seed);
    return holm_island_random(&s);
}

const holm_island_field &field_named(const char *name) {
    for (const holm_island_field &f : holm_island_fields)
        if (std::strcmp(f.name, name) == 0) return f;
    ADD_FAILURE() << "no field " << name;
    return holm_island_fields[0];
}

TEST(IslandFields, ReachEveryFieldACodeKeepsOnce) {
    // Copied field by field, through either access, a random island arrives whole; a field left
    // out, or two rows on one place, leaves a zero behind.
    for (int64_t seed : {3, 4, 5}) {
        holm_island from = random_island(seed);
        from.sky_colors[0].g = 0.125; // the sky's ends their own, so that they count too
        holm_island copied = {}, got_set = {};
        for (const holm_island_field &f : holm_island_fields) {
            holm_island_field_copy(&copied, &from, &f);
            _holm_island_field_set(&got_set, &f, holm_island_field_get(&from, &f));
        }
        EXPECT_TRUE(holm_island_code_same(&from, &copied)) << "seed " << seed;
        EXPECT_TRUE(holm_island_code_same(&from, &got_set)) << "seed " << seed;
    }
    std::set<std::string> names;
    std::set<size_t> offsets;
    for (const holm_island_field &f : holm_island_fields) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
        EXPECT_TRUE(offsets.insert(f.offset).second) << f.name << " on another's place";
        EXPECT_TRUE(f.group == HOLM_FIELD_NO_GROUP || holm_island_field_group_of(f.group))
            << f.name;
        EXPECT_LT(f.min, f.max) << f.name;
    }
    // The names say where a field is.
    holm_island island = {};
    EXPECT_EQ(holm_island_field_value(&island, &field_named("bump 3 angle")),
              &island.blobs[2].angle);
    EXPECT_EQ(holm_island_field_value(&island, &field_named("top green")), &island.colors[1].g);
    EXPECT_EQ(holm_island_field_value(&island, &field_named("sky middle blue")),
              &island.sky_colors[2].b);
    EXPECT_EQ(holm_island_field_shape(&island, &field_named("bump 5 type")), &island.blobs[4].type);
    EXPECT_EQ(holm_island_field_group_of(99), nullptr);
}

TEST(IslandFields, LowestIsWhereTheWrapLeavesTheMaximum) {
    // The bump angle's span in single precision is longer than the range: a value of the range's
    // end wraps a hair below 0. The moon's span of 1 is exact.
    EXPECT_EQ(holm_island_field_lowest(&field_named("bump 1 angle")), -1.7484514636123549e-07);
    EXPECT_EQ(holm_island_field_lowest(&field_named("moon angle")), 0.0);
    for (const holm_island_field &f : holm_island_fields) {
        SCOPED_TRACE(f.name);
        if (f.kind == HOLM_FIELD_WRAP) {
            double wrapped = tarngl_fwrap(f.max, f.min, f.max);
            EXPECT_EQ(holm_island_field_lowest(&f), std::fmin(f.min, wrapped));
        } else {
            EXPECT_EQ(holm_island_field_lowest(&f), f.min);
        }
    }
}

TEST(IslandFields, ShapesAreWrittenOnlyAsOneOfTheFive) {
    const holm_island_field &type = field_named("bump 2 type");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double value;
        int64_t shape;
    } cases[] = {{2.0, 2},  {2.7, 2},   {4.0, 4},    {-3.0, 0},
                 {99.0, 4}, {1e300, 4}, {-1e300, 0}, {nan, 0}};
    for (const auto &c : cases) {
        holm_island island = {};
        _holm_island_field_set(&island, &type, c.value);
        EXPECT_EQ(island.blobs[1].type, c.shape) << c.value;
        EXPECT_EQ(holm_island_field_get(&island, &type), (double)c.shape) << c.value;
    }
    EXPECT_TRUE(holm_island_field_accepts(&type, 4.0));
    EXPECT_FALSE(holm_island_field_accepts(&type, 5.0));
    EXPECT_FALSE(holm_island_field_accepts(&type, 1.5));
    EXPECT_FALSE(holm_island_field_accepts(&type, -1.0));
}

} // namespace
