/*
 * Declares the value types and functions that the rest of the engine uses for its geometry, with
 * integer types for grid and pixel work and double for the rest. The types are plain aggregates
 * without constructors, so they can be brace-initialized, and a local one left without an
 * initializer holds indeterminate values. Integer and real variants share their names apart from
 * the i or f, and the conversion functions are the way between them. Angles are in radians
 * throughout.
 */
#pragma once
// Scalars, 2- and 3-vectors, boxes, angles and facings; 4x4 matrices, quaternions and view
// transforms. Everything is pure and passed by value.
#include <cstdint>

// 64-bit components leave room for products of 32-bit coordinates, as in areas and squared
// lengths.
struct tarngl_ivec {
    int64_t x, y;
};
struct tarngl_fvec {
    double x, y;
};
struct tarngl_fvec3 {
    double x, y, z;
};
struct tarngl_iaabb {
    tarngl_ivec a, b; // b is exclusive
};
// The point and overlap tests use the same edge rule as for the integer box: a is inside, b is
// outside. Those tests expect a to be the low corner.
struct tarngl_faabb {
    tarngl_fvec a, b;
};
struct tarngl_fcircle {
    tarngl_fvec centre;
    double radius;
};
// Column-major: m[4c + r] is row r of column c. Handed to GL as stored.
struct tarngl_fmat {
    // Row 0 of column 3 is m[12], so a translation sits in m[12], m[13] and m[14].
    float m[16];
};
// No rotation is {0, 0, 0, 1}. A quaternion of all zeros is not a rotation, and
// tarngl_quat_to_fmat would turn it into a matrix that collapses every point to the origin.
struct tarngl_quat {
    double x, y, z, w;
};

// A starting value for building up a product; tarngl_fmat_translate copies it and fills in the
// last column.
extern const tarngl_fmat tarngl_fmat_identity;

// Scalars.
int64_t tarngl_imin(int64_t a, int64_t b);
int64_t tarngl_imax(int64_t a, int64_t b);
// Ends the process when min is above max, while tarngl_fclamp logs the same mistake and still
// returns a value.
int64_t tarngl_iclamp(int64_t a, int64_t min, int64_t max);
// max itself is never returned, which suits indices: wrap with min 0 and max set to the count.
int64_t tarngl_iwrap(int64_t a, int64_t min, int64_t max);
int64_t tarngl_ipow(int64_t a, int64_t b);
double tarngl_fmin(double a, double b);
double tarngl_fmax(double a, double b);
double tarngl_fclamp(double a, double min, double max);
double tarngl_fwrap(double a, double min, double max);
double tarngl_finterpolate(double a, double b, double t);
double tarngl_fnearest(double a, double step);
// x comes first, then the edges, unlike the argument order of GLSL's smoothstep.
double tarngl_fsmoothstep(float x, double edge0, double edge1);
double tarngl_fsqrt(double a);
double tarngl_fsin(double a);
double tarngl_fcos(double a);
double tarngl_ftan(double a);
double tarngl_fasin(double a);
double tarngl_facos(double a);
double tarngl_fatan(double a);
double tarngl_fpow(double a, double b);
double tarngl_fmod(double a, double b);
double tarngl_fabs(double a);

// Integer vectors.
tarngl_ivec tarngl_ivec_val(int64_t s);
tarngl_ivec tarngl_ivec_add(tarngl_ivec u, tarngl_ivec v);
tarngl_ivec tarngl_ivec_sub(tarngl_ivec u, tarngl_ivec v);
tarngl_ivec tarngl_ivec_inverse(tarngl_ivec u);
tarngl_ivec tarngl_ivec_scale(tarngl_ivec u, tarngl_ivec v);
tarngl_ivec tarngl_ivec_scale_val(tarngl_ivec u, int64_t s);
tarngl_ivec tarngl_ivec_divide(tarngl_ivec u, tarngl_ivec v);
tarngl_ivec tarngl_ivec_divide_val(tarngl_ivec u, int64_t s);
int64_t tarngl_ivec_sqmagnitude(tarngl_ivec u);
bool tarngl_ivec_eq(tarngl_ivec u, tarngl_ivec v);
// Can return a point on the high edge, which the exclusive b leaves outside the box. To clamp to
// the last cell, pass a box whose b is one smaller.
tarngl_ivec tarngl_ivec_bound(tarngl_ivec u, tarngl_iaabb box);
bool tarngl_ivec_point_in_rect(tarngl_ivec u, tarngl_iaabb box);

