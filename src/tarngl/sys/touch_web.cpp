// The browser's touch screen as the pointer. Emscripten's GLFW takes a touch for a press at
// wherever the mouse last was, and the browser would scroll, zoom and make up mouse events from
// it; here the page's touches on the canvas are caught before either sees them.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "tarngl/sys/window.h"
#include "tarngl/testing.h"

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

void _tarngl_sys_touch_start() {
    _tarngl_web_touch_listen();
}

void _tarngl_sys_touch_sample(tarngl_input_raw *raw) {
    double x = 0, y = 0;
    int state = _tarngl_web_touch_poll(&x, &y);
    if (!state) return;
    raw->touch = true;
    raw->mouse_x = x;
    raw->mouse_y = y;
    raw->mouse_buttons[0] = raw->mouse_buttons[0] || (state & 2);
}
#endif
