// The mapping from raw device samples to logical inputs, driven by made-up devices.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "tarngl/input.h"
#include "tarngl/testing.h"

namespace {

// A made-up controller; its arrays are sized exactly to the counts it reports, so a read past
// them is caught by the address sanitizer.
struct FakeController {
    // Stored as std::string so that plug can lend its characters to a raw sample; a sample filled
    // from this pad is valid only while the pad lives.
    std::string name;
    std::vector<float> axes;
    // One element per button, GLFW_PRESS or GLFW_RELEASE. The index is the position the driver
    // would report, which each controller family maps differently.
    std::vector<unsigned char> buttons;
};

// Clearing every byte gives a sample with no key down, no controller, null arrays and zero counts,
// so a test sets only the inputs it is about.
tarngl_input_raw raw_zero() {
    tarngl_input_raw raw;
    memset(&raw, 0, sizeof(raw));
    return raw;
}

// An empty state also means that nothing was held in the previous update, so whatever the first
// mapping reports as held must be reported as pressed too.
tarngl_input_state state_zero() {
    tarngl_input_state state;
    memset(&state, 0, sizeof(state));
    return state;
}

// Lends the pad's storage to the sample without copying it: the pad must outlive every use of raw,
// and resizing its vectors would leave the pointers dangling. An empty vector becomes a null
// pointer with a count of 0. Keys, mouse and wheel in the sample are left as they are.
void plug(tarngl_input_raw *raw, const FakeController &pad) {
    raw->joystick_present = true;
    raw->joystick_name = pad.name.c_str();
    raw->axes = pad.axes.empty() ? nullptr : pad.axes.data();
    raw->num_axes = (int32_t)pad.axes.size();
    raw->buttons = pad.buttons.empty() ? nullptr : pad.buttons.data();
    raw->num_buttons = (int32_t)pad.buttons.size();
}

// Walks the whole table, so the result is in ascending order and a single comparison also proves
// that nothing else is held. Expected lists must therefore be written in ascending order, with 34,
// the input that accompanies any other, at the end.
std::vector<uint32_t> held_list(const tarngl_input_state &s) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < TARNGL_INPUT_MAX; i++)
        if (s.held[i]) out.push_back(i);
    return out;
}

// Works like held_list, but lists only the inputs that went down in the latest update.
std::vector<uint32_t> pressed_list(const tarngl_input_state &s) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < TARNGL_INPUT_MAX; i++)
        if (s.pressed[i]) out.push_back(i);
    return out;
}

using Inputs = std::vector<uint32_t>;

} // namespace

// ---- Keyboard, mouse and wheel

TEST(InputKeys, EachKeyHoldsExactlyItsInputs) {
    // The expected inputs are plain numbers on purpose here: the table then pins the identifier
    // values as well as the mapping. 0 to 3 are the directions from any source, 6 to 9 the same
    // directions from the keyboard only.
    struct Case {
        int32_t key;
        Inputs held;
    };
    // Several keys can share one input, as Z, Space and Enter do with 11. A key without a mapping
    // gives an empty list, without even 34: that input follows the mapped inputs, not the raw
    // keys. GLFW_KEY_LAST is the highest index, so it also checks that the key array reaches that
    // far.
    const Case cases[] = {
        {GLFW_KEY_UP, {0, 6, 34}},
        {GLFW_KEY_W, {0, 6, 34}},
        {GLFW_KEY_K, {0, 6, 34}},
        {GLFW_KEY_KP_8, {0, 6, 34}},
        {GLFW_KEY_RIGHT, {1, 7, 34}},
        {GLFW_KEY_D, {1, 7, 34}},
        {GLFW_KEY_L, {1, 7, 34}},
        {GLFW_KEY_KP_6, {1, 7, 34}},
        {GLFW_KEY_DOWN, {2, 8, 34}},
        {GLFW_KEY_S, {2, 8, 34}},
        {GLFW_KEY_J, {2, 8, 34}},
        {GLFW_KEY_KP_2, {2, 8, 34}},
        {GLFW_KEY_LEFT, {3, 9, 34}},
        {GLFW_KEY_A, {3, 9, 34}},
        {GLFW_KEY_H, {3, 9, 34}},
        {GLFW_KEY_KP_4, {3, 9, 34}},
        {GLFW_KEY_Q, {4, 34}},
        {GLFW_KEY_E, {5, 34}},
        {GLFW_KEY_ESCAPE, {10, 34}},
        {GLFW_KEY_Z, {11, 34}},
        {GLFW_KEY_SPACE, {11, 34}},
        {GLFW_KEY_ENTER, {11, 34}},
        {GLFW_KEY_X, {12, 34}},
        {GLFW_KEY_C, {13, 34}},
        {GLFW_KEY_V, {14, 34}},
        {GLFW_KEY_B, {15, 34}},
        {GLFW_KEY_N, {16, 34}},
        {GLFW_KEY_0, {17, 34}},
        {GLFW_KEY_1, {18, 34}},
        {GLFW_KEY_5, {22, 34}},
        {GLFW_KEY_9, {26, 34}},
        {GLFW_KEY_SEMICOLON, {27, 34}},
        {GLFW_KEY_APOSTROPHE, {28, 34}},
        {GLFW_KEY_F, {}},
        {GLFW_KEY_KP_5, {}},
        {GLFW_KEY_LAST, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        tarngl_input_raw raw = raw_zero();
        raw.keys[c.key] = true;
        // A fresh state for each key keeps the previous key from counting as already held, which
        // is why held and pressed can share one expected list below.
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), c.held);
        EXPECT_EQ(pressed_list(state), c.held);
    }
}

