#include "tarngl/input.h"

// The key and button codes of a raw sample are GLFW's; the devices are read by the platform.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstring>

#include "tarngl/log.h"
#include "tarngl/input_map.h"
#include "tarngl/sys/platform.h"
#include "tarngl/sys/window.h"

static bool _heldInputs[TARNGL_INPUT_MAX];
static bool _pressedInputs[TARNGL_INPUT_MAX];
static tarngl_fvec _joystick;
static tarngl_fvec _joystick2;
static tarngl_fvec _joystick3;
static tarngl_ivec _mouse_pos;
static bool _touch;
static bool _z_in_chord;
// Letter keys A..Z: down at the last update, and newly down with a Ctrl key held.
static bool _letter_down[26];
static bool _ctrl_letter_pressed[26];
static bool _ctrl_shift_letter_pressed[26];
// Every key: down at the last update, and newly down in this one.
static bool _key_down[TARNGL_INPUT_NUM_KEYS];
static bool _key_pressed[TARNGL_INPUT_NUM_KEYS];
static bool _any_key_pressed;
static const char *const _PS3_NAME = "PLAYSTATION(R)3 Controller";
static const char *const _WIRELESS_NAME = "Wireless Controller";
static const char *const _XBOX_NAME = "Xbox 360 Wired Controller";
static const char *const _MICROSOFT_NAME = "Microsoft PC-joystick driver";

// A controller family: the button position of each logical input, -1 where it has none.
struct _tarngl_input_family {
    const char *prefix; // nullptr for the fallback family
    int32_t min_buttons;
    int32_t a, b, x, y, start;
    int32_t up, right, down, left;
};

// Tried in this order; the first prefix that matches wins, the last entry takes the rest.
static const _tarngl_input_family _families[] = {
    {_PS3_NAME, 0, 14, 13, 15, 12, 3, 4, 5, 6, 7},
    {_WIRELESS_NAME, 0, 1, 2, 0, 3, 9, 14, 15, 16, 17},
    {_XBOX_NAME, 0, 11, 12, 13, 14, 4, 0, 3, 1, 2},
    {_MICROSOFT_NAME, 0, 0, 1, 2, 3, 7, -1, -1, -1, -1},
    {nullptr, 4, 0, 1, 2, 3, -1, -1, -1, -1, -1},
};

static bool _has_prefix(const char *name, const char *prefix) {
    return name != nullptr && strncmp(name, prefix, strlen(prefix)) == 0;
}

// Devices report different button counts: a position past the count reads as released.
static bool _button(const tarngl_input_raw *raw, int32_t index) {
    return index >= 0 && index < raw->num_buttons && raw->buttons != nullptr &&
           raw->buttons[index] == GLFW_PRESS;
}

static bool _key(const tarngl_input_raw *raw, int32_t key) {
    return raw->keys[key];
}

static bool _any_key(const tarngl_input_raw *raw, int32_t a, int32_t b, int32_t c, int32_t d) {
    return _key(raw, a) || _key(raw, b) || _key(raw, c) || _key(raw, d);
}

double _tarngl_input_dead_zone(float a) {
    if (a > 0) {
        if (a < 0.4f) return 0;
        float v = (a - 0.4f) / 0.6f * 1.5f;
        return v < 1.0f ? v : 1.0f;
    }
    if (a > -0.4f) return 0;
    float v = (a + 0.4f) / 0.6f * 1.5f;
    return v > -1.0f ? v : -1.0f;
}

int64_t _tarngl_input_style(bool present, const char *name) {
    if (!present) return 0;
    if (_has_prefix(name, _PS3_NAME) || _has_prefix(name, _WIRELESS_NAME)) return 2;
    return 1;
}

