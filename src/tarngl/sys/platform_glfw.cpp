// The GLFW platform: the window, its events, its input devices, the clipboard, dropped files,
// the icon and the time. The desktop and the browser (Emscripten's GLFW) share it; what each
// build adds is in platform_desktop.cpp and platform_web.cpp.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstring>

#include "tarngl/log.h"
#include "tarngl/sys/platform.h"

GLFWwindow *_window = nullptr;

static const tarngl_platform_events *_events = nullptr;
static bool _windowFocused = false;
// Set while the clipboard is read, where "no text in it" comes back as an error.
static bool _reading_clipboard = false;
// Set while the window library starts: its errors then say why set-up failed.
static bool _starting = false;
static char _start_error[256];
// Set while the icon is set, which a GLFW without icons (Wayland's) answers with an error.
static bool _setting_icon = false;

// Presses the window library reported since the last sample. Polling alone misses a tap or a
// click that begins and ends between two updates, so a latched press reads as held for one
// update. (The browser's GLFW has no sticky modes to do this for us.)
static bool _latched_keys[TARNGL_INPUT_NUM_KEYS];
static bool _latched_buttons[3];
// Where the first latched click happened: a click and a move away between two updates still
// acts where it was made, not where the pointer went after it. The pointer as the events told
// it so far, since asking the X server gives where it is now, after the events not yet handled.
static bool _latched_click;
static uint32_t _latched_ctrl_letters, _latched_ctrl_shift_letters;
static double _latched_click_x, _latched_click_y;
static bool _cursor_seen;
static double _cursor_x, _cursor_y;
static double _scroll;

static void _tarngl_sys_glfw_error_callback(int code, const char *description) {
    if (code == GLFW_FORMAT_UNAVAILABLE && _reading_clipboard) return; // an empty clipboard
    if (_starting) {
        snprintf(_start_error, sizeof(_start_error), "cannot open a window: %s", description);
        return;
    }
    if (_setting_icon) { // the window keeps the icon it has; nothing else depends on it
        TARNGL_LOG("Window icon not set: glfw error %d '%s'", code, description);
        return;
    }
    _events->error("glfw", code, description);
}

static void _tarngl_sys_window_focus_callback(GLFWwindow *, int focused) {
    _windowFocused = focused != 0;
}

static void _tarngl_sys_close_callback(GLFWwindow *) {
    _events->close_requested();
}

// The window library's drop callback (GL tests call it as the library would).
void _tarngl_sys_drop_callback(GLFWwindow *, int count, const char **paths) {
    _events->dropped(count, paths);
}

static bool _tarngl_glfw_open(const tarngl_sys_setup *setup, const tarngl_platform_events *events,
                              char *reason, size_t size) {
    _events = events;
    if (!_tarngl_glfw_init_hints(setup, reason, size)) return false;
    glfwSetErrorCallback(_tarngl_sys_glfw_error_callback);
    TARNGL_LOG("glfwInit");
    snprintf(_start_error, sizeof(_start_error), "cannot open a window");
    _starting = true;
    bool started = glfwInit();
    _starting = false;
    if (!started) {
        snprintf(reason, size, "%s; check that DISPLAY names a running display", _start_error);
        return false;
    }

    TARNGL_LOG("Setting GLFW window hints");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    _windowFocused = setup->start_focused;
    if (!setup->start_focused) glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    if (setup->hidden) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    _tarngl_glfw_window_hints();
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *mode = monitor ? glfwGetVideoMode(monitor) : NULL;
    // Without a monitor there is no mode to match; the library's defaults stand.
    if (mode) {
        glfwWindowHint(GLFW_RED_BITS, mode->redBits);
        glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
        glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
        glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    }

    GLFWwindow *window = NULL;
    if (setup->fullscreen) {
        if (mode) {
            TARNGL_LOG("Opening fullscreen w%d h%d", mode->width, mode->height);
            window = glfwCreateWindow(mode->width, mode->height, setup->name, monitor, NULL);
        }
    } else {
        int width = (int)(setup->size.x * setup->pixel_size);
        int height = (int)(setup->size.y * setup->pixel_size);
        TARNGL_LOG("Opening windowed w%d h%d", width, height);
        window = glfwCreateWindow(width, height, setup->name, NULL, NULL);
    }
    if (!window) {
        TARNGL_LOG("Failed to create window.");
        TARNGL_PANIC("Failed to open GLFW window");
    }
    _window = window;
    glfwSetWindowFocusCallback(_window, _tarngl_sys_window_focus_callback);
    return true;
}

