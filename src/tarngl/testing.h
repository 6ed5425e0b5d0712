#pragma once
// The engine's test hooks: read-backs of state the public calls do not show, and ways in that
// only tests and tools take. The pure halves they also drive are declared with the product
// (tarngl/input_map.h, tarngl/sys/layout.h) and come in through this header. No module includes
// it: the modules define these hooks, and a definition that drifts from its declaration here
// fails to link the tests.
#include <cstdint>

#include "tarngl/input_map.h"
#include "tarngl/sound.h"
#include "tarngl/sys.h"
#include "tarngl/sys/layout.h"

// ---- frames --------------------------------------------------------------------------------

// The capture the next tarngl_sys_draw_finish will serve (tarngl_sys_capture_frame_to_data).
tarngl_frame_capture _tarngl_sys_capture_request();

// ---- input -------------------------------------------------------------------------------

// Runs one update of the module's state from a raw sample instead of the devices; this is what
// tarngl_input_update does after sampling, and lets tests and tools drive the module.
void _tarngl_input_apply_raw(const tarngl_input_raw *raw);

// ---- sound: a window into the module, so tests need no sound headers of their own ---------

// True while the module runs on its silent device (no playback device could be opened).
bool _tarngl_sound_is_silent();
// Mixes the next frames of the silent device into out (2 floats a frame). Does nothing on a
// playback device.
void _tarngl_sound_render(float *out, int32_t frames);

// One loop as the module holds it (tarngl_sound_probe in tarngl/sound.h).
tarngl_sound_probe _tarngl_loop_probe(int32_t id);
// The listener as the module holds it.
tarngl_listener_probe _tarngl_listener_probe();

// Sources the module holds for one-shot sounds (playing or finished and not yet reused).
int32_t _tarngl_sound_num_voices();
