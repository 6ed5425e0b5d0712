#pragma once
// The window, its GL context and everything drawn through it: set-up and events, shader slots,
// framebuffers and frame composition, 2D drawing and text, images and PNG files, models.
#include <cstdint>
#include <string>

#include "tarngl/math.h"

// ---- Set-up, window and events -------------------------------------------------------------

struct tarngl_sys_setup {
    const char *name;
    tarngl_ivec size;        // requested render area; on return the one in use
    int32_t pixel_size;      // requested pixel scale; on return the one in use
    int32_t resolution_mode; // 0..3, see _tarngl_sys_render_area
    bool fullscreen;
    int32_t cursor; // 0 shown, 1 hidden, 2 disabled
    bool vsync;
    bool start_focused;
    bool hidden;
    bool clear_buffer;
    int64_t num_framebuffers;
};
extern const tarngl_sys_setup tarngl_sys_setup_zero;

// Catches SIGTERM, SIGINT and SIGHUP as close requests (and ignores SIGXFSZ), and lets them
// through where the parent had blocked them. A program calls it first thing, so that a signal
// during its set-up is a close request too; tarngl_sys_init calls it as well and keeps a
// request that came before it.
void tarngl_sys_catch_signals();
// Opens the window, or for a hidden render on a machine without a display a GL context with no
// window at all. False when it cannot, with the reason and its remedy in tarngl_sys_init_error.
bool tarngl_sys_init(tarngl_sys_setup *setup);
const char *tarngl_sys_init_error();
bool tarngl_sys_should_close();
// Handles the window's pending events, as the end of a frame does, then answers as
// tarngl_sys_should_close: for code that holds the loop up, such as a modal dialog.
bool tarngl_sys_poll_close();
void tarngl_sys_close();
bool tarngl_sys_window_focused();
// Seconds since tarngl_sys_init began, on the monotonic clock.
double tarngl_sys_get_time();
double tarngl_sys_getTime();
// Holds the loop for seconds where the platform lets a program sleep; in the browser it returns
// at once (the page calls the next pass at its next frame).
void tarngl_sys_sleep(double seconds);
// For a pass that draws nothing: sleeps for seconds as tarngl_sys_sleep does, then handles the
// window's events that arrived meanwhile, as the end of a frame does, so that they reach the
// next update.
void tarngl_sys_wait(double seconds);
// For a pass while the window is minimized: sleeps until the window has an event or seconds
// have passed, and handles the events.
void tarngl_sys_wait_events(double seconds);
// Whether the window is minimized now (never for a window that cannot be).
bool tarngl_sys_window_iconified();
// Full screen on the window's monitor, the composed frame at the largest whole scale that fits
// it, centred; off again, the window at the size and place it had. Nothing where the platform
// has no full screen of its own.
void tarngl_sys_set_fullscreen(bool on);
bool tarngl_sys_fullscreen();
// Whether the program has a window of its own that it may close (a page has not).
bool tarngl_sys_window_closable();
void tarngl_set_clipboard(const char *text);
const char *tarngl_get_clipboard(); // "" when the clipboard holds no text
// The first path of the last drop not yet taken, whole (heap: the caller frees it); null when
// there is none.
char *tarngl_take_drag_and_drop();
void tarngl_change_icon(const char *path);
void tarngl_grab_focus();
// The window's X11 window id, for a dialog of another toolkit to stand above it (transient for
// it); 0 without a window on an X display.
uint64_t tarngl_sys_native_window();
// The processor cores this process may run on (an affinity mask, as taskset sets, counts); 1
// where there are no threads to spread work over (the browser).
int32_t tarngl_sys_cores();

// ---- Shader slots and uniforms -------------------------------------------------------------

enum tarngl_uniform_type : int32_t {
    tarngl_uniform_float = 0,
    tarngl_uniform_fvec = 1,
    tarngl_uniform_fvec3 = 2,
    tarngl_uniform_color = 3,
    tarngl_uniform_image = 4,
    tarngl_uniform_framebuffer = 5,
    tarngl_uniform_matrix = 6,
};

struct tarngl_uniform {
    int32_t type; // tarngl_uniform_type
    const char *name;
};

struct tarngl_shader {
    const char *vertex_src;   // null: the built-in vertex shader
    const char *fragment_src; // null: the built-in textured fragment shader
    int32_t num_uniforms;
    tarngl_uniform uniforms[32];
};
extern const tarngl_shader tarngl_shader_zero;

