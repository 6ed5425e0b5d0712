#pragma once
// The tables of the sys stack, above GL: shader slots, framebuffers, images and models
// (shader.cpp, framebuffer.cpp, image.cpp, model.cpp). They hold GL objects and fill them;
// none of them draws, and none calls up into the 2D batch or the frame.
#include "tarngl/sys.h"
#include "tarngl/sys/gl.h"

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

// Panics unless the slot exists and its uniform index is of the expected type.
void _tarngl_check_uniform_validity(uint32_t slot, int64_t index, int32_t expected);
// Sends the slot's uniform values to its program (which must be current).
void _tarngl_load_uniforms(uint32_t slot);
// Makes the slot's program current with the texture on unit 0 as "tex", and its own uniforms.
GLuint _tarngl_sys_use_textured_slot(uint32_t slot);

// ---- Framebuffers
struct tarngl_framebuffer {
    GLuint buffer;
    GLuint texture;
    GLuint depth;
    tarngl_ivec size;
};
constexpr int64_t TARNGL_MAX_FRAMEBUFFERS = 8;
extern tarngl_framebuffer framebuffers[32];
extern int64_t num_framebuffers;
// Creates framebuffer i; at_setup only picks the texts of the GL checks.
void _tarngl_sys_create_framebuffer(int64_t i, tarngl_ivec size, bool single_channel,
                                    bool at_setup);
// Whether i is a position of the framebuffer table (not whether it was created).
bool _tarngl_sys_in_table(int64_t i);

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