static void _map_controller(const tarngl_input_raw *raw, tarngl_input_state *state) {
    const char *name = raw->joystick_name;
    const float *axes = raw->axes;
    int32_t n = axes != nullptr ? raw->num_axes : 0;
    bool microsoft = _has_prefix(name, _MICROSOFT_NAME);

    // Sticks.
    if (n >= 2)
        state->joystick = {_tarngl_input_dead_zone(axes[0]), _tarngl_input_dead_zone(axes[1])};
    if (n >= 4) {
        // That driver puts the right stick's x on axis 4; axis 2 is its triggers.
        state->joystick2.x = _tarngl_input_dead_zone(microsoft && n > 4 ? axes[4] : axes[2]);
        state->joystick2.y = _tarngl_input_dead_zone(axes[3]);
    }

    // Triggers.
    if (microsoft) {
        if (n >= 5) {
            // Both triggers share one axis, one on each side of its rest position.
            if (axes[2] > 0)
                state->joystick3.x = axes[2];
            else
                state->joystick3.y = -axes[2];
        }
    } else if (n >= 6) {
        state->joystick3 = {(axes[4] + 1.0f) * 0.5f, (axes[5] + 1.0f) * 0.5f};
    }

    // Buttons of the family.
    const _tarngl_input_family *family = _families;
    while (family->prefix != nullptr && !_has_prefix(name, family->prefix))
        family++;
    if (raw->num_buttons < family->min_buttons) return;
    bool *held = state->held;
    held[TARNGL_INPUT_A] |= _button(raw, family->a);
    held[TARNGL_INPUT_B] |= _button(raw, family->b);
    held[TARNGL_INPUT_X] |= _button(raw, family->x);
    held[TARNGL_INPUT_Y] |= _button(raw, family->y);
    held[TARNGL_INPUT_START] |= _button(raw, family->start);
    held[TARNGL_INPUT_ESC] |= _button(raw, family->start);
    if (_button(raw, family->up)) state->joystick.y = -1;
    if (_button(raw, family->right)) state->joystick.x = 1;
    if (_button(raw, family->down)) state->joystick.y = 1;
    if (_button(raw, family->left)) state->joystick.x = -1;
}

