#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarngl/log.h"
#include "tarngl/profile.h"
#include "tarngl/sys/internal.h"
#ifndef __EMSCRIPTEN__
#include "tarngl/sys/headless.h"
#else
// The browser always has its canvas.
static bool _tarngl_headless_no_display() {
    return false;
}
static bool _tarngl_headless_open(char *, size_t) {
    return false;
}
static void _tarngl_headless_close() {}
#endif

const tarngl_sys_setup tarngl_sys_setup_zero = {
    "default window name", {120, 80}, 4, 0, false, 0, true, true, false, true, 1};

GLFWwindow *_window = nullptr;
tarngl_sys_setup _setup;
tarngl_ivec _setup_size;
GLuint vbo = 0;

// Both are written by the signal handler, so they are of the one type it may safely write.
static volatile sig_atomic_t _shouldClose = 0;
static volatile sig_atomic_t _received_signal = 0;
static bool _windowFocused = false;
static char _drag_and_drop_path[1024];
static bool _has_drag_and_drop = false;

// Set while the clipboard is read, where "no text in it" comes back as an error.
static bool _reading_clipboard = false;
// Set while the window library starts: its errors then say why set-up failed.
static bool _starting_glfw = false;
// A hidden render on a machine without a display: the GL context comes from EGL, no window.
static bool _headless = false;
static char _init_error[512];

static void _tarngl_sys_glfw_error_callback(int code, const char *description) {
    if (code == GLFW_FORMAT_UNAVAILABLE && _reading_clipboard) return; // an empty clipboard
    if (_starting_glfw) {
        snprintf(_init_error, sizeof(_init_error), "cannot open a window: %s", description);
        return;
    }
    TARNGL_PANIC("glfw error %d '%s'", code, description);
}

// Set-up ends here when it fails: the reason for tarngl_sys_init_error, and in the log.
static bool _tarngl_sys_init_failed(const char *format, const char *detail) {
    char reason[sizeof(_init_error)];
    snprintf(reason, sizeof(reason), format, detail);
    snprintf(_init_error, sizeof(_init_error), "%s", reason);
    TARNGL_LOG("%s", _init_error);
    return false;
}

static void _tarngl_sys_window_focus_callback(GLFWwindow *, int focused) {
    _windowFocused = focused != 0;
}

static void _tarngl_sys_close_callback(GLFWwindow *) {
    _shouldClose = 1;
}

void _tarngl_sys_drop_callback(GLFWwindow *, int count, const char **paths) {
    TARNGL_LOG("_tarngl_sys_drop_callback %d", count);
    if (count <= 0) return;
    if (count != 1) TARNGL_LOG("Discarding all but first drop for the moment");
    TARNGL_LOG("Recieved drag-and-drop file: %s", paths[0]);
    _has_drag_and_drop = true;
    snprintf(_drag_and_drop_path, sizeof(_drag_and_drop_path), "%s", paths[0]);
}

// Runs asynchronously: no logging here, tarngl_sys_should_close reports it.
static void _tarngl_sys_handle_signal(int signal) {
    _received_signal = signal;
    _shouldClose = 1;
}

// Starts the window library and opens the window, its GL context current; fb_size is the
// window's framebuffer.
static bool _tarngl_sys_open_window(tarngl_sys_setup *setup, tarngl_ivec *fb_size) {
    TARNGL_LOG("Initialize GLFW");
    glfwSetErrorCallback(_tarngl_sys_glfw_error_callback);
#ifndef __EMSCRIPTEN__
    if (setup->hidden) glfwInitHint(GLFW_COCOA_MENUBAR, GLFW_FALSE);
#endif
    TARNGL_LOG("glfwInit");
    _starting_glfw = true;
    bool started = glfwInit();
    _starting_glfw = false;
    if (!started) {
        if (_init_error[0] == '\0')
            snprintf(_init_error, sizeof(_init_error), "cannot open a window");
        return _tarngl_sys_init_failed("%s; check that DISPLAY names a running display",
                                       _init_error);
    }

    TARNGL_LOG("Setting GLFW window hints");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    _windowFocused = setup->start_focused;
    if (!setup->start_focused) glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    if (setup->hidden) glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
#ifdef __EMSCRIPTEN__
    // An opaque canvas without stencil, as a desktop window is: the page then shows it as it is
    // instead of blending it with what lies under it. No depth either: the scene has its own,
    // and the canvas only ever gets the finished picture.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
#endif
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

    int width = 0, height = 0;
    glfwGetFramebufferSize(_window, &width, &height);
    *fb_size = {width, height};
    glfwMakeContextCurrent(_window);
    return true;
}

