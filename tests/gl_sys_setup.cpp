// Set-up variants. The engine is set up once per process, so every case runs its own set-up in
// a child process of its own and reports through its exit status and its log.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "gl_sys_support.h"
#include "tarngl/sys.h"

namespace {

// Failed checks are named on standard error, where the parent shows them.
struct Checks {
    // Starts true and can only turn false, so a later check that passes never hides an earlier
    // failure. The macro turns it into the child's exit status, 0 or 2.
    bool ok = true;
    // A failed check returns normally and the body runs on, so one run can name several failures.
    // Where the next step needs the condition, as after set_up, the body has to return by itself.
    void operator()(bool condition, const char *what) {
        if (condition) return;
        fprintf(stderr, "check failed: %s\n", what);
        ok = false;
    }
};

// Runs body in the child with the log on standard error; it exits 0 when every check held.
#define EXPECT_IN_OWN_PROCESS(body, regex)                                                         \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            fflush(stdout);                                                                        \
            dup2(2, 1);                                                                            \
            Checks check;                                                                          \
            body(check);                                                                           \
            fflush(stdout);                                                                        \
            _exit(check.ok ? 0 : 2);                                                               \
        },                                                                                         \
        ::testing::ExitedWithCode(0), regex)

// Sets up, or says why not: the reason reaches the parent before anything else can fail. On a
// busy machine the test's X server now and then refuses a connection for a moment; the set-up
// is tried again then, for up to half a minute.
bool set_up(Checks &check, tarngl_sys_setup *setup) {
    // tarngl_sys_init writes what it settled on back into the setup, which the tests read
    // afterwards. The untouched copy lets every retry begin from the caller's request and not from
    // values left by a failed attempt.
    const tarngl_sys_setup request = *setup;
    bool ok = tarngl_sys_init(setup);
    // 300 tries with 0.1 s between them make the half minute. Only the display-connection error is
    // retried; any other reason ends the loop at once and is reported.
    for (int tries = 0;
         !ok && tries < 300 && strstr(tarngl_sys_init_error(), "Failed to open display"); tries++) {
        usleep(100000);
        *setup = request;
        ok = tarngl_sys_init(setup);
    }
    if (!ok) fprintf(stderr, "set-up failed: %s\n", tarngl_sys_init_error());
    check(ok, "set-up succeeds");
    // Callers must leave their body when this is false, since what follows uses the window, the
    // framebuffers or the GL context.
    return ok;
}

// Every field but hidden keeps its value from tarngl_sys_setup_zero, so a test spells out only the
// fields it is about.
tarngl_sys_setup hidden_setup() {
    tarngl_sys_setup setup = tarngl_sys_setup_zero;
    setup.hidden = true;
    return setup;
}

// Drawn colours are read back and compared for exact equality, so the four have to stay distinct.
const tarngl_sys_color RED = {200, 30, 40, 255}, GREEN = {20, 180, 60, 255},
                       BLUE = {30, 50, 210, 255}, GREY = {90, 90, 90, 255};

TEST(SysSetupDeathTest, DefaultsOpenA480x320WindowShowing120x80AtScale4) {
    auto body = [](Checks &check) {
        tarngl_sys_setup setup = hidden_setup();
        if (!set_up(check, &setup)) return;
        check(setup.size.x == 120 && setup.size.y == 80, "render area 120 x 80");
        check(setup.pixel_size == 4, "scale 4");
        int w = 0, h = 0;
        glfwGetWindowSize(_window, &w, &h);
        // The window is the render area times the scale: 120 * 4 = 480 and 80 * 4 = 320.
        check(w == 480 && h == 320, "window 480 x 320");
        check(num_framebuffers == 1, "one framebuffer");
        check(glfwGetInputMode(_window, GLFW_CURSOR) == GLFW_CURSOR_NORMAL, "normal cursor");
        // Another client (xdotool) sees the title once the server has handled the window.
        check(poll_until([] {
                  // xdotool exits with 0 when it finds a match. The anchors demand the whole
                  // title, so a window whose name merely contains the words does not count.
                  return system("xdotool search --name '^default window name$' >/dev/null") == 0;
              }),
              "the default title");
        check(tarngl_sys_window_focused(), "focused from the start");
        tarngl_sys_close();
    };
    // The pattern is matched against the child's standard error, which also carries its standard
    // output. It fixes the order of the messages, and each .* leaves room for whatever stands
    // before a message.
    EXPECT_IN_OWN_PROCESS(body, "Opening windowed w480 h320\n.*Pixel scale 4 render area 120 80\n"
                                ".*Enabling vsync\n.*Sys initiated\n");
}

