#pragma once
// Frame profiler: update, per-section GPU and total frame time, reported every 60 frames.

void tarngl_profile_init();
void tarngl_profile_start_frame();
void tarngl_profile_start_drawing();
void tarngl_profile_gpu_section(const char *name);
void tarngl_profile_end_frame();
void tarngl_profile_should_report(bool on);
void tarngl_profile_shutdown();
