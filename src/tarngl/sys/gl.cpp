// The GL check and the quad helpers: the bottom of the sys stack.
#include "tarngl/log.h"
#include "tarngl/sys/gl.h"

GLuint vbo = 0;

static const char *_tarngl_gl_error_name(GLenum error) {
    switch (error) {
    case 0x0500:
        return "GL_INVALID_ENUM";
    case 0x0501:
        return "GL_INVALID_VALUE";
    case 0x0502:
        return "GL_INVALID_OPERATION";
    case 0x0503:
        return "GL_STACK_OVERFLOW";
    case 0x0504:
        return "GL_STACK_UNDERFLOW";
    case 0x0505:
        return "GL_OUT_OF_MEMORY";
    case 0x0506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "UNKNOWN GL ERROR!";
    }
}

void _tarngl_check_gl_error(const char *text, const char *file, int32_t line) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    tarngl_logit(file, line, "%s in %s", _tarngl_gl_error_name(error), text);
}

void _tarngl_sys_set_matrix(GLuint program, const char *name, tarngl_fmat m) {
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, m.m);
}

void _tarngl_sys_orthographic(GLuint program, float left, float right, float top, float bottom) {
    _tarngl_sys_set_matrix(program, "m_model", tarngl_fmat_identity);
    _tarngl_sys_set_matrix(program, "m_view", tarngl_fmat_identity);
    _tarngl_sys_set_matrix(program, "m_perspective",
                           tarngl_fmat_orthographic(left, right, top, bottom, 0, 100));
}

void _tarngl_sys_upload_quad(const float *vertices) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, vbo )");
    glBufferData(GL_ARRAY_BUFFER, 30 * sizeof(float), vertices, GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK(
        "glBufferData( GL_ARRAY_BUFFER, sizeof( vertices ), vertices, GL_DYNAMIC_DRAW )");
}

void _tarngl_sys_textured_quad_attributes(GLuint shaderProgram) {
    GLint posAttrib = glGetAttribLocation(shaderProgram, "position");
    glVertexAttribPointer(posAttrib, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), 0);
    TARNGL_GL_CHECK(
        "glVertexAttribPointer( posAttrib, 3, GL_FLOAT, GL_FALSE, 5*sizeof(float), 0 )");
    glEnableVertexAttribArray(posAttrib);
    TARNGL_GL_CHECK("glEnableVertexAttribArray( posAttrib )");
    GLint texturePosAttrib = glGetAttribLocation(shaderProgram, "texturepos");
    glVertexAttribPointer(texturePosAttrib, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          BUFFER_OFFSET(sizeof(float) * 3));
    TARNGL_GL_CHECK("glVertexAttribPointer( texturePosAttrib, 2, GL_FLOAT, GL_FALSE, "
                    "5*sizeof(float), BUFFER_OFFSET(sizeof(float)*3) )");
    glEnableVertexAttribArray(texturePosAttrib);
    TARNGL_GL_CHECK("glEnableVertexAttribArray( texturePosAttrib )");
}

void _tarngl_sys_draw_quad(GLuint shaderProgram) {
    _tarngl_sys_textured_quad_attributes(shaderProgram);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    TARNGL_GL_CHECK("glDrawArrays( GL_TRIANGLES, 0, 6 )");
}

void _tarngl_sys_texture_parameters() {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    TARNGL_GL_CHECK("glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)");
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    TARNGL_GL_CHECK("glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    TARNGL_GL_CHECK("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    TARNGL_GL_CHECK("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)");
}