TEST(SysSetupDeathTest, FullScreenTakesTheMonitorsMode) {
    auto body = [](Checks &check) {
        tarngl_sys_setup setup = hidden_setup();
        setup.fullscreen = true;
        setup.size = {440, 220};
        setup.pixel_size = 2;
        if (!set_up(check, &setup)) return;
        // The test display is 1280 x 1024: 1280 / 440 = 2 already fits.
        check(setup.pixel_size == 2, "scale 2");
        // The requested 440 x 220 gives way to the monitor's size divided by the scale: 1280 / 2 =
        // 640 and 1024 / 2 = 512.
        check(setup.size.x == 640 && setup.size.y == 512, "render area 640 x 512");
        // GLFW returns null here for a window that is not full screen, so equality with the
        // primary monitor tells the two kinds apart.
        check(glfwGetWindowMonitor(_window) == glfwGetPrimaryMonitor(), "on the monitor");
        tarngl_sys_close();
    };
    EXPECT_IN_OWN_PROCESS(body,
                          "Opening fullscreen w1280 h1024\n.*Pixel scale 2 render area 640 512\n");
}

TEST(SysSetupDeathTest, RequestsThatCannotBeMet) {
    auto with = [](int64_t framebuffers, tarngl_ivec size) {
        tarngl_sys_setup setup = hidden_setup();
        setup.num_framebuffers = framebuffers;
        setup.size = size;
        tarngl_sys_init(&setup);
        // Reached only if tarngl_sys_init comes back instead of panicking; the line then shows up
        // in the child's output.
        fprintf(stderr, "returned\n");
    };
    // Nine is the first count refused; the case with eight below covers the other side of the
    // limit.
    EXPECT_PANIC(with(9, {120, 80}), "Creating framebuffers\n.*More than maximum framebuffers");
    EXPECT_PANIC(with(1, {0, 80}), "Invalid render area 0 80");
    EXPECT_PANIC(with(1, {120, -5}), "Invalid render area 120 -5");
    auto eight = [](Checks &check) {
        tarngl_sys_setup setup = hidden_setup();
        setup.num_framebuffers = 8;
        if (!set_up(check, &setup)) return;
        check(framebuffers[7].buffer != 0, "framebuffer 7 exists");
        check(framebuffers[8].buffer == 0, "nothing past it");
    };
    EXPECT_IN_OWN_PROCESS(eight, "Creating framebuffer 7\n.*Sys initiated\n");
}

TEST(SysSetupDeathTest, CursorModesAndStartingUnfocused) {
    // Indexed by the value given to setup.cursor: 0 is normal, 1 hidden and 2 disabled.
    const int modes[3] = {GLFW_CURSOR_NORMAL, GLFW_CURSOR_HIDDEN, GLFW_CURSOR_DISABLED};
    for (int cursor = 0; cursor < 3; cursor++) {
        // Capturing by reference is enough because the body runs within the same pass of the loop,
        // while cursor still holds its value.
        auto body = [&](Checks &check) {
            tarngl_sys_setup setup = hidden_setup();
            setup.cursor = cursor;
            setup.start_focused = false;
            setup.vsync = false;
            if (!set_up(check, &setup)) return;
            check(glfwGetInputMode(_window, GLFW_CURSOR) == modes[cursor], "cursor mode");
            check(!tarngl_sys_window_focused(), "not focused");
        };
        EXPECT_IN_OWN_PROCESS(body, "Disabling vsync\n.*Disable mouse cursor\n");
    }
}

