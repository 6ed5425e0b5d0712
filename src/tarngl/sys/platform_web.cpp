// What the browser changes: its GLFW (Emscripten's) draws on a canvas through WebGL 2, which
// is OpenGL ES 3.0; the page runs the loop and the program never sleeps or closes its window;
// a finger on a touch screen is the pointer.
#include <emscripten.h>

#include <string>

#include "tarngl/sys/gl.h"
#include "tarngl/sys/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

// GLFW's, less the window icon: a page has its own icons, and the browser's GLFW none to set
// (tarngl_change_icon then does not even read the file).
const tarngl_platform *_tarngl_platform_for(const tarngl_sys_setup *) {
    static const tarngl_platform web = [] {
        tarngl_platform glfw = _tarngl_platform_glfw;
        glfw.set_icon = nullptr;
        return glfw;
    }();
    return &web;
}

// The browser calls the next pass at its next frame, and slows a hidden page down by itself: a
// sleep would only hold up its thread.
void _tarngl_platform_sleep(double) {}

// The page fills the browser's window at the largest whole scale already; the browser's own
// full screen (its F11) needs nothing more.
void _tarngl_glfw_set_fullscreen(GLFWwindow *, bool) {}

// A page has no window of its own to close.
bool _tarngl_platform_closable() {
    return false;
}

// ---- The GLFW platform in the browser

// The page always has its canvas.
bool _tarngl_glfw_init_hints(const tarngl_sys_setup *, char *, size_t) {
    return true;
}

void _tarngl_glfw_window_hints() {
    // An opaque canvas without stencil, as a desktop window is: the page then shows it as it is
    // instead of blending it with what lies under it. No depth either: the scene has its own,
    // and the canvas only ever gets the finished picture. The page's shell asks for the same
    // context first, to see whether there is WebGL 2 (src/web/shell.html).
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
}

// The browser's GL needs no loader.
void _tarngl_glfw_load_gl() {}

// The browser paces frames itself, and only once its loop runs.
void _tarngl_glfw_swap_interval(bool) {}

// ---- The touch screen
// Emscripten's GLFW takes a touch for a press wherever the mouse last was, and the browser would
// scroll, zoom and make up mouse events from it: the page's touches on the canvas are caught
// before either sees them, and the finger becomes the pointer.

// clang-format off
EM_JS(void, _tarngl_web_touch_listen, (), {
    var canvas = Module['canvas'];
    // id: the followed finger (others are ignored); x, y: where it is, in canvas pixels as the
    // mouse's position is; fresh: it came down since the last sample; pending: its press is
    // due at the next one; latest: the pointer is a finger rather than the mouse.
    var t = Module['tarnglTouch'] = {id: null, x: 0, y: 0, down: false, fresh: false,
                                     pending: false, latest: false};
    function place(touch) {
        var rect = canvas.getBoundingClientRect();
        t.x = (touch.clientX - rect.left) * canvas.width / rect.width;
        t.y = (touch.clientY - rect.top) * canvas.height / rect.height;
    }
    function followed(list) {
        for (var i = 0; i < list.length; i++)
            if (list[i].identifier === t.id) return list[i];
        return null;
    }
    // Before the canvas's own listeners (GLFW's), which then never see a touch.
    function handle(e) {
        if (e.target !== canvas) return;
        e.preventDefault();
        e.stopPropagation();
        if (e.type === 'touchstart') {
            if (t.id !== null) return;
            t.id = e.changedTouches[0].identifier;
            place(e.changedTouches[0]);
            t.down = t.fresh = t.latest = true;
            return;
        }
        var touch = followed(e.changedTouches);
        if (!touch) return;
        place(touch);
        if (e.type !== 'touchmove') {
            t.id = null;
            t.down = false;
        }
    }
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
        window.addEventListener(type, handle, {capture: true, passive: false});
    });
    // The browser makes up no mouse events from handled touches: these come from a mouse.
    ['mousemove', 'mousedown'].forEach(function(type) {
        canvas.addEventListener(type, function() { t.latest = false; }, true);
    });
});

// Writes x and y; returns 0 when the pointer is the mouse, else 1 plus 2 when the left button
// is to read as held.
EM_JS(int, _tarngl_web_touch_poll, (double *x, double *y), {
    var t = Module['tarnglTouch'];
    if (!t || !t.latest) return 0;
    HEAPF64[x >> 3] = t.x;
    HEAPF64[y >> 3] = t.y;
    var held = false;
    if (t.fresh) {
        t.fresh = false;
        t.pending = true;
    } else if (t.pending) {
        t.pending = false; // the press, even when the finger has already left
        held = true;
    } else {
        held = t.down;
    }
    return held ? 3 : 1;
});
// clang-format on

// From input start on, a finger on the canvas is the pointer. No sticky modes here: the
// latched presses alone catch short clicks.
void _tarngl_glfw_input_modes(GLFWwindow *) {
    _tarngl_web_touch_listen();
}

// A new touch is first a move to where it landed and one sample later the press, as a mouse
// arrives before it clicks: the press acts where the finger is, and a drag starts from there
// instead of jumping from where the pointer was before.
int32_t tarngl_sys_cores() {
    return 1; // the page is built without threads
}

uint64_t tarngl_sys_native_window() {
    return 0; // the page's dialogs are the browser's
}

void _tarngl_glfw_sample_touch(tarngl_input_raw *raw) {
    double x = 0, y = 0;
    int state = _tarngl_web_touch_poll(&x, &y);
    if (!state) return;
    raw->touch = true;
    raw->mouse_x = x;
    raw->mouse_y = y;
    raw->mouse_buttons[0] = raw->mouse_buttons[0] || (state & 2);
}

// ---- GL ES 3.0

const char *_tarngl_gl_shader_source(const char *source, std::string *scratch) {
    *scratch = _tarngl_shader_to_es(source);
    return scratch->c_str();
}

// ES has no such call: its one output takes location 0 by itself.
void _tarngl_gl_bind_output(GLuint) {}

// ES takes sized depth formats only.
GLenum _tarngl_gl_depth_format() {
    return GL_DEPTH_COMPONENT24;
}

// ES 3.0 has no glFramebufferTexture.
void _tarngl_gl_attach_color(GLuint texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    TARNGL_GL_CHECK("glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, "
                    "framebuffers[i].texture, 0)");
}

// GL_PACK_LSB_FIRST is not in ES.
void _tarngl_gl_pack_settings() {}

// WebGL 2 has no timer queries (their extension is withheld by browsers): the GPU sections
// measure nothing here and the CPU times are reported alone.
void _tarngl_gl_timer_create(int32_t, GLuint *) {}
void _tarngl_gl_timer_delete(int32_t, const GLuint *) {}
void _tarngl_gl_timer_begin(GLuint) {}
void _tarngl_gl_timer_end() {}
void _tarngl_gl_timer_collect(const GLuint *, int64_t, int64_t, double *) {}

// The page's clipboard is the browser's, which answers at once.
const char *_tarngl_glfw_read_clipboard(GLFWwindow *window) {
    return glfwGetClipboardString(window);
}

void _tarngl_glfw_took_clipboard(GLFWwindow *) {}
