#pragma once
// The 2D batch, above the tables (draw2d.cpp): sprites of one image wait here and go to GL in
// one draw. It owns its flush; every call that draws something else, or changes what a waiting
// quad would be drawn with, flushes it first.
#include "tarngl/sys/tables.h"

extern float buffer_vertices[128 * 30];
extern int64_t buffer_index;
extern int64_t buffer_curindex;
// The render area the 2D calls project onto (set by tarngl_sys_init).
extern tarngl_ivec _setup_size;
void _tarngl_sys_flush_tex_iaabb();
