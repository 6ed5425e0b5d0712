#include "tarngl/timer.h"

#include "tarngl/log.h"
#include "tarngl/sys.h"

// A long stall credits at most this much: the simulation falls behind instead of bursting.
static const double _TARNGL_TIMER_MAX_STEP = 1.0 / 30;

static double (*_tarngl_timer_clock)() = tarngl_sys_get_time;
static double _tarngl_timer_now = 0.0;
static double _tarngl_timer_then = 0.0;
static double _tarngl_timer_elapsed_time = 0.0;
static int64_t _tarngl_timer_frames = 0;
static double _tarngl_timer_fps_timer = 0.0;
static int64_t _tarngl_timer_fps = 60;

void tarngl_timer_set_clock(double (*clock)()) {
    _tarngl_timer_clock = clock ? clock : tarngl_sys_get_time;
}

void tarngl_timer_init() {
    _tarngl_timer_now = _tarngl_timer_clock();
    _tarngl_timer_then = _tarngl_timer_now;
    _tarngl_timer_elapsed_time = 0.0;
    _tarngl_timer_frames = 0;
    _tarngl_timer_fps_timer = 0.0;
    _tarngl_timer_fps = 60;
}

double tarngl_timer_tick() {
    _tarngl_timer_then = _tarngl_timer_now;
    _tarngl_timer_now = _tarngl_timer_clock();
    double dt = _tarngl_timer_now - _tarngl_timer_then;
    double step = dt < _TARNGL_TIMER_MAX_STEP ? dt : _TARNGL_TIMER_MAX_STEP;
    _tarngl_timer_elapsed_time += step;

    _tarngl_timer_frames += 1;
    _tarngl_timer_fps_timer += dt;
    if (_tarngl_timer_fps_timer >= 1.0) {
        _tarngl_timer_fps = _tarngl_timer_frames;
        if (_tarngl_timer_frames <= 54) TARNGL_LOG("fps: %d", (int)_tarngl_timer_frames);
        // Keep the remainder so that windows stay one second long on average.
        _tarngl_timer_fps_timer -= 1.0;
        _tarngl_timer_frames = 0;
    }
    return step;
}

bool tarngl_timer_should_do_frame(double rate) {
    // Not negative (0 included) means an update is due.
    if (_tarngl_timer_elapsed_time < 0) return false;
    _tarngl_timer_elapsed_time += -1 / rate;
    return true;
}

double tarngl_timer_frame_completage(double rate) {
    return _tarngl_timer_elapsed_time / (1 / rate) + 1;
}

void tarngl_timer_resync() {
    _tarngl_timer_now = _tarngl_timer_clock();
    _tarngl_timer_then = _tarngl_timer_now;
    _tarngl_timer_frames = 0;
    _tarngl_timer_fps_timer = 0.0;
}

int64_t tarngl_timer_fps() {
    return _tarngl_timer_fps;
}

double tarngl_timer_until_update() {
    // The accumulator owes time as of the latest tick; what has passed since counts too.
    double wait = -_tarngl_timer_elapsed_time - (_tarngl_timer_clock() - _tarngl_timer_now);
    return wait > 0 ? wait : 0;
}
