#pragma once
// The arithmetic of where things land, no GL: the render area for a window, where the composed
// frame goes on it and where the cursor falls on that frame, the vertices of a textured quad,
// and where a byte of text sits in the font sheet (layout.cpp, glyph.cpp).
#include <cstdint>

#include "tarngl/math.h"

// Render area and pixel scale for a window framebuffer of fb_size (used by set-up).
// size and pixel_size hold the request on entry and the result on return.
void _tarngl_sys_render_area(int32_t mode, tarngl_ivec fb_size, tarngl_ivec *size,
                             int32_t *pixel_size);
// Where framebuffer 0 lands on the window (used by tarngl_sys_draw_finish).
tarngl_iaabb _tarngl_sys_composition_box(int32_t resolution_mode, tarngl_ivec window_size,
                                         tarngl_ivec buffer_size, int64_t pixel_size);
// The largest whole scale (at least 1) at which buffer_size fits into window_size: the scale of
// a full-screen frame.
int64_t _tarngl_sys_fit_scale(tarngl_ivec window_size, tarngl_ivec buffer_size);
// One composed frame: the box it covers on the window, the framebuffer's size and the pixel
// scale it was composed at.
struct tarngl_composition {
    tarngl_iaabb box;
    tarngl_ivec buffer_size;
    int64_t scale;
};
extern const tarngl_composition tarngl_composition_zero;
// Where a window position falls on a composed frame: window pixels at the frame's own scale,
// counted from its top-left corner, divided by pixel_size (the scale itself gives framebuffer
// pixels). Each division truncates toward zero. With nothing composed yet (an empty box) the
// position is taken as it is. Used by tarngl_input_mouse_pos.
tarngl_ivec _tarngl_sys_window_to_frame(tarngl_ivec pos, tarngl_composition composition,
                                        int32_t pixel_size);
// The 30 floats of a quad as two triangles of (x, y, z, u, v) vertices, mapping src of a
// picture of the given size onto dest.
void _tarngl_populate_vertices(float *out, tarngl_ivec size, tarngl_iaabb src, tarngl_iaabb dest);
// Glyph index (0..45) of a byte in the font sheet, -1 for a space, -2 for anything skipped.
int32_t _tarngl_sys_glyph(unsigned char c);