TEST(SysSetupDeathTest, GrabbingFocusIsSeenAfterTheNextEventPoll) {
    auto body = [](Checks &check) {
        // The one set-up with a window that succeeds without being hidden: GLFW expects a window
        // to be visible before it is given input focus.
        tarngl_sys_setup setup = tarngl_sys_setup_zero;
        setup.start_focused = false;
        setup.vsync = false;
        if (!set_up(check, &setup)) return;
        check(!tarngl_sys_window_focused(), "not focused at first");
        tarngl_grab_focus();
        check(!tarngl_sys_window_focused(), "nothing changes before events are processed");
        // Frames poll the events; the focus arrives when the server gets round to it.
        const double deadline = glfwGetTime() + 30;
        // Empty frames are drawn until focus arrives or 30 seconds pass. With vsync off, the 5 ms
        // sleep keeps the loop from spinning. The check after it tells which of the two ended the
        // wait.
        while (!tarngl_sys_window_focused() && glfwGetTime() < deadline) {
            tarngl_sys_draw_init(0);
            tarngl_sys_draw_finish();
            usleep(5000);
        }
        check(tarngl_sys_window_focused(), "focused after a frame");
        tarngl_sys_close();
    };
    EXPECT_IN_OWN_PROCESS(body, "Sys initiated\n");
}

TEST(SysSetupDeathTest, SigtermIsReportedByTheNextCloseQuery) {
    auto body = [](Checks &check) {
        tarngl_sys_setup setup = hidden_setup();
        if (!set_up(check, &setup)) return;
        check(!tarngl_sys_should_close(), "no close request yet");
        // raise returns only after the handler has run, so the signal has been taken before the
        // next line prints.
        raise(SIGTERM);
        // The markers share one stream with the log, which lets the pattern check their order
        // against the log message. The macro's last fflush is needed for them, as _exit does not
        // write out stdio buffers.
        printf("raised\n");
        bool first = tarngl_sys_should_close();
        printf("first %d\n", first);
        // The pattern wants "second 1" directly after "first 1", so this query must return true
        // again without logging anything.
        bool second = tarngl_sys_should_close();
        printf("second %d\n", second);
        check(first && second, "the close flag stays set");
        tarngl_sys_draw_init(0);
        tarngl_sys_draw_finish();
        check(tarngl_sys_should_close(), "still set after a frame");
        tarngl_sys_close();
    };
    // Logged once, outside the handler, by the first query after the signal.
    EXPECT_IN_OWN_PROCESS(body, "raised\n[^\n]*recieved signal 15\nfirst 1\nsecond 1\n");
}

// Ctrl+C and a closed terminal close the program as SIGTERM does; a write past the file-size
// limit must fail as a write, not end the process.
TEST(SysSetupDeathTest, InterruptAndHangUpCloseLikeSigtermAndTheFileSizeSignalIsIgnored) {
    for (int sig : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        auto body = [sig](Checks &check) {
            tarngl_sys_setup setup = hidden_setup();
            if (!set_up(check, &setup)) return;
            // By default this signal ends the process, so merely reaching the next line shows that
            // set-up changed how it is handled.
            raise(SIGXFSZ);
            check(!tarngl_sys_should_close(), "the file-size signal asks for nothing");
            raise(sig);
            check(tarngl_sys_should_close(), "the close flag is set");
            tarngl_sys_close();
        };
        EXPECT_IN_OWN_PROCESS(body, "recieved signal " + std::to_string(sig) + "\n");
    }
}

