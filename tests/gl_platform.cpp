// The GLFW platform against a real X server: input that reaches the engine between updates,
// the GL check texts of the desktop, and window-library errors that must not end the program.
// The window is shown (not hidden) so that the pointer and the keyboard reach it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "camera.h"
#include "gl_environment.h"
#include "tarngl/input.h"
#include "tarngl/sys.h"

namespace {

GlEnvironment *environment;

// Runs xdotool with the given arguments on the test's display.
void xdotool(const std::string &args) {
    ASSERT_EQ(system(("xdotool " + args).c_str()), 0) << args;
}

// Where window position (x, y) is on the screen.
std::string screen_at(int x, int y) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(_window, &wx, &wy);
    return std::to_string(wx + x) + " " + std::to_string(wy + y);
}

// The pointer query is a round trip: every event xdotool caused is in the client's queue when
// it returns, though none is handled yet.
void fetch_events() {
    double x = 0, y = 0;
    glfwGetCursorPos(_window, &x, &y);
}

// Input that arrives between updates: a drag released before the next update, a click followed
// by a move, and a key pressed while a pass waits without drawing. One test, so that the order
// of the X events of each part is not left to the test order.
TEST(PlatformInput, ReachesTheNextUpdate) {
    tarngl_input_init();
    // A drag: pressed at x 300, moved left by 40 for the next update, and by 40 more and
    // released before the one after.
    xdotool("mousemove " + screen_at(300, 100) + " mousedown 1");
    fetch_events();
    glfwPollEvents();
    holm_camera camera = holm_camera_zero;
    tarngl_input_update();
    holm_camera_update(&camera, false, false);
    ASSERT_TRUE(tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT));

    xdotool("mousemove " + screen_at(260, 100));
    fetch_events();
    glfwPollEvents();
    tarngl_input_update();
    holm_camera_update(&camera, false, false);
    ASSERT_TRUE(tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT));
    const holm_camera before_last = camera;

    xdotool("mousemove " + screen_at(220, 100) + " mouseup 1");
    fetch_events();
    glfwPollEvents();
    tarngl_input_update();
    holm_camera_update(&camera, false, false);
    EXPECT_TRUE(tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT))
        << "the release is seen one update late";

    // The same last step with the button held, through the device-independent half.
    holm_camera expected = before_last;
    tarngl_input_raw raw = {};
    raw.mouse_buttons[0] = true;
    glfwGetCursorPos(_window, &raw.mouse_x, &raw.mouse_y);
    _tarngl_input_apply_raw(&raw);
    holm_camera_update(&expected, false, false);
    EXPECT_DOUBLE_EQ(camera.yaw_speed, expected.yaw_speed);
    EXPECT_DOUBLE_EQ(camera.yaw, expected.yaw);
    EXPECT_GT(camera.yaw_speed, before_last.yaw_speed + 0.1) << "the last step pushed the turn";

    tarngl_input_update();
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT)) << "and released the update after";

    // A click and a move away before the next update: that update has the click where it was
    // made (a menu row there, not where the pointer went), the one after it the pointer.
    xdotool("mousemove " + screen_at(200, 80));
    fetch_events();
    glfwPollEvents();
    tarngl_input_update();
    const tarngl_ivec at_click = tarngl_input_mouse_pos(1);
    xdotool("click 1 mousemove " + screen_at(120, 60));
    fetch_events();
    glfwPollEvents();
    tarngl_input_update();
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_MOUSE_LEFT));
    EXPECT_EQ(tarngl_input_mouse_pos(1).x, at_click.x);
    EXPECT_EQ(tarngl_input_mouse_pos(1).y, at_click.y);
    tarngl_input_update();
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT));
    EXPECT_EQ(tarngl_input_mouse_pos(1).x, at_click.x - 80);
    EXPECT_EQ(tarngl_input_mouse_pos(1).y, at_click.y - 20);

    // A key pressed while a pass waits without drawing: the wait hands it to the next update.
    xdotool("mousemove " + screen_at(100, 100) + " keydown x");
    fetch_events();
    tarngl_sys_wait(0);
    tarngl_input_update();
    EXPECT_TRUE(tarngl_input_pressed(TARNGL_INPUT_B));
    xdotool("keyup x");
    fetch_events();
    tarngl_sys_wait(0);
    tarngl_input_update();
    EXPECT_FALSE(tarngl_input_held(TARNGL_INPUT_B));
    tarngl_input_shutdown();
}

