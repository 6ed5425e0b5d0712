// The frame profiler: CPU times from the platform's clock, GPU times from the GL timer queries,
// both handed down by sys at set-up (profile_clock.h). The frame calls drive it.
#include "tarngl/profile.h"

#include <cstddef>
#include <cstdint>

#include "tarngl/log.h"
#include "tarngl/profile_clock.h"

struct tarngl_gpu_event {
    const char *name; // the caller's text
    double time;      // GPU seconds summed since the last report
};

constexpr int64_t TARNGL_MAX_GPU_EVENTS = 16;

static unsigned int _front_queries[TARNGL_MAX_GPU_EVENTS];
static unsigned int _back_queries[TARNGL_MAX_GPU_EVENTS];
static bool _front = true;
static bool _first = true;
static double _frame_start = 0;
static double _frame_update = 0;
static double _frame_total = 0;
static int64_t _frames = 0;
static bool _should_report = false;
static tarngl_gpu_event gpu_events[TARNGL_MAX_GPU_EVENTS];
static int64_t next_gpu_event = 0;
// A query of this frame is open: only then may one be ended.
static bool _query_open = false;
// Sections the previous frame actually measured, so only queries it began are waited for.
static int64_t _previous_sections = 0;

static _tarngl_profile_clock _clock = {};

void _tarngl_profile_use_clock(const _tarngl_profile_clock &clock) {
    _clock = clock;
}

static unsigned int *_current_queries() {
    return _front ? _front_queries : _back_queries;
}

void tarngl_profile_init() {
    _clock.timer_create(TARNGL_MAX_GPU_EVENTS, _front_queries);
    _clock.timer_create(TARNGL_MAX_GPU_EVENTS, _back_queries);
    _first = true;
    _front = true;
    _should_report = false;
    _frame_start = 0;
    _frame_update = 0;
    _frame_total = 0;
    _frames = 0;
    for (tarngl_gpu_event &event : gpu_events)
        event = {NULL, 0};
    next_gpu_event = 0;
    _query_open = false;
    _previous_sections = 0;
}

void tarngl_profile_start_frame() {
    _frame_start = _clock.time();
}

void tarngl_profile_start_drawing() {
    _frame_update += _clock.time() - _frame_start;
    if (_query_open) _clock.timer_end();
    next_gpu_event = 0;
    gpu_events[0].name = "start_drawing";
    _clock.timer_begin(_current_queries()[0]);
    _query_open = true;
    next_gpu_event = 1;
}

void tarngl_profile_gpu_section(const char *name) {
    // Outside drawing there is no frame to measure; past 16 sections the last one runs on.
    if (!_query_open || next_gpu_event >= TARNGL_MAX_GPU_EVENTS) return;
    _clock.timer_end();
    gpu_events[next_gpu_event].name = name;
    _clock.timer_begin(_current_queries()[next_gpu_event]);
    next_gpu_event += 1;
}

static void _tarngl_profile_report() {
    const double F = 1.0 / 60;
    double gpu = 0;
    for (int64_t k = 0; k < next_gpu_event; k++) {
        double a = gpu_events[k].time / 60;
        if (_should_report) TARNGL_LOG("%.1f%% %s", a / F * 100, gpu_events[k].name);
        gpu += a;
        gpu_events[k].name = NULL;
        gpu_events[k].time = 0;
    }
    if (_should_report)
        TARNGL_LOG("update %.2f%% gpu %.2f%% total %.2f%%", (_frame_update / 60) / F * 100,
                   gpu / F * 100, (_frame_total / 60) / F * 100);
    _frame_update = 0;
    _frame_total = 0;
}

void tarngl_profile_end_frame() {
    // A frame drawn without tarngl_sys_draw_init measured nothing and has nothing to read into.
    if (!_query_open) next_gpu_event = 0;
    int64_t sections = next_gpu_event;
    if (_query_open) _clock.timer_end();
    _query_open = false;
    if (!_first && _previous_sections > 0) {
        unsigned int *previous = _front ? _back_queries : _front_queries;
        // The sections are taken to be the same from frame to frame.
        int64_t count = _previous_sections < next_gpu_event ? _previous_sections : next_gpu_event;
        double seconds[TARNGL_MAX_GPU_EVENTS] = {};
        _clock.timer_collect(previous, _previous_sections - 1, count, seconds);
        for (int64_t k = 0; k < count; k++)
            gpu_events[k].time += seconds[k];
    }
    _previous_sections = sections;
    _front = !_front;
    _first = false;
    _frame_total += _clock.time() - _frame_start;
    if (_frames < 59) {
        _frames += 1;
        return;
    }
    _frames = 0;
    _tarngl_profile_report();
}

void tarngl_profile_should_report(bool on) {
    _should_report = on;
}

void tarngl_profile_shutdown() {
    _clock.timer_delete(TARNGL_MAX_GPU_EVENTS, _front_queries);
    _clock.timer_delete(TARNGL_MAX_GPU_EVENTS, _back_queries);
}
