// The keyboard's shortcuts as the program reads them, from made-up key samples.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>

#include "keys.h"
#include "tarngl/input.h"
#include "tarngl/testing.h"

namespace {

tarngl_input_raw raw_zero() {
    tarngl_input_raw raw;
    memset(&raw, 0, sizeof(raw));
    return raw;
}

struct Chord {
    const char *name;
    bool shift;
    int letter; // GLFW key code
    holm_shortcuts want;
};

const Chord kChords[] = {
    {"ctrl+z", false, GLFW_KEY_Z, {true, false, false, false}},
    {"ctrl+shift+z", true, GLFW_KEY_Z, {false, true, false, false}},
    {"ctrl+y", false, GLFW_KEY_Y, {false, true, false, false}},
    {"ctrl+c", false, GLFW_KEY_C, {false, false, true, false}},
    {"ctrl+v", false, GLFW_KEY_V, {false, false, false, true}},
    {"ctrl+shift+v", true, GLFW_KEY_V, {false, false, false, false}},
    {"ctrl+x", false, GLFW_KEY_X, {false, false, false, false}},
};

void expect_shortcuts(const holm_shortcuts &got, const holm_shortcuts &want, const char *how) {
    EXPECT_EQ(got.undo, want.undo) << how;
    EXPECT_EQ(got.redo, want.redo) << how;
    EXPECT_EQ(got.copy, want.copy) << how;
    EXPECT_EQ(got.paste, want.paste) << how;
}

// Each chord held down across two samples, as a slow hand presses it.
TEST(Shortcuts, HeldChordsAskForTheirsOnly) {
    for (const Chord &c : kChords) {
        tarngl_input_raw raw = raw_zero();
        _tarngl_input_apply_raw(&raw);
        raw.keys[GLFW_KEY_LEFT_CONTROL] = true;
        raw.keys[GLFW_KEY_LEFT_SHIFT] = c.shift;
        _tarngl_input_apply_raw(&raw);
        expect_shortcuts(holm_shortcuts_pressed(), holm_shortcuts_zero, c.name);
        raw.keys[c.letter] = true;
        _tarngl_input_apply_raw(&raw);
        expect_shortcuts(holm_shortcuts_pressed(), c.want, c.name);
        // Held on, it asks once.
        _tarngl_input_apply_raw(&raw);
        expect_shortcuts(holm_shortcuts_pressed(), holm_shortcuts_zero, c.name);
    }
}

// Each chord pressed and let go between two samples: only the key events saw it.
TEST(Shortcuts, QuickChordsAskForTheirsOnly) {
    for (const Chord &c : kChords) {
        tarngl_input_raw raw = raw_zero();
        _tarngl_input_apply_raw(&raw);
        uint32_t bit = 1u << (c.letter - GLFW_KEY_A);
        raw.ctrl_letters = bit;
        raw.ctrl_shift_letters = c.shift ? bit : 0;
        _tarngl_input_apply_raw(&raw);
        expect_shortcuts(holm_shortcuts_pressed(), c.want, c.name);
    }
}

} // namespace
