#pragma once
// Keyboard, mouse, wheel and the first game controller as 35 logical inputs with held and
// pressed flags, three analogue vectors and the cursor position.
#include <cstdint>

#include "tarngl/input_names.h"
#include "tarngl/math.h"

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
