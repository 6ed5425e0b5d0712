#include <cmath>
#include <limits>
#include <unistd.h>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "tarngl/math.h"

namespace {

const double PI12 = 3.14159265359;
const double TAU12 = 6.28318530718;
// 2 * PI12 rounded to single precision: the span every angle wrap really uses.
const double TAU_SPAN = 6.2831854820251465;
const double NaN = std::numeric_limits<double>::quiet_NaN();

void expect_fvec_near(tarngl_fvec got, tarngl_fvec want, double tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

void expect_fvec3_near(tarngl_fvec3 got, tarngl_fvec3 want, double tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

void expect_fmat_near(tarngl_fmat got, tarngl_fmat want, double tol) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got.m[i], want.m[i], tol) << "element " << i;
}

void expect_quat_near(tarngl_quat got, tarngl_quat want, double tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

} // namespace

// ---------------------------------------------------------------- scalars

TEST(MathScalar, IntegerClampAndWrap) {
    struct {
        int64_t a, min, max, clamp, wrap;
    } cases[] = {
        {5, 0, 3, 3, 2},  {-2, 0, 3, 0, 1}, {2, 0, 3, 2, 2}, {-1, 0, 4, 0, 3},    {4, 0, 4, 4, 0},
        {-5, 0, 4, 0, 3}, {9, 0, 4, 4, 1},  {7, 2, 5, 5, 4}, {-8, -3, 3, -3, -2},
    };
    for (auto c : cases) {
        EXPECT_EQ(tarngl_iclamp(c.a, c.min, c.max), c.clamp) << c.a << " " << c.min << " " << c.max;
        EXPECT_EQ(tarngl_iwrap(c.a, c.min, c.max), c.wrap) << c.a << " " << c.min << " " << c.max;
    }
}

TEST(MathScalarDeathTest, IntegerClampWithSwappedBoundsIsFatal) {
    EXPECT_PANIC(tarngl_iclamp(1, 3, 0),
                 "PANIC +src/tarngl/math.cpp:[0-9]{3,}  ERR min > than max!");
}

TEST(MathScalarDeathTest, IntegerWrapIntoAnEmptyRangeIsFatal) {
    EXPECT_PANIC(tarngl_iwrap(3, 2, 2),
                 "PANIC +src/tarngl/math.cpp:[0-9]{3,}  tarngl_iwrap: empty range \\[2, 2\\)");
    EXPECT_PANIC(tarngl_iwrap(0, 5, 2), "tarngl_iwrap: empty range \\[5, 2\\)");
}

TEST(MathScalar, RealClampWithSwappedBoundsLogsAndGoesOn) {
    testing::internal::CaptureStdout();
    double below = tarngl_fclamp(1, 3, 0);
    double above = tarngl_fclamp(5, 3, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(below, 3);
    EXPECT_EQ(above, 0);
    EXPECT_NE(out.find("src/tarngl/math.cpp:"), std::string::npos) << out;
    EXPECT_NE(out.find("  ERR min > than max!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("PANIC"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ(tarngl_fclamp(-1, 0, 2), 0);
    EXPECT_EQ(tarngl_fclamp(3, 0, 2), 2);
    EXPECT_EQ(tarngl_fclamp(1.5, 0, 2), 1.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(MathScalar, RealWrapUsesSingleSpan) {
    struct {
        double a, min, max, want;
    } cases[] = {
        {-0.5, 0, 2, 1.5},
        {2, 0, 2, 0},
        {5, 0, 2, 1},
        {0.25, -1, 1, 0.25},
        // Over the angle range the span is 2*pi rounded to a float, a little more than 2*pi.
        {6.3, 0, TAU12, 6.3 - TAU_SPAN},
        {-1, 0, TAU12, -1 + TAU_SPAN},
        // Exactly the maximum is at the end of the range, and the span a hair longer: one span
        // down lands below the minimum, and the result is left there.
        {TAU12, 0, TAU12, -1.7484514636123549e-07},
        {1, 0, 1, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(tarngl_fwrap(c.a, c.min, c.max), c.want) << c.a << " " << c.min << " " << c.max;
    EXPECT_NE(tarngl_fwrap(6.3, 0, TAU12), 6.3 - TAU12);
}

TEST(MathScalar, NearestPowInterpolateMinMax) {
    EXPECT_EQ(tarngl_fnearest(2.5, 1), 3);
    EXPECT_EQ(tarngl_fnearest(-2.5, 1), -2);
    EXPECT_EQ(tarngl_fnearest(7, 4), 8);
    EXPECT_EQ(tarngl_fnearest(0.26, 0.5), 0.5);

    EXPECT_EQ(tarngl_ipow(2, 10), 1024);
    EXPECT_EQ(tarngl_ipow(-2, 3), -8);
    EXPECT_EQ(tarngl_ipow(2, -1), 0); // 0.5 truncated toward zero
    EXPECT_EQ(tarngl_ipow(7, 0), 1);

    EXPECT_EQ(tarngl_finterpolate(2, 4, 0.25), 2.5);
    EXPECT_EQ(tarngl_finterpolate(2, 4, 0), 2);
    EXPECT_EQ(tarngl_finterpolate(2, 4, 1), 4);

    // Not-a-number: the second argument wins.
    EXPECT_EQ(tarngl_fmin(NaN, 1), 1);
    EXPECT_TRUE(std::isnan(tarngl_fmin(1, NaN)));
    EXPECT_EQ(tarngl_fmax(NaN, 1), 1);
    EXPECT_TRUE(std::isnan(tarngl_fmax(1, NaN)));
    EXPECT_EQ(tarngl_imin(-3, 2), -3);
    EXPECT_EQ(tarngl_imax(-3, 2), 2);
}

TEST(MathScalar, SmoothstepTakesAFloatAndEvaluatesInFloat) {
    EXPECT_EQ(tarngl_fsmoothstep(-1.0f, 0, 1), 0);
    EXPECT_EQ(tarngl_fsmoothstep(2.0f, 0, 1), 1);
    EXPECT_EQ(tarngl_fsmoothstep(0.5f, 0, 1), 0.5);
    EXPECT_EQ(tarngl_fsmoothstep(3.0f, 2, 4), 0.5);
    EXPECT_EQ(tarngl_fsmoothstep(5.0f, 4, 2), 0); // reversed edges: t below 0

    // The result is a single-precision value, close to the exact curve.
    for (float x : {0.1f, 0.3f, 0.7f, 0.9f}) {
        double got = tarngl_fsmoothstep(x, 0, 1);
        EXPECT_EQ(got, (double)(float)got) << x;
        double t = x;
        EXPECT_NEAR(got, (3 - 2 * t) * t * t, 1e-6) << x;
    }
    // At x = 0.004 single- and double-precision evaluation round to different floats.
    float ft = 0.004f;
    double single = (double)((3.0f - 2.0f * ft) * (ft * ft));
    double td = ft;
    EXPECT_NE(single, (double)(float)((3 - 2 * td) * (td * td)));
    EXPECT_EQ(tarngl_fsmoothstep(0.004f, 0, 1), single);
    // A double just above 1 becomes 1.0f on the way in, which is edge0 here.
    EXPECT_EQ(tarngl_fsmoothstep(1.000000001, 1.0, 1.000000002), 0);
}

// ---------------------------------------------------------------- vectors

TEST(MathVector, IntegerArithmeticTruncatesTowardZero) {
    tarngl_ivec u = {-7, 7};
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_divide(u, {2, 2}), {-3, 3}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_divide_val(u, -2), {3, -3}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_add(u, {1, 2}), {-6, 9}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_sub(u, {1, 2}), {-8, 5}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_scale(u, {2, 3}), {-14, 21}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_scale_val(u, 3), {-21, 21}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_inverse(u), {7, -7}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_val(4), {4, 4}));
    EXPECT_EQ(tarngl_ivec_sqmagnitude({3, -4}), 25);
    EXPECT_FALSE(tarngl_ivec_eq({1, 2}, {1, 3}));
}

TEST(MathVector, BoundIsInclusiveAndAcceptsSwappedCorners) {
    tarngl_iaabb box = {{0, 0}, {10, 5}};
    tarngl_iaabb swapped = {{10, 5}, {0, 0}};
    struct {
        tarngl_ivec u, want;
    } cases[] = {
        {{-3, 2}, {0, 2}},
        {{12, 9}, {10, 5}},
        {{4, -1}, {4, 0}},
        {{4, 3}, {4, 3}},
    };
    for (auto c : cases) {
        EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_bound(c.u, box), c.want)) << c.u.x << "," << c.u.y;
        EXPECT_TRUE(tarngl_ivec_eq(tarngl_ivec_bound(c.u, swapped), c.want));
        tarngl_fvec f = tarngl_fvec_bound(tarngl_ivec_to_fvec(c.u), tarngl_iaabb_to_faabb(swapped));
        EXPECT_TRUE(tarngl_fvec_eq(f, tarngl_ivec_to_fvec(c.want)));
    }
    // A point bounded onto b is outside by the point test.
    EXPECT_FALSE(tarngl_ivec_point_in_rect(tarngl_ivec_bound({12, 9}, box), box));
}

TEST(MathVector, PointInRectIncludesAAndExcludesB) {
    tarngl_iaabb box = {{2, 3}, {6, 8}};
    struct {
        tarngl_ivec u;
        bool inside;
    } cases[] = {
        {{2, 3}, true}, {{5, 7}, true}, {{6, 4}, false}, {{3, 8}, false}, {{1, 4}, false},
    };
    for (auto c : cases) {
        EXPECT_EQ(tarngl_ivec_point_in_rect(c.u, box), c.inside) << c.u.x << "," << c.u.y;
        EXPECT_EQ(tarngl_fvec_point_in_rect(tarngl_ivec_to_fvec(c.u), tarngl_iaabb_to_faabb(box)),
                  c.inside);
    }
    EXPECT_TRUE(tarngl_fvec_point_in_rect({5.999, 7.999}, tarngl_iaabb_to_faabb(box)));
}

TEST(MathVector, RealVectors) {
    expect_fvec_near(tarngl_fvec_normalize({3, 4}), {0.6, 0.8}, 1e-15);
    EXPECT_TRUE(tarngl_fvec_eq(tarngl_fvec_normalize({0, 0}), {0, 0}));
    EXPECT_EQ(tarngl_fvec_magnitude({3, 4}), 5);
    EXPECT_EQ(tarngl_fvec_sqmagnitude({3, 4}), 25);
    EXPECT_EQ(tarngl_fvec_dot({1, 2}, {3, -4}), -5);
    EXPECT_TRUE(tarngl_fvec_eq(tarngl_fvec_interpolate({0, 10}, {4, 20}, 0.25), {1, 12.5}));
    EXPECT_TRUE(tarngl_fvec_eq(tarngl_fvec_divide({1, 3}, {4, 2}), {0.25, 1.5}));
    EXPECT_TRUE(tarngl_fvec_eq(tarngl_fvec_divide_val({1, 3}, 2), {0.5, 1.5}));
    EXPECT_TRUE(tarngl_fvec_eq(tarngl_fvec_scale_val(tarngl_fvec_val(2), -1.5), {-3, -3}));

    tarngl_ivec t = tarngl_fvec_to_ivec({-1.7, 2.9});
    EXPECT_TRUE(tarngl_ivec_eq(t, {-1, 2}));
    tarngl_iaabb b = tarngl_faabb_to_iaabb({{-0.5, 1.5}, {3.99, -2.01}});
    EXPECT_TRUE(tarngl_ivec_eq(b.a, {0, 1}));
    EXPECT_TRUE(tarngl_ivec_eq(b.b, {3, -2}));
}

TEST(MathVector, ThreeVectors) {
    tarngl_fvec3 x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_cross(x, y), z));
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_cross(y, z), x));
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_cross(y, x), {0, 0, -1}));
    EXPECT_EQ(tarngl_fvec3_dot({1, 2, 3}, {4, -5, 6}), 12);
    EXPECT_EQ(tarngl_fvec3_magnitude({2, 3, 6}), 7);
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_normalize({0, 0, -4}), {0, 0, -1}));
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_normalize({0, 0, 0}), {0, 0, 0}));
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_interpolate({0, 0, 0}, {4, 8, -4}, 0.25), {1, 2, -1}));
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_scale({1, 2, 3}, {2, 2, -1}), {2, 4, -3}));

    // Inverse flips the sign: 0 becomes -0.
    tarngl_fvec3 n = tarngl_fvec3_inverse({0, 1, -2});
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_TRUE(tarngl_fvec3_eq(n, {0, -1, 2}));
}

