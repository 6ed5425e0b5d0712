#pragma once
// The program's keyboard shortcuts: which of them the keys pressed in this update ask for.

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
