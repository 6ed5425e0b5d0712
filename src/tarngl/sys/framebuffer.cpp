#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "tarngl/log.h"
#include "tarngl/profile.h"
#include "tarngl/sys/internal.h"

const tarngl_frame_capture tarngl_frame_capture_zero = {true, false, false, "", NULL, 0};

tarngl_framebuffer framebuffers[32];
int64_t num_framebuffers = 0;
tarngl_frame_capture capture = tarngl_frame_capture_zero;
tarngl_ivec _window_size;
tarngl_ivec _buffer_size;
tarngl_composition _composition = tarngl_composition_zero;
static bool started_drawing = false;

// Indices past the table are caller errors; they must never reach it.
static bool _tarngl_sys_in_table(int64_t i) {
    return i >= 0 && i < (int64_t)std::size(framebuffers);
}

void _tarngl_sys_create_framebuffer(int64_t i, tarngl_ivec size, bool single_channel,
                                    bool at_setup) {
    TARNGL_LOG("Creating framebuffer %d", (int)i);
    glGenFramebuffers(1, &framebuffers[i].buffer);
    TARNGL_GL_CHECK("glGenFramebuffers(1, &framebuffers[i].buffer)");
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i].buffer);
    TARNGL_GL_CHECK("glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i].buffer)");
    glGenTextures(1, &framebuffers[i].texture);
    TARNGL_GL_CHECK("glGenTextures(1, &framebuffers[i].texture)");
    glBindTexture(GL_TEXTURE_2D, framebuffers[i].texture);
    TARNGL_GL_CHECK("glBindTexture(GL_TEXTURE_2D, framebuffers[i].texture)");
    if (single_channel) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size.x, size.y, 0, GL_RED, GL_UNSIGNED_BYTE, 0);
        TARNGL_GL_CHECK("glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size.x, size.y, 0, GL_RED, "
                        "GL_UNSIGNED_BYTE, 0)");
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0);
        if (at_setup)
            TARNGL_GL_CHECK("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, setup->size.x, setup->size.y, "
                            "0, GL_RGBA, GL_UNSIGNED_BYTE, 0)");
        else
            TARNGL_GL_CHECK("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.x, size.y, 0, GL_RGBA, "
                            "GL_UNSIGNED_BYTE, 0)");
    }
    _tarngl_sys_texture_parameters();
    if (single_channel) {
        framebuffers[i].depth = 0;
    } else {
        glGenRenderbuffers(1, &framebuffers[i].depth);
        TARNGL_GL_CHECK("glGenRenderbuffers(1, &framebuffers[i].depth)");
        glBindRenderbuffer(GL_RENDERBUFFER, framebuffers[i].depth);
        TARNGL_GL_CHECK("glBindRenderbuffer(GL_RENDERBUFFER, framebuffers[i].depth)");
#ifdef __EMSCRIPTEN__
        // ES takes sized depth formats only.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
#else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, size.x, size.y);
#endif
        if (at_setup)
            TARNGL_GL_CHECK("glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, "
                            "setup->size.x, setup->size.y)");
        else
            TARNGL_GL_CHECK(
                "glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, size.x, size.y)");
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  framebuffers[i].depth);
        TARNGL_GL_CHECK("glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, "
                        "GL_RENDERBUFFER, framebuffers[i].depth)");
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           framebuffers[i].texture, 0);
    TARNGL_GL_CHECK("glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, "
                    "framebuffers[i].texture, 0)");
    GLenum drawBuffers[1] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, drawBuffers);
    TARNGL_GL_CHECK("glDrawBuffers(1, drawBuffers)");
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        TARNGL_LOG("Problem setting up intermediate render target");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    TARNGL_GL_CHECK("glBindFramebuffer(GL_FRAMEBUFFER, 0)");
    framebuffers[i].size = size;
}

void tarngl_resize_framebuffer(int64_t i, tarngl_ivec size, bool single_channel) {
    if (i >= _setup.num_framebuffers || i < 0) TARNGL_LOG("Invalid framebuffer number");
    if (!_tarngl_sys_in_table(i)) return;
    TARNGL_LOG("Deleting framebuffer %d", (int)i);
    glDeleteRenderbuffers(1, &framebuffers[i].depth);
    TARNGL_GL_CHECK("glDeleteRenderbuffers(1, &framebuffers[i].depth )");
    glDeleteTextures(1, &framebuffers[i].texture);
    TARNGL_GL_CHECK("glDeleteTextures(1, &framebuffers[i].texture )");
    glDeleteFramebuffers(1, &framebuffers[i].buffer);
    TARNGL_GL_CHECK("glDeleteFramebuffers(1, &framebuffers[i].buffer )");
    _tarngl_sys_create_framebuffer(i, size, single_channel, false);
}

