// The framebuffer table: creating, and re-creating at another size, the framebuffers that
// the frame calls draw into.
#include <iterator>

#include "tarngl/log.h"
#include "tarngl/sys/tables.h"

tarngl_framebuffer framebuffers[32];
int64_t num_framebuffers = 0;

// Indices past the table are caller errors; they must never reach it.
bool _tarngl_sys_in_table(int64_t i) {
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
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, (GLsizei)size.x, (GLsizei)size.y, 0, GL_RED,
                     GL_UNSIGNED_BYTE, 0);
        TARNGL_GL_CHECK("glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size.x, size.y, 0, GL_RED, "
                        "GL_UNSIGNED_BYTE, 0)");
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)size.x, (GLsizei)size.y, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, 0);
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
        glRenderbufferStorage(GL_RENDERBUFFER, _tarngl_gl_depth_format(), (GLsizei)size.x,
                              (GLsizei)size.y);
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
    _tarngl_gl_attach_color(framebuffers[i].texture);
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
    if (i >= num_framebuffers || i < 0) TARNGL_LOG("Invalid framebuffer number");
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