static void _tarngl_glfw_make_current() {
    glfwMakeContextCurrent(_window);
    _tarngl_glfw_load_gl();
}

static void _tarngl_glfw_start(const tarngl_sys_setup *setup) {
    _tarngl_glfw_swap_interval(setup->vsync);
    TARNGL_LOG("Setting close callback");
    glfwSetWindowCloseCallback(_window, _tarngl_sys_close_callback);
    TARNGL_LOG("Setting drag-and-drop callback");
    glfwSetDropCallback(_window, _tarngl_sys_drop_callback);

    TARNGL_LOG("Disable mouse cursor");
    int cursor = GLFW_CURSOR_NORMAL;
    if (setup->cursor == 1) cursor = GLFW_CURSOR_HIDDEN;
    if (setup->cursor == 2) cursor = GLFW_CURSOR_DISABLED;
    glfwSetInputMode(_window, GLFW_CURSOR, cursor);
}

static void _tarngl_glfw_close() {
    glfwTerminate();
    _window = nullptr;
}

static double _tarngl_glfw_time() {
    return glfwGetTime();
}

static tarngl_ivec _tarngl_glfw_drawable_size() {
    int width = 0, height = 0;
    glfwGetFramebufferSize(_window, &width, &height);
    return {width, height};
}

static void _tarngl_glfw_present() {
    glfwSwapBuffers(_window);
}

static void _tarngl_glfw_poll_events() {
    if (_window) glfwPollEvents();
}

static bool _tarngl_glfw_focused() {
    return _windowFocused;
}

static void _tarngl_glfw_set_clipboard(const char *text) {
    glfwSetClipboardString(_window, text);
    _tarngl_glfw_took_clipboard(_window);
}

static const char *_tarngl_glfw_get_clipboard() {
    _reading_clipboard = true;
    const char *text = _tarngl_glfw_read_clipboard(_window);
    _reading_clipboard = false;
    return text;
}

static void _tarngl_glfw_set_icon(int32_t width, int32_t height, uint8_t *rgba) {
    GLFWimage icon = {(int)width, (int)height, rgba};
    _setting_icon = true;
    glfwSetWindowIcon(_window, 1, &icon);
    _setting_icon = false;
}

static void _tarngl_glfw_grab_focus() {
    glfwFocusWindow(_window);
}

// ---- Input devices

static void _tarngl_scroll_callback(GLFWwindow *window, double x, double y) {
    (void)window;
    (void)x;
    _scroll += y;
}

static void _tarngl_key_callback(GLFWwindow *, int key, int, int action, int mods) {
    if (action == GLFW_PRESS && key >= 0 && key < TARNGL_INPUT_NUM_KEYS) _latched_keys[key] = true;
    if (action == GLFW_PRESS && key >= GLFW_KEY_A && key <= GLFW_KEY_Z && mods & GLFW_MOD_CONTROL) {
        uint32_t bit = 1u << (key - GLFW_KEY_A);
        _latched_ctrl_letters |= bit;
        if (mods & GLFW_MOD_SHIFT) _latched_ctrl_shift_letters |= bit;
    }
}

static void _tarngl_cursor_callback(GLFWwindow *, double x, double y) {
    _cursor_x = x;
    _cursor_y = y;
    _cursor_seen = true;
}

static void _tarngl_mouse_button_callback(GLFWwindow *window, int button, int action, int) {
    if (action != GLFW_PRESS || button < 0 || button >= 3) return;
    _latched_buttons[button] = true;
    if (_latched_click) return;
    _latched_click = true;
    if (!_cursor_seen) glfwGetCursorPos(window, &_cursor_x, &_cursor_y);
    _latched_click_x = _cursor_x;
    _latched_click_y = _cursor_y;
}