enum : uint32_t {
    tarngl_shader_flat = 0,
    tarngl_shader_texture = 1,
    tarngl_shader_model = 2,
    tarngl_shader_post = 3,
};

struct tarngl_sys_color {
    uint8_t r, g, b, a;
};

bool tarngl_change_shader(uint32_t slot, tarngl_shader shader);
void tarngl_set_shader_float(uint32_t slot, int64_t index, float value);
void tarngl_set_shader_fvec(uint32_t slot, int64_t index, tarngl_fvec value);
void tarngl_set_shader_fvec3(uint32_t slot, int64_t index, tarngl_fvec3 value);
void tarngl_set_shader_color(uint32_t slot, int64_t index, tarngl_sys_color value);
void tarngl_set_shader_image(uint32_t slot, int64_t index, int64_t image_position);
void tarngl_set_shader_framebuffer(uint32_t slot, int64_t index, int64_t framebuffer);
void tarngl_set_shader_matrix(uint32_t slot, int64_t index, tarngl_fmat value);

// The GLSL ES 3.00 variant of a GLSL 1.50 source, which the browser build compiles (pure).
// The version line gives way to ES's and a default float precision; ES converts no integer to
// a float, so every integer literal outside array brackets and directives is written as a
// float. The engine's and the application's shaders do all their arithmetic in floats.
std::string _tarngl_shader_to_es(const char *source);

// ---- Framebuffers and frame composition ----------------------------------------------------

struct tarngl_frame_capture {
    bool to_file;
    bool requested;
    bool from_buffer;
    char file[512];
    void *data;
    int64_t frame_buffer;
};
extern const tarngl_frame_capture tarngl_frame_capture_zero;

void tarngl_sys_draw_init(int64_t framebuffer);
void tarngl_sys_draw_finish();
// Hands what has been drawn so far to the GL without waiting for it, so that a renderer on other
// cores (llvmpipe) or a GPU starts on it while the caller goes on with its own work.
void tarngl_sys_flush();
// While off, frames are drawn into their framebuffers but not composed onto the window: a frame
// drawn ahead lets the GL do its first-time work (compiling pipelines) without anyone waiting
// for it, where a shown frame would hold up the thread that shows it. On by default.
void tarngl_sys_show_frames(bool show);
// Whether the GL has finished everything asked of it, without waiting: the first call after a
// true answer marks the work so far and answers false, later ones whether the GL is past it.
bool tarngl_sys_gl_caught_up();
void tarngl_sys_draw_buffer_pane(int64_t framebuffer, const tarngl_fvec3 *corners, uint32_t slot,
                                 tarngl_fmat m_model, tarngl_fmat m_view,
                                 tarngl_fmat m_perspective);
void tarngl_resize_framebuffer(int64_t framebuffer, tarngl_ivec size, bool single_channel);
void tarngl_sys_set_clear_color(tarngl_sys_color color);
void tarngl_sys_capture_frame(const char *path, bool from_buffer);
void tarngl_sys_capture_frame_to_data(void *data, bool from_buffer, int32_t framebuffer);

// ---- 2D drawing and text -------------------------------------------------------------------

struct tarngl_sprite {
    int64_t image; // image id
    tarngl_ivec top_left;
    tarngl_ivec size;
};

void tarngl_sys_draw_iaabb(tarngl_iaabb box, tarngl_sys_color color);
void tarngl_sys_draw_hollow_iaabb(tarngl_iaabb box, int64_t width, tarngl_sys_color color);
void tarngl_sys_draw_line(tarngl_iaabb line, tarngl_sys_color color);
void tarngl_sys_draw_fcircle(tarngl_fcircle circle, tarngl_sys_color color, int32_t tris);
void tarngl_sys_draw_tex_iaabb(int32_t image, tarngl_iaabb src, tarngl_iaabb dest);
void tarngl_sys_draw_sprite(tarngl_sprite sprite, tarngl_ivec frame, tarngl_ivec pos);
void tarngl_sys_draw_sprite_sized(tarngl_sprite sprite, tarngl_ivec frame, tarngl_ivec pos,
                                  tarngl_ivec size);
void tarngl_sys_draw_text(tarngl_sprite sprite, const char *string, tarngl_ivec pos);
tarngl_sys_color tarngl_sys_color_blend(tarngl_sys_color a, tarngl_sys_color b, double factor);
tarngl_sys_color tarngl_sys_color_multiply(tarngl_sys_color a, tarngl_sys_color b);

