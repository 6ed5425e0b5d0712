#include "keys.h"

#include "tarngl/input.h"

const holm_shortcuts holm_shortcuts_zero = {false, false, false, false};

// Ctrl and the letter, without Shift.
static bool _holm_ctrl_only(char letter) {
    return tarngl_input_ctrl_pressed(letter) && !tarngl_input_ctrl_shift_pressed(letter);
}

holm_shortcuts holm_shortcuts_pressed() {
    holm_shortcuts out = holm_shortcuts_zero;
    out.undo = _holm_ctrl_only('z');
    out.redo = tarngl_input_ctrl_shift_pressed('z') || _holm_ctrl_only('y');
    out.copy = tarngl_input_ctrl_pressed('c');
    out.paste = _holm_ctrl_only('v');
    return out;
}
