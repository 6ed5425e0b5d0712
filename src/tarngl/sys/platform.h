#pragma once
// What a platform gives the engine: a GL context current on this thread (with or without a
// window), the time, the window's events, and the devices and services of a window. The sys
// files above it and the input module call the platform only through _tarngl_platform.
//
// The platforms, one file each; CMake picks the files of a build:
//   platform_glfw.cpp      a GLFW window (the desktop, and the browser through Emscripten's
//                          GLFW); the build adds its side of it in
//   platform_desktop.cpp   GLEW and desktop GL 3.2 core, vsync, sticky mouse buttons, sleeping,
//                          and the choice of platform at set-up
//   platform_web.cpp       what the browser changes: GL ES 3.0 (WebGL 2), the canvas, no loader,
//                          no sleeping, no window of its own to close, the touch screen
//   platform_headless.cpp  (desktop) no window: an EGL context without a surface, a monotonic
//                          clock started at set-up, no input; for hidden renders where there
//                          is no display
#include <cstddef>
#include <cstdint>

#include "tarngl/input_raw.h"
#include "tarngl/math.h"
#include "tarngl/sys.h"

// What a platform reports to the engine as it happens; given at open, valid until close.
struct tarngl_platform_events {
    void (*close_requested)();                      // the window's close button
    void (*dropped)(int count, const char **paths); // files dropped on the window
    // The window library failed; does not return (the library's name, its code and text).
    void (*error)(const char *library, int code, const char *description);
};

// Entries marked "may be null" are ones a platform without a window leaves out; the engine then
// acts as if there were nothing to do (no icon, no focus request, an empty clipboard, no drop,
// no input, never focused unless the set-up said so).
struct tarngl_platform {
    const char *name;
    // Set-up, in this order, with the engine's own GL set-up between make_current and start.
    // open: starts the library and opens the window for setup (hidden, fullscreen, focused,
    // its size is the render area times the pixel size). When there is nothing to open on, it
    // writes the reason and its remedy into reason and returns false, having opened nothing.
    bool (*open)(const tarngl_sys_setup *setup, const tarngl_platform_events *events, char *reason,
                 size_t size);
    // Makes the GL context current on this thread and loads the GL entry points.
    void (*make_current)();
    // After the engine's GL set-up: vsync, the window's callbacks and its cursor mode.
    void (*start)(const tarngl_sys_setup *setup);
    // Closes the window and the library; the platform may be opened again afterwards.
    void (*close)();

    // Seconds since a point before the first call; monotonic. Callable before open.
    double (*time)();
    // Pixels of the default framebuffer, where the composed frame goes ({0, 0}: none).
    tarngl_ivec (*drawable_size)();
    // Shows the frame drawn into the default framebuffer (may be null: nothing is shown).
    void (*present)();
    // Handles the pending window events; their callbacks run here (may be null).
    void (*poll_events)();
    // Whether the window has the keyboard focus now (may be null).
    bool (*focused)();
    // Window services (may be null).
    void (*set_clipboard)(const char *text);
    const char *(*get_clipboard)(); // null or "" when it holds no text
    void (*set_icon)(int32_t width, int32_t height, uint8_t *rgba);
    void (*grab_focus)();

    // Input devices (may be null). input_start: from now on latch the presses that end before
    // the next sample. input_sample: the state now of every source, the latched presses
    // counted as held, and the scroll since the last sample; clears the latches.
    void (*input_start)();
    void (*input_stop)();
    void (*input_sample)(tarngl_input_raw *raw);
    // Whether controller 0 is present, and its name.
    bool (*joystick)(const char **name);

    // The window (may be null). set_fullscreen: on, the whole monitor the window is on; off,
    // the window back at the size and place it had. iconified: minimized now. wait_events:
    // sleeps until an event comes or seconds have passed, and handles it.
    void (*set_fullscreen)(bool on);
    bool (*iconified)();
    void (*wait_events)(double seconds);
};

// The platform in use: from tarngl_sys_init on the one it picked, before it the build's
// default (whose time may be read).
extern const tarngl_platform *_tarngl_platform;
extern const tarngl_platform _tarngl_platform_glfw;
extern const tarngl_platform _tarngl_platform_headless; // the desktop build only
// The platform for a set-up request (platform_desktop.cpp, platform_web.cpp).
const tarngl_platform *_tarngl_platform_for(const tarngl_sys_setup *setup);

// ---- What the build adds to the GLFW platform (platform_desktop.cpp, platform_web.cpp)
struct GLFWwindow;
// Before glfwInit: false, with the reason written, when there is no display to open on.
bool _tarngl_glfw_init_hints(const tarngl_sys_setup *setup, char *reason, size_t size);
void _tarngl_glfw_window_hints(); // after the engine's hints
void _tarngl_glfw_load_gl();      // with the context current
void _tarngl_glfw_swap_interval(bool vsync);
void _tarngl_glfw_input_modes(GLFWwindow *window); // at tarngl_input_init
// The clipboard's text, read without waiting on its owner for more than about a second (null
// or "" when there is none); and what to note after the window took the clipboard.
const char *_tarngl_glfw_read_clipboard(GLFWwindow *window);
void _tarngl_glfw_took_clipboard(GLFWwindow *window);
// At the end of each input sample: the page puts a finger on its canvas in the sample as the
// pointer (raw->touch, the cursor and the left button); the desktop has nothing to add.
void _tarngl_glfw_sample_touch(tarngl_input_raw *raw);
// Full screen on the window's monitor and back; the page has no such thing of its own.
void _tarngl_glfw_set_fullscreen(GLFWwindow *window, bool on);
// Sleeps for seconds, where the loop may (platform_desktop.cpp, platform_web.cpp).
void _tarngl_platform_sleep(double seconds);
// Whether the program has a window of its own that it may close.
bool _tarngl_platform_closable();
