#pragma once
// The program's keyboard shortcuts: which of them the keys pressed in this update ask for; the
// table of controls the F1 card shows (and its test reads); the card's opening and closing.
#include <cstdint>
#include <string>

struct holm_shortcuts {
    bool undo;  // Ctrl+Z
    bool redo;  // Ctrl+Shift+Z, Ctrl+Y
    bool copy;  // Ctrl+C
    bool paste; // Ctrl+V
};
extern const holm_shortcuts holm_shortcuts_zero;

// The shortcuts pressed in this update. A chord with Shift is its own: Ctrl+Shift+Z redoes and
// does not also undo, and Ctrl+Shift+V (a terminal's paste) pastes nothing.
holm_shortcuts holm_shortcuts_pressed();

// What a key of the card's table does, so that a test can press it and see.
enum holm_control_does : uint32_t {
    HOLM_DOES_INPUT = 0, // presses the logical input `input`
    HOLM_DOES_KEY = 1,   // is read as that key itself (F1, F11)
    HOLM_DOES_UNDO = 2,
    HOLM_DOES_REDO = 3,
    HOLM_DOES_COPY = 4,
    HOLM_DOES_PASTE = 5,
};
struct holm_control_key {
    const char *name; // as the card writes it; null after the control's last
    int32_t key;      // its GLFW key code; 0: not a key (a click, a drag, the pad, a drop)
    bool ctrl, shift; // held with it
    holm_control_does does;
    uint32_t input; // with HOLM_DOES_INPUT
};
enum : int32_t {
    HOLM_CONTROL_KEYS = 4,
    // The card's columns, in characters: the keys, then what they do.
    HOLM_CONTROL_KEYS_CHARS = 24,
    HOLM_CONTROL_ACTION_CHARS = 38,
};
struct holm_control {
    holm_control_key keys[HOLM_CONTROL_KEYS];
    const char *action;
};
// The controls, in the card's order.
const holm_control *holm_controls(int64_t *count);
// A control's keys as the card's left column writes them: their names, ", " between.
std::string holm_control_keys_text(const holm_control *control);

// The card of controls over one update: F1 opens it; while it is open any press closes it,
// except a lone Shift, Ctrl, Alt or Super (so that the whole chord closes it and does nothing).
// True when this update's input is free for the rest of the program: not while the card is
// open, nor in the update that opened or closed it.
bool holm_help_card_update(bool *open);
