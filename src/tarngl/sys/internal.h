#pragma once
// All of the sys module's private state in one include, for the GL tests that read its tables.
// The sys files themselves include the level of the stack they stand on (sys/gl.h, tables.h,
// batch.h, front.h) and the platform (platform.h); see docs/architecture.md.
#include "tarngl/sys/front.h"
#include "tarngl/sys/platform.h"
#include "tarngl/sys/window.h"

#include <GLFW/glfw3.h>

// The GLFW platform's window (platform_glfw.cpp): null before tarngl_sys_init, after
// tarngl_sys_close, and on a platform without a window.
extern GLFWwindow *_window;
// The window library's drop callback; keeps the first path for tarngl_get_drag_and_drop.
void _tarngl_sys_drop_callback(GLFWwindow *window, int count, const char **paths);
