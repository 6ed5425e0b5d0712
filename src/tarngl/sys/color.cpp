// The two colour operations of the 2D drawing; integer arithmetic, no GL.
#include "tarngl/sys.h"

// Mixes and multiplies colours channel by channel in 1/256 steps: blending 200 with 100 at factor
// 0.25 gives (200 * 192 + 100 * 64) >> 8 = 175.
tarngl_sys_color tarngl_sys_color_blend(tarngl_sys_color a, tarngl_sys_color b, double factor) {
    int64_t fb = (int64_t)(factor * 256);
    int64_t fa = (int64_t)((1 - factor) * 256);
    auto mix = [&](uint8_t ca, uint8_t cb) { return (uint8_t)((ca * fa + cb * fb) >> 8); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// Shifting by 8 divides by 256, so 255 times 255 gives 254.
tarngl_sys_color tarngl_sys_color_multiply(tarngl_sys_color a, tarngl_sys_color b) {
    auto mul = [](uint8_t ca, uint8_t cb) { return (uint8_t)((ca * cb) >> 8); };
    return {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b), mul(a.a, b.a)};
}
