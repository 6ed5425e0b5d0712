// The frame calls: drawing into a framebuffer, panes, model draws, composing the frame onto
// the window and capturing it. The front of the sys stack, over the batch and the tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarngl/log.h"
#include "tarngl/profile.h"
#include "tarngl/sys/front.h"
#include "tarngl/sys/platform.h"

const tarngl_frame_capture tarngl_frame_capture_zero = {true, false, false, "", NULL, 0};

tarngl_frame_capture capture = tarngl_frame_capture_zero;
tarngl_ivec _window_size;
tarngl_ivec _buffer_size;
tarngl_composition _composition = tarngl_composition_zero;
static bool started_drawing = false;
static bool _frames_shown = true;
static GLsync _caught_up_fence = nullptr;

void tarngl_sys_set_clear_color(tarngl_sys_color c) {
    glClearColor((float)c.r / 255.0f, (float)c.g / 255.0f, (float)c.b / 255.0f,
                 (float)c.a / 255.0f);
}

void tarngl_sys_draw_init(int64_t framebuffer) {
    if (framebuffer < 0 || framebuffer >= num_framebuffers)
        TARNGL_PANIC("invalid framebuffer, have you assigned enough");
    _window_size = _tarngl_platform->drawable_size();
    glEnable(GL_BLEND);
    TARNGL_GL_CHECK("glEnable(GL_BLEND)");
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TARNGL_GL_CHECK("glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)");
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[framebuffer].buffer);
    TARNGL_GL_CHECK("glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[framebuffer_id].buffer)");
    _buffer_size = framebuffers[framebuffer].size;
    glViewport(0, 0, (GLsizei)_buffer_size.x, (GLsizei)_buffer_size.y);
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

// Reads (0, 0, size) of the bound framebuffer, bottom row first, to where the request says,
// and clears the request.
static void _tarngl_sys_serve_capture(tarngl_ivec size) {
    if (!capture.to_file) { // the caller's buffer holds the whole framebuffer
        glReadPixels(0, 0, (GLsizei)size.x, (GLsizei)size.y, GL_RGBA, GL_UNSIGNED_BYTE,
                     capture.data);
        capture.requested = false;
        return;
    }
    size_t bytes = (size_t)(size.x > 0 ? size.x : 0) * (size_t)(size.y > 0 ? size.y : 0) * 4;
    void *pixels = malloc(bytes ? bytes : 1);
    if (!pixels) {
        TARNGL_LOG("Failed to allocate %d bytes for a frame capture", (int)bytes);
        capture.requested = false;
        return;
    }
    glReadPixels(0, 0, (GLsizei)size.x, (GLsizei)size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    char error[256];
    // Nothing above this call hears of it: the log is where a failed capture is told.
    if (!tarngl_sys_save_png(capture.file, size, pixels, nullptr, error, sizeof(error)))
        TARNGL_LOG_LONG("cannot write '%s': %s", capture.file, error);
    free(pixels);
    capture.requested = false;
}

static void _tarngl_sys_compose(tarngl_iaabb dest);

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

    // Full screen shows the frame at the largest whole scale that fits; the cursor is still
    // mapped to the set-up's scale, as for a stretched frame.
    int64_t scale =
        _setup.fullscreen ? _tarngl_sys_fit_scale(_window_size, _buffer_size) : _setup.pixel_size;
    tarngl_iaabb dest =
        _tarngl_sys_composition_box(_setup.resolution_mode, _window_size, _buffer_size, scale);
    _composition = {dest, _buffer_size, _setup.pixel_size};
    // Nobody sees a hidden window: it is composed and shown only for a capture of it (showing
    // lets its buffers follow a resize). A platform that shows nothing has no window at all.
    bool window_capture = capture.requested && !capture.from_buffer;
    bool show = _tarngl_platform->present && (!_setup.hidden || window_capture) && _frames_shown;
    if (show) _tarngl_sys_compose(dest);
    if (window_capture && show) {
        _tarngl_sys_serve_capture(_window_size);
    } else if (window_capture) { // a platform without a window
        TARNGL_LOG("No window to capture");
        capture.requested = false;
    }

    tarngl_profile_end_frame();
    started_drawing = false;
    if (show) _tarngl_platform->present();
    if (_tarngl_platform->poll_events) _tarngl_platform->poll_events();
    glDisable(GL_BLEND);
    TARNGL_GL_CHECK("glDisable(GL_BLEND)");
    tarngl_profile_start_frame();
}

void tarngl_sys_flush() {
    _tarngl_sys_flush_tex_iaabb();
    glFlush();
    TARNGL_GL_CHECK("glFlush()");
}

void tarngl_sys_show_frames(bool show) {
    _frames_shown = show;
}

bool tarngl_sys_gl_caught_up() {
    if (_caught_up_fence == nullptr) {
        _caught_up_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        TARNGL_GL_CHECK("glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)");
        glFlush(); // a fence the GL never sees would never be passed
        return false;
    }
    GLint status = GL_UNSIGNALED;
    glGetSynciv(_caught_up_fence, GL_SYNC_STATUS, 1, nullptr, &status);
    TARNGL_GL_CHECK("glGetSynciv(_caught_up_fence, GL_SYNC_STATUS, 1, nullptr, &status)");
    if (status != GL_SIGNALED) return false;
    glDeleteSync(_caught_up_fence);
    _caught_up_fence = nullptr;
    return true;
}

