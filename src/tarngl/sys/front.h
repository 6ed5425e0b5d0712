#pragma once
// The front of the sys stack: set-up (setup.cpp), the frame calls, panes and model draws
// (frame.cpp) and the uniform setters (uniforms.cpp). What they share; nothing below reads it.
#include "tarngl/sys/batch.h"
#include "tarngl/sys/layout.h"

extern tarngl_sys_setup _setup;
extern tarngl_frame_capture capture;
extern tarngl_ivec _window_size;
extern tarngl_ivec _buffer_size;
// The latest frame put on the window; the mouse position is read through it.
extern tarngl_composition _composition;