// ---------------------------------------------------------------- boxes

TEST(MathBox, IntersectionIntersectsIncorporate) {
    struct {
        tarngl_iaabb a, b;
        tarngl_iaabb overlap;
        bool intersects;
        tarngl_iaabb hull;
    } cases[] = {
        // overlapping
        {{{0, 0}, {4, 4}}, {{2, 1}, {6, 3}}, {{2, 1}, {4, 3}}, true, {{0, 0}, {6, 4}}},
        // sharing only the edge x = 4: zero width, no intersection
        {{{0, 0}, {4, 4}}, {{4, 0}, {8, 4}}, {{4, 0}, {4, 4}}, false, {{0, 0}, {8, 4}}},
        // apart: zero extent at the larger lower edge
        {{{0, 0}, {2, 2}}, {{5, 6}, {7, 9}}, {{5, 6}, {5, 6}}, false, {{0, 0}, {7, 9}}},
        // one inside the other, given with swapped corners
        {{{10, 10}, {0, 0}}, {{3, 3}, {5, 5}}, {{3, 3}, {5, 5}}, false, {{0, 0}, {10, 10}}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        auto c = cases[i];
        tarngl_iaabb o = tarngl_iaabb_intersection(c.a, c.b);
        EXPECT_TRUE(tarngl_ivec_eq(o.a, c.overlap.a) && tarngl_ivec_eq(o.b, c.overlap.b)) << i;
        EXPECT_EQ(tarngl_iaabb_intersects(c.a, c.b), c.intersects) << i;
        EXPECT_EQ(tarngl_iaabb_intersects(c.b, c.a), c.intersects) << i;
        tarngl_iaabb h = tarngl_iaabb_incorporate(c.a, c.b);
        EXPECT_TRUE(tarngl_ivec_eq(h.a, c.hull.a) && tarngl_ivec_eq(h.b, c.hull.b)) << i;

        tarngl_faabb fa = tarngl_iaabb_to_faabb(c.a), fb = tarngl_iaabb_to_faabb(c.b);
        tarngl_faabb fo = tarngl_faabb_intersection(fa, fb);
        EXPECT_TRUE(tarngl_fvec_eq(fo.a, tarngl_ivec_to_fvec(c.overlap.a)) &&
                    tarngl_fvec_eq(fo.b, tarngl_ivec_to_fvec(c.overlap.b)))
            << i;
        EXPECT_EQ(tarngl_faabb_intersects(fa, fb), c.intersects) << i;
        tarngl_faabb fh = tarngl_faabb_incorporate(fa, fb);
        EXPECT_TRUE(tarngl_fvec_eq(fh.a, tarngl_ivec_to_fvec(c.hull.a)) &&
                    tarngl_fvec_eq(fh.b, tarngl_ivec_to_fvec(c.hull.b)))
            << i;
    }
    EXPECT_TRUE(tarngl_faabb_intersects({{0, 0}, {4, 4}}, {{3.999, 0}, {8, 4}}));
}

TEST(MathBox, ArithmeticAndSignedArea) {
    tarngl_iaabb box = {{-3, 2}, {5, 7}};
    tarngl_iaabb d = tarngl_iaabb_divide(box, {2, 2});
    EXPECT_TRUE(tarngl_ivec_eq(d.a, {-1, 1}) && tarngl_ivec_eq(d.b, {2, 3}));
    tarngl_iaabb s = tarngl_iaabb_sub(tarngl_iaabb_add(box, {10, 20}), {1, 1});
    EXPECT_TRUE(tarngl_ivec_eq(s.a, {6, 21}) && tarngl_ivec_eq(s.b, {14, 26}));
    tarngl_iaabb k = tarngl_iaabb_scale(box, {2, -1});
    EXPECT_TRUE(tarngl_ivec_eq(k.a, {-6, -2}) && tarngl_ivec_eq(k.b, {10, -7}));
    EXPECT_EQ(tarngl_iaabb_area(box), 40);
    EXPECT_EQ(tarngl_iaabb_area({{5, 0}, {0, 2}}), -10);

    tarngl_faabb f = tarngl_faabb_divide(tarngl_iaabb_to_faabb(box), {2, 4});
    EXPECT_TRUE(tarngl_fvec_eq(f.a, {-1.5, 0.5}) && tarngl_fvec_eq(f.b, {2.5, 1.75}));
    f = tarngl_faabb_scale(tarngl_faabb_sub(tarngl_faabb_add(f, {1, 1}), {0.5, 0.5}), {2, 2});
    EXPECT_TRUE(tarngl_fvec_eq(f.a, {-2, 2}) && tarngl_fvec_eq(f.b, {6, 4.5}));
    EXPECT_EQ(tarngl_faabb_area({{0, 0}, {-2, 1.5}}), -3);
}

// ---------------------------------------------------------------- angles and facings

TEST(MathAngle, DiffTakesTheShorterTurnWithTheSingleSpan) {
    EXPECT_DOUBLE_EQ(tarngl_angle_diff(0, 0.1), 0.1);
    EXPECT_DOUBLE_EQ(tarngl_angle_diff(0.1, 0), -0.1);
    EXPECT_DOUBLE_EQ(tarngl_angle_diff(6.2, 0.1), 0.1 - 6.2 + TAU_SPAN);
    EXPECT_EQ(tarngl_angle_diff(1, 1), 0);
    // Backwards is shorter; the full turn is the single-precision span, not 2*pi.
    double d = tarngl_angle_diff(0, 3.5);
    EXPECT_EQ(d, 3.5 - TAU_SPAN);
    EXPECT_LT(d, 0);
    EXPECT_NE(d, 3.5 - TAU12);
    // Both ways equally long (half the float span): the positive turn.
    EXPECT_EQ(tarngl_angle_diff(0, TAU_SPAN / 2), TAU_SPAN / 2);
    EXPECT_EQ(tarngl_angle_diff(TAU_SPAN / 2, 0), TAU_SPAN / 2);
}

TEST(MathAngle, LerpGoesTheShortWayRound) {
    double r = tarngl_angle_lerp(6.0, 0.2, 0.5);
    EXPECT_DOUBLE_EQ(r, (6.2 + TAU12) / 2);
    EXPECT_LT(r, TAU12);
    // A quarter of the way from 6.0 towards 0.2 + 2pi, still short of the top.
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(6.0, 0.2, 0.25), 6.0 + 0.25 * (0.2 + TAU12 - 6.0));
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(0.2, 6.0, 0.75), 6.0 + 0.25 * (0.2 + TAU12 - 6.0));
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(0.2, 6.0, 0.5), (6.2 + TAU12) / 2);
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(1, 2, 0.25), 1.25);
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(1, 2, 0), 1);
    // Just over pi but under the twelve-digit pi: no lift, the arc through pi/2.
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(0, 3.1415926535899, 0.5), 3.1415926535899 / 2);
    // Past the top: 6.0 -> 7.0 (beyond a turn) comes back into [0, 2pi).
    EXPECT_DOUBLE_EQ(tarngl_angle_lerp(6.0, 7.0, 0.5), 6.5 - TAU_SPAN);
}

