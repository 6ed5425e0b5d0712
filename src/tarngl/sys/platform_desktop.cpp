// What the desktop build adds to its platforms: desktop GL 3.2 core through GLEW and where it
// differs from the browser's GL, GPU timer queries, vsync, sleeping, and the choice of platform.
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tarngl/log.h"
#include "tarngl/sys/gl.h"
#include "tarngl/sys/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <string>

extern GLFWwindow *_window; // platform_glfw.cpp's

static bool _tarngl_env_set(const char *name) {
    const char *value = getenv(name);
    return value && value[0] != '\0';
}

// Neither DISPLAY nor WAYLAND_DISPLAY names a display (unset or empty).
static bool _tarngl_no_display() {
    return !_tarngl_env_set("DISPLAY") && !_tarngl_env_set("WAYLAND_DISPLAY");
}

// A render nobody sees needs no display: without one its context comes from EGL.
const tarngl_platform *_tarngl_platform_for(const tarngl_sys_setup *setup) {
    if (setup->hidden && _tarngl_no_display()) return &_tarngl_platform_headless;
    return &_tarngl_platform_glfw;
}

void _tarngl_platform_sleep(double seconds) {
    usleep((useconds_t)ceil(seconds * 1e6));
}

bool _tarngl_platform_closable() {
    return true;
}

// ---- The GLFW platform on the desktop

bool _tarngl_glfw_init_hints(const tarngl_sys_setup *setup, char *reason, size_t size) {
    // The window library would fail with a message about X11 only.
    if (_tarngl_no_display()) {
        snprintf(reason, size,
                 "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are empty or "
                 "unset); run it in a graphical session");
        return false;
    }
    if (setup->hidden) glfwInitHint(GLFW_COCOA_MENUBAR, GLFW_FALSE);
    return true;
}

void _tarngl_glfw_window_hints() {
    // A full-screen window stays where it is when another window takes the focus (a save
    // dialog, a file manager dragging a file onto it): GLFW would minimize it, and a modal
    // dialog above a minimized window goes with it, out of sight.
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
}

void _tarngl_glfw_load_gl() {
    TARNGL_LOG("Initiating glew");
    glewExperimental = GL_TRUE;
    glewInit();
    // glewInit queries extensions the old way, which a core context answers with an error.
    glGetError();
}

void _tarngl_glfw_swap_interval(bool vsync) {
    if (vsync) {
        TARNGL_LOG("Enabling vsync");
        glfwSwapInterval(1);
        TARNGL_GL_CHECK("glfwSwapInterval(1)");
    } else {
        TARNGL_LOG("Disabling vsync");
        glfwSwapInterval(0);
        TARNGL_GL_CHECK("glfwSwapInterval(0)");
    }
}

void _tarngl_glfw_input_modes(GLFWwindow *window) {
    // A button released since the last sample still reads as pressed once, so the update after
    // a drag sees its last step; the latched presses catch clicks that began after a sample too.
    glfwSetInputMode(window, GLFW_STICKY_MOUSE_BUTTONS, 1);
}

// The monitor that holds the middle of the window (the primary one when none does).
static GLFWmonitor *_tarngl_glfw_window_monitor(GLFWwindow *window) {
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &w, &h);
    int mx = x + w / 2, my = y + h / 2;
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; i++) {
        int ax = 0, ay = 0;
        glfwGetMonitorPos(monitors[i], &ax, &ay);
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[i]);
        if (mode && mx >= ax && mx < ax + mode->width && my >= ay && my < ay + mode->height)
            return monitors[i];
    }
    return glfwGetPrimaryMonitor();
}

void _tarngl_glfw_set_fullscreen(GLFWwindow *window, bool on) {
    // Where the window was, to give it back there.
    static int windowed_x, windowed_y, windowed_w, windowed_h;
    bool now = glfwGetWindowMonitor(window) != nullptr;
    if (on == now) return;
    if (on) {
        GLFWmonitor *monitor = _tarngl_glfw_window_monitor(window);
        const GLFWvidmode *mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) return;
        glfwGetWindowPos(window, &windowed_x, &windowed_y);
        glfwGetWindowSize(window, &windowed_w, &windowed_h);
        TARNGL_LOG("Full screen w%d h%d", mode->width, mode->height);
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        TARNGL_LOG("Windowed w%d h%d", windowed_w, windowed_h);
        glfwSetWindowMonitor(window, nullptr, windowed_x, windowed_y, windowed_w, windowed_h,
                             GLFW_DONT_CARE);
    }
}

// ---- The clipboard on X
//
// GLFW asks the clipboard's owner for the text and waits for the answer without end: an owner
// that never answers would freeze the window for good. The request is made here instead, and
// given up after a second.

// How long a paste waits for the clipboard's owner.
static const int _clipboard_wait_ms = 1000;
// GLFW's own window that owns the clipboard after the program's last copy (None: not known).
// While it still owns it, GLFW answers from its copy of the text without asking anyone.
static Window _clipboard_own_owner = None;
static std::string _clipboard_text;