// ---- The GL check after the colour attachment

PFNGLFRAMEBUFFERTEXTUREPROC real_framebuffer_texture;

// The attachment as GL does it, leaving an error behind for the check that follows it.
void GLAPIENTRY failing_framebuffer_texture(GLenum target, GLenum attachment, GLuint texture,
                                            GLint level) {
    real_framebuffer_texture(target, attachment, texture, level);
    glEnable(0); // GL_INVALID_ENUM
}

TEST(PlatformGl, ColourAttachmentCheckNamesTheCallAsWritten) {
    real_framebuffer_texture = glFramebufferTexture;
    __glewFramebufferTexture = failing_framebuffer_texture;
    LogCapture log;
    tarngl_resize_framebuffer(1, {GL_W, GL_H}, false);
    std::string text = log.text();
    __glewFramebufferTexture = real_framebuffer_texture;
    EXPECT_NE(text.find("  GL_INVALID_ENUM in glFramebufferTexture(GL_FRAMEBUFFER, "
                        "GL_COLOR_ATTACHMENT0, framebuffers[i].texture, 0)\n"),
              std::string::npos)
        << text;
}

// Waits for the X server to have done what was asked of the window (a move or resize is
// answered by events): true once ready() holds, false if it never does.
bool settles(const std::function<bool()> &ready) {
    for (int i = 0; i < 2000; i++) {
        if (ready()) return true;
        glfwWaitEventsTimeout(0.01);
    }
    return ready();
}

struct Place {
    int x, y, w, h;
    bool operator==(const Place &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Place &p) {
    return out << p.w << "x" << p.h << "+" << p.x << "+" << p.y;
}
Place window_place() {
    Place p = {};
    glfwGetWindowPos(_window, &p.x, &p.y);
    glfwGetWindowSize(_window, &p.w, &p.h);
    return p;
}

// Full screen and back gives the window back where it stood, at its size, not at the corner.
TEST(PlatformWindow, FullScreenAndBackKeepsTheWindowsPlace) {
    const Place before = {123, 77, GL_W, GL_H};
    glfwSetWindowPos(_window, before.x, before.y);
    ASSERT_TRUE(settles([&] { return window_place() == before; })) << window_place();
    const GLFWvidmode *mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    tarngl_sys_set_fullscreen(true);
    EXPECT_TRUE(tarngl_sys_fullscreen());
    EXPECT_TRUE(settles([&] {
        return window_place() == Place{0, 0, mode->width, mode->height};
    })) << window_place();
    tarngl_sys_set_fullscreen(false);
    EXPECT_FALSE(tarngl_sys_fullscreen());
    EXPECT_TRUE(settles([&] { return window_place() == before; })) << window_place();
}

} // namespace

// ---- A GLFW that cannot set window icons, as Wayland's: it reports an error instead.

extern "C" void glfwSetWindowIcon(GLFWwindow *, int, const GLFWimage *) {
    GLFWerrorfun report = glfwSetErrorCallback(nullptr);
    glfwSetErrorCallback(report);
    report(GLFW_PLATFORM_ERROR, "Wayland: Setting window icon not supported");
}

namespace {

TEST(PlatformWindow, AnIconTheLibraryCannotSetIsLoggedAndSpared) {
    LogCapture log;
    tarngl_change_icon("data/icon/vastrey_48.png");
    EXPECT_NE(log.text().find("  Window icon not set: glfw error 65544 'Wayland: Setting window "
                              "icon not supported'\n"),
              std::string::npos);
    // Other errors of the library still end the program.
    EXPECT_PANIC(glfwGetKey(_window, -5), "glfw error 65539");
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    environment = new GlEnvironment("platform test");
    environment->setup.hidden = false;
    environment->setup.vsync = false;
    ::testing::AddGlobalTestEnvironment(environment);
    return RUN_ALL_TESTS();
}