// Real vectors.
tarngl_fvec tarngl_fvec_val(double s);
tarngl_fvec tarngl_fvec_add(tarngl_fvec u, tarngl_fvec v);
tarngl_fvec tarngl_fvec_sub(tarngl_fvec u, tarngl_fvec v);
tarngl_fvec tarngl_fvec_inverse(tarngl_fvec u);
tarngl_fvec tarngl_fvec_scale(tarngl_fvec u, tarngl_fvec v);
tarngl_fvec tarngl_fvec_scale_val(tarngl_fvec u, double s);
tarngl_fvec tarngl_fvec_divide(tarngl_fvec u, tarngl_fvec v);
tarngl_fvec tarngl_fvec_divide_val(tarngl_fvec u, double s);
bool tarngl_fvec_eq(tarngl_fvec u, tarngl_fvec v);
tarngl_fvec tarngl_fvec_bound(tarngl_fvec u, tarngl_faabb box);
bool tarngl_fvec_point_in_rect(tarngl_fvec u, tarngl_faabb box);
double tarngl_fvec_sqmagnitude(tarngl_fvec u);
double tarngl_fvec_magnitude(tarngl_fvec u);
tarngl_fvec tarngl_fvec_normalize(tarngl_fvec u);
double tarngl_fvec_dot(tarngl_fvec u, tarngl_fvec v);
tarngl_fvec tarngl_fvec_interpolate(tarngl_fvec u, tarngl_fvec v, double t);

// 3-vectors.
tarngl_fvec3 tarngl_fvec3_val(double s);
tarngl_fvec3 tarngl_fvec3_add(tarngl_fvec3 u, tarngl_fvec3 v);
tarngl_fvec3 tarngl_fvec3_sub(tarngl_fvec3 u, tarngl_fvec3 v);
tarngl_fvec3 tarngl_fvec3_scale(tarngl_fvec3 u, tarngl_fvec3 v);
tarngl_fvec3 tarngl_fvec3_scale_val(tarngl_fvec3 u, double s);
tarngl_fvec3 tarngl_fvec3_inverse(tarngl_fvec3 u);
double tarngl_fvec3_sqmagnitude(tarngl_fvec3 u);
double tarngl_fvec3_magnitude(tarngl_fvec3 u);
tarngl_fvec3 tarngl_fvec3_normalize(tarngl_fvec3 u);
tarngl_fvec3 tarngl_fvec3_cross(tarngl_fvec3 u, tarngl_fvec3 v);
double tarngl_fvec3_dot(tarngl_fvec3 u, tarngl_fvec3 v);
tarngl_fvec3 tarngl_fvec3_interpolate(tarngl_fvec3 u, tarngl_fvec3 v, double t);
bool tarngl_fvec3_eq(tarngl_fvec3 u, tarngl_fvec3 v);

// Boxes (the box comes first, then the vector).
tarngl_iaabb tarngl_iaabb_add(tarngl_iaabb box, tarngl_ivec v);
tarngl_iaabb tarngl_iaabb_sub(tarngl_iaabb box, tarngl_ivec v);
tarngl_iaabb tarngl_iaabb_scale(tarngl_iaabb box, tarngl_ivec v);
tarngl_iaabb tarngl_iaabb_divide(tarngl_iaabb box, tarngl_ivec v);
// Always returns a box, empty when there is no overlap; call tarngl_iaabb_intersects when only the
// yes or no is needed.
tarngl_iaabb tarngl_iaabb_intersection(tarngl_iaabb a, tarngl_iaabb b);
bool tarngl_iaabb_intersects(tarngl_iaabb a, tarngl_iaabb b);
tarngl_iaabb tarngl_iaabb_incorporate(tarngl_iaabb a, tarngl_iaabb b);
int64_t tarngl_iaabb_area(tarngl_iaabb box);
tarngl_faabb tarngl_faabb_add(tarngl_faabb box, tarngl_fvec v);
tarngl_faabb tarngl_faabb_sub(tarngl_faabb box, tarngl_fvec v);
tarngl_faabb tarngl_faabb_scale(tarngl_faabb box, tarngl_fvec v);
tarngl_faabb tarngl_faabb_divide(tarngl_faabb box, tarngl_fvec v);
tarngl_faabb tarngl_faabb_intersection(tarngl_faabb a, tarngl_faabb b);
bool tarngl_faabb_intersects(tarngl_faabb a, tarngl_faabb b);
tarngl_faabb tarngl_faabb_incorporate(tarngl_faabb a, tarngl_faabb b);
double tarngl_faabb_area(tarngl_faabb box);