void _tarngl_glfw_took_clipboard(GLFWwindow *) {
    Display *display = glfwGetX11Display();
    if (!display) return;
    _clipboard_own_owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

struct _tarngl_selection_wait {
    Window window;
    Atom selection;
};

// The owner's answer to this request: its text stored on the window, or its refusal. Other
// selection answers (a drop's, which GLFW asks for) are left for GLFW.
static Bool _tarngl_selection_answered(Display *, XEvent *event, XPointer arg) {
    const _tarngl_selection_wait *wait = (const _tarngl_selection_wait *)arg;
    return event->type == SelectionNotify && event->xselection.requestor == wait->window &&
           event->xselection.selection == wait->selection;
}

// Asks the owner for the selection as target; waits until deadline (steady clock), with the
// close signals let through (wait_mask) only while it waits. 1 with the text in
// _clipboard_text, 0 when the owner refused, -1 when it did not answer in time, -2 when a
// signal (a close request) ended the wait.
static int _tarngl_selection_ask(Display *display, Window window, Atom target,
                                 std::chrono::steady_clock::time_point deadline,
                                 const sigset_t *wait_mask) {
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom property = XInternAtom(display, "TARNGL_PASTE", False);
    XDeleteProperty(display, window, property);
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XFlush(display);
    _tarngl_selection_wait wait = {window, clipboard};
    XEvent event;
    while (!XCheckIfEvent(display, &event, _tarngl_selection_answered, (XPointer)&wait)) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        struct timespec timeout = {(time_t)(left.count() / 1000000000),
                                   (long)(left.count() % 1000000000)};
        if (ppoll(&connection, 1, &timeout, wait_mask) < 0 && errno == EINTR) return -2;
    }
    if (event.xselection.property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // A code is short: the first 64 KiB are plenty, and a transfer in pieces (INCR) is no code.
    int got = XGetWindowProperty(display, window, property, 0, 16384, True, AnyPropertyType, &type,
                                 &format, &items, &after, &data);
    _clipboard_text.clear();
    if (got == Success && data && format == 8 &&
        (type == XA_STRING || type == XInternAtom(display, "UTF8_STRING", False)))
        _clipboard_text.assign((const char *)data, items);
    if (data) XFree(data);
    return 1;
}

const char *_tarngl_glfw_read_clipboard(GLFWwindow *window) {
    Display *display = glfwGetX11Display();
    Window self = window ? glfwGetX11Window(window) : None;
    if (!display || self == None) return glfwGetClipboardString(window);
    Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    if (owner == None) return nullptr;
    if (owner == _clipboard_own_owner) return glfwGetClipboardString(window);
    // The close signals are held back until the wait itself (ppoll), so that one arriving in
    // between still ends it at once instead of a second later.
    sigset_t close_signals, before;
    sigemptyset(&close_signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&close_signals, signal);
    pthread_sigmask(SIG_BLOCK, &close_signals, &before);
    TARNGL_LOG("Asking the clipboard's owner for its text");
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(_clipboard_wait_ms);
    int answer = _tarngl_selection_ask(display, self, XInternAtom(display, "UTF8_STRING", False),
                                       deadline, &before);
    if (answer == 0) answer = _tarngl_selection_ask(display, self, XA_STRING, deadline, &before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (answer == -1)
        TARNGL_LOG("The clipboard's owner did not answer within %d ms", _clipboard_wait_ms);
    if (answer == -2) TARNGL_LOG("A signal ended the wait for the clipboard's owner");
    return answer > 0 ? _clipboard_text.c_str() : nullptr;
}

// The desktop's GLFW reports a touch screen as the mouse by itself.
void _tarngl_glfw_sample_touch(tarngl_input_raw *) {}

int32_t tarngl_sys_cores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? (int32_t)CPU_COUNT(&set) : 1;
}

uint64_t tarngl_sys_native_window() {
    // Only a window on an X display has an X11 id (none under Wayland, none when headless).
    if (!_window || !glfwGetX11Display()) return 0;
    return (uint64_t)glfwGetX11Window(_window);
}

// ---- Desktop GL

const char *_tarngl_gl_shader_source(const char *source, std::string *) {
    return source;
}

void _tarngl_gl_bind_output(GLuint program) {
    glBindFragDataLocation(program, 0, "outColor");
}

GLenum _tarngl_gl_depth_format() {
    return GL_DEPTH_COMPONENT;
}

void _tarngl_gl_attach_color(GLuint texture) {
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
    TARNGL_GL_CHECK(
        "glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, framebuffers[i].texture, 0)");
}

void _tarngl_gl_pack_settings() {
    glPixelStorei(GL_PACK_LSB_FIRST, 1);
    TARNGL_GL_CHECK("glPixelStorei(GL_PACK_LSB_FIRST, 1)");
}

void _tarngl_gl_timer_create(int32_t count, GLuint *queries) {
    glGenQueries(count, queries);
}

void _tarngl_gl_timer_delete(int32_t count, const GLuint *queries) {
    glDeleteQueries(count, queries);
}

void _tarngl_gl_timer_begin(GLuint query) {
    glBeginQuery(GL_TIME_ELAPSED, query);
}

void _tarngl_gl_timer_end() {
    glEndQuery(GL_TIME_ELAPSED);
}

void _tarngl_gl_timer_collect(const GLuint *queries, int64_t last, int64_t count, double *seconds) {
    GLint available = 0;
    while (!available)
        glGetQueryObjectiv(queries[last], GL_QUERY_RESULT_AVAILABLE, &available);
    for (int64_t k = 0; k < count; k++) {
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(queries[k], GL_QUERY_RESULT, &nanoseconds);
        seconds[k] += (double)nanoseconds / 1e9;
    }
}
