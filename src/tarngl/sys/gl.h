#pragma once
// The bottom of the sys stack: which GL the build talks to, the check after each GL call, the
// shared vertex buffer and the quad helpers every drawing level uses, and the few places where
// desktop GL and the browser's GL differ. Nothing here calls up into sys.
//
// The one place that picks a GL header: a header reaches every GL file, so no file split can
// carry the choice.
#ifdef __EMSCRIPTEN__
// The browser's WebGL 2 is OpenGL ES 3.0. Every glGetError waits for the GPU process there, so
// release builds leave the checks out.
#include <GLES3/gl3.h>
#ifdef NDEBUG
#define TARNGL_GL_CHECK(text) ((void)(text))
#endif
#else
#include <GL/glew.h>
#endif

#include <cstdint>
#include <string>

#include "tarngl/math.h"

// Follows a GL call with the error check, passing the call's text as written.
#ifndef TARNGL_GL_CHECK
#define TARNGL_GL_CHECK(text) _tarngl_check_gl_error(text, __FILE__, __LINE__)
#endif
// Logs the pending GL error, if any, as "<error name> in <text>" at file:line.
void _tarngl_check_gl_error(const char *text, const char *file, int32_t line);

// A byte offset into the bound vertex buffer, as GL's attribute calls take it: in the place of
// a pointer.
inline void *_tarngl_gl_buffer_offset(uintptr_t bytes) {
    return (void *)bytes; // NOLINT(performance-no-int-to-ptr): the offset GL's API asks for
}
#define BUFFER_OFFSET(i) _tarngl_gl_buffer_offset(i)

// The one vertex buffer the 2D drawing, the panes and the composition share.
extern GLuint vbo;

// ---- Quads of (x, y, z, u, v) vertices in vbo
void _tarngl_sys_upload_quad(const float *vertices); // 30 floats
void _tarngl_sys_set_matrix(GLuint program, const char *name, tarngl_fmat m);
void _tarngl_sys_orthographic(GLuint program, float left, float right, float top, float bottom);
// Feeds "position" and "texturepos" of a program from the quads in vbo.
void _tarngl_sys_textured_quad_attributes(GLuint shaderProgram);
void _tarngl_sys_draw_quad(GLuint shaderProgram); // one quad: the attributes, then 6 vertices
// Clamped to the edge, nearest filtering, no mipmaps: every texture of the engine.
void _tarngl_sys_texture_parameters();

// ---- Where the build's GL differs (platform_desktop.cpp: GL 3.2 core; platform_web.cpp: ES 3.0)
// The text a shader stage compiles: the source itself, or its ES variant kept in *scratch.
const char *_tarngl_gl_shader_source(const char *source, std::string *scratch);
// Binds the fragment output "outColor" of a program before it is linked (ES: by itself).
void _tarngl_gl_bind_output(GLuint program);
// The depth renderbuffer's storage format (ES takes sized formats only).
GLenum _tarngl_gl_depth_format();
// Attaches level 0 of texture as colour attachment 0 of the bound framebuffer, with its check.
void _tarngl_gl_attach_color(GLuint texture);
// Image uploads: the pixel store settings ES lacks, with their checks.
void _tarngl_gl_pack_settings();
// GPU timer queries (GL_TIME_ELAPSED); without them (the browser: the extension is withheld)
// every call does nothing and no GPU time is measured.
void _tarngl_gl_timer_create(int32_t count, GLuint *queries);
void _tarngl_gl_timer_delete(int32_t count, const GLuint *queries);
void _tarngl_gl_timer_begin(GLuint query);
void _tarngl_gl_timer_end();
// Waits for queries[last], then adds each of the first count results (seconds) to seconds[k].
void _tarngl_gl_timer_collect(const GLuint *queries, int64_t last, int64_t count, double *seconds);
