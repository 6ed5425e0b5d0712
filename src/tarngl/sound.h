#pragma once
// One-shot sounds and steerable loops addressed by caller-chosen ids.
#include <cstdint>

#include "tarngl/math.h"

void tarngl_sound_init();
// As tarngl_sound_init, on the silent device from the start: for a run that plays to no one
// (a render from the command line), which then spares the search for a sound server.
void tarngl_sound_init_silent();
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

// ---- What the module holds, as its read-backs (tarngl/testing.h) give it

// Sample rate of the silent device; it renders interleaved stereo floats.
constexpr int32_t TARNGL_SOUND_SILENT_RATE = 44100;

// What the engine holds for one loop, read back as it stands.
struct tarngl_sound_probe {
    bool has_sound; // false when the loop's file could not be loaded
    bool playing, paused, looping, relative;
    float gain, pitch;
    float position[3], velocity[3];
    int32_t sample_offset; // frames into the sound
    int32_t frequency;     // sample rate of the decoded sound
};

// The listener as the engine holds it, in the engine's right-handed space.
struct tarngl_listener_probe {
    float gain;
    float position[3], velocity[3];
    float at[3], up[3];
};
