// The arithmetic of where things land: render area and pixel scale for a window, where the
// composed frame goes on it, and the vertices of a textured quad. No GL here.
#include <cstring>

#include "tarngl/sys/layout.h"

void _tarngl_sys_render_area(int32_t mode, tarngl_ivec fb_size, tarngl_ivec *size,
                             int32_t *pixel_size) {
    tarngl_ivec request = *size;
    if (mode == 0) {
        int64_t s = fb_size.x / request.x;
        if (s < 1) s = 1;
        tarngl_ivec area = {fb_size.x / s, fb_size.y / s};
        while ((area.x < request.x || area.y < request.y) && s > 1) {
            s--;
            area = {fb_size.x / s, fb_size.y / s};
        }
        *size = area;
        *pixel_size = (int32_t)s;
    } else if (mode == 1) {
        int64_t s = 1;
        tarngl_ivec area = {fb_size.x / s, fb_size.y / s};
        while (area.x > request.x || area.y > request.y) {
            s++;
            area = {fb_size.x / s, fb_size.y / s};
        }
        *size = area;
        *pixel_size = (int32_t)s;
    } else if (mode == 3) {
        *size = fb_size;
    }
}

tarngl_iaabb _tarngl_sys_composition_box(int32_t resolution_mode, tarngl_ivec window_size,
                                         tarngl_ivec buffer_size, int64_t pixel_size) {
    if (resolution_mode == 2 || resolution_mode == 3) return {{0, 0}, window_size};
    tarngl_ivec a = {(window_size.x - pixel_size * buffer_size.x) / 2,
                     (window_size.y - pixel_size * buffer_size.y) / 2};
    return {a, {a.x + pixel_size * buffer_size.x, a.y + pixel_size * buffer_size.y}};
}

int64_t _tarngl_sys_fit_scale(tarngl_ivec window_size, tarngl_ivec buffer_size) {
    if (buffer_size.x <= 0 || buffer_size.y <= 0) return 1;
    int64_t sx = window_size.x / buffer_size.x, sy = window_size.y / buffer_size.y;
    int64_t s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

const tarngl_composition tarngl_composition_zero = {{{0, 0}, {0, 0}}, {0, 0}, 0};

tarngl_ivec _tarngl_sys_window_to_frame(tarngl_ivec pos, tarngl_composition c, int32_t pixel_size) {
    tarngl_ivec p = {pos.x - c.box.a.x, pos.y - c.box.a.y};
    int64_t box_w = c.box.b.x - c.box.a.x, box_h = c.box.b.y - c.box.a.y;
    // Integer scales cover exactly buffer * scale; a stretched frame is scaled back to that.
    if (box_w > 0 && box_h > 0) {
        p.x = p.x * c.buffer_size.x * c.scale / box_w;
        p.y = p.y * c.buffer_size.y * c.scale / box_h;
    }
    return {p.x / pixel_size, p.y / pixel_size};
}

void _tarngl_populate_vertices(float *out, tarngl_ivec size, tarngl_iaabb src, tarngl_iaabb dest) {
    float ua = (float)src.a.x / (float)size.x, ub = (float)src.b.x / (float)size.x;
    float va = (float)src.a.y / (float)size.y, vb = (float)src.b.y / (float)size.y;
    float ax = (float)dest.a.x, ay = (float)dest.a.y, bx = (float)dest.b.x, by = (float)dest.b.y;
    const float vertices[30] = {
        ax, by, 1, ua, vb, //
        bx, ay, 1, ub, va, //
        ax, ay, 1, ua, va, //
        ax, by, 1, ua, vb, //
        bx, by, 1, ub, vb, //
        bx, ay, 1, ub, va, //
    };
    memcpy(out, vertices, sizeof(vertices));
}