TEST(MathAngle, VectorsAndRotation) {
    expect_fvec_near(tarngl_angle_to_fvec(PI12 / 2), {0, 1}, 1e-11);
    EXPECT_DOUBLE_EQ(tarngl_fvec_to_angle({0, 2}), M_PI / 2);
    EXPECT_DOUBLE_EQ(tarngl_fvec_to_angle({-1, 0}), M_PI);
    expect_fvec_near(tarngl_rotate_point_around_point({2, 1}, {1, 1}, PI12 / 2), {1, 2}, 1e-11);
    expect_fvec_near(tarngl_rotate_point_around_point({3, 5}, {3, 4}, PI12), {3, 3}, 1e-11);
}

TEST(MathAngle, Facings) {
    struct {
        tarngl_ivec u;
        int64_t facing;
    } vec_cases[] = {
        {{0, 0}, 0},  {{1, 1}, 2}, {{-1, -1}, 0}, {{2, -1}, 1},
        {{-3, 1}, 3}, {{0, 5}, 2}, {{0, -5}, 0},
    };
    for (auto c : vec_cases) {
        EXPECT_EQ(tarngl_ivec_to_facing(c.u), c.facing) << c.u.x << "," << c.u.y;
        EXPECT_EQ(tarngl_fvec_to_facing(tarngl_ivec_to_fvec(c.u)), c.facing);
    }
    for (int64_t f = 0; f < 4; f++) {
        EXPECT_EQ(tarngl_ivec_to_facing(tarngl_facing_to_ivec(f)), f);
        EXPECT_TRUE(tarngl_fvec_eq(tarngl_facing_to_fvec(f),
                                   tarngl_ivec_to_fvec(tarngl_facing_to_ivec(f))));
        // The angle-based facings agree with the angles the facings give.
        EXPECT_EQ(tarngl_angle_to_facing(tarngl_facing_to_angle(f)), f);
    }
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_facing_to_ivec(0), {0, -1}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_facing_to_ivec(1), {1, 0}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_facing_to_ivec(4), {0, 0}));
    EXPECT_TRUE(tarngl_ivec_eq(tarngl_facing_to_ivec(-1), {0, 0}));
    EXPECT_EQ(tarngl_facing_to_angle(1), 0.25 * TAU12);
    EXPECT_EQ(tarngl_facing_to_angle(5), 5 * 0.25 * TAU12);

    struct {
        double angle;
        int64_t facing;
    } angle_cases[] = {
        {0, 0},          {PI12 / 4 - 0.01, 0},  {PI12 / 4 + 0.01, 1},  {PI12, 2},
        {-PI12 / 2, 3},  {-PI12 / 4 + 0.01, 0}, {-PI12 / 4 - 0.01, 3}, {TAU12 + 0.1, 0},
        {-3 * TAU12, 0}, {1.5 * PI12, 3},
    };
    for (auto c : angle_cases)
        EXPECT_EQ(tarngl_angle_to_facing(c.angle), c.facing) << c.angle;
}