TEST(InputKeys, MouseButtonsAndEveryDigit) {
    // Relies on the three mouse inputs being numbered consecutively from the left button, in the
    // order of the raw array.
    for (int32_t b = 0; b < 3; b++) {
        tarngl_input_raw raw = raw_zero();
        raw.mouse_buttons[b] = true;
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), (Inputs{TARNGL_INPUT_MOUSE_LEFT + (uint32_t)b, 34}));
    }
    // The table above samples only some digits; this covers all ten. Keys and inputs both run
    // consecutively from 0, so d = 5 must give 17 + 5 = 22, the value the table has for
    // GLFW_KEY_5.
    for (int32_t d = 0; d < 10; d++) {
        tarngl_input_raw raw = raw_zero();
        raw.keys[GLFW_KEY_0 + d] = true;
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), (Inputs{TARNGL_INPUT_0 + (uint32_t)d, 34}));
    }
}

// The same state goes through three mappings in a row. Pressed is found by comparing the new
// sample with what the state held before, so the caller has to keep the state between updates.
TEST(InputKeys, WWithoutControllerIsPressedForOneUpdateOnly) {
    tarngl_input_raw raw = raw_zero();
    raw.keys[GLFW_KEY_W] = true;
    tarngl_input_state state = state_zero();

    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(held_list(state), (Inputs{0, 6, 34}));
    EXPECT_EQ(pressed_list(state), (Inputs{0, 6, 34}));
    EXPECT_EQ(state.joystick.x, 0.0);
    // The y axis grows downward, so up is -1. The key moves the left stick's vector although no
    // controller is present.
    EXPECT_EQ(state.joystick.y, -1.0);

    _tarngl_input_map(&raw, &state); // still held
    EXPECT_EQ(held_list(state), (Inputs{0, 6, 34}));
    EXPECT_EQ(pressed_list(state), Inputs{});

    raw.keys[GLFW_KEY_W] = false;
    // Releasing the key must clear the vector as well as the inputs; otherwise the direction would
    // stick after the key is up.
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(held_list(state), Inputs{});
    EXPECT_EQ(pressed_list(state), Inputs{});
    EXPECT_EQ(state.joystick.y, 0.0);
}

TEST(InputKeys, OpposingKeysKeepTheStickValue) {
    // Up and Down together: both held, the stick's own y stays.
    FakeController pad{"Generic USB Joystick", {0.0f, 0.9f}, {}};
    tarngl_input_raw raw = raw_zero();
    plug(&raw, pad);
    raw.keys[GLFW_KEY_UP] = true;
    raw.keys[GLFW_KEY_DOWN] = true;
    tarngl_input_state state = state_zero();
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(held_list(state), (Inputs{0, 2, 6, 8, 34}));
    // The stick's 0.9 is capped to 1. A rule where the last key wins would also give 1 here; the
    // second half, with the stick at rest, tells the two rules apart, because it has to give 0.
    EXPECT_EQ(state.joystick.y, 1.0);

    // Left and Right with the stick at rest: x stays 0.
    raw = raw_zero();
    raw.keys[GLFW_KEY_LEFT] = true;
    // An arrow key against a letter key: opposition is judged by direction, not by matching pairs
    // of keys.
    raw.keys[GLFW_KEY_D] = true;
    state = state_zero();
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(held_list(state), (Inputs{1, 3, 7, 9, 34}));
    EXPECT_EQ(state.joystick.x, 0.0);
    EXPECT_EQ(state.joystick.y, 0.0);
}

// A key replaces the stick on its own axis only. Left turns x from 1 into -1, while y keeps the
// stick's 1.
TEST(InputKeys, KeysOverrideTheStick) {
    FakeController pad{"Generic USB Joystick", {0.9f, 0.9f}, {}};
    tarngl_input_raw raw = raw_zero();
    plug(&raw, pad);
    raw.keys[GLFW_KEY_A] = true; // left against a stick pushed right
    tarngl_input_state state = state_zero();
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(state.joystick.x, -1.0);
    EXPECT_EQ(state.joystick.y, 1.0);
    // Input 1 is missing although the stick is pushed right, since the key overrode it. Down comes
    // from the stick and so appears as 2 without its keyboard twin 8; left comes from a key and
    // appears as both 3 and 9.
    EXPECT_EQ(held_list(state), (Inputs{2, 3, 9, 34}));
}

