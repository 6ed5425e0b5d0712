#pragma once
// The engine's test hooks: the pure halves that tests and tools drive directly, and read-backs
// of state the public calls do not show. Programs use the public headers; the modules include
// this one for their own hooks.
#include <cstdint>

#include "tarngl/input.h"
#include "tarngl/math.h"

// ---- sys: the arithmetic of where things land (no GL) ------------------------------------

// Render area and pixel scale for a window framebuffer of fb_size (used by set-up).
// size and pixel_size hold the request on entry and the result on return.
void _tarngl_sys_render_area(int32_t mode, tarngl_ivec fb_size, tarngl_ivec *size,
                             int32_t *pixel_size);
// Where framebuffer 0 lands on the window (used by tarngl_sys_draw_finish).
tarngl_iaabb _tarngl_sys_composition_box(int32_t resolution_mode, tarngl_ivec window_size,
                                         tarngl_ivec buffer_size, int64_t pixel_size);
// One composed frame: the box it covers on the window, the framebuffer's size and the pixel
// scale it was composed at.
struct tarngl_composition {
    tarngl_iaabb box;
    tarngl_ivec buffer_size;
    int64_t scale;
};
extern const tarngl_composition tarngl_composition_zero;
// Where a window position falls on a composed frame: window pixels at the frame's own scale,
// counted from its top-left corner, divided by pixel_size (the scale itself gives framebuffer
// pixels). Each division truncates toward zero. With nothing composed yet (an empty box) the
// position is taken as it is. Used by tarngl_input_mouse_pos.
tarngl_ivec _tarngl_sys_window_to_frame(tarngl_ivec pos, tarngl_composition composition,
                                        int32_t pixel_size);
// The 30 floats of a quad as two triangles of (x, y, z, u, v) vertices, mapping src of a
// picture of the given size onto dest.
void _tarngl_populate_vertices(float *out, tarngl_ivec size, tarngl_iaabb src, tarngl_iaabb dest);
// Glyph index (0..45) of a byte in the font sheet, -1 for a space, -2 for anything skipped.
int32_t _tarngl_sys_glyph(unsigned char c);

// ---- input: the device-independent half, kept pure so it can be driven by made-up devices --

constexpr int32_t TARNGL_INPUT_NUM_KEYS = 349; // GLFW key codes 0..348

// One sample of every raw source, as the window library reports it.
struct tarngl_input_raw {
    bool keys[TARNGL_INPUT_NUM_KEYS]; // indexed by GLFW key code; true while pressed
    bool mouse_buttons[3];            // left, right, middle
    double scroll;                    // vertical scroll since the last update
    double mouse_x, mouse_y;          // cursor, window coordinates
    bool touch;                       // the pointer is a finger on a touch screen
    bool joystick_present;            // controller 0
    const char *joystick_name;
    const float *axes;
    int32_t num_axes;
    const unsigned char *buttons;
    int32_t num_buttons;
};

struct tarngl_input_state {
    bool held[TARNGL_INPUT_MAX];
    bool pressed[TARNGL_INPUT_MAX];
    tarngl_fvec joystick;  // left stick merged with the direction keys
    tarngl_fvec joystick2; // right stick
    tarngl_fvec joystick3; // triggers
    tarngl_ivec mouse_pos; // window coordinates, truncated
    bool touch;            // the pointer is a finger on a touch screen
};

// Advances state by one update from a raw sample (the previous held flags and the analogue
// vectors that a device does not rewrite are taken from state).
void _tarngl_input_map(const tarngl_input_raw *raw, tarngl_input_state *state);
// Controller style of a device: 0 none, 1 any other, 2 PlayStation-like.
int64_t _tarngl_input_style(bool present, const char *name);
// Dead zone of one raw axis value.
double _tarngl_input_dead_zone(float a);
// Runs one update of the module's state from a raw sample instead of the devices; this is what
// tarngl_input_update does after sampling, and lets tests and tools drive the module.
void _tarngl_input_apply_raw(const tarngl_input_raw *raw);

// ---- sound: a window into the module, so tests need no sound headers of their own ---------

// Sample rate of the silent device; it renders interleaved stereo floats.
constexpr int32_t TARNGL_SOUND_SILENT_RATE = 44100;

// True while the module runs on its silent device (no playback device could be opened).
bool _tarngl_sound_is_silent();
// Mixes the next frames of the silent device into out (2 floats a frame). Does nothing on a
// playback device.
void _tarngl_sound_render(float *out, int32_t frames);

// What the engine holds for one loop, read back as it stands.
struct tarngl_sound_probe {
    bool has_sound; // false when the loop's file could not be loaded
    bool playing, paused, looping, relative;
    float gain, pitch;
    float position[3], velocity[3];
    int32_t sample_offset; // frames into the sound
    int32_t frequency;     // sample rate of the decoded sound
};
tarngl_sound_probe _tarngl_loop_probe(int32_t id);

// The listener as the engine holds it, in the engine's right-handed space.
struct tarngl_listener_probe {
    float gain;
    float position[3], velocity[3];
    float at[3], up[3];
};
tarngl_listener_probe _tarngl_listener_probe();

// Sources the module holds for one-shot sounds (playing or finished and not yet reused).
int32_t _tarngl_sound_num_voices();
