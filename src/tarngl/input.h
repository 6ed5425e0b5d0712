#pragma once
// Keyboard, mouse, wheel and the first game controller as 35 logical inputs with held and
// pressed flags, three analogue vectors and the cursor position.
#include <cstdint>

#include "tarngl/math.h"

enum tarngl_input : uint32_t {
    TARNGL_INPUT_UP = 0,
    TARNGL_INPUT_RIGHT,
    TARNGL_INPUT_DOWN,
    TARNGL_INPUT_LEFT,
    TARNGL_INPUT_KEY_Q,
    TARNGL_INPUT_KEY_E,
    TARNGL_INPUT_KEY_UP,
    TARNGL_INPUT_KEY_RIGHT,
    TARNGL_INPUT_KEY_DOWN,
    TARNGL_INPUT_KEY_LEFT,
    TARNGL_INPUT_ESC,
    TARNGL_INPUT_A,
    TARNGL_INPUT_B,
    TARNGL_INPUT_X,
    TARNGL_INPUT_Y,
    TARNGL_INPUT_START,
    TARNGL_INPUT_KEY_N,
    TARNGL_INPUT_0,
    TARNGL_INPUT_1,
    TARNGL_INPUT_2,
    TARNGL_INPUT_3,
    TARNGL_INPUT_4,
    TARNGL_INPUT_5,
    TARNGL_INPUT_6,
    TARNGL_INPUT_7,
    TARNGL_INPUT_8,
    TARNGL_INPUT_9,
    TARNGL_INPUT_KEY_SEMICOLON,
    TARNGL_INPUT_KEY_APOSTROPHE,
    TARNGL_INPUT_MOUSE_LEFT,
    TARNGL_INPUT_MOUSE_RIGHT,
    TARNGL_INPUT_MOUSE_MIDDLE,
    TARNGL_INPUT_SCROLL_NEGATIVE,
    TARNGL_INPUT_SCROLL_POSITIVE,
    TARNGL_INPUT_ANY,
    TARNGL_INPUT_MAX,
};

void tarngl_input_init();
void tarngl_input_shutdown();
void tarngl_input_update();
bool tarngl_input_held(uint32_t input);
bool tarngl_input_pressed(uint32_t input);
// The cursor on the frame the window shows: window pixels from the frame's top-left corner
// divided by pixel_size (> 0); the frame's own scale gives its framebuffer pixels.
tarngl_ivec tarngl_input_mouse_pos(int32_t pixel_size);
tarngl_fvec tarngl_input_joystick();
tarngl_fvec tarngl_input_joystick2();
tarngl_fvec tarngl_input_joystick3();
int64_t tarngl_input_get_joystick_style();

// ---- The device-independent half, kept pure so it can be driven by made-up devices ----

constexpr int32_t TARNGL_INPUT_NUM_KEYS = 349; // GLFW key codes 0..348

// One sample of every raw source, as the window library reports it.
struct tarngl_input_raw {
    bool keys[TARNGL_INPUT_NUM_KEYS]; // indexed by GLFW key code; true while pressed
    bool mouse_buttons[3];            // left, right, middle
    double scroll;                    // vertical scroll since the last update
    double mouse_x, mouse_y;          // cursor, window coordinates
    bool joystick_present;            // controller 0
    const char *joystick_name;
    const float *axes;
    int32_t num_axes;
    const unsigned char *buttons;
    int32_t num_buttons;
};

struct tarngl_input_state {
    bool held[TARNGL_INPUT_MAX];
    bool pressed[TARNGL_INPUT_MAX];
    tarngl_fvec joystick;  // left stick merged with the direction keys
    tarngl_fvec joystick2; // right stick
    tarngl_fvec joystick3; // triggers
    tarngl_ivec mouse_pos; // window coordinates, truncated
};

// Advances state by one update from a raw sample (the previous held flags and the analogue
// vectors that a device does not rewrite are taken from state).
void _tarngl_input_map(const tarngl_input_raw *raw, tarngl_input_state *state);
// Controller style of a device: 0 none, 1 any other, 2 PlayStation-like.
int64_t _tarngl_input_style(bool present, const char *name);
// Dead zone of one raw axis value.
double _tarngl_input_dead_zone(float a);
// Runs one update of the module's state from a raw sample instead of the devices; this is what
// tarngl_input_update does after sampling, and lets tests and tools drive the module.
void _tarngl_input_apply_raw(const tarngl_input_raw *raw);