// Draws framebuffer 0 onto the window at dest, with the post-processing slot.
// Small records go by value throughout the engine's interface.
// cppcheck-suppress passedByValue
static void _tarngl_sys_compose(tarngl_iaabb dest) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TARNGL_GL_CHECK("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)");
    glViewport(0, 0, (GLsizei)_window_size.x, (GLsizei)_window_size.y);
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

// Small records, matrices too, go by value throughout the engine's interface.
void tarngl_sys_draw_buffer_pane(int64_t framebuffer, const tarngl_fvec3 *c, uint32_t slot,
                                 // cppcheck-suppress passedByValue
                                 tarngl_fmat m_model, tarngl_fmat m_view,
                                 // cppcheck-suppress passedByValue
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

tarngl_frame_capture _tarngl_sys_capture_request() {
    return capture;
}

void tarngl_sys_capture_frame_to_data(void *data, bool from_buffer, int32_t framebuffer) {
    capture = tarngl_frame_capture_zero;
    capture.to_file = false;
    capture.requested = true;
    capture.from_buffer = from_buffer;
    capture.data = data;
    capture.frame_buffer = framebuffer;
}

void tarngl_sys_draw_model(int64_t id, uint32_t shader, tarngl_fmat m_model, tarngl_fmat m_view,
                           tarngl_fmat m_perspective) {
    // Quads queued before the model go underneath it, even when the call then fails.
    _tarngl_sys_flush_tex_iaabb();
    int64_t index = _tarngl_sys_find_model(id);
    if (index < 0) TARNGL_PANIC("ERR Cannot find model %d", (int)id);
    if (shader >= TARNGL_NUM_SHADERS) TARNGL_PANIC("Invalid shader type %d", (int)shader);
    glBindBuffer(GL_ARRAY_BUFFER, models[index].vbo);
    TARNGL_GL_CHECK("glBindBuffer( GL_ARRAY_BUFFER, models[index].vbo )");
    GLuint shaderProgram = shaders[shader].program;
    glUseProgram(shaderProgram);
    TARNGL_GL_CHECK("glUseProgram( shaderProgram )");
    _tarngl_load_uniforms(shader);
    glUniformMatrix4fv(glGetUniformLocation(shaderProgram, "m_model"), 1, GL_FALSE, m_model.m);
    glUniformMatrix4fv(glGetUniformLocation(shaderProgram, "m_view"), 1, GL_FALSE, m_view.m);
    glUniformMatrix4fv(glGetUniformLocation(shaderProgram, "m_perspective"), 1, GL_FALSE,
                       m_perspective.m);
    GLint posAttrib = glGetAttribLocation(shaderProgram, "position");
    glVertexAttribPointer(posAttrib, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), 0);
    TARNGL_GL_CHECK(
        "glVertexAttribPointer( posAttrib, 3, GL_FLOAT, GL_FALSE, 9*sizeof(float), 0 )");
    glEnableVertexAttribArray(posAttrib);
    TARNGL_GL_CHECK("glEnableVertexAttribArray( posAttrib )");
    GLint vertexColor = glGetAttribLocation(shaderProgram, "vertexColor");
    if (vertexColor >= 0) {
        glVertexAttribPointer(vertexColor, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                              BUFFER_OFFSET(sizeof(float) * 3));
        TARNGL_GL_CHECK("glVertexAttribPointer( vertexColor, 3, GL_FLOAT, GL_FALSE, "
                        "9*sizeof(float), BUFFER_OFFSET(sizeof(float)*3) )");
        glEnableVertexAttribArray(vertexColor);
        TARNGL_GL_CHECK("glEnableVertexAttribArray( vertexColor )");
    }
    GLint vertexNormal = glGetAttribLocation(shaderProgram, "vertexNormal");
    if (vertexNormal >= 0) {
        glVertexAttribPointer(vertexNormal, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                              BUFFER_OFFSET(sizeof(float) * 6));
        TARNGL_GL_CHECK("glVertexAttribPointer( vertexNormal, 3, GL_FLOAT, GL_FALSE, "
                        "9*sizeof(float), BUFFER_OFFSET(sizeof(float)*6) )");
        glEnableVertexAttribArray(vertexNormal);
        TARNGL_GL_CHECK("glEnableVertexAttribArray( vertexNormal )");
    }
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)models[index].num_vertices);
    TARNGL_GL_CHECK("glDrawArrays( GL_TRIANGLES, 0, models[index].num_vertices )");
    if (vertexColor >= 0) {
        glDisableVertexAttribArray(vertexColor);
        TARNGL_GL_CHECK("glDisableVertexAttribArray(vertexColor)");
    }
    if (vertexNormal >= 0) {
        glDisableVertexAttribArray(vertexNormal);
        TARNGL_GL_CHECK("glDisableVertexAttribArray(vertexNormal)");
    }
}

void tarngl_sys_enable_depth(bool on) {
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void tarngl_sys_cull_side(bool front) {
    glCullFace(front ? GL_FRONT : GL_BACK);
}

void tarngl_sys_front_face(bool clockwise) {
    glFrontFace(clockwise ? GL_CW : GL_CCW);
}