TEST(InputKeys, OneWheelNotchIsHeldForOneUpdate) {
    // Only the sign of the movement counts: a quarter notch, as smooth wheels and touchpads can
    // report, is as good as a full one.
    const double notches[] = {1.0, -1.0, 0.25};
    for (double notch : notches) {
        SCOPED_TRACE(notch);
        uint32_t expected = notch > 0 ? TARNGL_INPUT_SCROLL_POSITIVE : TARNGL_INPUT_SCROLL_NEGATIVE;
        tarngl_input_raw raw = raw_zero();
        tarngl_input_state state = state_zero();
        raw.scroll = notch;
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), (Inputs{expected, 34}));
        EXPECT_EQ(pressed_list(state), (Inputs{expected, 34}));
        // The wheel has no release event. The sample carries the movement of one update, so a
        // sample without movement is what ends the hold.
        raw.scroll = 0;
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), Inputs{});
    }
}

// ---- Analogue values

TEST(InputDeadZone, Table) {
    struct Case {
        float a;
        double expected;
    };
    // The values follow (|a| - 0.4) / 0.4 with the sign put back: 0.5 gives 0.1 / 0.4 = 0.25 and
    // -0.6 gives -0.5. The threshold itself still gives 0. Larger input is capped: 0.9 would be
    // 1.25 and becomes 1, and even 1e30 stays within -1 to 1.
    const Case cases[] = {
        {0.0f, 0.0},   {0.3f, 0.0},   {0.39f, 0.0}, {-0.3f, 0.0},   {-0.4f, 0.0},
        {0.5f, 0.25},  {-0.6f, -0.5}, {0.7f, 0.75}, {0.9f, 1.0},    {1.0f, 1.0},
        {-0.9f, -1.0}, {-1.0f, -1.0}, {1e30f, 1.0}, {-1e30f, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a);
        // The tolerance absorbs single precision rounding; the properties that must hold exactly
        // are checked separately below.
        EXPECT_NEAR(_tarngl_input_dead_zone(c.a), c.expected, 1e-6);
    }
    // The caps are exact, and single precision leaves 0.8 itself just short of them.
    EXPECT_EQ(_tarngl_input_dead_zone(0.9f), 1.0);
    EXPECT_EQ(_tarngl_input_dead_zone(-0.9f), -1.0);
    EXPECT_LT(_tarngl_input_dead_zone(0.8f), 1.0);
    EXPECT_GT(_tarngl_input_dead_zone(0.8f), 0.9999);
    EXPECT_GT(_tarngl_input_dead_zone(-0.8f), -1.0);
    // Single precision throughout: the result is a float value, which double arithmetic misses.
    EXPECT_EQ(_tarngl_input_dead_zone(0.5f), (double)(float)_tarngl_input_dead_zone(0.5f));
}

// Both halves of a stick are one curve mirrored: the edge of the zone and the slope past it are
// the same on each side (a table's few points would miss an edge moved on one side only).
TEST(InputDeadZone, NegativeSideMirrorsThePositive) {
    for (int i = 0; i <= 1200; i++) {
        float a = (float)i / 1000.0f;
        SCOPED_TRACE(a);
        EXPECT_EQ(_tarngl_input_dead_zone(-a), -_tarngl_input_dead_zone(a));
    }
}

// Direction inputs come from the value after the dead zone, and 0.25 is already enough to set one.
// Without a key, none of the keyboard directions 6 to 9 may appear.
TEST(InputStick, HalfPushSetsTheDirectionWithoutAKey) {
    struct Case {
        float x, y;
        Inputs held;
    };
    // The diagonal case gives x = -0.5 and y = 0.5, which sets down (2) and left (3) together. At
    // 0.3 both axes become 0, so not even 34 is held.
    const Case cases[] = {
        {0.5f, 0.0f, {1, 34}},  // about 0.25: right
        {0.0f, -0.6f, {0, 34}}, // up
        {-0.6f, 0.6f, {2, 3, 34}},
        {0.3f, -0.3f, {}}, // inside the dead zone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        FakeController pad{"Generic USB Joystick", {c.x, c.y}, {}};
        tarngl_input_raw raw = raw_zero();
        plug(&raw, pad);
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), c.held);
        // Compared exactly: the vector has to hold what the dead zone function returns, with no
        // further scaling or rounding.
        EXPECT_EQ(state.joystick.x, _tarngl_input_dead_zone(c.x));
        EXPECT_EQ(state.joystick.y, _tarngl_input_dead_zone(c.y));
    }
}

