#pragma once
// What the profiler measures with: a clock and the GPU's timer queries. The frame calls of sys
// drive the profiler, so it stands under sys and cannot reach up into it for these; sys hands
// them down at set-up, before tarngl_profile_init, from its platform and its GL level.
#include <cstdint>

struct _tarngl_profile_clock {
    double (*time)(); // seconds, monotonic
    // The queries are GL names (GLuint); without timer queries each call does nothing.
    void (*timer_create)(int32_t count, unsigned int *queries);
    void (*timer_delete)(int32_t count, const unsigned int *queries);
    void (*timer_begin)(unsigned int query);
    void (*timer_end)();
    // Waits for queries[last], then adds each of the first count results (seconds) to seconds[k].
    void (*timer_collect)(const unsigned int *queries, int64_t last, int64_t count,
                          double *seconds);
};

void _tarngl_profile_use_clock(const _tarngl_profile_clock &clock);
