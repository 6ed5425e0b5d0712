// The keyboard's shortcuts as the program reads them, from made-up key samples.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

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

// One update with these keys down (GLFW codes), after one with none.
void press_alone(std::initializer_list<int> keys) {
    tarngl_input_raw raw = raw_zero();
    _tarngl_input_apply_raw(&raw);
    for (int key : keys)
        raw.keys[key] = true;
    _tarngl_input_apply_raw(&raw);
}

bool does(const holm_control_key &k) {
    holm_shortcuts s = holm_shortcuts_pressed();
    switch (k.does) {
    case HOLM_DOES_INPUT:
        return tarngl_input_pressed(k.input);
    case HOLM_DOES_KEY:
        return tarngl_input_key_pressed(k.key);
    case HOLM_DOES_UNDO:
        return s.undo;
    case HOLM_DOES_REDO:
        return s.redo;
    case HOLM_DOES_COPY:
        return s.copy;
    case HOLM_DOES_PASTE:
        return s.paste;
    }
    return false;
}

// The card is drawn from this table: each key it names does what its row says, pressed the
// way the card writes it, and every row fits the card's columns.
TEST(ControlsCard, EveryKeyItNamesDoesWhatItSays) {
    int64_t count = 0;
    const holm_control *controls = holm_controls(&count);
    ASSERT_GT(count, 0);
    for (int64_t i = 0; i < count; i++) {
        const holm_control &c = controls[i];
        std::string keys = holm_control_keys_text(&c);
        ASSERT_FALSE(keys.empty()) << c.action;
        EXPECT_LE((int64_t)keys.size(), HOLM_CONTROL_KEYS_CHARS) << keys;
        EXPECT_LE((int64_t)strlen(c.action), HOLM_CONTROL_ACTION_CHARS) << c.action;
        for (const holm_control_key &k : c.keys) {
            if (!k.name || !k.key) continue;
            // Ctrl and Shift go down first, as a hand presses a chord.
            tarngl_input_raw raw = raw_zero();
            _tarngl_input_apply_raw(&raw);
            raw.keys[GLFW_KEY_LEFT_CONTROL] = k.ctrl;
            raw.keys[GLFW_KEY_LEFT_SHIFT] = k.shift;
            _tarngl_input_apply_raw(&raw);
            raw.keys[k.key] = true;
            _tarngl_input_apply_raw(&raw);
            EXPECT_TRUE(does(k)) << "\"" << k.name << "\" on the card does not " << c.action;
        }
    }
    press_alone({});
}

// Any press closes the open card and does nothing else: not F11's full screen, not a Ctrl
// chord's shortcut; Ctrl alone leaves it open, so that Ctrl+Z is one press that closes it.
TEST(ControlsCard, ThePressThatClosesItDoesNothingElse) {
    bool open = false;
    press_alone({GLFW_KEY_R});
    EXPECT_TRUE(holm_help_card_update(&open)) << "input is free with no card";
    press_alone({GLFW_KEY_F1});
    EXPECT_FALSE(holm_help_card_update(&open)) << "the F1 that opens it is the card's";
    EXPECT_TRUE(open);

    struct Case {
        const char *what;
        std::initializer_list<int> keys;
    } closers[] = {
        {"f11", {GLFW_KEY_F11}}, {"esc", {GLFW_KEY_ESCAPE}},  {"f1", {GLFW_KEY_F1}},
        {"r", {GLFW_KEY_R}},     {"enter", {GLFW_KEY_ENTER}},
    };
    for (const Case &c : closers) {
        open = true;
        press_alone(c.keys);
        EXPECT_FALSE(holm_help_card_update(&open)) << c.what << " acted as well";
        EXPECT_FALSE(open) << c.what << " left the card open";
    }

    // Ctrl, then Z: Ctrl keeps the card, Z closes it, and nothing is undone meanwhile.
    open = true;
    tarngl_input_raw raw = raw_zero();
    _tarngl_input_apply_raw(&raw);
    raw.keys[GLFW_KEY_LEFT_CONTROL] = true;
    _tarngl_input_apply_raw(&raw);
    EXPECT_FALSE(holm_help_card_update(&open));
    EXPECT_TRUE(open) << "Ctrl alone closed the card";
    raw.keys[GLFW_KEY_Z] = true;
    _tarngl_input_apply_raw(&raw);
    EXPECT_FALSE(holm_help_card_update(&open)) << "Ctrl+Z undid through the card";
    EXPECT_FALSE(open);
    _tarngl_input_apply_raw(&raw); // still held: the chord is not pressed again
    EXPECT_TRUE(holm_help_card_update(&open));
    EXPECT_FALSE(holm_shortcuts_pressed().undo);
    press_alone({});
}

} // namespace
