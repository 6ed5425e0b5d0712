#pragma once
// Pixels read back in the GL tests, one type for all of them: 4 bytes a pixel, bottom row first,
// as glReadPixels and the engine's frame capture hand them over. Pixels are the engine's own
// tarngl_sys_color.
#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tarngl/sys.h"

inline bool operator==(tarngl_sys_color a, tarngl_sys_color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::string describe(tarngl_sys_color c) {
    char text[64];
    snprintf(text, sizeof(text), "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return text;
}

// How a failed expectation shows a pixel.
inline std::ostream &operator<<(std::ostream &os, tarngl_sys_color c) {
    return os << describe(c);
}

struct Picture {
    int64_t w = 0, h = 0;
    std::vector<uint8_t> px;

    Picture() = default;
    // Filled with a byte no test draws, so that pixels a capture left out stand out.
    Picture(int64_t width, int64_t height, uint8_t fill = 0xAB)
        : w(width), h(height), px(width * height * 4, fill) {}

    // The lower left width x height pixels of the bound framebuffer.
    static Picture read(int64_t width, int64_t height) {
        Picture picture(width, height);
        glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.px.data());
        return picture;
    }

    // Row y counted from the bottom, as GL counts it.
    tarngl_sys_color at(int64_t x, int64_t y) const {
        const uint8_t *p = &px[(y * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Row y counted from the top, as the 2D drawing and the menu place things.
    tarngl_sys_color from_top(int64_t x, int64_t y) const { return at(x, h - 1 - y); }
};