TEST(SysSetupDeathTest, UnclearedFramebufferKeepsLastFramesContents) {
    auto body = [](Checks &check) {
        tarngl_sys_setup setup = hidden_setup();
        setup.clear_buffer = false;
        setup.vsync = false;
        if (!set_up(check, &setup)) return;
        tarngl_sys_draw_init(0);
        // The first frame fills the whole default render area of 120 x 80 with blue.
        paint(0, 0, 120, 80, BLUE, GREY);
        tarngl_sys_draw_finish();
        // If the second frame were cleared after all, it would come out red, which the blue check
        // cannot mistake for the old contents.
        tarngl_sys_set_clear_color(RED);
        tarngl_sys_draw_init(0);
        Picture fb0(120, 80);
        // The capture is asked for inside the frame and its pixels are looked at only after
        // tarngl_sys_draw_finish, so the picture must stay alive until then. True with an index
        // reads that framebuffer; false reads the window.
        tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0);
        tarngl_sys_draw_finish();
        check(fb0.at(0, 0) == BLUE && fb0.at(119, 79) == BLUE, "last frame's contents");
    };
    EXPECT_IN_OWN_PROCESS(body, "Sys initiated\n");
}

// Modes 2 and 3 stretch framebuffer 0 over the whole window, whatever its size.
struct StretchCase {
    int32_t mode;
    tarngl_ivec area; // the render area set-up reports for a 100 x 50 request at scale 2
};

// Draws a green corner on red into framebuffer 0, captures the window at the given size and
// compares every pixel with the texel that should cover it. It needs a set-up that succeeded and
// can be called again for other sizes.
void expect_stretched(Checks &check, tarngl_ivec area, int window_w, int window_h) {
    check(resize_window(window_w, window_h), "window resized");
    tarngl_sys_set_clear_color(RED);
    tarngl_sys_draw_init(0);
    paint(0, 0, 10, 6, GREEN, RED);
    // Framebuffer 0 was already cleared to red when the frame began. Grey is never an expected
    // colour, so a strip of window showing this clear colour instead of the stretched picture
    // counts as wrong.
    tarngl_sys_set_clear_color(GREY);
    Picture window(window_w, window_h);
    tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
    tarngl_sys_draw_finish();
    int64_t wrong = 0;
    for (int64_t y = 0; y < window_h; y++)
        for (int64_t x = 0; x < window_w; x++) {
            // The texel under the pixel's centre.
            int64_t fx = (2 * x + 1) * area.x / (2 * window_w);
            // Doubling both sides keeps the half-pixel centre in whole numbers. With 50 rows
            // stretched over 120, y = 13 gives 27 * 50 / 240 = 5, still green, and y = 14 gives 29
            // * 50 / 240 = 6, the first red row.
            int64_t fy = (2 * y + 1) * area.y / (2 * window_h);
            tarngl_sys_color want = fx < 10 && fy < 6 ? GREEN : RED;
            // wrong++ runs for every mismatch, so the count is complete although only the first
            // three are printed.
            if (!(window.at(x, y) == want) && wrong++ < 3)
                fprintf(stderr, "pixel (%d, %d) is %s\n", (int)x, (int)y,
                        describe(window.at(x, y)).c_str());
        }
    char what[64];
    snprintf(what, sizeof(what), "stretched over %d x %d", window_w, window_h);
    check(wrong == 0, what);
}

TEST(SysSetupDeathTest, StretchingModesFillTheWindow) {
    // For the same request, mode 2 keeps the render area at 100 x 50, while mode 3 multiplies it
    // by the scale to 200 x 100.
    const StretchCase cases[] = {{2, {100, 50}}, {3, {200, 100}}};
    for (const StretchCase &c : cases) {
        SCOPED_TRACE(c.mode);
        auto body = [&](Checks &check) {
            tarngl_sys_setup setup = hidden_setup();
            setup.size = {100, 50};
            setup.pixel_size = 2;
            setup.resolution_mode = c.mode;
            setup.vsync = false;
            if (!set_up(check, &setup)) return;
            check(setup.size.x == c.area.x && setup.size.y == c.area.y, "render area");
            check(setup.pixel_size == 2, "scale as requested");
            check(framebuffers[0].size.x == c.area.x, "framebuffer at the render area");
            // The first size is the one the window opens with. The other two change the
            // proportions, one wider and one taller than wide, so a stretch that kept the aspect
            // ratio would fail.
            expect_stretched(check, c.area, 200, 100);
            expect_stretched(check, c.area, 300, 120);
            expect_stretched(check, c.area, 130, 170);
        };
        EXPECT_IN_OWN_PROCESS(body, "Opening windowed w200 h100\n");
    }
}