// What the window does once the GL set-up is done: its swap interval, close and drop
// callbacks and cursor.
static void _tarngl_sys_window_settings(const tarngl_sys_setup *setup) {
#ifndef __EMSCRIPTEN__ // the browser paces frames itself, and only once its loop runs
    if (setup->vsync) {
        TARNGL_LOG("Enabling vsync");
        glfwSwapInterval(1);
        TARNGL_GL_CHECK("glfwSwapInterval(1)");
    } else {
        TARNGL_LOG("Disabling vsync");
        glfwSwapInterval(0);
        TARNGL_GL_CHECK("glfwSwapInterval(0)");
    }
#endif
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

// Gives up the GL context and whatever holds it.
static void _tarngl_sys_release_context() {
    if (_headless)
        _tarngl_headless_close();
    else
        glfwTerminate();
    _headless = false;
    _window = nullptr;
}

bool tarngl_sys_init(tarngl_sys_setup *setup) {
    _shouldClose = 0;
    _received_signal = 0;
    _composition = tarngl_composition_zero;
    // Ctrl+C and a closed terminal ask to close as a logout does: in order, through the loop.
    signal(SIGTERM, _tarngl_sys_handle_signal);
    signal(SIGINT, _tarngl_sys_handle_signal);
    signal(SIGHUP, _tarngl_sys_handle_signal);
    // A write past the file-size limit then fails with EFBIG, which its writer reports, instead
    // of ending the program (the driver's shader cache writes files too).
    signal(SIGXFSZ, SIG_IGN);
    _tarngl_sys_start_clock();
    _init_error[0] = '\0';
    // The scale search divides by the requested width and must find an area to stop at.
    if (setup->size.x <= 0 || setup->size.y <= 0)
        TARNGL_PANIC("Invalid render area %d %d", (int)setup->size.x, (int)setup->size.y);
    // A render nobody sees needs no display: without one the context comes from EGL.
    bool no_display = _tarngl_headless_no_display();
    _headless = setup->hidden && no_display;
    tarngl_ivec fb_size = {0, 0};
    if (_headless) {
        TARNGL_LOG("No display: rendering through EGL");
        char reason[256];
        if (!_tarngl_headless_open(reason, sizeof(reason)))
            return _tarngl_sys_init_failed("no display and no EGL: %s; run it under xvfb-run",
                                           reason);
        // The framebuffer a window of the request would have had.
        fb_size = {setup->size.x * setup->pixel_size, setup->size.y * setup->pixel_size};
        _windowFocused = setup->start_focused;
    } else if (no_display) {
        return _tarngl_sys_init_failed(
            "no display to open the window on (%s); run it in a graphical session",
            "DISPLAY and WAYLAND_DISPLAY are empty or unset");
    } else {
        if (!_tarngl_sys_open_window(setup, &fb_size)) return false;
    }
    _tarngl_sys_render_area(setup->resolution_mode, fb_size, &setup->size, &setup->pixel_size);
    TARNGL_LOG("Pixel scale %d render area %d %d", setup->pixel_size, (int)setup->size.x,
               (int)setup->size.y);
    _setup_size = setup->size;
#ifndef __EMSCRIPTEN__ // the browser's GL needs no loader
    TARNGL_LOG("Initiating glew");
    glewExperimental = GL_TRUE;
    GLenum loaded = glewInit();
    // Debian's GLEW is built for GLX: after loading every GL entry point it asks GLX for its
    // extensions, and with an EGL context there is no GLX display to ask. The GL pointers it
    // loaded are good, so that one answer is no failure there.
    if (loaded != GLEW_OK && !(_headless && loaded == GLEW_ERROR_NO_GLX_DISPLAY)) {
        _tarngl_sys_release_context();
        return _tarngl_sys_init_failed("cannot load OpenGL: %s",
                                       (const char *)glewGetErrorString(loaded));
    }
    // glewInit queries extensions the old way, which a core context answers with an error.
    glGetError();
#endif

    TARNGL_LOG("Generating vbo");
    glGenBuffers(1, &vbo);
    TARNGL_GL_CHECK("glGenBuffers( 1, &vbo )");
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);

    TARNGL_LOG("Loading shaders");
    tarngl_shader flat = tarngl_shader_zero;
    flat.fragment_src = _flat_src;
    flat.num_uniforms = 1;
    flat.uniforms[0] = {tarngl_uniform_color, "color"};
    if (!tarngl_change_shader(tarngl_shader_flat, flat)) return false;
    if (!tarngl_change_shader(tarngl_shader_texture, tarngl_shader_zero)) return false;
    if (!tarngl_change_shader(tarngl_shader_post, tarngl_shader_zero)) return false;
    tarngl_shader model = tarngl_shader_zero;
    model.fragment_src = _model_src;
    if (!tarngl_change_shader(tarngl_shader_model, model)) return false;

    TARNGL_LOG("Creating framebuffers");
    if (setup->num_framebuffers > TARNGL_MAX_FRAMEBUFFERS)
        TARNGL_PANIC("More than maximum framebuffers");
    num_framebuffers = setup->num_framebuffers;
    for (int64_t i = 0; i < num_framebuffers; i++)
        _tarngl_sys_create_framebuffer(i, setup->size, false, true);

    if (_window) _tarngl_sys_window_settings(setup);

    _tarngl_sys_reset_images();
    _tarngl_sys_reset_models();
    _setup = *setup;
    capture = tarngl_frame_capture_zero;

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);

    tarngl_profile_init();
    TARNGL_LOG("Sys initiated");
    return true;
}