TEST(InputStick, AxesOfAGenericController) {
    // The name contains "X-Box" but starts with no known prefix, so the fallback layout applies:
    // axes 0 and 1 are the left stick, 2 and 3 the right one, 4 and 5 the triggers.
    FakeController pad{"Generic X-Box pad", {0.9f, -0.9f, -1.0f, 0.5f, -1.0f, 0.0f}, {}};
    tarngl_input_raw raw = raw_zero();
    plug(&raw, pad);
    tarngl_input_state state = state_zero();
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(state.joystick.x, 1.0);
    EXPECT_EQ(state.joystick.y, -1.0);
    EXPECT_EQ(state.joystick2.x, -1.0);
    EXPECT_NEAR(state.joystick2.y, 0.25, 1e-6);
    // These axes rest at -1, and (a + 1) / 2 brings them to the range 0 to 1: -1 gives 0 and 0
    // gives 0.5. No dead zone is applied, so a small movement still shows.
    EXPECT_EQ(state.joystick3.x, 0.0); // trigger at rest
    EXPECT_EQ(state.joystick3.y, 0.5); // half pulled

    // The trigger sums are single precision: the result is a float value.
    pad.axes[5] = 0.001f;
    plug(&raw, pad);
    _tarngl_input_map(&raw, &state);
    // (0.001 + 1) / 2 = 0.5005.
    EXPECT_NEAR(state.joystick3.y, 0.5005, 1e-6);
    EXPECT_EQ(state.joystick3.y, (double)(float)state.joystick3.y);
}

TEST(InputStick, MicrosoftDriverTriggerAxisAndRightStick) {
    // Axis 2 is both triggers, axis 4 the right stick's x.
    FakeController pad{"Microsoft PC-joystick driver", {0, 0, 0.6f, -0.9f, 0.9f}, {}};
    tarngl_input_raw raw = raw_zero();
    plug(&raw, pad);
    tarngl_input_state state = state_zero();
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(state.joystick2.x, 1.0);
    EXPECT_EQ(state.joystick2.y, -1.0);
    // The trigger value is passed on as it is; through the dead zone, 0.6 would have become 0.5.
    EXPECT_EQ(state.joystick3.x, (double)0.6f);
    EXPECT_EQ(state.joystick3.y, 0.0);

    // The other side of the axis writes y and leaves x as it was.
    pad.axes[2] = -0.7f;
    plug(&raw, pad);
    // The state is kept from the mapping before, which is what makes an untouched x visible: it
    // still has the 0.6 of the earlier sample. The negative side arrives in y with its sign
    // removed.
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(state.joystick3.x, (double)0.6f);
    EXPECT_EQ(state.joystick3.y, (double)0.7f);

    // With only four axes the right stick's x is axis 2 and the triggers stay untouched.
    FakeController four{"Microsoft PC-joystick driver", {0, 0, 0.9f, 0}, {}};
    plug(&raw, four);
    _tarngl_input_map(&raw, &state);
    // Axis 2 now counts as a stick and goes through the dead zone, so 0.9 becomes 1. The trigger
    // values below are still those of the two earlier samples.
    EXPECT_EQ(state.joystick2.x, 1.0);
    EXPECT_EQ(state.joystick3.x, (double)0.6f);
    EXPECT_EQ(state.joystick3.y, (double)0.7f);
}

// All three vectors start non-zero, so the zeros must come from the mapping. This differs from a
// controller that is present but has too few axes, whose missing vectors keep their old values.
TEST(InputStick, NoControllerClearsEveryVector) {
    tarngl_input_state state = state_zero();
    state.joystick = {0.5, 0.5};
    state.joystick2 = {1, 1};
    state.joystick3 = {1, 1};
    tarngl_input_raw raw = raw_zero();
    _tarngl_input_map(&raw, &state);
    EXPECT_EQ(state.joystick.x, 0.0);
    EXPECT_EQ(state.joystick.y, 0.0);
    EXPECT_EQ(state.joystick2.x, 0.0);
    EXPECT_EQ(state.joystick2.y, 0.0);
    EXPECT_EQ(state.joystick3.x, 0.0);
    EXPECT_EQ(state.joystick3.y, 0.0);
}

// ---- Controller families