// Without a display a hidden set-up takes its GL context from EGL: no window, the same
// framebuffers, and a capture of the window has nothing to read. A window cannot open at all.
TEST(SysSetupDeathTest, WithoutADisplayHiddenSetUpsDrawThroughEglAndWindowsRefuse) {
    auto hidden = [](Checks &check) {
        // The environment is changed in the child only, so the other tests keep their display.
        unsetenv("DISPLAY");
        setenv("WAYLAND_DISPLAY", "", 1); // an empty name is no display either
        tarngl_sys_setup setup = hidden_setup();
        setup.size = {100, 50};
        setup.pixel_size = 2;
        setup.num_framebuffers = 2;
        if (!set_up(check, &setup)) return;
        check(_window == nullptr, "no window");
        check(setup.size.x == 100 && setup.size.y == 50 && setup.pixel_size == 2,
              "render area and scale as asked");
        check(framebuffers[1].size.x == 100 && framebuffers[1].size.y == 50,
              "framebuffers at the render area");
        double now = tarngl_sys_get_time();
        check(now >= 0 && now < 30, "the clock starts with the set-up");
        tarngl_sys_set_clear_color(GREY);
        tarngl_sys_draw_init(1);
        paint(0, 0, 10, 6, GREEN, GREY);
        Picture fb1(100, 50);
        tarngl_sys_capture_frame_to_data(fb1.px.data(), true, 1);
        tarngl_sys_draw_finish();
        // The rectangle covers x 0 to 9 and y 0 to 5. (9, 5) is its last pixel, while (10, 0) and
        // (0, 6) are the first ones outside it.
        check(fb1.at(0, 0) == GREEN && fb1.at(9, 5) == GREEN, "the painted corner");
        check(fb1.at(10, 0) == GREY && fb1.at(0, 6) == GREY && fb1.at(99, 49) == GREY,
              "the cleared rest");
        // 200 x 100 is the size a window would have had, 100 x 50 at scale 2. A fresh picture of
        // that size serves below to show that this one was left alone.
        Picture window(200, 100);
        tarngl_sys_draw_init(0);
        tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
        tarngl_sys_draw_finish();
        // The request must not stay pending, or it would carry over into a later frame.
        check(!capture.requested, "the window capture is dropped");
        check(window.px == Picture(200, 100).px, "nothing is written for it");
        // GL holds an error until it is asked for, so this also covers the drawing calls before
        // it.
        check(glGetError() == GL_NO_ERROR, "no GL error");
        check(tarngl_sys_get_time() >= now, "the clock goes on");
        tarngl_sys_close();
    };
    EXPECT_IN_OWN_PROCESS(hidden, "No display: rendering through EGL\n.*Sys initiated\n"
                                  ".*No window to capture\n");
    auto shown = [](Checks &check) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        tarngl_sys_setup setup = tarngl_sys_setup_zero;
        // Called directly and not through set_up, which would record the expected failure as a
        // failed check. Unlike the requests that panic, this one returns false and leaves its
        // reason in tarngl_sys_init_error.
        check(!tarngl_sys_init(&setup), "set-up fails");
        check(std::string(tarngl_sys_init_error()) ==
                  "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are empty or "
                  "unset); run it in a graphical session",
              "the reason and the remedy");
    };
    // Passing checks print nothing, so the matched text has to come from the set-up's own output.
    EXPECT_IN_OWN_PROCESS(shown, "no display to open the window on");
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // In this style the child starts the test program afresh instead of continuing from a fork. It
    // runs the chosen test again from its first line up to the death test in question, so code
    // outside the macro runs in the child too and must take the same path there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
