// Set-up and shutdown of the sys module, and what it answers about the window: the front of
// the sys stack, over the platform in use (sys/platform.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "tarngl/log.h"
#include "tarngl/profile.h"
#include "tarngl/profile_clock.h"
#include "tarngl/sys/front.h"
#include "tarngl/sys/platform.h"

// The values are positional, so their order has to follow the fields of the struct. Despite the
// name this is a usable default: the 120 by 80 size passes the positive-area check in
// tarngl_sys_init, which an all-zero size would not.
const tarngl_sys_setup tarngl_sys_setup_zero = {
    "default window name", {120, 80}, 4, 0, false, 0, true, true, false, true, 1};

// Copied from the caller's setup near the end of tarngl_sys_init, so it holds the size and pixel
// size as adjusted to the screen, not as requested.
tarngl_sys_setup _setup;

// Both are written by the signal handler, so they are of the one type it may safely write.
static volatile sig_atomic_t _shouldClose = 0;
static volatile sig_atomic_t _received_signal = 0;
// Set by the handler and never cleared: a set-up after a signal keeps the close request.
static volatile sig_atomic_t _signalled = 0;
// The first path of the last drop not yet taken (heap, any length), else null.
static char *_drag_and_drop_path = nullptr;
static char _init_error[512];

[[noreturn]] static void _tarngl_sys_window_error(const char *library, int code,
                                                  const char *description) {
    TARNGL_PANIC("%s error %d '%s'", library, code, description);
}

// Raises the same flag as the signal handler, so a window close and a signal both reach the loop
// through tarngl_sys_should_close.
static void _tarngl_sys_close_requested() {
    _shouldClose = 1;
}

static void _tarngl_sys_dropped(int count, const char **paths) {
    TARNGL_LOG("_tarngl_sys_drop_callback %d", count);
    if (count <= 0) return;
    if (count != 1) TARNGL_LOG("Discarding all but first drop for the moment");
    TARNGL_LOG_LONG("Recieved drag-and-drop file: %s", paths[0]);
    char *path = strdup(paths[0]);
    if (!path) {
        TARNGL_LOG("No memory for the dropped path: the drop is dropped");
        return;
    }
    free(_drag_and_drop_path);
    _drag_and_drop_path = path;
}

// Runs asynchronously: no logging here, tarngl_sys_should_close reports it.
static void _tarngl_sys_handle_signal(int signal) {
    _received_signal = signal;
    _signalled = 1;
    _shouldClose = 1;
}

// Ctrl+C and a closed terminal ask to close as a logout does: in order, through the loop. No
// SA_RESTART: a wait the signal lands in (a sleep, a poll, a write to a stuck pipe) returns
// EINTR at once, and the loop sees the request.
void tarngl_sys_catch_signals() {
    struct sigaction action = {};
    action.sa_handler = _tarngl_sys_handle_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigset_t close_signals;
    sigemptyset(&close_signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&close_signals, signal);
    }
    // A signal the parent held back arrives now, as a close request.
    sigprocmask(SIG_UNBLOCK, &close_signals, nullptr);
    // A write past the file-size limit then fails with EFBIG, which its writer reports, instead
    // of ending the program (the driver's shader cache writes files too).
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool tarngl_sys_init(tarngl_sys_setup *setup) {
    _shouldClose = _signalled;
    _composition = tarngl_composition_zero;
    tarngl_sys_catch_signals();
    const tarngl_platform *platform = _tarngl_platform_for(setup);
    TARNGL_LOG("Initialize %s", platform->name);
    // The scale search divides by the requested width and must find an area to stop at.
    if (setup->size.x <= 0 || setup->size.y <= 0)
        TARNGL_PANIC("Invalid render area %d %d", (int)setup->size.x, (int)setup->size.y);
    _tarngl_platform = platform;
    static const tarngl_platform_events events = {_tarngl_sys_close_requested, _tarngl_sys_dropped,
                                                  _tarngl_sys_window_error};
    _init_error[0] = '\0';
    if (!platform->open(setup, &events, _init_error, sizeof(_init_error))) {
        TARNGL_LOG("%s", _init_error);
        return false;
    }

    _tarngl_sys_render_area(setup->resolution_mode, platform->drawable_size(), &setup->size,
                            &setup->pixel_size);
    TARNGL_LOG("Pixel scale %d render area %d %d", setup->pixel_size, (int)setup->size.x,
               (int)setup->size.y);
    _setup_size = setup->size;

    platform->make_current();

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

    platform->start(setup);

    _tarngl_sys_reset_images();
    _tarngl_sys_reset_models();
    _setup = *setup;
    capture = tarngl_frame_capture_zero;

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);

    static_assert(std::is_same_v<GLuint, unsigned int>, "the profiler's clock names queries so");
    _tarngl_profile_use_clock({platform->time, _tarngl_gl_timer_create, _tarngl_gl_timer_delete,
                               _tarngl_gl_timer_begin, _tarngl_gl_timer_end,
                               _tarngl_gl_timer_collect});
    tarngl_profile_init();
    TARNGL_LOG("Sys initiated");
    return true;
}

