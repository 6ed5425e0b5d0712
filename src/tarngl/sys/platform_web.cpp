// What the browser changes: its GLFW (Emscripten's) draws on a canvas through WebGL 2, which
// is OpenGL ES 3.0; the page runs the loop and the program never sleeps or closes its window.
#include <string>

#include "tarngl/sys/gl.h"
#include "tarngl/sys/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

const tarngl_platform *_tarngl_platform_for(const tarngl_sys_setup *) {
    return &_tarngl_platform_glfw;
}

// The browser calls the next pass at its next frame, and slows a hidden page down by itself: a
// sleep would only hold up its thread.
void _tarngl_platform_sleep(double) {}

// A page has no window of its own to close.
bool _tarngl_platform_closable() {
    return false;
}

// ---- The GLFW platform in the browser

// The page always has its canvas.
bool _tarngl_glfw_init_hints(const tarngl_sys_setup *, char *, size_t) {
    return true;
}

void _tarngl_glfw_window_hints() {
    // An opaque canvas without stencil, as a desktop window is: the page then shows it as it is
    // instead of blending it with what lies under it. No depth either: the scene has its own,
    // and the canvas only ever gets the finished picture.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
}

// The browser's GL needs no loader.
void _tarngl_glfw_load_gl() {}

// The browser paces frames itself, and only once its loop runs.
void _tarngl_glfw_swap_interval(bool) {}

// No sticky modes here: the latched presses alone catch short clicks.
void _tarngl_glfw_input_modes(GLFWwindow *) {}

// ---- GL ES 3.0

const char *_tarngl_gl_shader_source(const char *source, std::string *scratch) {
    *scratch = _tarngl_shader_to_es(source);
    return scratch->c_str();
}

// ES has no such call: its one output takes location 0 by itself.
void _tarngl_gl_bind_output(GLuint) {}

// ES takes sized depth formats only.
GLenum _tarngl_gl_depth_format() {
    return GL_DEPTH_COMPONENT24;
}

// ES 3.0 has no glFramebufferTexture.
void _tarngl_gl_attach_color(GLuint texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    TARNGL_GL_CHECK("glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, "
                    "framebuffers[i].texture, 0)");
}

// GL_PACK_LSB_FIRST is not in ES.
void _tarngl_gl_pack_settings() {}

// WebGL 2 has no timer queries (their extension is withheld by browsers): the GPU sections
// measure nothing here and the CPU times are reported alone.
void _tarngl_gl_timer_create(int32_t, GLuint *) {}
void _tarngl_gl_timer_delete(int32_t, const GLuint *) {}
void _tarngl_gl_timer_begin(GLuint) {}
void _tarngl_gl_timer_end() {}
void _tarngl_gl_timer_collect(const GLuint *, int64_t, int64_t, double *) {}