void _tarngl_input_map(const tarngl_input_raw *raw, tarngl_input_state *state) {
    bool previous[TARNGL_INPUT_MAX];
    memcpy(previous, state->held, sizeof(previous));
    bool *held = state->held;

    // Keyboard, mouse and wheel.
    held[TARNGL_INPUT_KEY_UP] = _any_key(raw, GLFW_KEY_UP, GLFW_KEY_W, GLFW_KEY_K, GLFW_KEY_KP_8);
    held[TARNGL_INPUT_KEY_RIGHT] =
        _any_key(raw, GLFW_KEY_RIGHT, GLFW_KEY_D, GLFW_KEY_L, GLFW_KEY_KP_6);
    held[TARNGL_INPUT_KEY_DOWN] =
        _any_key(raw, GLFW_KEY_DOWN, GLFW_KEY_S, GLFW_KEY_J, GLFW_KEY_KP_2);
    held[TARNGL_INPUT_KEY_LEFT] =
        _any_key(raw, GLFW_KEY_LEFT, GLFW_KEY_A, GLFW_KEY_H, GLFW_KEY_KP_4);
    held[TARNGL_INPUT_UP] = held[TARNGL_INPUT_KEY_UP];
    held[TARNGL_INPUT_RIGHT] = held[TARNGL_INPUT_KEY_RIGHT];
    held[TARNGL_INPUT_DOWN] = held[TARNGL_INPUT_KEY_DOWN];
    held[TARNGL_INPUT_LEFT] = held[TARNGL_INPUT_KEY_LEFT];

    held[TARNGL_INPUT_ESC] = _key(raw, GLFW_KEY_ESCAPE);
    // Ctrl+Z is undo, not an act on the selected item. Its key event says so even when Ctrl
    // went up before the sample (a quick chord: Ctrl was then held in the sample before); and
    // Z stays the chord's until it is let go, since Ctrl is often released first.
    bool ctrl = _key(raw, GLFW_KEY_LEFT_CONTROL) || _key(raw, GLFW_KEY_RIGHT_CONTROL);
    bool z_chord = raw->ctrl_letters >> (GLFW_KEY_Z - GLFW_KEY_A) & 1;
    bool z = _key(raw, GLFW_KEY_Z);
    state->z_in_chord = z && (state->z_in_chord || ctrl || z_chord);
    held[TARNGL_INPUT_A] =
        (z && !state->z_in_chord) || _key(raw, GLFW_KEY_SPACE) || _key(raw, GLFW_KEY_ENTER);
    held[TARNGL_INPUT_B] = _key(raw, GLFW_KEY_X);
    held[TARNGL_INPUT_X] = _key(raw, GLFW_KEY_C);
    held[TARNGL_INPUT_Y] = _key(raw, GLFW_KEY_V);
    held[TARNGL_INPUT_START] = _key(raw, GLFW_KEY_B);
    held[TARNGL_INPUT_KEY_N] = _key(raw, GLFW_KEY_N);
    held[TARNGL_INPUT_KEY_Q] = _key(raw, GLFW_KEY_Q);
    held[TARNGL_INPUT_KEY_E] = _key(raw, GLFW_KEY_E);
    for (int32_t d = 0; d < 10; d++)
        held[TARNGL_INPUT_0 + d] = _key(raw, GLFW_KEY_0 + d);
    held[TARNGL_INPUT_KEY_SEMICOLON] = _key(raw, GLFW_KEY_SEMICOLON);
    held[TARNGL_INPUT_KEY_APOSTROPHE] = _key(raw, GLFW_KEY_APOSTROPHE);
    held[TARNGL_INPUT_MOUSE_LEFT] = raw->mouse_buttons[0];
    held[TARNGL_INPUT_MOUSE_RIGHT] = raw->mouse_buttons[1];
    held[TARNGL_INPUT_MOUSE_MIDDLE] = raw->mouse_buttons[2];
    held[TARNGL_INPUT_SCROLL_NEGATIVE] = raw->scroll < 0;
    held[TARNGL_INPUT_SCROLL_POSITIVE] = raw->scroll > 0;

    // Controller.
    if (raw->joystick_present) {
        _map_controller(raw, state);
    } else {
        state->joystick = {0, 0};
        state->joystick2 = {0, 0};
        state->joystick3 = {0, 0};
    }

    // Direction keys override the stick; both keys of an axis leave it as the stick put it.
    bool up = held[TARNGL_INPUT_UP], right = held[TARNGL_INPUT_RIGHT];
    bool down = held[TARNGL_INPUT_DOWN], left = held[TARNGL_INPUT_LEFT];
    if (up && !down) state->joystick.y = -1;
    if (right && !left) state->joystick.x = 1;
    if (down && !up) state->joystick.y = 1;
    if (left && !right) state->joystick.x = -1;
    const double threshold = 0.1f;
    if (state->joystick.y < -threshold) held[TARNGL_INPUT_UP] = true;
    if (state->joystick.x > threshold) held[TARNGL_INPUT_RIGHT] = true;
    if (state->joystick.y > threshold) held[TARNGL_INPUT_DOWN] = true;
    if (state->joystick.x < -threshold) held[TARNGL_INPUT_LEFT] = true;

    // Summary and edges.
    held[TARNGL_INPUT_ANY] = false;
    for (uint32_t i = 0; i < TARNGL_INPUT_ANY; i++)
        held[TARNGL_INPUT_ANY] |= held[i];
    for (uint32_t i = 0; i < TARNGL_INPUT_MAX; i++)
        state->pressed[i] = held[i] && !previous[i];
    state->mouse_pos = {(int64_t)raw->mouse_x, (int64_t)raw->mouse_y};
    state->touch = raw->touch;
}