TEST(MathAngle, EightWayFacings) {
    const double h = std::sqrt(0.5);
    struct {
        int64_t k;
        tarngl_fvec want;
    } cases[] = {
        {0, {0, -1}}, {1, {h, -h}}, {2, {1, 0}},   {3, {h, h}},  {4, {0, 1}},
        {5, {-h, h}}, {6, {-1, 0}}, {7, {-h, -h}}, {10, {1, 0}}, {-2, {-1, 0}},
    };
    // Facing 4 is (cos, sin) of the twelve-digit pi / 2, which is a little past pi / 2.
    EXPECT_NEAR(tarngl_facing8_to_fvec(4).x, -(PI12 - M_PI) / 2, 1e-15);
    for (auto c : cases) {
        SCOPED_TRACE(c.k);
        // Wrapping with the single-precision span leaves errors near 2e-7.
        expect_fvec_near(tarngl_facing8_to_fvec(c.k), c.want, 1e-6);
    }
}

TEST(MathGeometry, RayCircle) {
    struct {
        tarngl_fvec p, d;
        tarngl_fcircle circle;
        bool hit;
        double t1, t2;
    } cases[] = {
        {{-2, 0}, {1, 0}, {{0, 0}, 1}, true, 1, 3},  {{5, 0}, {0, 2}, {{5, 5}, 2}, true, 1.5, 3.5},
        {{2, 0}, {1, 0}, {{0, 0}, 1}, true, -3, -1}, // behind the origin: still crossings
        {{0, 0}, {0, 1}, {{0, 0}, 1}, true, -1, 1},  // from the inside
        {{-2, 0}, {0, 0}, {{0, 0}, 1}, false, 0, 0}, // no direction
        {{-2, 1}, {1, 0}, {{0, 0}, 1}, false, 0, 0}, // tangent
        {{-2, 2}, {1, 0}, {{0, 0}, 1}, false, 0, 0}, // miss
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        auto c = cases[i];
        double t1 = 42, t2 = 43;
        EXPECT_EQ(tarngl_ray_circle_intersect(c.p, c.d, c.circle, &t1, &t2), c.hit) << i;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(t1, c.t1) << i;
            EXPECT_DOUBLE_EQ(t2, c.t2) << i;
        } else {
            EXPECT_EQ(t1, 42) << i;
            EXPECT_EQ(t2, 43) << i;
        }
    }
}

