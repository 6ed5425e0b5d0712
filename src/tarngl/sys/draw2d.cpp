#include "tarngl/log.h"
#include "tarngl/sys/internal.h"

#define BUFFER_OFFSET(i) ((char *)NULL + (i))

float buffer_vertices[128 * 30];
int64_t buffer_index = 0;
int64_t buffer_curindex = -1;

void _tarngl_sys_flush_tex_iaabb() {
    if (buffer_index == 0 || buffer_curindex == -1) return;
    glActiveTexture(GL_TEXTURE0);
    TARNGL_GL_CHECK("glActiveTexture( GL_TEXTURE0 )");
    glBindTexture(GL_TEXTURE_2D, images[buffer_curindex].gluint);
    TARNGL_GL_CHECK("glBindTexture( GL_TEXTURE_2D, images[buffer_curindex].gluint )");
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, vbo )");
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * buffer_index * 6 * 5, buffer_vertices,
                 GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK("glBufferData( GL_ARRAY_BUFFER, sizeof(float)*buffer_index*6*5, "
                    "buffer_vertices, GL_DYNAMIC_DRAW )");
    GLuint shaderProgram = shaders[tarngl_shader_texture].program;
    glUseProgram(shaderProgram);
    TARNGL_GL_CHECK("glUseProgram( shaderProgram )");
    glUniform1i(glGetUniformLocation(shaderProgram, "tex"), 0);
    TARNGL_GL_CHECK("glUniform1i( glGetUniformLocation( shaderProgram, \"tex\" ), 0 )");
    _tarngl_load_uniforms(tarngl_shader_texture);
    _tarngl_sys_orthographic(shaderProgram, 0, (float)_setup_size.x, 0, (float)_setup_size.y);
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
    glDrawArrays(GL_TRIANGLES, 0, buffer_index * 6);
    TARNGL_GL_CHECK("glDrawArrays( GL_TRIANGLES, 0, buffer_index*6 )");
    buffer_curindex = -1;
    buffer_index = 0;
}