TEST(InputController, ButtonPositionsOfEachFamily) {
    const std::string ps3 = "PLAYSTATION(R)3 Controller";
    const std::string ds4 = "Wireless Controller";
    const std::string xbox = "Xbox 360 Wired Controller";
    const std::string ms = "Microsoft PC-joystick driver";
    const std::string other = "Logitech Dual Action";
    const uint32_t A = TARNGL_INPUT_A, B = TARNGL_INPUT_B, X = TARNGL_INPUT_X, Y = TARNGL_INPUT_Y;
    const uint32_t U = TARNGL_INPUT_UP, R = TARNGL_INPUT_RIGHT, D = TARNGL_INPUT_DOWN,
                   L = TARNGL_INPUT_LEFT;
    struct Case {
        // A reference, so the name strings above must outlive the table.
        const std::string &name;
        int32_t button;
        Inputs held;   // without ANY
        double jx, jy; // left stick afterwards
    };
    // Start gives two inputs, 10 and 15, the same ones as the Escape and B keys. The direction
    // buttons also move the left stick's vector, but do not set the keyboard directions 6 to 9.
    // Rows with an empty list are positions without a mapping in that family, such as button 7,
    // which is start for the Microsoft driver and nothing in the fallback.
    const Case cases[] = {
        {ps3, 14, {A}, 0, 0},  {ps3, 13, {B}, 0, 0},      {ps3, 15, {X}, 0, 0},
        {ps3, 12, {Y}, 0, 0},  {ps3, 3, {10, 15}, 0, 0},  {ps3, 4, {U}, 0, -1},
        {ps3, 5, {R}, 1, 0},   {ps3, 6, {D}, 0, 1},       {ps3, 7, {L}, -1, 0},
        {ps3, 0, {}, 0, 0},    {ps3, 16, {}, 0, 0},

        {ds4, 1, {A}, 0, 0},   {ds4, 2, {B}, 0, 0},       {ds4, 0, {X}, 0, 0},
        {ds4, 3, {Y}, 0, 0},   {ds4, 9, {10, 15}, 0, 0},  {ds4, 14, {U}, 0, -1},
        {ds4, 15, {R}, 1, 0},  {ds4, 16, {D}, 0, 1},      {ds4, 17, {L}, -1, 0},
        {ds4, 4, {}, 0, 0},

        {xbox, 11, {A}, 0, 0}, {xbox, 12, {B}, 0, 0},     {xbox, 13, {X}, 0, 0},
        {xbox, 14, {Y}, 0, 0}, {xbox, 4, {10, 15}, 0, 0}, {xbox, 0, {U}, 0, -1},
        {xbox, 3, {R}, 1, 0},  {xbox, 1, {D}, 0, 1},      {xbox, 2, {L}, -1, 0},
        {xbox, 5, {}, 0, 0},

        {ms, 0, {A}, 0, 0},    {ms, 1, {B}, 0, 0},        {ms, 2, {X}, 0, 0},
        {ms, 3, {Y}, 0, 0},    {ms, 7, {10, 15}, 0, 0},   {ms, 4, {}, 0, 0},

        {other, 0, {A}, 0, 0}, {other, 1, {B}, 0, 0},     {other, 2, {X}, 0, 0},
        {other, 3, {Y}, 0, 0}, {other, 7, {}, 0, 0},      {other, 9, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " button " + std::to_string(c.button));
        // Eighteen buttons reach the highest position in the table, 17. The two axes are at rest,
        // so any direction found must come from the button.
        FakeController pad{c.name, {0, 0}, std::vector<unsigned char>(18, GLFW_RELEASE)};
        pad.buttons[c.button] = GLFW_PRESS;
        tarngl_input_raw raw = raw_zero();
        plug(&raw, pad);
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        Inputs expected = c.held;
        // The input for anything held is added only when the button has a mapping; an unmapped
        // button must leave the state empty.
        if (!expected.empty()) expected.push_back(TARNGL_INPUT_ANY);
        EXPECT_EQ(held_list(state), expected);
        EXPECT_EQ(state.joystick.x, c.jx);
        EXPECT_EQ(state.joystick.y, c.jy);
    }
}

TEST(InputController, NamesMatchByPrefixOnly) {
    struct Case {
        const char *name;
        int32_t button; // pressed
        uint32_t held;  // the one input it gives
    };
    // Each button is chosen to tell the families apart. Button 1 is A for a "Wireless Controller"
    // but B in the fallback; button 0 is A in the fallback but X for a "Wireless Controller" and
    // nothing for the PLAYSTATION(R)3 one.
    const Case cases[] = {
        {"PLAYSTATION(R)3 Controller (Bluetooth)", 14, TARNGL_INPUT_A},
        {"Wireless Controller Extra", 1, TARNGL_INPUT_A},
        {"Xbox 360 Wired Controller #2", 11, TARNGL_INPUT_A},
        {"Sony PLAYSTATION(R)3 Controller", 0, TARNGL_INPUT_A}, // not a prefix: fallback
        {"Wireless", 0, TARNGL_INPUT_A},                        // too short: fallback
        {nullptr, 2, TARNGL_INPUT_X},                           // no name: fallback
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // The sample is filled by hand instead of through plug, because a FakeController keeps its
        // name in a std::string and cannot express a null name.
        std::vector<unsigned char> buttons(18, GLFW_RELEASE);
        buttons[c.button] = GLFW_PRESS;
        tarngl_input_raw raw = raw_zero();
        raw.joystick_present = true;
        raw.joystick_name = c.name;
        raw.buttons = buttons.data();
        raw.num_buttons = (int32_t)buttons.size();
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(held_list(state), (Inputs{c.held, TARNGL_INPUT_ANY}));
    }
}