void tarngl_sys_set_clear_color(tarngl_sys_color c) {
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void tarngl_sys_draw_init(int64_t framebuffer) {
    if (framebuffer < 0 || framebuffer >= num_framebuffers)
        TARNGL_PANIC("invalid framebuffer, have you assigned enough");
    int width = _setup_size.x * _setup.pixel_size, height = _setup_size.y * _setup.pixel_size;
    if (_window) glfwGetFramebufferSize(_window, &width, &height);
    _window_size = {width, height};
    glEnable(GL_BLEND);
    TARNGL_GL_CHECK("glEnable(GL_BLEND)");
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TARNGL_GL_CHECK("glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)");
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[framebuffer].buffer);
    TARNGL_GL_CHECK("glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[framebuffer_id].buffer)");
    _buffer_size = framebuffers[framebuffer].size;
    glViewport(0, 0, _buffer_size.x, _buffer_size.y);
    TARNGL_GL_CHECK("glViewport( 0, 0, _buffer_size.x, _buffer_size.y )");
    if (_setup.clear_buffer) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        TARNGL_GL_CHECK("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)");
    }
    if (!started_drawing) {
        tarngl_profile_start_drawing();
        started_drawing = true;
    }
}

static void _tarngl_sys_set_matrix(GLuint program, const char *name, tarngl_fmat m) {
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, m.m);
}

void _tarngl_sys_orthographic(GLuint program, float left, float right, float top, float bottom) {
    _tarngl_sys_set_matrix(program, "m_model", tarngl_fmat_identity);
    _tarngl_sys_set_matrix(program, "m_view", tarngl_fmat_identity);
    _tarngl_sys_set_matrix(program, "m_perspective",
                           tarngl_fmat_orthographic(left, right, top, bottom, 0, 100));
}

static void _tarngl_sys_upload_quad(const float *vertices) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, vbo )");
    glBufferData(GL_ARRAY_BUFFER, 30 * sizeof(float), vertices, GL_DYNAMIC_DRAW);
    TARNGL_GL_CHECK(
        "glBufferData( GL_ARRAY_BUFFER, sizeof( vertices ), vertices, GL_DYNAMIC_DRAW )");
}

GLuint _tarngl_sys_use_textured_slot(uint32_t slot) {
    GLuint shaderProgram = shaders[slot].program;
    glUseProgram(shaderProgram);
    TARNGL_GL_CHECK("glUseProgram( shaderProgram )");
    glUniform1i(glGetUniformLocation(shaderProgram, "tex"), 0);
    TARNGL_GL_CHECK("glUniform1i( glGetUniformLocation( shaderProgram, \"tex\" ), 0 )");
    _tarngl_load_uniforms(slot);
    return shaderProgram;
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

static void _tarngl_sys_draw_quad(GLuint shaderProgram) {
    _tarngl_sys_textured_quad_attributes(shaderProgram);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    TARNGL_GL_CHECK("glDrawArrays( GL_TRIANGLES, 0, 6 )");
}

// Reads (0, 0, size) of the bound framebuffer, bottom row first, to where the request says,
// and clears the request.
static void _tarngl_sys_serve_capture(tarngl_ivec size) {
    size_t bytes = (size_t)(size.x > 0 ? size.x : 0) * (size_t)(size.y > 0 ? size.y : 0) * 4;
    void *pixels = malloc(bytes ? bytes : 1);
    if (!pixels) {
        TARNGL_LOG("Failed to allocate %d bytes for a frame capture", (int)bytes);
        capture.requested = false;
        return;
    }
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (capture.to_file)
        tarngl_sys_save_png(capture.file, size, pixels);
    else
        memcpy(capture.data, pixels, bytes);
    free(pixels);
    capture.requested = false;
}

// Draws framebuffer 0 onto the window at dest, with the post-processing slot.
static void _tarngl_sys_compose(tarngl_iaabb dest) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TARNGL_GL_CHECK("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)");
    glViewport(0, 0, _window_size.x, _window_size.y);
    TARNGL_GL_CHECK("glViewport( 0, 0, _window_size.x, _window_size.y )");
    glActiveTexture(GL_TEXTURE0);
    TARNGL_GL_CHECK("glActiveTexture( GL_TEXTURE0 )");
    glBindTexture(GL_TEXTURE_2D, framebuffers[0].texture);
    TARNGL_GL_CHECK("glBindTexture( GL_TEXTURE_2D, framebuffers[0].texture )");

    float vertices[30];
    _tarngl_populate_vertices(vertices, _buffer_size, {{0, _buffer_size.y}, {_buffer_size.x, 0}},
                              dest);
    _tarngl_sys_upload_quad(vertices);
    GLuint shaderProgram = _tarngl_sys_use_textured_slot(tarngl_shader_post);
    _tarngl_sys_set_matrix(shaderProgram, "m_model", tarngl_fmat_identity);
    _tarngl_sys_set_matrix(shaderProgram, "m_view", tarngl_fmat_identity);
    _tarngl_sys_set_matrix(
        shaderProgram, "m_perspective",
        tarngl_fmat_orthographic(0, (float)_window_size.x, 0, (float)_window_size.y, 0, 100));
    _tarngl_sys_draw_quad(shaderProgram);
}