// ---------------------------------------------------------------- matrices

TEST(MathMatrix, ProductAppliesTheRightFactorFirst) {
    tarngl_fmat t = tarngl_fmat_translate({1, 2, 3});
    tarngl_fmat s = tarngl_fmat_scale({2, 2, 2});
    tarngl_fvec3 p = {1, 1, 1};
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_apply_fmat(p, tarngl_fmat_multiply(t, s)), {3, 4, 5}));
    EXPECT_TRUE(tarngl_fvec3_eq(tarngl_fvec3_apply_fmat(p, tarngl_fmat_multiply(s, t)), {4, 6, 8}));
    EXPECT_TRUE(tarngl_fvec_eq(tarngl_fvec_apply_fmat({1, 1}, tarngl_fmat_multiply(t, s)), {3, 4}));
    EXPECT_TRUE(tarngl_fmat_eq(tarngl_fmat_multiply(tarngl_fmat_identity, t), t));
    EXPECT_TRUE(tarngl_fmat_eq(tarngl_fmat_multiply(t, tarngl_fmat_identity), t));
}

TEST(MathMatrix, ProductSumsInSinglePrecision) {
    // Row 0 of A is (1, 1, 1, 0) and column 0 of B is (1e8, 1, -1e8, 0): in float 1e8 + 1 is
    // 1e8, so the element is 0, where double arithmetic would give 1.
    tarngl_fmat a = tarngl_fmat_identity;
    a.m[4] = 1;
    a.m[8] = 1;
    tarngl_fmat b = tarngl_fmat_identity;
    b.m[0] = 1e8f;
    b.m[1] = 1;
    b.m[2] = -1e8f;
    EXPECT_EQ(tarngl_fmat_multiply(a, b).m[0], 0.0f);
}

