#pragma once
// The device-independent half of input: one sample of the raw sources in, held and pressed
// flags out. Pure, so tests and tools can drive it with made-up devices; a platform fills the
// sample (input_raw.h, sys/platform.h).
#include <cstdint>

#include "tarngl/input_names.h"
#include "tarngl/input_raw.h"
#include "tarngl/math.h"

struct tarngl_input_state {
    bool held[TARNGL_INPUT_MAX];
    bool pressed[TARNGL_INPUT_MAX];
    tarngl_fvec joystick;  // left stick merged with the direction keys
    tarngl_fvec joystick2; // right stick
    tarngl_fvec joystick3; // triggers
    tarngl_ivec mouse_pos; // window coordinates, truncated
    bool touch;            // the pointer is a finger on a touch screen
    bool z_in_chord;       // Z went down with Ctrl and is still down
};

// Advances state by one update from a raw sample (the previous held flags and the analogue
// vectors that a device does not rewrite are taken from state).
void _tarngl_input_map(const tarngl_input_raw *raw, tarngl_input_state *state);
// Controller style of a device: 0 none, 1 any other, 2 PlayStation-like.
int64_t _tarngl_input_style(bool present, const char *name);
// Dead zone of one raw axis value.
double _tarngl_input_dead_zone(float a);