bool tarngl_sys_should_close() {
    int received = _received_signal;
    if (received != 0) {
        _received_signal = 0;
        TARNGL_LOG("recieved signal %d", received);
    }
    return _shouldClose != 0;
}

bool tarngl_sys_poll_close() {
    if (_window) glfwPollEvents();
    return tarngl_sys_should_close();
}

void tarngl_sys_close() {
    tarngl_profile_shutdown();
    _tarngl_sys_release_context();
}

const char *tarngl_sys_init_error() {
    return _init_error;
}

bool _tarngl_sys_headless() {
    return _headless;
}

GLFWwindow *_tarngl_sys_window() {
    return _window;
}

tarngl_composition _tarngl_sys_composition() {
    return _composition;
}

bool tarngl_sys_window_focused() {
    return _windowFocused;
}

void tarngl_set_clipboard(const char *text) {
    if (!_window) return;
    glfwSetClipboardString(_window, text);
}

const char *tarngl_get_clipboard() {
    if (!_window) return "";
    _reading_clipboard = true;
    const char *text = glfwGetClipboardString(_window);
    _reading_clipboard = false;
    return text ? text : "";
}

bool tarngl_get_drag_and_drop(char *buffer) {
    if (!_has_drag_and_drop) return false;
    memcpy(buffer, _drag_and_drop_path, strlen(_drag_and_drop_path) + 1);
    _has_drag_and_drop = false;
    return true;
}

void tarngl_change_icon(const char *path) {
    if (!_window) return;
    int64_t width = 0, height = 0;
    uint8_t *data = NULL;
    if (!tarngl_sys_load_png(path, &width, &height, &data)) return;
    GLFWimage icon = {(int)width, (int)height, data};
    glfwSetWindowIcon(_window, 1, &icon);
    free(data);
}

void tarngl_grab_focus() {
    if (!_window) return;
    glfwFocusWindow(_window);
}
