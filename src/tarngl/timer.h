#pragma once
// Fixed-step update clock over the window library's timer.
#include <cstdint>

void tarngl_timer_init();
double tarngl_timer_tick();
bool tarngl_timer_should_do_frame(double rate);
double tarngl_timer_frame_completage(double rate);
int64_t tarngl_timer_fps();
// Seconds from now until the next update is due (0 when one is due already): how long a loop
// that has nothing new to draw can sleep.
double tarngl_timer_until_update();
// The loop was away from its passes (a modal dialog, a minimized window's waits): that time is
// no pass. The next tick counts from now, and the rate's one-second window starts over, so
// that no rate is logged for passes that were never drawn.
void tarngl_timer_resync();

// Replaces the clock (tarngl_sys_get_time by default); tests drive the timer with a fake one.
// Passing nullptr restores the default.
void tarngl_timer_set_clock(double (*clock)());