TEST(InputController, StyleByNamePrefix) {
    struct Case {
        bool present;
        const char *name;
        int64_t style;
    };
    // Without a controller the style is 0 whatever the name says. With one, the two PlayStation
    // prefixes give 2 and anything else gives 1, including a null name, so the function must check
    // for null before comparing.
    const Case cases[] = {
        {false, nullptr, 0},
        {false, "Wireless Controller", 0},
        {true, "PLAYSTATION(R)3 Controller", 2},
        {true, "Wireless Controller", 2},
        {true, "Wireless Controller (DS4)", 2},
        {true, "Xbox 360 Wired Controller", 1},
        {true, "Microsoft PC-joystick driver", 1},
        {true, "Sony PLAYSTATION(R)3 Controller", 1},
        {true, "", 1},
        {true, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(_tarngl_input_style(c.present, c.name), c.style);
    }
}

// Every button that exists is pressed, and the array ends right after the last one. Reading one
// position too far is therefore caught by the address sanitizer, even where the result would look
// right.
TEST(InputController, FewButtonsAreNeverReadPastTheirCount) {
    struct Case {
        const char *name;
        int32_t num_buttons; // all of them pressed
        Inputs held;         // without ANY
        double jx, jy;
    };
    // With ten buttons, positions 0 to 3 give the face inputs 11 to 14 and position 9 gives 10 and
    // 15. The Xbox row holds only down, unlike opposing keys, which are both held: the directions
    // here follow the final vector. Three buttons are read one by one for the Microsoft driver,
    // whereas the fallback wants all four or none.
    const Case cases[] = {
        // Start is button 3; the direction buttons 4 to 7 are missing.
        {"PLAYSTATION(R)3 Controller", 4, {10, 15}, 0, 0},
        // Face buttons and start, but none of the directions 14 to 17.
        {"Wireless Controller", 10, {10, 11, 12, 13, 14, 15}, 0, 0},
        // Only up (0) and down (1): they cancel into y = +1 (down wins, written last).
        {"Xbox 360 Wired Controller", 2, {2}, 0, 1},
        {"Microsoft PC-joystick driver", 3, {11, 12, 13}, 0, 0},
        // Fewer than four buttons: the fallback family reads none of them.
        {"Some Pad", 3, {}, 0, 0},
        {"Some Pad", 4, {11, 12, 13, 14}, 0, 0},
        {"Some Pad", 0, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.num_buttons));
        // Parentheses matter: they ask for num_buttons elements of value GLFW_PRESS, where braces
        // would make a list of two elements. With a count of 0, plug passes a null array.
        FakeController pad{c.name, {0, 0}, std::vector<unsigned char>(c.num_buttons, GLFW_PRESS)};
        tarngl_input_raw raw = raw_zero();
        plug(&raw, pad);
        tarngl_input_state state = state_zero();
        _tarngl_input_map(&raw, &state);
        Inputs expected = c.held;
        if (!expected.empty()) expected.push_back(TARNGL_INPUT_ANY);
        EXPECT_EQ(held_list(state), expected);
        EXPECT_EQ(state.joystick.x, c.jx);
        EXPECT_EQ(state.joystick.y, c.jy);
    }
}

TEST(InputController, FewAxesLeaveTheirVectorsAlone) {
    // A marker value that the mapping cannot produce from axes at 0.9, and that is not 0 either,
    // so both rewriting and clearing a vector would show.
    const tarngl_fvec before = {0.125, -0.125};
    struct Case {
        const char *name;
        int32_t num_axes;                  // each at 0.9
        bool stick, right_stick, triggers; // rewritten?
    };
    // In the fallback the right stick needs axis 3 and the triggers need axes 4 and 5, so five
    // axes give no triggers at all. The Microsoft driver gets both triggers from axis 2, but only
    // once a fifth axis exists to take over the right stick's x.
    const Case cases[] = {
        {"Some Pad", 0, false, false, false},
        {"Some Pad", 1, false, false, false},
        {"Some Pad", 3, true, false, false},
        {"Some Pad", 5, true, true, false},
        {"Some Pad", 6, true, true, true},
        {"Microsoft PC-joystick driver", 4, true, true, false},
        {"Microsoft PC-joystick driver", 5, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.num_axes));
        FakeController pad{c.name, std::vector<float>(c.num_axes, 0.9f), {}};
        tarngl_input_raw raw = raw_zero();
        plug(&raw, pad);
        tarngl_input_state state = state_zero();
        state.joystick = before;
        state.joystick2 = before;
        state.joystick3 = before;
        _tarngl_input_map(&raw, &state);
        EXPECT_EQ(state.joystick.x, c.stick ? 1.0 : before.x);
        EXPECT_EQ(state.joystick2.x, c.right_stick ? 1.0 : before.x);
        // Only a change is checked, since the value depends on the family: (0.9 + 1) / 2 = 0.95 in
        // the fallback, 0.9 itself for the Microsoft driver.
        if (c.triggers)
            EXPECT_NE(state.joystick3.x, before.x);
        else
            EXPECT_EQ(state.joystick3.x, before.x);
    }
}

// ---- The module, driven through its raw entry point

