#pragma once
// What the engine's other modules may see of the window (input samples its devices through
// it); everything else of the sys module stays behind sys/internal.h.
#include "tarngl/testing.h"

struct GLFWwindow;

// The window opened by tarngl_sys_init, null before it and after tarngl_sys_close.
GLFWwindow *_tarngl_sys_window();
// The latest frame put on the window (zero before the first): the cursor is read through it.
tarngl_composition _tarngl_sys_composition();
