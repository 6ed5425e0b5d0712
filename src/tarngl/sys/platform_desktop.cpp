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

#include <algorithm>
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

// The most a paste reads: a code is a few hundred bytes; a larger text is said and not read.
static const unsigned long _clipboard_limit = 1ul << 20;

struct _tarngl_selection_wait {
    Window window;
    Atom selection, target, property;
};

// The owner's answer to this request: its text stored on the window's property, or its
// refusal. Other selection answers (a drop's, which GLFW asks for; an earlier paste's, late)
// are left alone.
static Bool _tarngl_selection_answered(Display *, XEvent *event, XPointer arg) {
    const _tarngl_selection_wait *wait = (const _tarngl_selection_wait *)arg;
    return event->type == SelectionNotify && event->xselection.requestor == wait->window &&
           event->xselection.selection == wait->selection &&
           event->xselection.target == wait->target &&
           (event->xselection.property == wait->property || event->xselection.property == None);
}

// The next piece of a transfer in pieces (INCR): a new value on this request's property.
static Bool _tarngl_selection_piece(Display *, XEvent *event, XPointer arg) {
    const _tarngl_selection_wait *wait = (const _tarngl_selection_wait *)arg;
    return event->type == PropertyNotify && event->xproperty.window == wait->window &&
           event->xproperty.atom == wait->property && event->xproperty.state == PropertyNewValue;
}

// Waits for an event that matches until deadline (steady clock), with the close signals let
// through (wait_mask) only while it waits: 1 with the event, -1 when the time is up, -2 when a
// signal (a close request) ended the wait.
static int _tarngl_selection_wait_for(Display *display,
                                      Bool (*matches)(Display *, XEvent *, XPointer),
                                      const _tarngl_selection_wait *wait,
                                      std::chrono::steady_clock::time_point deadline,
                                      const sigset_t *wait_mask, XEvent *event) {
    while (!XCheckIfEvent(display, event, matches, (XPointer)wait)) {
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        struct timespec timeout = {(time_t)(left.count() / 1000000000),
                                   (long)(left.count() % 1000000000)};
        if (ppoll(&connection, 1, &timeout, wait_mask) < 0 && errno == EINTR) return -2;
    }
    return 1;
}

// Takes the property's whole value off the window (deleting it, which asks an INCR owner for
// the next piece) and appends its text to _clipboard_text: its type in *type, its length in
// *length; false when the text would pass the limit.
static bool _tarngl_selection_take(Display *display, const _tarngl_selection_wait *wait, Atom *type,
                                   unsigned long *length) {
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // Asked for one 32-bit unit beyond the limit: "after" then says whether there is more.
    int got = XGetWindowProperty(display, wait->window, wait->property, 0,
                                 (long)(_clipboard_limit / 4 + 1), True, AnyPropertyType, type,
                                 &format, &items, &after, &data);
    *length = got == Success && format == 8 ? items : 0;
    bool fits =
        got == Success && after == 0 && _clipboard_text.size() + *length <= _clipboard_limit;
    if (fits && data && format == 8) _clipboard_text.append((const char *)data, items);
    if (data) XFree(data);
    if (got == Success && after > 0) XDeleteProperty(display, wait->window, wait->property);
    return got != Success || fits;
}

// Asks the owner for the selection as target, on a property of this request's own (an earlier
// request answered late, or a transfer in pieces still going on, cannot write into this one's);
// follows a transfer in pieces (INCR). 1 with the text in _clipboard_text, 0 when the owner
// refused, -1 when it did not answer in time, -2 when a signal (a close request) ended the
// wait, -3 when the text passes the limit.
static int _tarngl_selection_ask(Display *display, Window window, Atom target,
                                 std::chrono::steady_clock::time_point deadline,
                                 const sigset_t *wait_mask) {
    static unsigned serial = 0;
    char name[32];
    snprintf(name, sizeof(name), "TARNGL_PASTE_%u", serial++ % 64);
    _tarngl_selection_wait wait = {window, XInternAtom(display, "CLIPBOARD", False), target,
                                   XInternAtom(display, name, False)};
    XDeleteProperty(display, window, wait.property);
    XConvertSelection(display, wait.selection, target, wait.property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    int waited = _tarngl_selection_wait_for(display, _tarngl_selection_answered, &wait, deadline,
                                            wait_mask, &event);
    if (waited < 0) return waited;
    if (event.xselection.property == None) return 0;
    _clipboard_text.clear();
    Atom type = None;
    unsigned long length = 0;
    if (!_tarngl_selection_take(display, &wait, &type, &length)) return -3;
    Atom incr = XInternAtom(display, "INCR", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (type == incr) {
        // The deletion above asked for the first piece; each piece read asks for the next, and
        // an empty one ends the transfer. Each piece has its own second to come.
        _clipboard_text.clear();
        for (;;) {
            auto piece_deadline =
                std::max(deadline, std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(_clipboard_wait_ms));
            waited = _tarngl_selection_wait_for(display, _tarngl_selection_piece, &wait,
                                                piece_deadline, wait_mask, &event);
            if (waited < 0) return waited;
            if (!_tarngl_selection_take(display, &wait, &type, &length)) return -3;
            // No property at all: the notice of the header's own arrival, not a piece. The end
            // is a piece of no length.
            if (type != None && length == 0) break;
        }
    }
    if (type != XA_STRING && type != utf8 && type != incr) _clipboard_text.clear();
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
    if (answer == -3)
        TARNGL_LOG("The clipboard's text is larger than %lu KiB: not read", _clipboard_limit >> 10);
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