// Logs a received signal once, outside the handler, by clearing its number. The close flag is not
// cleared here, so the answer stays true until the next tarngl_sys_init.
bool tarngl_sys_should_close() {
    int received = _received_signal;
    if (received != 0) {
        _received_signal = 0;
        TARNGL_LOG("recieved signal %d", received);
    }
    return _shouldClose != 0;
}

bool tarngl_sys_poll_close() {
    if (_tarngl_platform->poll_events) _tarngl_platform->poll_events();
    return tarngl_sys_should_close();
}

// Undoes set-up in reverse: profiling was started last, so it stops before the platform closes.
void tarngl_sys_close() {
    tarngl_profile_shutdown();
    _tarngl_platform->close();
}

const char *tarngl_sys_init_error() {
    return _init_error;
}

tarngl_composition _tarngl_sys_composition() {
    return _composition;
}

// A platform without a focus query gets the answer the setup asked for at the start.
bool tarngl_sys_window_focused() {
    if (!_tarngl_platform->focused) return _setup.start_focused;
    return _tarngl_platform->focused();
}

double tarngl_sys_get_time() {
    return _tarngl_platform->time();
}

double tarngl_sys_getTime() {
    return tarngl_sys_get_time();
}

void tarngl_sys_sleep(double seconds) {
    _tarngl_platform_sleep(seconds);
}

// Unlike tarngl_sys_sleep, also handles window events after the pause, so close requests and drops
// can arrive.
void tarngl_sys_wait(double seconds) {
    _tarngl_platform_sleep(seconds);
    if (_tarngl_platform->poll_events) _tarngl_platform->poll_events();
}

void tarngl_sys_wait_events(double seconds) {
    if (_tarngl_platform->wait_events)
        _tarngl_platform->wait_events(seconds);
    else
        tarngl_sys_wait(seconds);
}

bool tarngl_sys_window_iconified() {
    return _tarngl_platform->iconified && _tarngl_platform->iconified();
}

void tarngl_sys_set_fullscreen(bool on) {
    if (!_tarngl_platform->set_fullscreen) return;
    _tarngl_platform->set_fullscreen(on);
    _setup.fullscreen = on;
}

bool tarngl_sys_fullscreen() {
    return _setup.fullscreen;
}

bool tarngl_sys_window_closable() {
    return _tarngl_platform_closable();
}

void tarngl_set_clipboard(const char *text) {
    if (_tarngl_platform->set_clipboard) _tarngl_platform->set_clipboard(text);
}

// Never returns null: a missing clipboard function or a null answer both become an empty string.
const char *tarngl_get_clipboard() {
    const char *text = _tarngl_platform->get_clipboard ? _tarngl_platform->get_clipboard() : NULL;
    return text ? text : "";
}

char *tarngl_take_drag_and_drop() {
    char *path = _drag_and_drop_path;
    _drag_and_drop_path = nullptr;
    return path;
}

void tarngl_change_icon(const char *path) {
    if (!_tarngl_platform->set_icon) return; // not even read: nothing would show it
    int64_t width = 0, height = 0;
    uint8_t *data = NULL;
    if (!tarngl_sys_load_png(path, &width, &height, &data)) return;
    if (_tarngl_platform->set_icon) _tarngl_platform->set_icon((int)width, (int)height, data);
    free(data);
}

void tarngl_grab_focus() {
    if (_tarngl_platform->grab_focus) _tarngl_platform->grab_focus();
}
