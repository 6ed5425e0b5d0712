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
// A shortcut: the letter's key (A..Z, either case) went down in this update while a Ctrl key
// was held. The letter's own input (C is also X, V also Y) is reported as usual.
// Also a chord pressed and let go between two updates, as the key events had it. Shift may be
// held as well; tarngl_input_ctrl_shift_pressed: it was.
bool tarngl_input_ctrl_pressed(char letter);
bool tarngl_input_ctrl_shift_pressed(char letter);
// Keys without a logical input of their own, by their GLFW code.
enum : int32_t {
    TARNGL_KEY_F1 = 290,
    TARNGL_KEY_F11 = 300,
};
// The key went down in this update.
bool tarngl_input_key_pressed(int32_t key);
// Some key of the keyboard (any of them, mapped or not) went down in this update.
bool tarngl_input_any_key_pressed();
// The cursor on the frame the window shows: window pixels from the frame's top-left corner
// divided by pixel_size (> 0); the frame's own scale gives its framebuffer pixels.
tarngl_ivec tarngl_input_mouse_pos(int32_t pixel_size);
// Whether the pointer is a finger on a touch screen (the browser's), not a mouse: its latest
// press or move came from a touch. A touch reads as the mouse's left button and position.
bool tarngl_input_touch();
tarngl_fvec tarngl_input_joystick();
tarngl_fvec tarngl_input_joystick2();
tarngl_fvec tarngl_input_joystick3();
int64_t tarngl_input_get_joystick_style();