TEST(MathMatrix, Invert) {
    EXPECT_TRUE(tarngl_fmat_eq(tarngl_fmat_invert(tarngl_fmat_identity), tarngl_fmat_identity));
    EXPECT_TRUE(tarngl_fmat_eq(tarngl_fmat_invert(tarngl_fmat_translate({1, -2, 3.5})),
                               tarngl_fmat_translate({-1, 2, -3.5})));
    EXPECT_TRUE(tarngl_fmat_eq(tarngl_fmat_invert(tarngl_fmat_scale({2, 4, 0.5})),
                               tarngl_fmat_scale({0.5, 0.25, 2})));

    tarngl_fmat m = tarngl_fmat_multiply(
        tarngl_fmat_multiply(tarngl_fmat_translate({3, -1, 2}), tarngl_fmat_rot_y(0.7)),
        tarngl_fmat_multiply(tarngl_fmat_rot_x(-1.2), tarngl_fmat_scale({1.5, 2, 0.75})));
    tarngl_fmat inv = tarngl_fmat_invert(m);
    expect_fmat_near(tarngl_fmat_multiply(m, inv), tarngl_fmat_identity, 1e-6);
    expect_fmat_near(tarngl_fmat_multiply(inv, m), tarngl_fmat_identity, 1e-6);
    // A projection too (no affine shortcut).
    tarngl_fmat p = tarngl_fmat_perspective(1.0, 1.5, 0.5, 50);
    expect_fmat_near(tarngl_fmat_multiply(p, tarngl_fmat_invert(p)), tarngl_fmat_identity, 1e-5);
}

