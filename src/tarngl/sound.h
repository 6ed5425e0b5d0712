#pragma once
// One-shot sounds and steerable loops addressed by caller-chosen ids.
#include <cstdint>

#include "tarngl/math.h"

void tarngl_sound_init();
void tarngl_sound_shutdown();
void tarngl_sound_update();
void tarngl_sound_volume(float volume);
void tarngl_sound_sfx_volume(float volume);
void tarngl_sound_add(int32_t id, const char *filename);
void tarngl_sound_play(int32_t id, float volume, float speed);
void tarngl_loop_add(int32_t id, const char *filename);
void tarngl_loop_add_positional(int32_t id, const char *filename);
void tarngl_loop_volume(int32_t id, float volume);
void tarngl_loop_set_paused(int32_t id, bool paused);
void tarngl_loop_seek(int32_t id, float seconds);
void tarngl_loop_frequency(int32_t id, float speed);
void tarngl_loop_set_listener(tarngl_fvec pos, tarngl_fvec speed, double angle);
void tarngl_loop_set_position(int32_t id, tarngl_fvec pos, tarngl_fvec speed);
