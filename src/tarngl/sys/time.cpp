// The engine's clock, for every platform: seconds on the monotonic clock, which neither clock
// changes nor suspends move backwards, counted from the start of set-up.
#include <ctime>

#include "tarngl/sys.h"
#include "tarngl/sys/platform.h"

static double _tarngl_sys_monotonic() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static double _clock_start = _tarngl_sys_monotonic();

void _tarngl_sys_start_clock() {
    _clock_start = _tarngl_sys_monotonic();
}

double tarngl_sys_get_time() {
    return _tarngl_sys_monotonic() - _clock_start;
}

double tarngl_sys_getTime() {
    return tarngl_sys_get_time();
}
