#pragma once
// Shared by the GL tests of the 2D drawing and the image and model tables: framebuffer read-back
// and solid pictures, over the one hidden engine set-up of gl_environment.h.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_environment.h"
#include "gl_picture.h"
#include "tarngl/sys.h"

inline bool has_gl_error_line(const std::string &log) {
    return log.find(" in gl") != std::string::npos;
}

// The bound framebuffer: the whole render area, read with from_top in 2D drawing coordinates.
inline Picture read_back() {
    return Picture::read(GL_W, GL_H);
}

// Starts a fresh picture in framebuffer 0, cleared to transparent black.
inline void begin_frame() {
    _tarngl_sys_flush_tex_iaabb();
    tarngl_sys_set_clear_color({0, 0, 0, 0});
    tarngl_sys_draw_init(0);
}

// A solid-colour RGBA picture.
inline std::vector<uint8_t> solid_pixels(int64_t w, int64_t h, tarngl_sys_color c) {
    std::vector<uint8_t> data(w * h * 4);
    for (int64_t i = 0; i < w * h; i++) {
        data[i * 4] = c.r, data[i * 4 + 1] = c.g, data[i * 4 + 2] = c.b, data[i * 4 + 3] = c.a;
    }
    return data;
}
