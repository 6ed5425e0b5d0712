/*
 * Does the arithmetic for positions, boxes, angles, four-way facings, matrices and quaternions;
 * results come back by value, apart from the two hits of the ray test. Larger operations lean on
 * the scalar ones: box functions order their corners with the min and max helpers, and angle
 * functions fold results into one turn through tarngl_fwrap. Matrices multiply column vectors from
 * the left, and the projection, view, rotation and quaternion builders all share that layout, so
 * their results can be chained. Broken arguments end the process in the integer clamp, the integer
 * wrap and the matrix inverse, while the real clamp only logs.
 */
#include "tarngl/math.h"

#include <cmath>

#include "tarngl/log.h"

// The extern declaration in math.h gives this const external linkage; without that include it
// would be private to this file and other users would fail to link.
const tarngl_fmat tarngl_fmat_identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Scalars.

int64_t tarngl_imin(int64_t a, int64_t b) {
    return a < b ? a : b;
}
int64_t tarngl_imax(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// Both bounds are inclusive. Reversed bounds end the process, so a caller that computes them must
// rule that case out first, as tarngl_camera does by comparing world with screen.
int64_t tarngl_iclamp(int64_t a, int64_t min, int64_t max) {
    if (min > max) TARNGL_PANIC("ERR min > than max!");
    if (a < min) return min;
    if (a > max) return max;
    return a;
}

// Shifts a by whole spans into the half-open range [min, max): with [0, 4), 5 becomes 1 and 4
// becomes 0.
int64_t tarngl_iwrap(int64_t a, int64_t min, int64_t max) {
    // An empty range has nothing to wrap into (and a reversed one would never stop wrapping).
    if (min >= max)
        TARNGL_PANIC("tarngl_iwrap: empty range [%lld, %lld)", (long long)min, (long long)max);
    int64_t span = max - min;
    // The remainder takes the sign of a - min, so r can fall below min and the loop has to lift
    // it: -1 in [0, 4) leaves -1, and one added span gives 3.
    int64_t r = (a - min) % span + min;
    while (r < min)
        r += span;
    while (r >= max)
        r -= span;
    return r;
}

// Goes through double, so results beyond 2^53 may be rounded, and the cast drops fractions: 2 to
// the power -1 is 0.5 and comes back as 0.
int64_t tarngl_ipow(int64_t a, int64_t b) {
    return (int64_t)pow((double)a, (double)b);
}

// A NaN on either side fails the comparison, so b is returned; tarngl_fmax does the same.
double tarngl_fmin(double a, double b) {
    return a < b ? a : b;
}
double tarngl_fmax(double a, double b) {
    return a > b ? a : b;
}

// With reversed bounds the lower test wins because it runs first: 5 with min 10 and max 0 gives
// 10. A NaN passes both tests and is returned as it is.
double tarngl_fclamp(double a, double min, double max) {
    // Unlike the integer form this is recoverable: report it and answer anyway.
    if (min > max) TARNGL_LOG("ERR min > than max!");
    if (a < min) return min;
    if (max < a) return max;
    return a;
}

// The real counterpart of tarngl_iwrap, without its range check: min must be below max. Equal
// bounds make the span 0, and fmod then yields NaN.
double tarngl_fwrap(double a, double min, double max) {
    // The span goes through single precision; angle wrapping depends on that exact value.
    double span = (double)(float)(max - min);
    // fmod keeps the sign of its first argument, so as in the integer form a value under min needs
    // the loop below.
    double r = fmod(a - min, span) + min;
    while (r < min)
        r += span;
    while (r >= max)
        r -= span;
    return r;
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that run past the ends. From 10 to
// 20, t = 0.25 gives 5 + 7.5 = 12.5.
double tarngl_finterpolate(double a, double b, double t) {
    return b * t + (1 - t) * a;
}

// Rounds to a multiple of step, with halves going up even for negatives: for step 5, 7 gives 5,
// 7.5 gives 10 and -7.5 gives -5. A step of 0 gives NaN.
double tarngl_fnearest(double a, double step) {
    return floor(a / step + 0.5) * step;
}

// Eases from 0 at edge0 to 1 at edge1 and stays flat outside. The edges must differ, since their
// distance is the divisor.
double tarngl_fsmoothstep(float x, double edge0, double edge1) {
    double t = ((double)x - edge0) / (edge1 - edge0);
    if (t < 0)
        t = 0;
    else
        t = tarngl_fmin(1, t);
    // The cubic 3t^2 - 2t^3 is evaluated in single precision, so the double returned carries only
    // float accuracy. For t = 0.25 it is 2.5 * 0.0625 = 0.15625.
    float ft = (float)t;
    float r = (3.0f - 2.0f * ft) * (ft * ft);
    return (double)r;
}

double tarngl_fsqrt(double a) {
    return sqrt(a);
}
double tarngl_fsin(double a) {
    return sin(a);
}
double tarngl_fcos(double a) {
    return cos(a);
}
double tarngl_ftan(double a) {
    return tan(a);
}
double tarngl_fasin(double a) {
    return asin(a);
}
double tarngl_facos(double a) {
    return acos(a);
}
double tarngl_fatan(double a) {
    return atan(a);
}
double tarngl_fpow(double a, double b) {
    return pow(a, b);
}
// The result has the sign of a, so -1 by 4 is -1; tarngl_fwrap is the one that brings it into the
// range as 3.
double tarngl_fmod(double a, double b) {
    return fmod(a, b);
}
double tarngl_fabs(double a) {
    return fabs(a);
}

// Integer vectors.

tarngl_ivec tarngl_ivec_val(int64_t s) {
    return {s, s};
}
tarngl_ivec tarngl_ivec_add(tarngl_ivec u, tarngl_ivec v) {
    return {u.x + v.x, u.y + v.y};
}
tarngl_ivec tarngl_ivec_sub(tarngl_ivec u, tarngl_ivec v) {
    return {u.x - v.x, u.y - v.y};
}
// Inverse means negation here, not a reciprocal: (3, -2) becomes (-3, 2). The real and 3-vector
// forms follow the same meaning.
tarngl_ivec tarngl_ivec_inverse(tarngl_ivec u) {
    return {-u.x, -u.y};
}
tarngl_ivec tarngl_ivec_scale(tarngl_ivec u, tarngl_ivec v) {
    return {u.x * v.x, u.y * v.y};
}
tarngl_ivec tarngl_ivec_scale_val(tarngl_ivec u, int64_t s) {
    return {u.x * s, u.y * s};
}
// Integer division drops the fraction towards zero, so -3 / 2 is -1 and not -2. Both components of
// v must be nonzero.
tarngl_ivec tarngl_ivec_divide(tarngl_ivec u, tarngl_ivec v) {
    return {u.x / v.x, u.y / v.y};
}
tarngl_ivec tarngl_ivec_divide_val(tarngl_ivec u, int64_t s) {
    return {u.x / s, u.y / s};
}
// Leaves out the root, which is enough for comparing distances. The sum fits in 64 bits while both
// components are below 2^31 in size.
int64_t tarngl_ivec_sqmagnitude(tarngl_ivec u) {
    return u.x * u.x + u.y * u.y;
}
bool tarngl_ivec_eq(tarngl_ivec u, tarngl_ivec v) {
    return u.x == v.x && u.y == v.y;
}

// Accepts the box corners in either order and treats both edges as reachable: x = 12 in a box from
// 0 to 10 becomes 10, a point that tarngl_ivec_point_in_rect does not count as inside.
tarngl_ivec tarngl_ivec_bound(tarngl_ivec u, tarngl_iaabb box) {
    int64_t lox = tarngl_imin(box.a.x, box.b.x), hix = tarngl_imax(box.a.x, box.b.x);
    int64_t loy = tarngl_imin(box.a.y, box.b.y), hiy = tarngl_imax(box.a.y, box.b.y);
    return {tarngl_imin(hix, tarngl_imax(lox, u.x)), tarngl_imin(hiy, tarngl_imax(loy, u.y))};
}

// The low edges are inside and the high edges outside, so boxes laid side by side never share a
// point. The corners are not sorted: if b is below a on an axis, nothing is inside.
bool tarngl_ivec_point_in_rect(tarngl_ivec u, tarngl_iaabb box) {
    return box.a.x <= u.x && u.x < box.b.x && box.a.y <= u.y && u.y < box.b.y;
}

// Real vectors.

tarngl_fvec tarngl_fvec_val(double s) {
    return {s, s};
}
tarngl_fvec tarngl_fvec_add(tarngl_fvec u, tarngl_fvec v) {
    return {u.x + v.x, u.y + v.y};
}
tarngl_fvec tarngl_fvec_sub(tarngl_fvec u, tarngl_fvec v) {
    return {u.x - v.x, u.y - v.y};
}
tarngl_fvec tarngl_fvec_inverse(tarngl_fvec u) {
    return {-u.x, -u.y};
}
tarngl_fvec tarngl_fvec_scale(tarngl_fvec u, tarngl_fvec v) {
    return {u.x * v.x, u.y * v.y};
}
tarngl_fvec tarngl_fvec_scale_val(tarngl_fvec u, double s) {
    return {u.x * s, u.y * s};
}
tarngl_fvec tarngl_fvec_divide(tarngl_fvec u, tarngl_fvec v) {
    return {u.x / v.x, u.y / v.y};
}
tarngl_fvec tarngl_fvec_divide_val(tarngl_fvec u, double s) {
    return {u.x / s, u.y / s};
}
// Compares exactly, with no tolerance, so two values that were rounded along different paths can
// be unequal, and a NaN never equals anything.
bool tarngl_fvec_eq(tarngl_fvec u, tarngl_fvec v) {
    return u.x == v.x && u.y == v.y;
}

tarngl_fvec tarngl_fvec_bound(tarngl_fvec u, tarngl_faabb box) {
    double lox = tarngl_fmin(box.a.x, box.b.x), hix = tarngl_fmax(box.a.x, box.b.x);
    double loy = tarngl_fmin(box.a.y, box.b.y), hiy = tarngl_fmax(box.a.y, box.b.y);
    return {tarngl_fmin(hix, tarngl_fmax(lox, u.x)), tarngl_fmin(hiy, tarngl_fmax(loy, u.y))};
}

bool tarngl_fvec_point_in_rect(tarngl_fvec u, tarngl_faabb box) {
    return box.a.x <= u.x && u.x < box.b.x && box.a.y <= u.y && u.y < box.b.y;
}

double tarngl_fvec_sqmagnitude(tarngl_fvec u) {
    return u.x * u.x + u.y * u.y;
}
double tarngl_fvec_magnitude(tarngl_fvec u) {
    return sqrt(u.x * u.x + u.y * u.y);
}

// Gives a vector of length 1: (3, 4) has magnitude 5 and becomes about (0.6, 0.8).
tarngl_fvec tarngl_fvec_normalize(tarngl_fvec u) {
    double mag = tarngl_fvec_magnitude(u);
    // Without this, 1 / mag would be infinite and 0 times infinity would make both components NaN.
    if (mag == 0) return u;
    return tarngl_fvec_scale_val(u, 1 / mag);
}

double tarngl_fvec_dot(tarngl_fvec u, tarngl_fvec v) {
    return u.x * v.x + u.y * v.y;
}

tarngl_fvec tarngl_fvec_interpolate(tarngl_fvec u, tarngl_fvec v, double t) {
    return {v.x * t + u.x * (1 - t), v.y * t + u.y * (1 - t)};
}

// 3-vectors.

tarngl_fvec3 tarngl_fvec3_val(double s) {
    return {s, s, s};
}
tarngl_fvec3 tarngl_fvec3_add(tarngl_fvec3 u, tarngl_fvec3 v) {
    return {u.x + v.x, u.y + v.y, u.z + v.z};
}
tarngl_fvec3 tarngl_fvec3_sub(tarngl_fvec3 u, tarngl_fvec3 v) {
    return {u.x - v.x, u.y - v.y, u.z - v.z};
}
tarngl_fvec3 tarngl_fvec3_scale(tarngl_fvec3 u, tarngl_fvec3 v) {
    return {u.x * v.x, u.y * v.y, u.z * v.z};
}
tarngl_fvec3 tarngl_fvec3_scale_val(tarngl_fvec3 u, double s) {
    return {u.x * s, u.y * s, u.z * s};
}
tarngl_fvec3 tarngl_fvec3_inverse(tarngl_fvec3 u) {
    return {-u.x, -u.y, -u.z};
}
double tarngl_fvec3_sqmagnitude(tarngl_fvec3 u) {
    return (u.x * u.x + u.y * u.y) + u.z * u.z;
}
// Small records go by value throughout the engine's interface.
// cppcheck-suppress passedByValue
double tarngl_fvec3_magnitude(tarngl_fvec3 u) {
    return sqrt(tarngl_fvec3_sqmagnitude(u));
}

tarngl_fvec3 tarngl_fvec3_normalize(tarngl_fvec3 u) {
    double mag = tarngl_fvec3_magnitude(u);
    // Same as the 2-vector form: a zero vector has no direction, hand it back unchanged.
    if (mag == 0) return u;
    return tarngl_fvec3_scale_val(u, 1 / mag);
}

// The order matters: x cross y is +z, and swapping the arguments flips the sign. Parallel vectors
// give zero, which tarngl_fmat_lookAt has to be kept away from.
tarngl_fvec3 tarngl_fvec3_cross(tarngl_fvec3 u, tarngl_fvec3 v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double tarngl_fvec3_dot(tarngl_fvec3 u, tarngl_fvec3 v) {
    return u.x * v.x + u.y * v.y + u.z * v.z;
}

tarngl_fvec3 tarngl_fvec3_interpolate(tarngl_fvec3 u, tarngl_fvec3 v, double t) {
    return {v.x * t + u.x * (1 - t), v.y * t + u.y * (1 - t), v.z * t + u.z * (1 - t)};
}

bool tarngl_fvec3_eq(tarngl_fvec3 u, tarngl_fvec3 v) {
    return u.x == v.x && u.y == v.y && u.z == v.z;
}

// Boxes.

tarngl_iaabb tarngl_iaabb_add(tarngl_iaabb box, tarngl_ivec v) {
    return {tarngl_ivec_add(box.a, v), tarngl_ivec_add(box.b, v)};
}
tarngl_iaabb tarngl_iaabb_sub(tarngl_iaabb box, tarngl_ivec v) {
    return {tarngl_ivec_sub(box.a, v), tarngl_ivec_sub(box.b, v)};
}
// A negative factor puts b below a on that axis. The intersection and incorporate functions sort
// corners themselves, but the point and overlap tests do not.
tarngl_iaabb tarngl_iaabb_scale(tarngl_iaabb box, tarngl_ivec v) {
    return {tarngl_ivec_scale(box.a, v), tarngl_ivec_scale(box.b, v)};
}
tarngl_iaabb tarngl_iaabb_divide(tarngl_iaabb box, tarngl_ivec v) {
    return {tarngl_ivec_divide(box.a, v), tarngl_ivec_divide(box.b, v)};
}

// Corners may come in either order; the result has a at or below b on both axes.
tarngl_iaabb tarngl_iaabb_intersection(tarngl_iaabb a, tarngl_iaabb b) {
    int64_t lox = tarngl_imax(tarngl_imin(a.a.x, a.b.x), tarngl_imin(b.a.x, b.b.x));
    int64_t loy = tarngl_imax(tarngl_imin(a.a.y, a.b.y), tarngl_imin(b.a.y, b.b.y));
    // The high edge is held at or above the low one, so separate boxes give an empty box and not a
    // reversed one: 0..4 with 6..9 has low 6 and high max(6, 4) = 6.
    int64_t hix =
        tarngl_imax(lox, tarngl_imin(tarngl_imax(a.a.x, a.b.x), tarngl_imax(b.a.x, b.b.x)));
    int64_t hiy =
        tarngl_imax(loy, tarngl_imin(tarngl_imax(a.a.y, a.b.y), tarngl_imax(b.a.y, b.b.y)));
    return {{lox, loy}, {hix, hiy}};
}

// Strict comparisons mean boxes that only touch do not intersect: 0..4 and 4..8 fail at 4 < 4.
// Unlike the intersection above, this expects a to be the low corner of each box.
bool tarngl_iaabb_intersects(tarngl_iaabb a, tarngl_iaabb b) {
    return a.a.x < b.b.x && b.a.x < a.b.x && a.a.y < b.b.y && b.a.y < a.b.y;
}

// The smallest box covering both. An empty box still counts through its corners, so growing a box
// from {0, 0}..{0, 0} always keeps the origin inside.
tarngl_iaabb tarngl_iaabb_incorporate(tarngl_iaabb a, tarngl_iaabb b) {
    return {{tarngl_imin(tarngl_imin(a.a.x, a.b.x), tarngl_imin(b.a.x, b.b.x)),
             tarngl_imin(tarngl_imin(a.a.y, a.b.y), tarngl_imin(b.a.y, b.b.y))},
            {tarngl_imax(tarngl_imax(a.a.x, a.b.x), tarngl_imax(b.a.x, b.b.x)),
             tarngl_imax(tarngl_imax(a.a.y, a.b.y), tarngl_imax(b.a.y, b.b.y))}};
}

// Signed: a box reversed on one axis has a negative area, and one reversed on both has a positive
// one.
int64_t tarngl_iaabb_area(tarngl_iaabb box) {
    return (box.b.x - box.a.x) * (box.b.y - box.a.y);
}

tarngl_faabb tarngl_faabb_add(tarngl_faabb box, tarngl_fvec v) {
    return {tarngl_fvec_add(box.a, v), tarngl_fvec_add(box.b, v)};
}
tarngl_faabb tarngl_faabb_sub(tarngl_faabb box, tarngl_fvec v) {
    return {tarngl_fvec_sub(box.a, v), tarngl_fvec_sub(box.b, v)};
}
tarngl_faabb tarngl_faabb_scale(tarngl_faabb box, tarngl_fvec v) {
    return {tarngl_fvec_scale(box.a, v), tarngl_fvec_scale(box.b, v)};
}
tarngl_faabb tarngl_faabb_divide(tarngl_faabb box, tarngl_fvec v) {
    return {tarngl_fvec_divide(box.a, v), tarngl_fvec_divide(box.b, v)};
}

// Follows the integer form step by step, so separate boxes again give zero width or height and an
// area of 0.
tarngl_faabb tarngl_faabb_intersection(tarngl_faabb a, tarngl_faabb b) {
    double lox = tarngl_fmax(tarngl_fmin(a.a.x, a.b.x), tarngl_fmin(b.a.x, b.b.x));
    double loy = tarngl_fmax(tarngl_fmin(a.a.y, a.b.y), tarngl_fmin(b.a.y, b.b.y));
    double hix =
        tarngl_fmax(lox, tarngl_fmin(tarngl_fmax(a.a.x, a.b.x), tarngl_fmax(b.a.x, b.b.x)));
    double hiy =
        tarngl_fmax(loy, tarngl_fmin(tarngl_fmax(a.a.y, a.b.y), tarngl_fmax(b.a.y, b.b.y)));
    return {{lox, loy}, {hix, hiy}};
}

bool tarngl_faabb_intersects(tarngl_faabb a, tarngl_faabb b) {
    return a.a.x < b.b.x && b.a.x < a.b.x && a.a.y < b.b.y && b.a.y < a.b.y;
}

tarngl_faabb tarngl_faabb_incorporate(tarngl_faabb a, tarngl_faabb b) {
    return {{tarngl_fmin(tarngl_fmin(a.a.x, a.b.x), tarngl_fmin(b.a.x, b.b.x)),
             tarngl_fmin(tarngl_fmin(a.a.y, a.b.y), tarngl_fmin(b.a.y, b.b.y))},
            {tarngl_fmax(tarngl_fmax(a.a.x, a.b.x), tarngl_fmax(b.a.x, b.b.x)),
             tarngl_fmax(tarngl_fmax(a.a.y, a.b.y), tarngl_fmax(b.a.y, b.b.y))}};
}

double tarngl_faabb_area(tarngl_faabb box) {
    return (box.b.x - box.a.x) * (box.b.y - box.a.y);
}

// Conversions.

tarngl_fvec tarngl_ivec_to_fvec(tarngl_ivec u) {
    return {(double)u.x, (double)u.y};
}
// Casting drops the fraction towards zero, so 0.9 and -0.9 both become 0; for cells that continue
// evenly below zero, floor first. The values must fit in 64 bits.
tarngl_ivec tarngl_fvec_to_ivec(tarngl_fvec u) {
    return {(int64_t)u.x, (int64_t)u.y};
}
tarngl_faabb tarngl_iaabb_to_faabb(tarngl_iaabb box) {
    return {tarngl_ivec_to_fvec(box.a), tarngl_ivec_to_fvec(box.b)};
}
tarngl_iaabb tarngl_faabb_to_iaabb(tarngl_faabb box) {
    return {tarngl_fvec_to_ivec(box.a), tarngl_fvec_to_ivec(box.b)};
}

// Angles, facings and geometry.

tarngl_fvec tarngl_angle_to_fvec(double angle) {
    // Angle 0 is +x and a quarter turn is +y. The facing angles start elsewhere: there 0 stands
    // for facing 0, which is (0, -1).
    return {cos(angle), sin(angle)};
}
double tarngl_fvec_to_angle(tarngl_fvec u) {
    return atan2(u.y, u.x);
}

// The angles should lie within one turn of each other, because at most a single turn is added. The
// result is wrapped to start from 0.
double tarngl_angle_lerp(double a, double b, double t) {
    // Go the short way round: lift the smaller angle by a full turn.
    if (b - a > TARNGL_PI || b - a < -TARNGL_PI) {
        // For a = 0.1 and b = 6.2 the gap is 6.1, more than half a turn, so a becomes about 6.383.
        // Halfway is then about 6.292, which wraps to about 0.008 instead of landing near 3.15.
        if (a < b)
            a += TARNGL_TAU;
        else
            b += TARNGL_TAU;
    }
    return tarngl_fwrap(b * t + (1 - t) * a, 0, TARNGL_TAU);
}

// The signed shortest turn that leads from a to b: e and f are the two ways round, and the shorter
// one wins. From 0.1 to 0.3 f is 0.2 and is returned; from 0.3 to 0.1 e is 0.2 and gives -0.2.
double tarngl_angle_diff(double a, double b) {
    double e = tarngl_fwrap(a - b, 0, TARNGL_TAU);
    double f = tarngl_fwrap(b - a, 0, TARNGL_TAU);
    return e < f ? -e : f;
}

// Moves c to the origin, rotates and moves back. A positive angle carries +x towards +y, so (c.x +
// 1, c.y) after a quarter turn is close to (c.x, c.y + 1).
tarngl_fvec tarngl_rotate_point_around_point(tarngl_fvec p, tarngl_fvec c, double angle) {
    double dx = p.x - c.x, dy = p.y - c.y;
    double cs = cos(angle), sn = sin(angle);
    return {dx * cs - dy * sn + c.x, dy * cs + dx * sn + c.y};
}

// Facings 0 to 3 run up, right, down, left with y growing downwards, the same order as the first
// four values of tarngl_input.
tarngl_ivec tarngl_facing_to_ivec(int64_t facing) {
    switch (facing) {
    case 0:
        return {0, -1};
    case 1:
        return {1, 0};
    case 2:
        return {0, 1};
    case 3:
        return {-1, 0};
    default:
        // Facings are not wrapped, so 4 or -1 means no movement; use tarngl_iwrap first when
        // turning by adding to a facing.
        return {0, 0};
    }
}

tarngl_fvec tarngl_facing_to_fvec(int64_t facing) {
    return tarngl_ivec_to_fvec(tarngl_facing_to_ivec(facing));
}

// A quarter turn for each step from facing 0, so facing 1 is pi / 2. tarngl_angle_to_facing
// reverses this, whereas tarngl_fvec_to_angle measures from +x.
double tarngl_facing_to_angle(int64_t facing) {
    return (double)facing * 0.25 * TARNGL_TAU;
}

int64_t tarngl_fvec_to_facing(tarngl_fvec u) {
    // The squares compare sizes without regard to sign. An exact diagonal fails this test and
    // counts as vertical: (1, 1) gives 2 and (1, -1) gives 0, as does the zero vector.
    if (u.x * u.x > u.y * u.y) return u.x <= 0 ? 3 : 1;
    return u.y > 0 ? 2 : 0;
}

int64_t tarngl_ivec_to_facing(tarngl_ivec u) {
    return tarngl_fvec_to_facing(tarngl_ivec_to_fvec(u));
}

int64_t tarngl_angle_to_facing(double angle) {
    // Starting the range an eighth of a turn early centres each quarter on its facing. Angle 6.0
    // wraps to about -0.283, and adding pi / 4 gives 0.502, which is under pi / 2 and so facing 0.
    double a = tarngl_fwrap(angle, -TARNGL_PI / 4, 7 * TARNGL_PI / 4) + TARNGL_PI / 4;
    if (a < TARNGL_PI / 2) return 0;
    if (a < TARNGL_PI) return 1;
    if (a < 3 * TARNGL_PI / 2) return 2;
    return 3;
}

// Eight directions, an eighth of a turn apart: 0 is up, 1 up-right, 2 right, so an even value is
// twice the four-way facing. Diagonals have length 1 too, with components of about 0.707.
tarngl_fvec tarngl_facing8_to_fvec(int64_t facing) {
    double angle = ((double)(facing - 2) * TARNGL_PI * 2) * 0.125;
    return tarngl_angle_to_fvec(tarngl_fwrap(angle, -TARNGL_PI, TARNGL_PI));
}

// Solves |p + t * d - centre| = radius as a quadratic in t. The hits are in units of d, nearer
// first, and negative ones lie behind p. On false, t1 and t2 are left unwritten.
bool tarngl_ray_circle_intersect(tarngl_fvec p, tarngl_fvec d, tarngl_fcircle circle, double *t1,
                                 double *t2) {
    double mx = circle.centre.x, my = circle.centre.y, r = circle.radius;
    double a = d.x * d.x + d.y * d.y;
    // A ray without direction has no quadratic term, and a is the divisor below.
    if (a == 0) return false;
    double b = (p.y - my) * (2 * d.y) + (p.x - mx) * (2 * d.x);
    double k = p.x * p.x + mx * mx + my * my + p.y * p.y - 2 * (mx * p.x + my * p.y) - r * r;
    // From (0, 0) along (1, 0) at a circle of radius 2 around (5, 0): a = 1, b = -10, k = 21, so
    // disc is 16 and the hits are at t = 3 and t = 7. The negated test below also turns a NaN into
    // a miss.
    double disc = b * b - 4 * a * k;
    // A tangent ray counts as a miss.
    if (!(disc > 0)) return false;
    double root = sqrt(disc);
    *t1 = (-b - root) / (2 * a);
    *t2 = (root - b) / (2 * a);
    return true;
}

// Matrices. Elements are 32-bit floats; products and inverses stay in single precision.

tarngl_fmat tarngl_fmat_multiply(tarngl_fmat a, tarngl_fmat b) {
    tarngl_fmat out;
    for (size_t c = 0; c < 4; c++) {
        for (size_t r = 0; r < 4; r++) {
            // Row r of a times column c of b: steps of 4 move along a row and steps of 1 down a
            // column. Applied to a vector, the product does b first and then a.
            out.m[4 * c + r] = a.m[r] * b.m[4 * c] + a.m[4 + r] * b.m[4 * c + 1] +
                               a.m[8 + r] * b.m[4 * c + 2] + a.m[12 + r] * b.m[4 * c + 3];
        }
    }
    return out;
}

tarngl_fmat tarngl_fmat_invert(tarngl_fmat mat) {
    // Builds the transposed matrix of cofactors and divides it by the determinant. This works for
    // any invertible matrix, projections included, not just rotations and translations.
    const float *m = mat.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Reuses the four cofactors already computed for row 0 of the inverse's first column partners,
    // so no separate determinant expansion is needed.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact 0 stops here; a nearly singular matrix goes on and yields very large elements.
    if (det == 0) TARNGL_PANIC("det is 0");
    double inv_det = 1.0 / (double)det;
    tarngl_fmat out;
    for (int i = 0; i < 16; i++)
        out.m[i] = (float)((double)inv[i] * inv_det);
    return out;
}

// Maps left to -1, right to +1, bottom to -1 and top to +1, with top passed before bottom. Giving
// top = 0 and bottom = height makes y grow downwards. Opposite bounds must differ, as their
// differences are divisors.
tarngl_fmat tarngl_fmat_orthographic(float left, float right, float top, float bottom, double near,
                                     double far) {
    tarngl_fmat out = {};
    float rl = 1.0f / (right - left);
    float tb = 1.0f / (top - bottom);
    out.m[0] = 2.0f * rl;
    out.m[5] = 2.0f * tb;
    // Moves the middle of the range to 0. For left 0 and right 320 the scale is 1 / 160 and this
    // offset is -1, so x = 320 lands on 2 - 1 = 1.
    out.m[12] = -(left + right) * rl;
    out.m[13] = -(top + bottom) * tb;
    // Positive depth row: near maps to -1 and far to +1.
    out.m[10] = (float)(2 / (far - near));
    out.m[14] = (float)(-(near + far) / (far - near));
    out.m[15] = 1;
    return out;
}

// fovy is the full vertical angle in radians and aspect is width over height. The view looks down
// -z, so near and far are positive distances: z = -near ends at -1 and z = -far at +1 after the
// divide by w.
tarngl_fmat tarngl_fmat_perspective(double fovy, double aspect, double near, double far) {
    tarngl_fmat out = {};
    double f = 1 / tan(fovy * 0.5);
    out.m[0] = (float)(f / aspect);
    out.m[5] = (float)f;
    out.m[10] = (float)(-(near + far) / (far - near));
    // Copies -z into w, which makes distant things smaller once GL divides by it; m[15] stays 0
    // for the same reason.
    out.m[11] = -1;
    out.m[14] = (float)((near * -2) * far / (far - near));
    return out;
}

// Small records go by value throughout the engine's interface.
// cppcheck-suppress passedByValue
tarngl_fmat tarngl_fmat_lookAt(tarngl_fvec3 eye, tarngl_fvec3 centre, tarngl_fvec3 up) {
    // eye and centre must differ and up must not be parallel to the line between them, otherwise a
    // length of 0 is divided by and the elements become NaN.
    tarngl_fvec3 f = tarngl_fvec3_sub(centre, eye);
    double flen = tarngl_fvec3_magnitude(f);
    f = {f.x / flen, f.y / flen, f.z / flen};
    tarngl_fvec3 s = tarngl_fvec3_cross(f, up);
    double slen = tarngl_fvec3_magnitude(s);
    s = {s.x / slen, s.y / slen, s.z / slen};
    // up only has to lean the right way: this recomputes it at right angles to both s and f,
    // already at unit length.
    tarngl_fvec3 u = tarngl_fvec3_cross(s, f);
    tarngl_fmat out = {};
    out.m[0] = (float)s.x;
    out.m[1] = (float)u.x;
    out.m[2] = (float)-f.x;
    out.m[4] = (float)s.y;
    out.m[5] = (float)u.y;
    out.m[6] = (float)-f.y;
    out.m[8] = (float)s.z;
    out.m[9] = (float)u.z;
    out.m[10] = (float)-f.z;
    // The last column moves eye to the origin after the rotation. Since the third row is -f,
    // centre ends up on the negative z axis, as tarngl_fmat_perspective expects.
    out.m[12] = (float)-tarngl_fvec3_dot(s, eye);
    out.m[13] = (float)-tarngl_fvec3_dot(u, eye);
    out.m[14] = (float)tarngl_fvec3_dot(f, eye);
    out.m[15] = 1;
    return out;
}

// Written column by column, so the second group of four is where +y goes: a positive angle turns
// +y towards +z.
tarngl_fmat tarngl_fmat_rot_x(double angle) {
    float cs = (float)cos(angle), sn = (float)sin(angle);
    return {{1, 0, 0, 0, 0, cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1}};
}

// The minus sits in the first column here, since a positive angle turns +z towards +x and
// therefore +x towards -z.
tarngl_fmat tarngl_fmat_rot_y(double angle) {
    float cs = (float)cos(angle), sn = (float)sin(angle);
    return {{cs, 0, -sn, 0, 0, 1, 0, 0, sn, 0, cs, 0, 0, 0, 0, 1}};
}

tarngl_fmat tarngl_fmat_rot_z(double angle) {
    float cs = (float)cos(angle), sn = (float)sin(angle);
    return {{cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

tarngl_fmat tarngl_fmat_scale(tarngl_fvec3 s) {
    tarngl_fmat out = {};
    out.m[0] = (float)s.x;
    out.m[5] = (float)s.y;
    out.m[10] = (float)s.z;
    out.m[15] = 1;
    return out;
}

// The offset belongs in the fourth column, elements 12 to 14, where the apply functions add it.
tarngl_fmat tarngl_fmat_translate(tarngl_fvec3 v) {
    tarngl_fmat out = tarngl_fmat_identity;
    out.m[12] = (float)v.x;
    out.m[13] = (float)v.y;
    out.m[14] = (float)v.z;
    return out;
}

bool tarngl_fmat_eq(tarngl_fmat a, tarngl_fmat b) {
    for (int i = 0; i < 16; i++)
        if (!(a.m[i] == b.m[i])) return false;
    return true;
}

// Treats v as (x, y, 0, 1): translation applies, and the z column and the depth result are
// ignored.
tarngl_fvec tarngl_fvec_apply_fmat(tarngl_fvec v, tarngl_fmat mat) {
    const float *m = mat.m;
    return {(double)m[12] + ((double)m[4] * v.y + (double)m[0] * v.x),
            (double)m[13] + ((double)m[5] * v.y + (double)m[1] * v.x)};
}

// Takes w as 1 and neither computes nor divides by the resulting w, so this suits rotation, scale,
// translation and view matrices but does not finish a perspective projection.
tarngl_fvec3 tarngl_fvec3_apply_fmat(tarngl_fvec3 v, tarngl_fmat mat) {
    const float *m = mat.m;
    return {(double)m[12] + (((double)m[0] * v.x + (double)m[4] * v.y) + (double)m[8] * v.z),
            (double)m[13] + (((double)m[1] * v.x + (double)m[5] * v.y) + (double)m[9] * v.z),
            (double)m[14] + (((double)m[2] * v.x + (double)m[6] * v.y) + (double)m[10] * v.z)};
}

// Quaternions: (x, y, z) the vector part, w the scalar part.

tarngl_quat tarngl_quat_multiply(tarngl_quat a, tarngl_quat b) {
    // The Hamilton product, which depends on order: as a rotation it applies b first and then a,
    // matching tarngl_fmat_multiply.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w - a.x * b.z + a.z * b.x,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// axis must have length 1 for the result to be a unit quaternion. The half angle is needed because
// a rotation uses the quaternion twice, once on each side of the vector.
tarngl_quat tarngl_quat_rotate(double angle, tarngl_fvec3 axis) {
    double s = sin(angle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, cos(angle / 2)};
}

tarngl_quat tarngl_quat_slerp(tarngl_quat a, tarngl_quat b, double t) {
    // For unit quaternions this is the cosine of the angle between them, which is half the angle
    // of the rotation that separates them.
    float d = (float)(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // q and -q are the same rotation: take the nearer one so the path is the short arc.
    if (d < 0) {
        // d feeds the branch and acos below, so its sign has to change together with b's.
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float wa, wb;
    // This also keeps a dot product that rounds slightly above 1 away from acos, which would
    // return NaN.
    if (d < 0.95) {
        float theta = (float)acos((double)d);
        float s = (float)sin((double)theta);
        // The weights keep the turning speed even in t. At right angles and t = 0.5 both are
        // sin(pi / 4) / 1, about 0.707, so the result still has length 1.
        wa = (float)(sin(theta * (1 - t)) / s);
        wb = (float)(sin(theta * t) / s);
    } else {
        // Nearly equal: sin(theta) is too small to divide by, interpolate linearly.
        wa = (float)(1 - t);
        wb = (float)t;
    }
    // The sum is not normalized again; after the linear branch its length can be slightly under 1.
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// Produces the same layout as the tarngl_fmat_rot functions. Every element of the 3x3 part is
// quadratic in q, so q should have unit length: otherwise the matrix also scales by the squared
// length.
tarngl_fmat tarngl_quat_to_fmat(tarngl_quat q) {
    float xx = (float)(q.x * q.x), yy = (float)(q.y * q.y), zz = (float)(q.z * q.z),
          ww = (float)(q.w * q.w);
    tarngl_fmat out = {};
    out.m[0] = ww + xx - yy - zz;
    out.m[5] = ww - xx + yy - zz;
    out.m[10] = ww - xx - yy + zz;
    out.m[1] = (float)(2 * (q.x * q.y + q.w * q.z));
    out.m[2] = (float)(2 * (q.x * q.z - q.w * q.y));
    out.m[4] = (float)(2 * (q.x * q.y - q.w * q.z));
    out.m[6] = (float)(2 * (q.y * q.z + q.w * q.x));
    out.m[8] = (float)(2 * (q.x * q.z + q.w * q.y));
    out.m[9] = (float)(2 * (q.y * q.z - q.w * q.x));
    out.m[15] = 1;
    return out;
}

// Returns the offset to add to world positions to get screen positions. A world smaller than the
// screen is centred; a larger one follows target but stops at its edges. With world 1000 and
// screen 320, target 500 gives 160 - 500 = -340, while target 900 gives -740, held at -680.
tarngl_ivec tarngl_camera(tarngl_ivec target, tarngl_ivec world, tarngl_ivec screen) {
    tarngl_ivec out;
    if (world.x < screen.x)
        out.x = (screen.x - world.x) / 2;
    else
        out.x = tarngl_iclamp(screen.x / 2 - target.x, screen.x - world.x, 0);
    // Works as for x, except that 16 is taken off the height first, so target sits 8 nearer to y =
    // 0 than the middle: with a height of 180 it is placed at 82, not 90.
    if (world.y < screen.y)
        out.y = (screen.y - world.y) / 2;
    else
        out.y = tarngl_iclamp((screen.y - 16) / 2 - target.y, screen.y - world.y, 0);
    return out;
}
