#include "tarngl/profile.h"

#ifdef __EMSCRIPTEN__
// WebGL 2 has no timer queries (their extension is withheld by browsers): the GPU sections
// measure nothing there and the CPU times are reported alone.
#include <GLES3/gl3.h>
#else
#include <GL/glew.h>
#define TARNGL_PROFILE_GPU 1
#endif

#include <cstdint>

#include "tarngl/log.h"
#include "tarngl/sys.h"

struct tarngl_gpu_event {
    const char *name; // the caller's text
    double time;      // GPU seconds summed since the last report
};

constexpr int64_t TARNGL_MAX_GPU_EVENTS = 16;

static GLuint _front_queries[TARNGL_MAX_GPU_EVENTS];
static GLuint _back_queries[TARNGL_MAX_GPU_EVENTS];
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

static GLuint *_current_queries() {
    return _front ? _front_queries : _back_queries;
}

#ifdef TARNGL_PROFILE_GPU
static void _tarngl_profile_begin(GLuint query) {
    glBeginQuery(GL_TIME_ELAPSED, query);
}

static void _tarngl_profile_end() {
    glEndQuery(GL_TIME_ELAPSED);
}

// Waits for the last of the first count queries, then adds each one's time to its section.
static void _tarngl_profile_collect(const GLuint *queries, int64_t last, int64_t count) {
    GLint available = 0;
    while (!available)
        glGetQueryObjectiv(queries[last], GL_QUERY_RESULT_AVAILABLE, &available);
    for (int64_t k = 0; k < count; k++) {
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(queries[k], GL_QUERY_RESULT, &nanoseconds);
        gpu_events[k].time += (double)nanoseconds / 1e9;
    }
}
#else
static void _tarngl_profile_begin(GLuint) {}
static void _tarngl_profile_end() {}
static void _tarngl_profile_collect(const GLuint *, int64_t, int64_t) {}
#endif

void tarngl_profile_init() {
#ifdef TARNGL_PROFILE_GPU
    glGenQueries(TARNGL_MAX_GPU_EVENTS, _front_queries);
    glGenQueries(TARNGL_MAX_GPU_EVENTS, _back_queries);
#endif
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
    _frame_start = tarngl_sys_get_time();
}

void tarngl_profile_start_drawing() {
    _frame_update += tarngl_sys_get_time() - _frame_start;
    if (_query_open) _tarngl_profile_end();
    next_gpu_event = 0;
    gpu_events[0].name = "start_drawing";
    _tarngl_profile_begin(_current_queries()[0]);
    _query_open = true;
    next_gpu_event = 1;
}

void tarngl_profile_gpu_section(const char *name) {
    // Outside drawing there is no frame to measure; past 16 sections the last one runs on.
    if (!_query_open || next_gpu_event >= TARNGL_MAX_GPU_EVENTS) return;
    _tarngl_profile_end();
    gpu_events[next_gpu_event].name = name;
    _tarngl_profile_begin(_current_queries()[next_gpu_event]);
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
    if (_query_open) _tarngl_profile_end();
    _query_open = false;
    if (!_first && _previous_sections > 0) {
        GLuint *previous = _front ? _back_queries : _front_queries;
        // The sections are taken to be the same from frame to frame.
        int64_t count = _previous_sections < next_gpu_event ? _previous_sections : next_gpu_event;
        _tarngl_profile_collect(previous, _previous_sections - 1, count);
    }
    _previous_sections = sections;
    _front = !_front;
    _first = false;
    _frame_total += tarngl_sys_get_time() - _frame_start;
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
#ifdef TARNGL_PROFILE_GPU
    glDeleteQueries(TARNGL_MAX_GPU_EVENTS, _front_queries);
    glDeleteQueries(TARNGL_MAX_GPU_EVENTS, _back_queries);
#endif
}