void tarngl_sys_draw_finish() {
    _tarngl_sys_flush_tex_iaabb();

    if (capture.requested && (capture.from_buffer || capture.frame_buffer != 0)) {
        if (capture.frame_buffer != 0 && !_tarngl_sys_in_table(capture.frame_buffer)) {
            TARNGL_LOG("Invalid framebuffer number");
            capture.requested = false;
        } else if (capture.frame_buffer != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[capture.frame_buffer].buffer);
            TARNGL_GL_CHECK(
                "glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[capture.frame_buffer].buffer)");
            _tarngl_sys_serve_capture(framebuffers[capture.frame_buffer].size);
        } else {
            _tarngl_sys_serve_capture(_buffer_size);
        }
    }

    tarngl_iaabb dest = _tarngl_sys_composition_box(_setup.resolution_mode, _window_size,
                                                    _buffer_size, _setup.pixel_size);
    _composition = {dest, _buffer_size, _setup.pixel_size};
    // Nobody sees a hidden window: it is composed and swapped only for a capture of it (the
    // swap lets its buffers follow a resize). Without a display there is no window at all.
    bool window_capture = capture.requested && !capture.from_buffer;
    bool show = _window && (!_setup.hidden || window_capture);
    if (show) _tarngl_sys_compose(dest);
    if (window_capture && _window) _tarngl_sys_serve_capture(_window_size);
    if (window_capture && !_window) {
        TARNGL_LOG("No window to capture");
        capture.requested = false;
    }

    tarngl_profile_end_frame();
    started_drawing = false;
    if (show) glfwSwapBuffers(_window);
    if (_window) glfwPollEvents();
    glDisable(GL_BLEND);
    TARNGL_GL_CHECK("glDisable(GL_BLEND)");
    tarngl_profile_start_frame();
}

void tarngl_sys_draw_buffer_pane(int64_t framebuffer, const tarngl_fvec3 *c, uint32_t slot,
                                 tarngl_fmat m_model, tarngl_fmat m_view,
                                 tarngl_fmat m_perspective) {
    _tarngl_sys_flush_tex_iaabb();
    if (slot >= TARNGL_NUM_SHADERS) TARNGL_PANIC("Invalid shader type %d", (int)slot);
    glActiveTexture(GL_TEXTURE0);
    TARNGL_GL_CHECK("glActiveTexture( GL_TEXTURE0 )");
    GLuint texture = _tarngl_sys_in_table(framebuffer) ? framebuffers[framebuffer].texture : 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    TARNGL_GL_CHECK("glBindTexture( GL_TEXTURE_2D, framebuffers[id].texture )");
    const float vertices[30] = {
        (float)c[3].x, (float)c[3].y, (float)c[3].z, 1, 1, //
        (float)c[0].x, (float)c[0].y, (float)c[0].z, 0, 0, //
        (float)c[1].x, (float)c[1].y, (float)c[1].z, 1, 0, //
        (float)c[3].x, (float)c[3].y, (float)c[3].z, 1, 1, //
        (float)c[2].x, (float)c[2].y, (float)c[2].z, 0, 1, //
        (float)c[0].x, (float)c[0].y, (float)c[0].z, 0, 0, //
    };
    _tarngl_sys_upload_quad(vertices);
    GLuint shaderProgram = _tarngl_sys_use_textured_slot(slot);
    _tarngl_sys_set_matrix(shaderProgram, "m_model", m_model);
    _tarngl_sys_set_matrix(shaderProgram, "m_view", m_view);
    _tarngl_sys_set_matrix(shaderProgram, "m_perspective", m_perspective);
    _tarngl_sys_draw_quad(shaderProgram);
}

void tarngl_sys_capture_frame(const char *path, bool from_buffer) {
    capture = tarngl_frame_capture_zero;
    capture.to_file = true;
    capture.requested = true;
    capture.from_buffer = from_buffer;
    snprintf(capture.file, sizeof(capture.file), "%s", path);
}

void tarngl_sys_capture_frame_to_data(void *data, bool from_buffer, int32_t framebuffer) {
    capture = tarngl_frame_capture_zero;
    capture.to_file = false;
    capture.requested = true;
    capture.from_buffer = from_buffer;
    capture.data = data;
    capture.frame_buffer = framebuffer;
}
