#pragma once
// What the engine's other modules may see of the window (input samples its devices through
// it); everything else of the sys module stays behind sys/internal.h.
#include "tarngl/testing.h"

struct GLFWwindow;

// The window opened by tarngl_sys_init, null before it and after tarngl_sys_close.
GLFWwindow *_tarngl_sys_window();
// The latest frame put on the window (zero before the first): the cursor is read through it.
tarngl_composition _tarngl_sys_composition();

#ifdef __EMSCRIPTEN__
// The page's touch screen: from now on its touches on the canvas are the pointer's, not the
// browser's (no scrolling, zooming or mouse events made up from them).
void _tarngl_sys_touch_start();
// Puts the finger, when the latest pointer is one, in the sample as the left button and the
// cursor. A new touch is first a move there and then, one sample later, the press, as a mouse
// arrives before it clicks: a drag does not jump from where the pointer was before.
void _tarngl_sys_touch_sample(tarngl_input_raw *raw);
#endif
