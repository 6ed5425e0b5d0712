#pragma once
// One sample of the raw input sources, as a platform fills it (sys/platform.h) and the mapping
// reads it (input_map.h). A header of its own so that the sys layer, which stands under input,
// needs nothing of input.h.
#include <cstdint>

constexpr int32_t TARNGL_INPUT_NUM_KEYS = 349; // GLFW key codes 0..348

// One sample of every raw source, as the window library reports it.
struct tarngl_input_raw {
    bool keys[TARNGL_INPUT_NUM_KEYS]; // indexed by GLFW key code; true while pressed
    bool mouse_buttons[3];            // left, right, middle
    double scroll;                    // vertical scroll since the last update
    double mouse_x, mouse_y;          // cursor, window coordinates
    bool touch;                       // the pointer is a finger on a touch screen
    // Letters (bit i: 'A' + i) pressed with Ctrl, and with Ctrl and Shift, since the last
    // sample, as the key events had them: a chord pressed and let go between two samples.
    uint32_t ctrl_letters, ctrl_shift_letters;
    bool joystick_present; // controller 0
    const char *joystick_name;
    const float *axes;
    int32_t num_axes;
    const unsigned char *buttons;
    int32_t num_buttons;
};