TEST(MathMatrixDeathTest, InvertingASingularMatrixIsFatal) {
    tarngl_fmat m = tarngl_fmat_identity;
    m.m[4] = m.m[5] = m.m[6] = m.m[7] = 0; // zero second column
    EXPECT_PANIC(tarngl_fmat_invert(m), "PANIC +src/tarngl/math.cpp:[0-9]{3,}  det is 0");
}

TEST(MathMatrix, OrthographicMapsScreenToClipWithPositiveDepth) {
    tarngl_fmat o = tarngl_fmat_orthographic(0, 440, 0, 220, 0, 100);
    expect_fvec_near(tarngl_fvec_apply_fmat({0, 0}, o), {-1, 1}, 1e-6);
    expect_fvec_near(tarngl_fvec_apply_fmat({440, 220}, o), {1, -1}, 1e-6);
    expect_fvec_near(tarngl_fvec_apply_fmat({220, 110}, o), {0, 0}, 1e-6);
    // z = near maps to -1, z = far to +1: the depth row is positive.
    EXPECT_GT(o.m[10], 0);
    EXPECT_NEAR(tarngl_fvec3_apply_fmat({0, 0, 0}, o).z, -1, 1e-6);
    EXPECT_NEAR(tarngl_fvec3_apply_fmat({0, 0, 100}, o).z, 1, 1e-6);
    EXPECT_EQ(o.m[15], 1);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11})
        EXPECT_EQ(o.m[i], 0) << i;
}

TEST(MathMatrix, Perspective) {
    tarngl_fmat p = tarngl_fmat_perspective(PI12 / 2, 2, 1, 10);
    EXPECT_FLOAT_EQ(p.m[0], 0.5f);
    EXPECT_FLOAT_EQ(p.m[5], 1.0f);
    EXPECT_FLOAT_EQ(p.m[10], -11.0f / 9);
    EXPECT_EQ(p.m[11], -1);
    EXPECT_FLOAT_EQ(p.m[14], -20.0f / 9);
    EXPECT_EQ(p.m[15], 0);
    // Points on the near and far planes land on -1 and +1 after the division by w = -z.
    for (double z : {-1.0, -10.0}) {
        double clip_z = tarngl_fvec3_apply_fmat({0, 0, z}, p).z;
        EXPECT_NEAR(clip_z / -z, z == -1.0 ? -1 : 1, 1e-6) << z;
    }
}

TEST(MathMatrix, LookAt) {
    tarngl_fmat v = tarngl_fmat_lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(tarngl_fmat_eq(v, tarngl_fmat_translate({0, 0, -5})));

    // The eye goes to the origin and the centre straight ahead, down -z.
    tarngl_fvec3 eye = {3, 4, 5};
    tarngl_fmat w = tarngl_fmat_lookAt(eye, {0, 0, 0}, {0, 1, 0});
    expect_fvec3_near(tarngl_fvec3_apply_fmat(eye, w), {0, 0, 0}, 1e-5);
    expect_fvec3_near(tarngl_fvec3_apply_fmat({0, 0, 0}, w), {0, 0, -std::sqrt(50.0)}, 1e-5);
    // World up stays up on screen: a point above the centre has positive view y.
    EXPECT_GT(tarngl_fvec3_apply_fmat({0, 1, 0}, w).y, 0);
}

TEST(MathMatrix, RotationsAreRightHanded) {
    struct {
        tarngl_fmat (*rot)(double);
        tarngl_fvec3 from, to;
    } cases[] = {
        {tarngl_fmat_rot_x, {0, 1, 0}, {0, 0, 1}},
        {tarngl_fmat_rot_y, {0, 0, 1}, {1, 0, 0}},
        {tarngl_fmat_rot_z, {1, 0, 0}, {0, 1, 0}},
    };
    for (auto c : cases)
        expect_fvec3_near(tarngl_fvec3_apply_fmat(c.from, c.rot(PI12 / 2)), c.to, 1e-7);
}