TEST(InputModule, AppliesSamplesToItsOwnState) {
    // The module keeps one state for the whole process. Blank samples come first to release
    // whatever an earlier test left held, so that the W below counts as newly pressed.
    tarngl_input_raw raw = raw_zero();
    _tarngl_input_apply_raw(&raw);
    _tarngl_input_apply_raw(&raw);
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_ANY));
    EXPECT_FALSE(tarngl_input_pressed(TARNGL_INPUT_ANY));

    raw.keys[GLFW_KEY_W] = true;
    raw.mouse_x = 101.7;
    raw.mouse_y = 50.2;
    _tarngl_input_apply_raw(&raw);
    EXPECT_TRUE(tarngl_input_held(TARNGL_INPUT_UP));
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_UP));
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_KEY_UP));
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_ANY));
    EXPECT_FALSE(tarngl_input_pressed(TARNGL_INPUT_DOWN));
    EXPECT_EQ(tarngl_input_joystick().y, -1.0);
    // The position is cut to whole pixels and divided by the pixel size: 101.7 becomes 101 and
    // then 50, and 50.2 becomes 50 and then 25.
    EXPECT_EQ(tarngl_input_mouse_pos(2).x, 50);
    EXPECT_EQ(tarngl_input_mouse_pos(2).y, 25);
    EXPECT_EQ(tarngl_input_mouse_pos(1).x, 101);
    EXPECT_EQ(tarngl_input_mouse_pos(1).y, 50);

    // The same sample again: the module itself remembers the previous update, so the key stays
    // held but is no longer pressed.
    _tarngl_input_apply_raw(&raw);
    EXPECT_TRUE(tarngl_input_held(TARNGL_INPUT_UP));
    EXPECT_FALSE(tarngl_input_pressed(TARNGL_INPUT_UP));

    // Identifiers past the table are never held.
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_MAX));
    // A number far past the end must be answered with false, not used as an index into the table.
    EXPECT_FALSE(tarngl_input_pressed(1000));

    // A cursor left of or above the window truncates toward zero, also when divided.
    raw = raw_zero();
    raw.mouse_x = -5.7;
    raw.mouse_y = -0.5;
    _tarngl_input_apply_raw(&raw);
    EXPECT_EQ(tarngl_input_mouse_pos(1).x, -5);
    EXPECT_EQ(tarngl_input_mouse_pos(1).y, 0);
    // -5.7 becomes -5, and -5 / 2 truncates to -2; rounding down would give -3.
    EXPECT_EQ(tarngl_input_mouse_pos(2).x, -2);

    // The controller's vectors reach the module's getters.
    FakeController pad{"Some Pad", {0.9f, 0, 0, 0.9f, 1.0f, -1.0f}, {}};
    plug(&raw, pad);
    _tarngl_input_apply_raw(&raw);
    EXPECT_EQ(tarngl_input_joystick().x, 1.0);
    EXPECT_EQ(tarngl_input_joystick2().y, 1.0);
    // Axes 4 and 5 are the triggers here: 1 is fully pulled and gives 1, -1 is at rest and gives
    // 0.
    EXPECT_EQ(tarngl_input_joystick3().x, 1.0);
    EXPECT_EQ(tarngl_input_joystick3().y, 0.0);
    EXPECT_TRUE(tarngl_input_held(TARNGL_INPUT_RIGHT));
    // The stick sets the general direction only, which lets a caller tell keyboard movement from
    // controller movement.
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_KEY_RIGHT));
}

TEST(InputModuleDeathTest, PixelSizeBelowOneIsFatal) {
    // A pixel size of 0 would be a division by zero, so it has to stop the program with a message.
    // The pattern accepts any source line number of three or more digits, so edits in input.cpp
    // rarely disturb it.
    EXPECT_PANIC(tarngl_input_mouse_pos(0),
                 "PANIC +src/tarngl/input.cpp:[0-9]{3,}  tarngl_input_mouse_pos: pixel size 0");
    EXPECT_PANIC(tarngl_input_mouse_pos(-2), "tarngl_input_mouse_pos: pixel size -2");
}

namespace {

// One update from a raw sample with the given keys down.
void update_with(std::initializer_list<int> keys) {
    tarngl_input_raw raw = raw_zero();
    for (int key : keys)
        raw.keys[key] = true;
    _tarngl_input_apply_raw(&raw);
}

TEST(InputShortcuts, CtrlLetterIsPressedOnceAndKeepsTheLettersOwnInput) {
    // Releases everything first, so that no key from an earlier test counts as already held.
    update_with({});
    // C alone: no shortcut, and its own input (X) as always.
    update_with({GLFW_KEY_C});
    EXPECT_FALSE(tarngl_input_ctrl_pressed('c'));
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_X));
    // C has to come up here; otherwise it would not be newly pressed when Ctrl joins it below.
    update_with({});
    // Ctrl, then C: one update with the shortcut, either case of the letter, either Ctrl.
    update_with({GLFW_KEY_LEFT_CONTROL});
    update_with({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_C});
    EXPECT_TRUE(tarngl_input_ctrl_pressed('c'));
    EXPECT_TRUE(tarngl_input_ctrl_pressed('C'));
    EXPECT_FALSE(tarngl_input_ctrl_pressed('v'));
    // The shortcut does not swallow the letter: C still gives its own input in the same update,
    // and the caller decides which of the two to use.
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_X));
    update_with({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_C});
    EXPECT_FALSE(tarngl_input_ctrl_pressed('c')) << "a held shortcut repeated";
    // C held before Ctrl goes down is no shortcut; Ctrl and V in one sample is one.
    update_with({GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_C, GLFW_KEY_V});
    EXPECT_FALSE(tarngl_input_ctrl_pressed('c'));
    EXPECT_TRUE(tarngl_input_ctrl_pressed('v'));
    EXPECT_FALSE(tarngl_input_ctrl_pressed('1'));
    // Leaves no key held in the shared state for whichever test runs next.
    update_with({});
}

