#include "keys.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "tarngl/input.h"
#include "tarngl/input_raw.h"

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

// Each key a person can press is named with what it does; the names are the font's (letters,
// digits and , . : ' - only).
static const holm_control _holm_controls[] = {
    {{{"esc", GLFW_KEY_ESCAPE, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_ESC},
      {"b", GLFW_KEY_B, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_START},
      {"pad start", 0, false, false, HOLM_DOES_INPUT, 0}},
     "open or close the menu"},
    {{{"arrows", GLFW_KEY_UP, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_KEY_UP},
      {"wasd", GLFW_KEY_W, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_KEY_UP},
      {"hjkl", GLFW_KEY_K, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_KEY_UP}},
     "push, tilt the camera: drag, stick too"},
    {{{"up", GLFW_KEY_UP, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_UP},
      {"down", GLFW_KEY_DOWN, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_DOWN},
      {"point", 0, false, false, HOLM_DOES_INPUT, 0}},
     "move through the menu"},
    {{{"enter", GLFW_KEY_ENTER, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_A},
      {"space", GLFW_KEY_SPACE, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_A},
      {"z", GLFW_KEY_Z, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_A},
      {"pad a", 0, false, false, HOLM_DOES_INPUT, 0}},
     "act: open a submenu, press, click"},
    {{{"left", GLFW_KEY_LEFT, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_LEFT},
      {"right", GLFW_KEY_RIGHT, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_RIGHT},
      {"click", 0, false, false, HOLM_DOES_INPUT, 0}},
     "change a slider or a list"},
    {{{"hold enter", GLFW_KEY_ENTER, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_A},
      {"space", GLFW_KEY_SPACE, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_A},
      {"z", GLFW_KEY_Z, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_A}},
     "with left, right: bigger steps"},
    {{{"x", GLFW_KEY_X, false, false, HOLM_DOES_INPUT, TARNGL_INPUT_B},
      {"pad b", 0, false, false, HOLM_DOES_INPUT, 0}},
     "step back out of a submenu"},
    {{{"ctrl-c", GLFW_KEY_C, true, false, HOLM_DOES_COPY, 0},
      {"ctrl-v", GLFW_KEY_V, true, false, HOLM_DOES_PASTE, 0}},
     "copy, paste the island's code"},
    {{{"ctrl-z", GLFW_KEY_Z, true, false, HOLM_DOES_UNDO, 0}}, "undo the last change"},
    {{{"ctrl-shift-z", GLFW_KEY_Z, true, true, HOLM_DOES_REDO, 0},
      {"ctrl-y", GLFW_KEY_Y, true, false, HOLM_DOES_REDO, 0}},
     "redo it"},
    {{{"drop a file it saved", 0, false, false, HOLM_DOES_INPUT, 0}},
     "gif webp mp4 webm png json, 3d models"},
    {{{"f11", GLFW_KEY_F11, false, false, HOLM_DOES_KEY, 0}}, "full screen and back"},
    {{{"menu: save gif, quit", 0, false, false, HOLM_DOES_INPUT, 0}},
     "a turn or a 3d model, end the program"},
    {{{"f1", GLFW_KEY_F1, false, false, HOLM_DOES_KEY, 0}}, "this card: any key closes it"},
};

const holm_control *holm_controls(int64_t *count) {
    *count = (int64_t)(sizeof(_holm_controls) / sizeof(_holm_controls[0]));
    return _holm_controls;
}

std::string holm_control_keys_text(const holm_control *control) {
    std::string text;
    for (const holm_control_key &k : control->keys) {
        if (!k.name) break;
        if (!text.empty()) text += ", ";
        text += k.name;
    }
    return text;
}

// A key went down in this update, Shift, Ctrl, Alt and Super aside.
static bool _holm_key_pressed_but_modifiers() {
    for (int32_t key = 0; key < TARNGL_INPUT_NUM_KEYS; key++) {
        if (key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER) continue;
        if (tarngl_input_key_pressed(key)) return true;
    }
    return false;
}

bool holm_help_card_update(bool *open) {
    bool was_open = *open;
    if (was_open && (_holm_key_pressed_but_modifiers() || tarngl_input_pressed(TARNGL_INPUT_ANY)))
        *open = false;
    else if (!was_open && tarngl_input_key_pressed(TARNGL_KEY_F1))
        *open = true;
    return !was_open && !*open;
}
