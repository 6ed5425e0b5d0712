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
#include "tarngl/sys.h"

inline bool has_gl_error_line(const std::string &log) {
    return log.find(" in gl") != std::string::npos;
}

struct rgba {
    uint8_t r, g, b, a;
    bool operator==(const rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream &operator<<(std::ostream &os, const rgba &c) {
    return os << "(" << (int)c.r << "," << (int)c.g << "," << (int)c.b << "," << (int)c.a << ")";
}

// The bound framebuffer's pixels, addressed in 2D drawing coordinates (y = 0 at the top).
struct readback {
    std::vector<uint8_t> pixels;
    readback() : pixels(GL_W * GL_H * 4) {
        glReadPixels(0, 0, (GLsizei)GL_W, (GLsizei)GL_H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    rgba at(int64_t x, int64_t y) const {
        const uint8_t *p = &pixels[((GL_H - 1 - y) * GL_W + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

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
