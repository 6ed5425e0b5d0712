#pragma once
// State and helpers shared by the files of the sys module (and read by its GL tests).
#ifdef __EMSCRIPTEN__
// The browser's WebGL 2 is OpenGL ES 3.0.
#include <GLES3/gl3.h>
#define GLFW_INCLUDE_NONE
#else
#include <GL/glew.h>
#endif
#include <GLFW/glfw3.h>

#include "tarngl/sys.h"
#include "tarngl/sys/window.h"
#include "tarngl/testing.h"

// A byte offset into the bound vertex buffer, as GL's attribute calls take it.
#define BUFFER_OFFSET(i) ((void *)(uintptr_t)(i))

// ---- Set-up and window
extern GLFWwindow *_window;
extern tarngl_sys_setup _setup;
extern tarngl_ivec _setup_size;
extern GLuint vbo;
// The window library's drop callback; keeps the first path for tarngl_get_drag_and_drop.
void _tarngl_sys_drop_callback(GLFWwindow *window, int count, const char **paths);
// Restarts the clock of tarngl_sys_get_time at zero (set-up does, as it begins).
void _tarngl_sys_start_clock();

// ---- Shader slots
union tarngl_uniform_value {
    double f;
    tarngl_fvec fvec;
    tarngl_fvec3 fvec3;
    tarngl_sys_color color;
    int64_t index; // image position or framebuffer index
    tarngl_fmat matrix;
};
struct tarngl_shader_slot {
    GLuint program;
    tarngl_uniform_value values[32];
    tarngl_shader shader;
};
constexpr uint32_t TARNGL_NUM_SHADERS = 12;
extern tarngl_shader_slot shaders[TARNGL_NUM_SHADERS];
extern const char *const _vertex_src;
extern const char *const _fragment_src;
extern const char *const _flat_src;
extern const char *const _model_src;

void _tarngl_check_uniform_validity(uint32_t slot, int64_t index, int32_t expected);
void _tarngl_load_uniforms(uint32_t slot);
void _tarngl_check_gl_error(const char *text, const char *file, int32_t line);
// Follows a GL call with the error check, passing the call's text as written. In the browser
// every glGetError waits for the GPU process, so release builds there leave the checks out.
#if defined(__EMSCRIPTEN__) && defined(NDEBUG)
#define TARNGL_GL_CHECK(text) ((void)(text))
#else
#define TARNGL_GL_CHECK(text) _tarngl_check_gl_error(text, __FILE__, __LINE__)
#endif

// ---- Framebuffers and the frame
struct tarngl_framebuffer {
    GLuint buffer;
    GLuint texture;
    GLuint depth;
    tarngl_ivec size;
};
constexpr int64_t TARNGL_MAX_FRAMEBUFFERS = 8;
extern tarngl_framebuffer framebuffers[32];
extern int64_t num_framebuffers;
extern tarngl_frame_capture capture;
extern tarngl_ivec _window_size;
extern tarngl_ivec _buffer_size;
// The latest frame put on the window; the mouse position is read through it.
extern tarngl_composition _composition;

// Creates framebuffer i; at_setup only picks the texts of the GL checks.
void _tarngl_sys_create_framebuffer(int64_t i, tarngl_ivec size, bool single_channel,
                                    bool at_setup);
void _tarngl_sys_orthographic(GLuint program, float left, float right, float top, float bottom);
// Makes the slot's program current with the texture on unit 0 as "tex", and its own uniforms.
GLuint _tarngl_sys_use_textured_slot(uint32_t slot);
// Feeds "position" and "texturepos" of a program from quads of (x, y, z, u, v) in vbo.
void _tarngl_sys_textured_quad_attributes(GLuint shaderProgram);

// ---- 2D batch
extern float buffer_vertices[128 * 30];
extern int64_t buffer_index;
extern int64_t buffer_curindex;
void _tarngl_sys_flush_tex_iaabb();

// ---- Images
struct tarngl_image {
    int64_t id;
    GLuint gluint;
    tarngl_ivec size;
};
constexpr int64_t TARNGL_MAX_IMAGES = 64;
extern tarngl_image images[TARNGL_MAX_IMAGES];
extern int64_t num_images;
void _tarngl_sys_reset_images();
int64_t _tarngl_sys_find_image(int64_t id); // table position, or -1
// Clamped to the edge, nearest filtering, no mipmaps: every texture of the engine.
void _tarngl_sys_texture_parameters();

// ---- Models
struct tarngl_model {
    int64_t id;
    GLuint vbo;
    int64_t num_vertices;
    int64_t capacity;
};
extern const tarngl_model tarngl_model_zero;
constexpr int64_t TARNGL_MAX_MODELS = 32;
extern tarngl_model models[TARNGL_MAX_MODELS];
extern int64_t num_models;
void _tarngl_sys_reset_models();
int64_t _tarngl_sys_find_model(int64_t id); // table position, or -1