// Conversions.
tarngl_fvec tarngl_ivec_to_fvec(tarngl_ivec u);
// Truncates towards zero and does not round to nearest.
tarngl_ivec tarngl_fvec_to_ivec(tarngl_fvec u);
tarngl_faabb tarngl_iaabb_to_faabb(tarngl_iaabb box);
tarngl_iaabb tarngl_faabb_to_iaabb(tarngl_faabb box);

// Twelve-digit pi and tau: the angles of the engine and of its programs depend on these exact
// values, not on M_PI.
constexpr double TARNGL_PI = 3.14159265359;
// Exactly twice TARNGL_PI, also as a double, so half-turn and full-turn comparisons agree with
// each other.
constexpr double TARNGL_TAU = 6.28318530718;

// Angles (radians, pi = TARNGL_PI), facings and geometry.
tarngl_fvec tarngl_angle_to_fvec(double angle);
double tarngl_fvec_to_angle(tarngl_fvec u);
double tarngl_angle_lerp(double a, double b, double t);
// Positive when the short way from a to b is towards larger angles; adding the result to a gives
// b, up to whole turns and rounding.
double tarngl_angle_diff(double a, double b);
tarngl_fvec tarngl_rotate_point_around_point(tarngl_fvec p, tarngl_fvec c, double angle);
// 0 is (0, -1), 1 is (1, 0), 2 is (0, 1) and 3 is (-1, 0); other values give (0, 0).
tarngl_ivec tarngl_facing_to_ivec(int64_t facing);
tarngl_fvec tarngl_facing_to_fvec(int64_t facing);
double tarngl_facing_to_angle(int64_t facing);
int64_t tarngl_ivec_to_facing(tarngl_ivec u);
int64_t tarngl_fvec_to_facing(tarngl_fvec u);
int64_t tarngl_angle_to_facing(double angle);
// Takes 0 to 7 and counts in eighths, so a four-way facing has to be doubled before it is passed
// here.
tarngl_fvec tarngl_facing8_to_fvec(int64_t facing);
// d need not have length 1. To test a segment from p to p + d, also check that a hit lies between
// 0 and 1.
bool tarngl_ray_circle_intersect(tarngl_fvec p, tarngl_fvec d, tarngl_fcircle circle, double *t1,
                                 double *t2);

// Matrices.
tarngl_fmat tarngl_fmat_multiply(tarngl_fmat a, tarngl_fmat b);
// Ends the process if the determinant is 0, for instance when a scale has a zero component.
tarngl_fmat tarngl_fmat_invert(tarngl_fmat m);
tarngl_fmat tarngl_fmat_orthographic(float left, float right, float top, float bottom, double near,
                                     double far);
// Needs near and far to be different and aspect and fovy to be nonzero, since all of them end up
// in divisors.
tarngl_fmat tarngl_fmat_perspective(double fovy, double aspect, double near, double far);
tarngl_fmat tarngl_fmat_lookAt(tarngl_fvec3 eye, tarngl_fvec3 centre, tarngl_fvec3 up);
tarngl_fmat tarngl_fmat_rot_x(double angle);
tarngl_fmat tarngl_fmat_rot_y(double angle);
tarngl_fmat tarngl_fmat_rot_z(double angle);
tarngl_fmat tarngl_fmat_scale(tarngl_fvec3 s);
tarngl_fmat tarngl_fmat_translate(tarngl_fvec3 v);
bool tarngl_fmat_eq(tarngl_fmat a, tarngl_fmat b);
tarngl_fvec tarngl_fvec_apply_fmat(tarngl_fvec v, tarngl_fmat m);
tarngl_fvec3 tarngl_fvec3_apply_fmat(tarngl_fvec3 v, tarngl_fmat m);

// Quaternions and the 2D camera.
tarngl_quat tarngl_quat_multiply(tarngl_quat a, tarngl_quat b);
tarngl_quat tarngl_quat_rotate(double angle, tarngl_fvec3 axis);
// Expects unit quaternions and t from 0 to 1, and may negate b internally, so at t = 1 the result
// can be -b, which is the same rotation.
tarngl_quat tarngl_quat_slerp(tarngl_quat a, tarngl_quat b, double t);
tarngl_fmat tarngl_quat_to_fmat(tarngl_quat q);
// All three are in the same units; target is the world position to keep in view, world and screen
// are sizes.
tarngl_ivec tarngl_camera(tarngl_ivec target, tarngl_ivec world, tarngl_ivec screen);