static void _tarngl_glfw_input_start() {
    memset(_latched_keys, 0, sizeof(_latched_keys));
    memset(_latched_buttons, 0, sizeof(_latched_buttons));
    _latched_click = false;
    _latched_ctrl_letters = _latched_ctrl_shift_letters = 0;
    _cursor_seen = false;
    _tarngl_glfw_input_modes(_window);
    glfwSetCursorPosCallback(_window, _tarngl_cursor_callback);
    glfwSetScrollCallback(_window, _tarngl_scroll_callback);
    glfwSetKeyCallback(_window, _tarngl_key_callback);
    glfwSetMouseButtonCallback(_window, _tarngl_mouse_button_callback);
}

static void _tarngl_glfw_input_stop() {
    glfwSetScrollCallback(_window, nullptr);
    glfwSetKeyCallback(_window, nullptr);
    glfwSetMouseButtonCallback(_window, nullptr);
    glfwSetCursorPosCallback(_window, nullptr);
}

static void _tarngl_glfw_input_sample(tarngl_input_raw *raw) {
    // Codes below Space are no keys: GLFW reports asking for them as an error.
    for (int32_t key = GLFW_KEY_SPACE; key < TARNGL_INPUT_NUM_KEYS; key++)
        raw->keys[key] = glfwGetKey(_window, key) == GLFW_PRESS || _latched_keys[key];
    for (int32_t button = 0; button < 3; button++)
        raw->mouse_buttons[button] =
            glfwGetMouseButton(_window, button) == GLFW_PRESS || _latched_buttons[button];
    memset(_latched_keys, 0, sizeof(_latched_keys));
    memset(_latched_buttons, 0, sizeof(_latched_buttons));
    raw->ctrl_letters = _latched_ctrl_letters;
    raw->ctrl_shift_letters = _latched_ctrl_shift_letters;
    _latched_ctrl_letters = _latched_ctrl_shift_letters = 0;
    raw->scroll = _scroll;
    _scroll = 0;
    glfwGetCursorPos(_window, &raw->mouse_x, &raw->mouse_y);
    if (_latched_click) { // the pointer reaches where it is now on the next update
        raw->mouse_x = _latched_click_x;
        raw->mouse_y = _latched_click_y;
        _latched_click = false;
    }
    raw->joystick_present = glfwJoystickPresent(GLFW_JOYSTICK_1) == GLFW_TRUE;
    if (raw->joystick_present) {
        raw->joystick_name = glfwGetJoystickName(GLFW_JOYSTICK_1);
        int count = 0;
        raw->axes = glfwGetJoystickAxes(GLFW_JOYSTICK_1, &count);
        raw->num_axes = raw->axes != nullptr ? count : 0;
        count = 0;
        raw->buttons = glfwGetJoystickButtons(GLFW_JOYSTICK_1, &count);
        raw->num_buttons = raw->buttons != nullptr ? count : 0;
    }
    _tarngl_glfw_sample_touch(raw);
}

static void _tarngl_glfw_set_fullscreen(bool on) {
    _tarngl_glfw_set_fullscreen(_window, on);
}

static bool _tarngl_glfw_iconified() {
    return glfwGetWindowAttrib(_window, GLFW_ICONIFIED) == GLFW_TRUE;
}

static void _tarngl_glfw_wait_events(double seconds) {
    glfwWaitEventsTimeout(seconds);
}

static bool _tarngl_glfw_joystick(const char **name) {
    bool present = glfwJoystickPresent(GLFW_JOYSTICK_1) == GLFW_TRUE;
    *name = present ? glfwGetJoystickName(GLFW_JOYSTICK_1) : nullptr;
    return present;
}

const tarngl_platform _tarngl_platform_glfw = {
    "GLFW",
    _tarngl_glfw_open,
    _tarngl_glfw_make_current,
    _tarngl_glfw_start,
    _tarngl_glfw_close,
    _tarngl_glfw_time,
    _tarngl_glfw_drawable_size,
    _tarngl_glfw_present,
    _tarngl_glfw_poll_events,
    _tarngl_glfw_focused,
    _tarngl_glfw_set_clipboard,
    _tarngl_glfw_get_clipboard,
    _tarngl_glfw_set_icon,
    _tarngl_glfw_grab_focus,
    _tarngl_glfw_input_start,
    _tarngl_glfw_input_stop,
    _tarngl_glfw_input_sample,
    _tarngl_glfw_joystick,
    _tarngl_glfw_set_fullscreen,
    _tarngl_glfw_iconified,
    _tarngl_glfw_wait_events,
};

const tarngl_platform *_tarngl_platform = &_tarngl_platform_glfw;
