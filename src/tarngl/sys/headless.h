#pragma once
// The headless platform: a GL context from Mesa's surfaceless EGL, for hidden renders on a
// machine with no display. The desktop build carries it next to the window library.
#include <cstddef>

// Neither DISPLAY nor WAYLAND_DISPLAY names a display (unset or empty).
bool _tarngl_headless_no_display();
// Makes a surfaceless GL 3.2 core context current; false with the reason written otherwise.
bool _tarngl_headless_open(char *reason, size_t size);
void _tarngl_headless_close();
