#pragma once
// The engine set up once per GL test program, on a hidden window: a render area of
// GL_W x GL_H at pixel scale 1 and two framebuffers, unless the program asks otherwise.
// The one place where tests reach into the sys module's tables (sys/internal.h).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "log_fixture.h"
#include "tarngl/sys.h"
#include "tarngl/sys/internal.h"
#include "tarngl/testing.h"

constexpr int64_t GL_W = 440, GL_H = 220;

class GlEnvironment : public ::testing::Environment {
  public:
    // name: the window's title; load: what the program adds to the fresh engine (images,
    // models, shaders), run once after the set-up.
    explicit GlEnvironment(const char *name, std::function<void()> load = {})
        : load_(std::move(load)) {
        setup = tarngl_sys_setup_zero;
        setup.name = name;
        setup.size = {GL_W, GL_H};
        setup.pixel_size = 1;
        setup.hidden = true;
        setup.num_framebuffers = 2;
    }

    tarngl_sys_setup setup; // the request; a program may change it before the tests run
    std::string setup_log;  // what the set-up logged

    void SetUp() override {
        const int32_t pixel_size = setup.pixel_size;
        LogCapture log;
        bool ok = tarngl_sys_init(&setup);
        setup_log = log.text();
        ASSERT_TRUE(ok);
        ASSERT_EQ(setup.size.x, GL_W);
        ASSERT_EQ(setup.size.y, GL_H);
        ASSERT_EQ(_setup_size.x, GL_W);
        ASSERT_EQ(_setup_size.y, GL_H);
        ASSERT_EQ(setup.pixel_size, pixel_size);
        if (load_) load_();
    }
    void TearDown() override { tarngl_sys_close(); }

  private:
    std::function<void()> load_;
};