TEST(MathMatrix, EqualityIsExactAndNaNNeverEqual) {
    tarngl_fmat a = tarngl_fmat_identity, b = tarngl_fmat_identity;
    b.m[12] = -0.0f;
    EXPECT_TRUE(tarngl_fmat_eq(a, b));
    b.m[15] = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(tarngl_fmat_eq(a, b));
    a.m[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(tarngl_fmat_eq(a, a));
}

// ---------------------------------------------------------------- quaternions

TEST(MathQuat, HamiltonProduct) {
    tarngl_quat i = {1, 0, 0, 0}, j = {0, 1, 0, 0};
    expect_quat_near(tarngl_quat_multiply(i, j), {0, 0, 1, 0}, 0);
    expect_quat_near(tarngl_quat_multiply(j, i), {0, 0, -1, 0}, 0);
    expect_quat_near(tarngl_quat_multiply(i, i), {0, 0, 0, -1}, 0);
    tarngl_fvec3 axis = {0, 0, 1};
    expect_quat_near(
        tarngl_quat_multiply(tarngl_quat_rotate(0.3, axis), tarngl_quat_rotate(0.5, axis)),
        tarngl_quat_rotate(0.8, axis), 1e-15);
    // The axis is not normalised.
    expect_quat_near(tarngl_quat_rotate(PI12, {0, 2, 0}), {0, 2, 0, 0}, 1e-11);
}

TEST(MathQuat, ToMatrixMatchesAxisRotations) {
    EXPECT_TRUE(tarngl_fmat_eq(tarngl_quat_to_fmat({0, 0, 0, 1}), tarngl_fmat_identity));
    struct {
        tarngl_fvec3 axis;
        tarngl_fmat (*rot)(double);
    } cases[] = {
        {{1, 0, 0}, tarngl_fmat_rot_x},
        {{0, 1, 0}, tarngl_fmat_rot_y},
        {{0, 0, 1}, tarngl_fmat_rot_z},
    };
    for (auto c : cases)
        for (double angle : {0.4, -2.0, 3.0})
            expect_fmat_near(tarngl_quat_to_fmat(tarngl_quat_rotate(angle, c.axis)), c.rot(angle),
                             1e-6);
}

TEST(MathQuat, SlerpBranches) {
    tarngl_fvec3 z = {0, 0, 1};
    tarngl_quat id = {0, 0, 0, 1};
    tarngl_quat q = tarngl_quat_rotate(1.1, {0.6, 0, 0.8});

    // Far apart: along the arc, ends exact to single-precision weights.
    tarngl_quat quarter = tarngl_quat_rotate(PI12 / 2, z);
    expect_quat_near(tarngl_quat_slerp(id, quarter, 0.5), tarngl_quat_rotate(PI12 / 4, z), 1e-6);
    expect_quat_near(tarngl_quat_slerp(id, quarter, 0), id, 1e-6);
    expect_quat_near(tarngl_quat_slerp(id, quarter, 1), quarter, 1e-6);

    // Close together (dot 0.955 > 0.95): straight linear weights, not on the arc.
    tarngl_quat near = tarngl_quat_rotate(0.6, z);
    tarngl_quat lin = tarngl_quat_slerp(id, near, 0.5);
    expect_quat_near(lin, {0, 0, 0.5 * std::sin(0.3), 0.5 * (1 + std::cos(0.3))}, 1e-8);
    EXPECT_GT(std::fabs(lin.z - std::sin(0.15)), 1e-3);

    // Identical inputs, and the sign-flipped copy (the same rotation), give the input back.
    tarngl_quat neg = {-q.x, -q.y, -q.z, -q.w};
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        SCOPED_TRACE(t);
        expect_quat_near(tarngl_quat_slerp(q, q, t), q, 1e-7);
        expect_quat_near(tarngl_quat_slerp(q, neg, t), q, 1e-7);
    }
}

// ---------------------------------------------------------------- 2D camera

TEST(MathCamera, CentresAndClamps) {
    tarngl_ivec screen = {440, 220};
    struct {
        tarngl_ivec target, world, want;
    } cases[] = {
        {{0, 0}, {100, 50}, {170, 85}}, // smaller world: centred whatever the target
        {{999, -5}, {100, 50}, {170, 85}},
        {{0, 0}, {1000, 1000}, {0, 0}},             // top-left corner
        {{1000, 1000}, {1000, 1000}, {-560, -780}}, // far corner: screen - world
        {{500, 500}, {1000, 1000}, {-280, -398}},   // y centres 16 pixels higher
        {{500, 50}, {1000, 100}, {-280, 60}},       // world shorter than the screen in y only
    };
    for (auto c : cases) {
        tarngl_ivec got = tarngl_camera(c.target, c.world, screen);
        EXPECT_TRUE(tarngl_ivec_eq(got, c.want))
            << c.target.x << "," << c.target.y << " -> " << got.x << "," << got.y;
    }
}