void _tarngl_input_apply_raw(const tarngl_input_raw *raw) {
    tarngl_input_state state;
    memcpy(state.held, _heldInputs, sizeof(state.held));
    memcpy(state.pressed, _pressedInputs, sizeof(state.pressed));
    state.joystick = _joystick;
    state.joystick2 = _joystick2;
    state.joystick3 = _joystick3;
    state.mouse_pos = _mouse_pos;
    state.touch = _touch;
    state.z_in_chord = _z_in_chord;
    _tarngl_input_map(raw, &state);
    memcpy(_heldInputs, state.held, sizeof(_heldInputs));
    memcpy(_pressedInputs, state.pressed, sizeof(_pressedInputs));
    _joystick = state.joystick;
    _joystick2 = state.joystick2;
    _joystick3 = state.joystick3;
    _mouse_pos = state.mouse_pos;
    _touch = state.touch;
    _z_in_chord = state.z_in_chord;
    bool ctrl = raw->keys[GLFW_KEY_LEFT_CONTROL] || raw->keys[GLFW_KEY_RIGHT_CONTROL];
    bool shift = raw->keys[GLFW_KEY_LEFT_SHIFT] || raw->keys[GLFW_KEY_RIGHT_SHIFT];
    for (int32_t i = 0; i < 26; i++) {
        bool down = raw->keys[GLFW_KEY_A + i];
        bool held_chord = ctrl && down && !_letter_down[i];
        _ctrl_letter_pressed[i] = held_chord || (raw->ctrl_letters >> i & 1);
        _ctrl_shift_letter_pressed[i] = (held_chord && shift) || (raw->ctrl_shift_letters >> i & 1);
        _letter_down[i] = down;
    }
    _any_key_pressed = false;
    for (int32_t key = 0; key < TARNGL_INPUT_NUM_KEYS; key++) {
        _key_pressed[key] = raw->keys[key] && !_key_down[key];
        _key_down[key] = raw->keys[key];
        _any_key_pressed = _any_key_pressed || _key_pressed[key];
    }
}

void tarngl_input_init() {
    memset(_heldInputs, 0, sizeof(_heldInputs));
    memset(_pressedInputs, 0, sizeof(_pressedInputs));
    _joystick = {0, 0};
    _z_in_chord = false;
    memset(_letter_down, 0, sizeof(_letter_down));
    memset(_ctrl_letter_pressed, 0, sizeof(_ctrl_letter_pressed));
    memset(_ctrl_shift_letter_pressed, 0, sizeof(_ctrl_shift_letter_pressed));
    memset(_key_down, 0, sizeof(_key_down));
    memset(_key_pressed, 0, sizeof(_key_pressed));
    _any_key_pressed = false;
    if (_tarngl_platform->input_start) _tarngl_platform->input_start();
}

void tarngl_input_shutdown() {
    if (_tarngl_platform->input_stop) _tarngl_platform->input_stop();
}

void tarngl_input_update() {
    tarngl_input_raw raw = {};
    if (_tarngl_platform->input_sample) _tarngl_platform->input_sample(&raw);
    _tarngl_input_apply_raw(&raw);
}

bool tarngl_input_held(uint32_t input) {
    return input < TARNGL_INPUT_MAX && _heldInputs[input];
}

bool tarngl_input_pressed(uint32_t input) {
    return input < TARNGL_INPUT_MAX && _pressedInputs[input];
}

bool tarngl_input_touch() {
    return _touch;
}

bool tarngl_input_ctrl_pressed(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' && _ctrl_letter_pressed[letter - 'A'];
}

bool tarngl_input_ctrl_shift_pressed(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' && _ctrl_shift_letter_pressed[letter - 'A'];
}

bool tarngl_input_key_pressed(int32_t key) {
    return key >= 0 && key < TARNGL_INPUT_NUM_KEYS && _key_pressed[key];
}

bool tarngl_input_any_key_pressed() {
    return _any_key_pressed;
}

tarngl_ivec tarngl_input_mouse_pos(int32_t pixel_size) {
    if (pixel_size <= 0) TARNGL_PANIC("tarngl_input_mouse_pos: pixel size %d", (int)pixel_size);
    // Through the frame on the window: a resized window shows it centred, not at (0, 0).
    return _tarngl_sys_window_to_frame(_mouse_pos, _tarngl_sys_composition(), pixel_size);
}

tarngl_fvec tarngl_input_joystick() {
    return _joystick;
}
tarngl_fvec tarngl_input_joystick2() {
    return _joystick2;
}
tarngl_fvec tarngl_input_joystick3() {
    return _joystick3;
}

int64_t tarngl_input_get_joystick_style() {
    const char *name = nullptr;
    bool present = _tarngl_platform->joystick && _tarngl_platform->joystick(&name);
    return _tarngl_input_style(present, name);
}