TEST(InputShortcuts, ChordBetweenTwoSamplesCountsAsTheEventsHadIt) {
    update_with({});
    // Ctrl+Shift+Z pressed and let go between two samples: only the events saw it.
    tarngl_input_raw raw = raw_zero();
    raw.ctrl_letters = 1u << ('Z' - 'A');
    raw.ctrl_shift_letters = 1u << ('Z' - 'A');
    _tarngl_input_apply_raw(&raw);
    EXPECT_TRUE(tarngl_input_ctrl_pressed('z'));
    EXPECT_TRUE(tarngl_input_ctrl_shift_pressed('z'));
    EXPECT_FALSE(tarngl_input_ctrl_pressed('y'));
    update_with({});
    EXPECT_FALSE(tarngl_input_ctrl_pressed('z')) << "a latched chord counted twice";
    // Held keys give the Shift variant too, and plain Ctrl+Y none.
    update_with({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_Z});
    EXPECT_TRUE(tarngl_input_ctrl_shift_pressed('z'));
    update_with({});
    update_with({GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_Y});
    EXPECT_TRUE(tarngl_input_ctrl_pressed('y'));
    EXPECT_FALSE(tarngl_input_ctrl_shift_pressed('y'));
    update_with({});
}

TEST(InputShortcuts, ZActsOnlyWithoutCtrl) {
    update_with({});
    update_with({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_Z});
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_A)) << "Ctrl+Z pressed the selected item";
    EXPECT_TRUE(tarngl_input_ctrl_pressed('z'));
    update_with({});
    update_with({GLFW_KEY_Z});
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_A));
    update_with({GLFW_KEY_RIGHT_CONTROL, GLFW_KEY_SPACE});
    EXPECT_TRUE(tarngl_input_held(TARNGL_INPUT_A)) << "Ctrl took Space's act as well";
    update_with({});
    // A quick chord: Ctrl went down in the sample before, and up again with Z's release before
    // this one; the latched Z is still the chord's, not an act.
    update_with({GLFW_KEY_LEFT_CONTROL});
    tarngl_input_raw raw = raw_zero();
    raw.keys[GLFW_KEY_Z] = true;
    raw.ctrl_letters = 1u << ('Z' - 'A');
    _tarngl_input_apply_raw(&raw);
    EXPECT_FALSE(tarngl_input_pressed(TARNGL_INPUT_A)) << "a quick Ctrl+Z pressed the item";
    EXPECT_TRUE(tarngl_input_ctrl_pressed('z'));
    update_with({});
    // Ctrl let go before Z (the usual way, and xdotool's): the Z still down is the chord's;
    // only a new press of Z acts.
    update_with({GLFW_KEY_LEFT_CONTROL, GLFW_KEY_Z});
    update_with({GLFW_KEY_Z});
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_A)) << "Z outlasting Ctrl pressed the item";
    update_with({GLFW_KEY_Z});
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_A));
    update_with({});
    update_with({GLFW_KEY_Z});
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_A)) << "a plain press after the chord";
    // Held Z as the act, then Ctrl: the chord takes Z from the act until it is let go.
    update_with({GLFW_KEY_Z, GLFW_KEY_RIGHT_CONTROL});
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_A));
    update_with({GLFW_KEY_Z});
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_A));
    update_with({});
}

} // namespace

namespace {

TEST(InputKeys, AnyKeyAndSingleKeysAreNewPressesOnly) {
    update_with({});
    update_with({TARNGL_KEY_F1});
    EXPECT_TRUE(tarngl_input_key_pressed(TARNGL_KEY_F1));
    EXPECT_TRUE(tarngl_input_any_key_pressed());
    EXPECT_FALSE(tarngl_input_key_pressed(TARNGL_KEY_F11));
    update_with({TARNGL_KEY_F1});
    EXPECT_FALSE(tarngl_input_key_pressed(TARNGL_KEY_F1)) << "a held key pressed again";
    EXPECT_FALSE(tarngl_input_any_key_pressed());
    // R has no logical input, yet it is a key.
    update_with({TARNGL_KEY_F1, GLFW_KEY_R});
    EXPECT_TRUE(tarngl_input_any_key_pressed());
    EXPECT_FALSE(tarngl_input_pressed(TARNGL_INPUT_ANY));
    EXPECT_FALSE(tarngl_input_key_pressed(-1));
    EXPECT_FALSE(tarngl_input_key_pressed(100000));
    update_with({});
}

} // namespace
