#pragma once
// Helpers shared by the GL tests of the sys module: painting rectangles straight into the bound
// framebuffer, whole-picture comparison and window resizing.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_environment.h"
#include "gl_picture.h"
#include "tarngl/sys.h"

// Fills a rectangle of the bound framebuffer, in GL pixel coordinates (row 0 at the bottom).
// Leaves the GL clear colour at `restore`.
inline void paint(int x, int y, int w, int h, tarngl_sys_color c, tarngl_sys_color restore) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    tarngl_sys_set_clear_color(c);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    tarngl_sys_set_clear_color(restore);
}

// Compares every pixel with `expected`(x, y); reports the first few differences.
template <typename F> void expect_picture(const Picture &picture, F expected, const char *what) {
    int64_t wrong = 0;
    for (int64_t y = 0; y < picture.h; y++)
        for (int64_t x = 0; x < picture.w; x++) {
            tarngl_sys_color want = expected(x, y), got = picture.at(x, y);
            if (got == want) continue;
            if (wrong++ < 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") from the bottom is "
                              << describe(got) << ", expected " << describe(want);
        }
    EXPECT_EQ(wrong, 0) << what << ": pixels that differ";
}

inline tarngl_ivec window_framebuffer_size() {
    int w = 0, h = 0;
    glfwGetFramebufferSize(_window, &w, &h);
    return {w, h};
}

// Polls events until done() holds or seconds have passed (generous: the X server answers late
// on a busy machine); whether it held.
template <typename F> bool poll_until(F done, double seconds = 30) {
    const double deadline = glfwGetTime() + seconds;
    while (!done()) {
        if (glfwGetTime() > deadline) return false;
        glfwPollEvents();
        usleep(5000);
    }
    return true;
}

// Resizes the (hidden) window and waits until the window library reports the new size.
inline bool resize_window(int w, int h) {
    glfwSetWindowSize(_window, w, h);
    return poll_until([&] {
        tarngl_ivec size = window_framebuffer_size();
        return size.x == w && size.y == h;
    });
}

inline int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}
