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

// ---- For tests only: a window into the engine, so tests need no sound headers of their own ----

// Sample rate of the silent device; it renders interleaved stereo floats.
constexpr int32_t TARNGL_SOUND_SILENT_RATE = 44100;

// True while the module runs on its silent device (no playback device could be opened).
bool _tarngl_sound_is_silent();
// Mixes the next frames of the silent device into out (2 floats a frame). Does nothing on a
// playback device.
void _tarngl_sound_render(float *out, int32_t frames);

// What the engine holds for one loop, read back as it stands.
struct tarngl_sound_probe {
    bool has_sound; // false when the loop's file could not be loaded
    bool playing, paused, looping, relative;
    float gain, pitch;
    float position[3], velocity[3];
    int32_t sample_offset; // frames into the sound
    int32_t frequency;     // sample rate of the decoded sound
};
tarngl_sound_probe _tarngl_loop_probe(int32_t id);

// The listener as the engine holds it, in the engine's right-handed space.
struct tarngl_listener_probe {
    float gain;
    float position[3], velocity[3];
    float at[3], up[3];
};
tarngl_listener_probe _tarngl_listener_probe();

// Sources the module holds for one-shot sounds (playing or finished and not yet reused).
int32_t _tarngl_sound_num_voices();