// ---- Images and PNG files ------------------------------------------------------------------

// The widest and tallest picture tarngl_sys_load_png reads; larger ones fail before any pixel
// memory is taken.
constexpr uint32_t TARNGL_PNG_MAX_SIDE = 8192;

// Pixels are 8-bit RGBA, top row first; *data is malloc'd and the caller frees it.
// Only a regular file is read; on failure tarngl_sys_load_png_error says why, in words for a
// person (libpng's own text for a damaged file).
bool tarngl_sys_load_png(const char *path, int64_t *width, int64_t *height, uint8_t **data);
const char *tarngl_sys_load_png_error();
// comment, when given, is stored as the file's "Comment" text. The file replaces path whole or
// not at all; on failure error (error_size bytes, when given) says why.
bool tarngl_sys_save_png(const char *path, tarngl_ivec size, const void *data,
                         const char *comment = nullptr, char *error = nullptr,
                         size_t error_size = 0); // bottom-up in
struct tarngl_file_out;
// The same PNG written into a new file already open (tarngl/file.h), which the caller commits
// or abandons, e.g. together with another file. data top row first unless bottom_up.
bool tarngl_sys_write_png(tarngl_file_out *file, tarngl_ivec size, const void *data, bool bottom_up,
                          const char *comment, char *error, size_t error_size);
void tarngl_sys_add_image(int32_t id, const char *path);
void tarngl_sys_add_image_from_data(int32_t id, tarngl_ivec size, const void *data);
void tarngl_sys_update_image_from_data(int32_t id, tarngl_ivec size, const void *data);
tarngl_ivec tarngl_sys_get_image_size(int64_t id);

// ---- Models --------------------------------------------------------------------------------

// A vertex of the model file: position, colour, normal.
struct tarngl_vertex {
    float position[3];
    float color[3];
    float normal[3];
};
static_assert(sizeof(tarngl_vertex) == 36);

// Reading a model file: the signed 32-bit little-endian byte count N, then N bytes. A file that
// is not a regular one, a count that is negative, larger than the rest of the file or not a
// whole number of vertices, fewer than min_vertices vertices, or a number in them that is not
// finite: each is a failed read with its reason, found before any buffer beyond the file's
// size is taken. On success *data is malloc'd (the caller frees it) and *num_bytes = N.
enum tarngl_model_read_result {
    TARNGL_MODEL_READ_OK,
    TARNGL_MODEL_READ_OPEN_FAILED,   // "Failed to open %s for load."
    TARNGL_MODEL_READ_SIZE_FAILED,   // "Failed to read size from %s"
    TARNGL_MODEL_READ_OBJECT_FAILED, // "Failed to read object from %s"
};
tarngl_model_read_result tarngl_read_model_file(const char *path, void **data, int32_t *num_bytes,
                                                int64_t min_vertices = 0);
// Why the last read failed, in words for a person ("" after a success).
const char *tarngl_model_file_reason();
// tarngl_read_model_file and the one log line of its result: "Loaded data from %s", or the
// failure above followed by its reason. The line carries the source place of the caller of
// TARNGL_LOAD_MODEL_FILE.
bool tarngl_load_model_file(const char *file, int32_t line, const char *path, void **data,
                            int32_t *num_bytes, int64_t min_vertices = 0);
// The last failed load of TARNGL_LOAD_MODEL_FILE or tarngl_load_model as one line: the path and
// what is wrong with the file.
const char *tarngl_model_file_error();
#define TARNGL_LOAD_MODEL_FILE(...) tarngl_load_model_file(__FILE__, __LINE__, __VA_ARGS__)

// The fewest vertices a model drawn whole makes sense with: one triangle.
constexpr int64_t TARNGL_MODEL_MIN_VERTICES = 3;

bool tarngl_load_model(int32_t id, const char *path, int64_t min_vertices = 0);
void tarngl_sys_update_model_from_data(int32_t id, int64_t num_vertices, const void *data);
void tarngl_sys_draw_model(int64_t id, uint32_t shader, tarngl_fmat m_model, tarngl_fmat m_view,
                           tarngl_fmat m_perspective);
void tarngl_sys_enable_depth(bool on);
void tarngl_sys_cull_side(bool front);
// Which winding faces the camera: clockwise, or counter-clockwise (the default).
void tarngl_sys_front_face(bool clockwise);
