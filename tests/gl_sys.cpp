// The engine's window, shader slots, framebuffers, frame composition, captures and profiler
// on a real GL context: one hidden 880 x 440 window, render area 440 x 220 at scale 2.
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gl_environment.h"
#include "gl_sys_support.h"
#include "tarngl/profile.h"
#include "tarngl/sys.h"
#include "temp_dir.h"

// glFlush is the GL library's own symbol (not one of GLEW's pointers): this program's definition
// stands in front of it, counts the calls and hands each on.
static int64_t gl_flush_count = 0;
extern "C" void glFlush() {
    static auto next = (void (*)())dlsym(RTLD_NEXT, "glFlush");
    gl_flush_count++;
    next();
}

namespace {

constexpr int64_t W = GL_W, H = GL_H;
// Scale 2 in an 880 x 440 window, no vsync, three framebuffers; set up once for every test.
GlEnvironment *environment;

const tarngl_sys_color RED = {200, 30, 40, 255}, GREEN = {20, 180, 60, 255},
                       BLUE = {30, 50, 210, 255}, YELLOW = {230, 220, 20, 255},
                       GREY = {90, 90, 90, 255}, WHITE = {255, 255, 255, 255};

// A private directory for the files a test writes, removed when the program ends.
std::string scratch_dir() {
    static TempDir dir;
    return dir.path;
}

tarngl_fmat render_area_projection() {
    return tarngl_fmat_orthographic(0, (float)W, 0, (float)H, 0, 1.01);
}

// The application's layout: framebuffer i shown upright over the whole render area.
void draw_pane(int64_t framebuffer, uint32_t slot) {
    const tarngl_fvec3 corners[4] = {{0, H, 0}, {W, H, 0}, {0, 0, 0}, {W, 0, 0}};
    tarngl_sys_draw_buffer_pane(framebuffer, corners, slot, tarngl_fmat_identity,
                                tarngl_fmat_identity, render_area_projection());
}

// Clears framebuffer i to `base` and marks two corners of it: 10 x 6 pixels of `low` at the
// bottom left (GL coordinates) and of `high` at the top right.
void draw_marked(int64_t framebuffer, tarngl_sys_color base, tarngl_sys_color low,
                 tarngl_sys_color high) {
    tarngl_sys_set_clear_color(base);
    tarngl_sys_draw_init(framebuffer);
    paint(0, 0, 10, 6, low, base);
    paint(W - 10, H - 6, 10, 6, high, base);
}

tarngl_sys_color marked(int64_t x, int64_t y, tarngl_sys_color base, tarngl_sys_color low,
                        tarngl_sys_color high) {
    if (x < 10 && y < 6) return low;
    if (x >= W - 10 && y >= H - 6) return high;
    return base;
}

// ---- Set-up

TEST(SysSetup, LogsEveryStepInOrderWithoutGlErrors) {
    const std::string &setup_log = environment->setup_log;
    const char *steps[] = {
        "Initialize GLFW",
        "glfwInit",
        "Setting GLFW window hints",
        "Opening windowed w880 h440",
        "Pixel scale 2 render area 440 220",
        "Initiating glew",
        "Generating vbo",
        "Loading shaders",
        "Creating framebuffers",
        "Creating framebuffer 0",
        "Creating framebuffer 1",
        "Creating framebuffer 2",
        "Disabling vsync",
        "Setting close callback",
        "Setting drag-and-drop callback",
        "Disable mouse cursor",
        "Sys initiated",
    };
    size_t at = 0;
    for (const char *step : steps) {
        size_t found = setup_log.find(std::string("  ") + step + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step;
        at = found;
    }
    EXPECT_EQ(setup_log.find("GL_"), std::string::npos) << setup_log;
    EXPECT_EQ(setup_log.find("Problem setting up"), std::string::npos) << setup_log;
    EXPECT_NE(setup_log.find("src/tarngl/sys/setup.cpp:"), std::string::npos);
}

TEST(SysSetup, LeavesTheStateTheFrameCodeNeeds) {
    EXPECT_EQ(_setup_size.x, W);
    EXPECT_EQ(_setup_size.y, H);
    EXPECT_EQ(_setup.pixel_size, 2);
    EXPECT_EQ(num_framebuffers, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(framebuffers[i].buffer, 0u) << i;
        EXPECT_NE(framebuffers[i].depth, 0u) << i;
        EXPECT_EQ(framebuffers[i].size.x, W) << i;
        EXPECT_EQ(framebuffers[i].size.y, H) << i;
    }
    EXPECT_EQ(framebuffers[3].buffer, 0u);
    EXPECT_NE(vbo, 0u);
    for (uint32_t slot = 0; slot < 4; slot++) {
        GLint linked = GL_FALSE;
        glGetProgramiv(shaders[slot].program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "slot " << slot;
    }
    EXPECT_EQ(shaders[4].program, 0u);
    EXPECT_EQ(shaders[0].shader.num_uniforms, 1);
    EXPECT_STREQ(shaders[0].shader.uniforms[0].name, "color");
    EXPECT_EQ(shaders[2].shader.fragment_src, _model_src);
    EXPECT_EQ(shaders[1].shader.fragment_src, nullptr);

    GLint vao = 0, front = 0, cull = 0, depth_func = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_FRONT_FACE, &front);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    EXPECT_NE(vao, 0);
    EXPECT_EQ(front, GL_CCW);
    EXPECT_EQ(cull, GL_BACK);
    EXPECT_EQ(depth_func, GL_LESS);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(tarngl_sys_window_focused()); // start_focused, and nothing has changed it
    EXPECT_FALSE(tarngl_sys_should_close());
    EXPECT_FALSE(capture.requested);
    EXPECT_EQ(num_images, 0);
    EXPECT_EQ(num_models, 0);
}

// ---- Window services

// The test display starts with nothing on the clipboard, so the empty read comes first.
TEST(SysWindow, EmptyClipboardReadsAsEmptyTextThenRoundTrips) {
    const char *empty = tarngl_get_clipboard();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    tarngl_set_clipboard("island 42");
    ASSERT_NE(tarngl_get_clipboard(), nullptr);
    EXPECT_STREQ(tarngl_get_clipboard(), "island 42");
}

TEST(SysWindowDeathTest, OtherWindowLibraryErrorsStayFatal) {
    EXPECT_PANIC(glfwGetKey(_window, -5),
                 "PANIC +src/tarngl/sys/setup.cpp:[0-9]{3,}  glfw error 65539 'Invalid key -5'");
}

TEST(SysWindow, DropKeepsTheFirstPathUntilTaken) {
    EXPECT_EQ(tarngl_take_drag_and_drop(), nullptr);

    const char *paths[3] = {"/tmp/first.png", "/tmp/second.png", "/tmp/third.png"};
    LogCapture log;
    _tarngl_sys_drop_callback(_window, 3, paths);
    std::string text = log.text();
    EXPECT_NE(text.find("_tarngl_sys_drop_callback 3"), std::string::npos);
    EXPECT_NE(text.find("Discarding all but first drop for the moment"), std::string::npos);
    EXPECT_NE(text.find("Recieved drag-and-drop file: /tmp/first.png"), std::string::npos);
    char *taken = tarngl_take_drag_and_drop();
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken, "/tmp/first.png");
    free(taken);
    EXPECT_EQ(tarngl_take_drag_and_drop(), nullptr);

    // An empty drop changes nothing; a later drop replaces one not yet taken.
    _tarngl_sys_drop_callback(_window, 0, nullptr);
    EXPECT_EQ(tarngl_take_drag_and_drop(), nullptr);
    _tarngl_sys_drop_callback(_window, 1, paths + 1);
    _tarngl_sys_drop_callback(_window, 1, paths + 2);
    taken = tarngl_take_drag_and_drop();
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken, "/tmp/third.png");
    free(taken);
}

// A path of any length comes whole, and its log line too: a cut one would name another file.
TEST(SysWindow, LongDroppedPathComesWhole) {
    std::string path = "/" + std::string(5000, 'p');
    const char *paths[1] = {path.c_str()};
    LogCapture log;
    _tarngl_sys_drop_callback(_window, 1, paths);
    EXPECT_NE(log.text().find("Recieved drag-and-drop file: " + path + "\n"), std::string::npos);
    char *taken = tarngl_take_drag_and_drop();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::string(taken), path);
    free(taken);
}

// The X property the window library sets for the icon, as xprop shows it.
std::string icon_property() {
    FILE *pipe = popen("xprop -id $(xdotool search --name '^sys test$' | head -1) _NET_WM_ICON "
                       "2>&1",
                       "r");
    if (!pipe) return "";
    std::string out;
    char chunk[256];
    while (fgets(chunk, sizeof(chunk), pipe))
        out += chunk;
    pclose(pipe);
    return out;
}

TEST(SysWindow, IconFromAPngAndNoneFromAnUnreadableFile) {
    std::string path = scratch_dir() + "/icon.png";
    const tarngl_sys_color pixels[12] = {};
    ASSERT_TRUE(tarngl_sys_save_png(path.c_str(), {4, 3}, pixels));
    LogCapture log;
    tarngl_change_icon(path.c_str());
    // Another client (xprop) sees the property once the server has handled the change.
    EXPECT_TRUE(poll_until([] {
        return icon_property().find("Icon (4 x 3)") != std::string::npos;
    })) << icon_property();
    tarngl_change_icon("no/such/icon.png");
    EXPECT_EQ(log.text(), "") << "an unreadable icon is silently ignored";
    EXPECT_NE(icon_property().find("Icon (4 x 3)"), std::string::npos) << icon_property();
}

// ---- Composition onto the window

struct PlacementCase {
    int window_w, window_h;
    int64_t x0, y0; // top-left of the composed quad, window pixels from the top left
};

TEST(SysComposition, FramebufferZeroLandsCentredAtTheScale) {
    const PlacementCase cases[] = {
        {880, 440, 0, 0}, {1000, 500, 60, 30}, {800, 400, -40, -20},
        {881, 440, 0, 0}, {879, 440, 0, 0},    {880, 443, 0, 1},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.window_w) + " x " + std::to_string(c.window_h));
        ASSERT_TRUE(resize_window(c.window_w, c.window_h));
        draw_marked(0, RED, GREEN, BLUE);
        tarngl_sys_set_clear_color(GREY); // the window's own clear
        Picture window(c.window_w, c.window_h);
        tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
        tarngl_sys_draw_finish();
        EXPECT_FALSE(capture.requested);
        // The quad in GL rows: its top is at y0 from the window's top.
        int64_t bottom = c.window_h - (c.y0 + 2 * H);
        expect_picture(
            window,
            [&](int64_t x, int64_t y) {
                int64_t dx = x - c.x0, dy = y - bottom;
                if (dx < 0 || dy < 0 || dx >= 2 * W || dy >= 2 * H) return GREY;
                return marked(dx / 2, dy / 2, RED, GREEN, BLUE);
            },
            "window");
    }
    ASSERT_TRUE(resize_window(880, 440));
}

TEST(SysComposition, TransparentTexelsShowTheWindowClearColour) {
    tarngl_sys_set_clear_color({0, 0, 0, 0});
    tarngl_sys_draw_init(0);
    paint(0, 0, 20, 10, RED, {0, 0, 0, 0});
    tarngl_sys_set_clear_color(YELLOW);
    Picture window(880, 440);
    tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
    tarngl_sys_draw_finish();
    EXPECT_EQ(describe(window.at(5, 5)), describe(RED));
    EXPECT_EQ(describe(window.at(500, 300)), describe(YELLOW));
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blending is off between frames";
}

TEST(SysComposition, PaneShowsAFramebufferUpright) {
    draw_marked(1, BLUE, YELLOW, GREEN);
    tarngl_sys_set_clear_color(GREY);
    tarngl_sys_draw_init(0);
    draw_pane(1, tarngl_shader_texture);
    Picture fb0(W, H);
    tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0); // the framebuffer last selected
    LogCapture log;
    tarngl_sys_draw_finish();
    EXPECT_EQ(log.text().find("GL_"), std::string::npos);
    expect_picture(
        fb0, [](int64_t x, int64_t y) { return marked(x, y, BLUE, YELLOW, GREEN); }, "fb 0");
}

// A frame drawn unseen still fills its framebuffers but leaves the window alone (no capture of
// the window is served); once frames are shown again the window gets the next one.
TEST(SysComposition, UnshownFramesDrawTheirFramebuffersButNotTheWindow) {
    tarngl_sys_show_frames(false);
    draw_marked(0, RED, GREEN, BLUE);
    Picture fb0(W, H), window(880, 440);
    tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0);
    tarngl_sys_draw_finish();
    tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
    tarngl_sys_draw_finish();
    tarngl_sys_show_frames(true);
    EXPECT_FALSE(capture.requested);
    expect_picture(
        fb0, [](int64_t x, int64_t y) { return marked(x, y, RED, GREEN, BLUE); }, "fb 0");
    const tarngl_sys_color untouched = {0xAB, 0xAB, 0xAB, 0xAB}; // Picture's fill
    EXPECT_EQ(describe(window.at(5, 5)), describe(untouched)) << "the window was composed";

    draw_marked(0, RED, GREEN, BLUE);
    tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
    tarngl_sys_draw_finish();
    expect_picture(
        window, [](int64_t x, int64_t y) { return marked(x / 2, y / 2, RED, GREEN, BLUE); },
        "window");
}

// The mark is handed to the GL at once: a fence left in the context's queue is never passed by
// a driver that waits for a flush (llvmpipe passes it anyway, so the flush itself is counted).
TEST(SysComposition, GlCaughtUpSendsItsMark) {
    draw_marked(0, RED, GREEN, BLUE);
    int64_t flushes = gl_flush_count;
    EXPECT_FALSE(tarngl_sys_gl_caught_up());
    EXPECT_EQ(gl_flush_count, flushes + 1);
    glFinish();
    EXPECT_TRUE(tarngl_sys_gl_caught_up());
    tarngl_sys_draw_finish();
}

// The first ask marks the work so far and cannot say yes; after glFinish the GL is past the
// mark, and the answer after a yes marks anew.
TEST(SysComposition, GlCaughtUpAnswersForTheWorkMarked) {
    draw_marked(0, RED, GREEN, BLUE);
    EXPECT_FALSE(tarngl_sys_gl_caught_up());
    glFinish();
    EXPECT_TRUE(tarngl_sys_gl_caught_up());
    EXPECT_FALSE(tarngl_sys_gl_caught_up());
    glFinish();
    EXPECT_TRUE(tarngl_sys_gl_caught_up());
    tarngl_sys_draw_finish();
}

TEST(SysComposition, PaneRunsTheSlotWithItsUniforms) {
    // The flat shader of slot 0 paints its colour uniform over the whole pane.
    tarngl_set_shader_color(tarngl_shader_flat, 0, YELLOW);
    tarngl_sys_set_clear_color(GREY);
    tarngl_sys_draw_init(0);
    draw_pane(1, tarngl_shader_flat);
    Picture fb0(W, H);
    tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0);
    tarngl_sys_draw_finish();
    expect_picture(
        fb0, [](int64_t, int64_t) { return YELLOW; }, "fb 0");
}

// ---- Captures

struct CaptureCase {
    const char *what;
    bool from_buffer;
    int32_t index;
    bool expect_window; // else framebuffer 1
};

TEST(SysCapture, ReadsWhatTheRequestNamesBottomRowFirst) {
    const CaptureCase cases[] = {
        {"framebuffer 1 before composition", true, 1, false},
        {"a non-zero index reads the framebuffer whatever from_buffer says", false, 1, false},
        {"index 0 with from_buffer: the framebuffer last selected", true, 0, false},
        {"index 0 without from_buffer: the composed window", false, 0, true},
    };
    for (const CaptureCase &c : cases) {
        SCOPED_TRACE(c.what);
        tarngl_sys_set_clear_color(GREEN);
        tarngl_sys_draw_init(0);
        tarngl_sys_set_clear_color(RED);
        tarngl_sys_draw_init(1);
        paint(0, 0, W, 1, BLUE, RED); // the first row GL reads back
        Picture picture = c.expect_window ? Picture(880, 440) : Picture(W, H);
        std::vector<uint8_t> guard(64, 0xCD);
        picture.px.insert(picture.px.end(), guard.begin(), guard.end());
        tarngl_sys_capture_frame_to_data(picture.px.data(), c.from_buffer, c.index);
        tarngl_sys_set_clear_color(GREY);
        tarngl_sys_draw_finish();
        EXPECT_TRUE(std::equal(guard.begin(), guard.end(), picture.px.end() - 64))
            << "wrote past width x height x 4 bytes";
        picture.px.resize(picture.w * picture.h * 4);
        if (c.expect_window)
            expect_picture(
                picture, [](int64_t, int64_t) { return GREEN; }, "window");
        else
            expect_picture(
                picture, [](int64_t, int64_t y) { return y == 0 ? BLUE : RED; }, "framebuffer");
    }
}

TEST(SysCapture, SecondRequestReplacesTheFirstAndIsServedOnce) {
    Picture first(W, H), second(W, H);
    tarngl_sys_set_clear_color(YELLOW);
    tarngl_sys_draw_init(1);
    tarngl_sys_capture_frame_to_data(first.px.data(), true, 1);
    tarngl_sys_capture_frame_to_data(second.px.data(), true, 1);
    tarngl_sys_draw_finish();
    expect_picture(
        first,
        [](int64_t, int64_t) {
            return tarngl_sys_color{0xAB, 0xAB, 0xAB, 0xAB};
        },
        "first destination, never served");
    expect_picture(
        second, [](int64_t, int64_t) { return YELLOW; }, "second destination");

    std::fill(second.px.begin(), second.px.end(), 0x11);
    tarngl_sys_draw_init(1);
    tarngl_sys_draw_finish();
    EXPECT_EQ(second.px[0], 0x11) << "a request is served by one frame only";
}

struct FileCaptureCase {
    const char *what;
    bool from_buffer;
    int64_t w, h;
};

// Framebuffer 0 marked and composed at scale 2 onto the 880 x 440 window; the files come top
// row first.
TEST(SysCapture, ToAPngFileOfTheWindowOrTheLastFramebuffer) {
    const FileCaptureCase cases[] = {
        {"the composed window", false, 880, 440},
        {"the framebuffer last selected", true, W, H},
    };
    for (const FileCaptureCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = scratch_dir() + "/capture.png";
        unlink(path.c_str());
        draw_marked(0, RED, GREEN, BLUE);
        tarngl_sys_capture_frame(path.c_str(), c.from_buffer);
        tarngl_sys_set_clear_color(GREY);
        tarngl_sys_draw_finish();
        EXPECT_FALSE(capture.requested);
        int64_t w = 0, h = 0;
        uint8_t *data = nullptr;
        ASSERT_TRUE(tarngl_sys_load_png(path.c_str(), &w, &h, &data));
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        Picture picture(w, h);
        for (int64_t y = 0; y < h; y++) // back to bottom row first
            memcpy(&picture.px[y * w * 4], data + (h - 1 - y) * w * 4, w * 4);
        free(data);
        int64_t scale = w / W;
        expect_picture(
            picture,
            [&](int64_t x, int64_t y) { return marked(x / scale, y / scale, RED, GREEN, BLUE); },
            "file");
    }
}

// No caller hears of a capture that could not be written, so the log must say so.
TEST(SysCapture, AFileThatCannotBeWrittenIsLogged) {
    std::string path = scratch_dir() + "/no such folder/capture.png";
    LogCapture log;
    draw_marked(0, RED, GREEN, BLUE);
    tarngl_sys_capture_frame(path.c_str(), true);
    tarngl_sys_draw_finish();
    EXPECT_FALSE(capture.requested);
    EXPECT_NE(log.text().find("cannot write '" + path + "': "), std::string::npos) << log.text();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SysCapture, PathIsCutTo511Bytes) {
    std::string path(600, 'c');
    tarngl_sys_capture_frame(path.c_str(), true);
    EXPECT_TRUE(capture.requested);
    EXPECT_TRUE(capture.to_file);
    EXPECT_EQ(strlen(capture.file), 511u);
    EXPECT_EQ(std::string(capture.file), path.substr(0, 511));
    capture = tarngl_frame_capture_zero; // not to be served
}

TEST(SysCapture, IndexOutsideTheTableIsDropped) {
    Picture picture(4, 4);
    tarngl_sys_capture_frame_to_data(picture.px.data(), true, 40);
    tarngl_sys_draw_init(0);
    LogCapture log;
    tarngl_sys_draw_finish();
    EXPECT_NE(log.text().find("Invalid framebuffer number"), std::string::npos);
    EXPECT_FALSE(capture.requested);
    EXPECT_EQ(picture.px[0], 0xAB);
}

// ---- Framebuffers

TEST(SysFramebuffer, KeepsItsContentsWhenNotCleared) {
    tarngl_sys_set_clear_color(BLUE);
    tarngl_sys_draw_init(2);
    tarngl_sys_draw_finish();
    _setup.clear_buffer = false;
    tarngl_sys_set_clear_color(RED);
    tarngl_sys_draw_init(2);
    Picture picture(W, H);
    tarngl_sys_capture_frame_to_data(picture.px.data(), true, 2);
    tarngl_sys_draw_finish();
    _setup.clear_buffer = true;
    expect_picture(
        picture, [](int64_t, int64_t) { return BLUE; }, "framebuffer 2");
}

TEST(SysFramebuffer, ResizeToOneChannelAndBack) {
    LogCapture log;
    tarngl_resize_framebuffer(1, {100, 50}, true);
    std::string text = log.text();
    EXPECT_NE(text.find("Deleting framebuffer 1"), std::string::npos);
    EXPECT_NE(text.find("Creating framebuffer 1"), std::string::npos);
    EXPECT_EQ(text.find("Invalid framebuffer number"), std::string::npos);
    EXPECT_EQ(text.find("GL_"), std::string::npos) << text;
    EXPECT_EQ(text.find("Problem setting up"), std::string::npos) << text;
    EXPECT_EQ(framebuffers[1].size.x, 100);
    EXPECT_EQ(framebuffers[1].size.y, 50);
    EXPECT_EQ(framebuffers[1].depth, 0u);
    GLint format = 0, bound = -1;
    glBindTexture(GL_TEXTURE_2D, framebuffers[1].texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_R8);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "a resize leaves the window bound";

    // Drawn as a pane it reads red only, with alpha 1.
    tarngl_sys_set_clear_color({128, 200, 100, 10});
    tarngl_sys_draw_init(1);
    tarngl_sys_set_clear_color(GREY);
    tarngl_sys_draw_init(0);
    draw_pane(1, tarngl_shader_texture);
    Picture fb0(W, H);
    tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0);
    tarngl_sys_draw_finish();
    expect_picture(
        fb0,
        [](int64_t, int64_t) {
            return tarngl_sys_color{128, 0, 0, 255};
        },
        "fb 0");

    tarngl_resize_framebuffer(1, {W, H}, false);
    EXPECT_NE(framebuffers[1].depth, 0u);
    glBindTexture(GL_TEXTURE_2D, framebuffers[1].texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGBA);
}

TEST(SysFramebuffer, ResizePastTheSetUpCountIsLogged) {
    LogCapture log;
    tarngl_resize_framebuffer(5, {8, 8}, false);  // in the table: carried out all the same
    tarngl_resize_framebuffer(40, {8, 8}, false); // outside it: nothing to resize
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "Invalid framebuffer number"), 2);
    EXPECT_EQ(count_of(text, "Creating framebuffer"), 1);
    EXPECT_EQ(framebuffers[5].size.x, 8);
}

// ---- Shader slots

struct UniformCase {
    const char *what;
    const char *fragment_src;
    tarngl_uniform uniform; // declared at index 3
    std::function<void()> set;
    tarngl_sys_color expected;
};

// A shader whose colour shows one uniform, drawn by a pane of framebuffer 1 (RED) into
// framebuffer 0, read back. Uniforms 0 to 2 are declared but not in the source.
TEST(SysShader, EveryUniformTypeReachesItsShader) {
    const uint32_t slot = 6;
    const UniformCase cases[] = {
        {"float",
         "#version 150\nuniform float u;out vec4 outColor;"
         "void main(){outColor = vec4(u, 0, 0, 1);}",
         {tarngl_uniform_float, "u"},
         [] { tarngl_set_shader_float(slot, 3, 0.6f); },
         {153, 0, 0, 255}},
        {"fvec",
         "#version 150\nuniform vec2 u;out vec4 outColor;"
         "void main(){outColor = vec4(u, 0, 1);}",
         {tarngl_uniform_fvec, "u"},
         [] {
             tarngl_set_shader_fvec(slot, 3, {0.2, 0.8});
         },
         {51, 204, 0, 255}},
        {"fvec3",
         "#version 150\nuniform vec3 u;out vec4 outColor;"
         "void main(){outColor = vec4(u, 1);}",
         {tarngl_uniform_fvec3, "u"},
         [] {
             tarngl_set_shader_fvec3(slot, 3, {0.2, 0.4, 1.0});
         },
         {51, 102, 255, 255}},
        {"colour",
         "#version 150\nuniform vec4 u;out vec4 outColor;"
         "void main(){outColor = u;}",
         {tarngl_uniform_color, "u"},
         [] {
             tarngl_set_shader_color(slot, 3, {10, 20, 30, 255});
         },
         {10, 20, 30, 255}},
        {"matrix, column-major and not transposed",
         "#version 150\nuniform mat4 u;out vec4 outColor;"
         "void main(){outColor = vec4(u[0][0], u[1][2], u[3][1], 1);}",
         {tarngl_uniform_matrix, "u"},
         [] {
             tarngl_fmat m = {};
             m.m[0] = 0.2f;  // column 0, row 0
             m.m[6] = 0.4f;  // column 1, row 2
             m.m[13] = 0.6f; // column 3, row 1
             tarngl_set_shader_matrix(slot, 3, m);
         },
         {51, 102, 153, 255}},
        {"framebuffer on its own unit",
         "#version 150\nuniform sampler2D u;in vec2 Texturepos;"
         "out vec4 outColor;void main(){"
         "outColor = texture(u, Texturepos);}",
         {tarngl_uniform_framebuffer, "u"},
         [] { tarngl_set_shader_framebuffer(slot, 3, 2); },
         YELLOW},
        {"image on its own unit",
         "#version 150\nuniform sampler2D u;in vec2 Texturepos;"
         "out vec4 outColor;void main(){"
         "outColor = texture(u, Texturepos);}",
         {tarngl_uniform_image, "u"},
         [] { tarngl_set_shader_image(slot, 3, _tarngl_sys_find_image(9)); },
         BLUE},
    };
    tarngl_sys_set_clear_color(YELLOW);
    tarngl_sys_draw_init(2);
    tarngl_sys_draw_finish();
    const tarngl_sys_color image[4] = {BLUE, BLUE, BLUE, BLUE};
    tarngl_sys_add_image_from_data(9, {2, 2}, image);
    for (const UniformCase &c : cases) {
        SCOPED_TRACE(c.what);
        tarngl_shader shader = tarngl_shader_zero;
        shader.fragment_src = c.fragment_src;
        shader.num_uniforms = 4;
        for (int i = 0; i < 3; i++)
            shader.uniforms[i] = {tarngl_uniform_float, "unused"};
        shader.uniforms[3] = c.uniform;
        ASSERT_TRUE(tarngl_change_shader(slot, shader));
        c.set();
        tarngl_sys_set_clear_color(RED);
        tarngl_sys_draw_init(1);
        tarngl_sys_set_clear_color(GREY);
        tarngl_sys_draw_init(0);
        LogCapture log;
        draw_pane(1, slot);
        // Only the attribute these shaders do not read may be missing (the engine does not
        // test attribute locations); the uniforms the compiler dropped raise no error.
        std::string text = log.text();
        EXPECT_EQ(count_of(text, "\n"), count_of(text, "texturePosAttrib")) << text;
        if (c.uniform.type == tarngl_uniform_framebuffer ||
            c.uniform.type == tarngl_uniform_image) {
            GLint unit = -1, active = 0;
            glGetUniformiv(shaders[slot].program, glGetUniformLocation(shaders[slot].program, "u"),
                           &unit);
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            EXPECT_EQ(unit, 4);
            EXPECT_EQ(active, GL_TEXTURE4);
        }
        Picture fb0(W, H);
        tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0);
        tarngl_sys_draw_finish();
        tarngl_sys_color got = fb0.at(W / 2, H / 2);
        EXPECT_NEAR(got.r, c.expected.r, 1) << describe(got);
        EXPECT_NEAR(got.g, c.expected.g, 1) << describe(got);
        EXPECT_NEAR(got.b, c.expected.b, 1) << describe(got);
        EXPECT_EQ(got.a, c.expected.a) << describe(got);
    }
}

TEST(SysShader, RefilledSlotKeepsItsValuesAndDropsTheOldProgram) {
    const uint32_t slot = 5;
    tarngl_shader shader = tarngl_shader_zero;
    shader.fragment_src = "#version 150\nuniform float c;out vec4 outColor;"
                          "void main(){outColor = vec4(c, 0, 0, 1);}";
    shader.num_uniforms = 3;
    shader.uniforms[0] = {tarngl_uniform_float, "a"};
    shader.uniforms[1] = {tarngl_uniform_float, "b"};
    shader.uniforms[2] = {tarngl_uniform_float, "c"};
    ASSERT_TRUE(tarngl_change_shader(slot, shader));
    tarngl_set_shader_float(slot, 2, 0.4f);
    GLuint old = shaders[slot].program;

    glUseProgram(0); // a program in use would only be flagged for deletion
    shader.fragment_src = "#version 150\nuniform float c;out vec4 outColor;"
                          "void main(){outColor = vec4(0, c, 0, 1);}";
    ASSERT_TRUE(tarngl_change_shader(slot, shader));
    EXPECT_FALSE(glIsProgram(old));
    EXPECT_DOUBLE_EQ(shaders[slot].values[2].f, (double)0.4f);

    tarngl_sys_draw_init(0);
    draw_pane(1, slot);
    Picture fb0(W, H);
    tarngl_sys_capture_frame_to_data(fb0.px.data(), true, 0);
    tarngl_sys_draw_finish();
    EXPECT_NEAR(fb0.at(7, 7).g, 102, 1);
    EXPECT_EQ(fb0.at(7, 7).r, 0);
}

TEST(SysShader, NullSourcesBuildTheTexturedShaderAndSlot11IsAccepted) {
    ASSERT_TRUE(tarngl_change_shader(11, tarngl_shader_zero));
    GLint linked = GL_FALSE;
    glGetProgramiv(shaders[11].program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_NE(glGetUniformLocation(shaders[11].program, "tex"), -1);
    EXPECT_NE(glGetAttribLocation(shaders[11].program, "texturepos"), -1);
}

// A batch of one degenerate quad stands in for queued sprites: a flush empties it.
struct FlushCase {
    const char *what;
    std::function<void()> set;
    bool flushes;
};

TEST(SysShader, SettersFlushTheSpriteBatchOnlyOnChange) {
    const uint32_t slot = 7;
    tarngl_shader shader = tarngl_shader_zero;
    shader.num_uniforms = 3;
    shader.uniforms[0] = {tarngl_uniform_color, "c"};
    shader.uniforms[1] = {tarngl_uniform_float, "f"};
    shader.uniforms[2] = {tarngl_uniform_matrix, "m"};
    ASSERT_TRUE(tarngl_change_shader(slot, shader));
    const tarngl_sys_color c1 = {1, 2, 3, 4}, c2 = {1, 2, 3, 5};
    const FlushCase cases[] = {
        {"new colour", [&] { tarngl_set_shader_color(slot, 0, c1); }, true},
        {"same colour", [&] { tarngl_set_shader_color(slot, 0, c1); }, false},
        {"alpha differs", [&] { tarngl_set_shader_color(slot, 0, c2); }, true},
        {"float 0 over the initial 0", [] { tarngl_set_shader_float(slot, 1, 0.0f); }, false},
        {"float 0.1", [] { tarngl_set_shader_float(slot, 1, 0.1f); }, true},
        {"float 0.1 again", [] { tarngl_set_shader_float(slot, 1, 0.1f); }, false},
        {"NaN", [] { tarngl_set_shader_float(slot, 1, NAN); }, true},
        {"NaN again never equals", [] { tarngl_set_shader_float(slot, 1, NAN); }, true},
        {"identity matrix", [] { tarngl_set_shader_matrix(slot, 2, tarngl_fmat_identity); }, true},
        {"identity again", [] { tarngl_set_shader_matrix(slot, 2, tarngl_fmat_identity); }, false},
    };
    tarngl_sys_draw_init(0);
    for (const FlushCase &c : cases) {
        memset(buffer_vertices, 0, sizeof(float) * 30);
        buffer_index = 1;
        buffer_curindex = 0;
        c.set();
        EXPECT_EQ(buffer_index, c.flushes ? 0 : 1) << c.what;
    }
    buffer_index = 0;
    buffer_curindex = -1;
    tarngl_sys_draw_finish();
}

// ---- Fatal errors

TEST(SysShaderDeathTest, BadSlotsUniformsAndSources) {
    tarngl_shader two = tarngl_shader_zero;
    two.num_uniforms = 2;
    two.uniforms[0] = {tarngl_uniform_fvec, "a"};
    two.uniforms[1] = {tarngl_uniform_float, "b"};
    tarngl_shader many = tarngl_shader_zero;
    many.num_uniforms = 40; // claims more than there is room for
    for (auto &u : many.uniforms)
        u = {tarngl_uniform_float, "x"};

    EXPECT_PANIC(tarngl_change_shader(12, tarngl_shader_zero), "Invalid shader type 12");
    EXPECT_PANIC(tarngl_set_shader_float(12, 0, 1), "Invalid shader slot 12");
    EXPECT_PANIC(
        {
            tarngl_change_shader(8, two);
            tarngl_set_shader_float(8, 2, 1);
        },
        "Invalid shader uniform 2");
    EXPECT_PANIC(
        {
            tarngl_change_shader(8, two);
            tarngl_set_shader_float(8, -1, 1);
        },
        "Invalid shader uniform -1");
    EXPECT_PANIC(
        {
            tarngl_change_shader(8, many);
            tarngl_set_shader_float(8, 32, 1);
        },
        "Invalid shader uniform 32");
    EXPECT_PANIC(
        {
            tarngl_change_shader(8, two);
            tarngl_set_shader_float(8, 0, 1);
        },
        "Invalid uniform type 1 expecting 0");
    EXPECT_PANIC(tarngl_set_shader_color(tarngl_shader_flat, 0, WHITE);
                 tarngl_set_shader_fvec(tarngl_shader_flat, 0, {1, 1}),
                 "Invalid uniform type 3 expecting 1");
}

TEST(SysShaderDeathTest, SourceThatDoesNotCompileOrLinkStopsWithTheLog) {
    tarngl_shader broken = tarngl_shader_zero;
    broken.fragment_src =
        "#version 150\nout vec4 outColor;void main(){outColor = vec4(1, 0, 0 1);}";
    EXPECT_PANIC(tarngl_change_shader(9, broken),
                 "PANIC .*src/tarngl/sys/shader.cpp:[0-9]+  .*error");
    tarngl_shader broken_vertex = tarngl_shader_zero;
    broken_vertex.vertex_src = "#version 150\nvoid main(){gl_Position = undeclared;}";
    EXPECT_PANIC(tarngl_change_shader(9, broken_vertex), "undeclared");
    // Each stage compiles; the two do not fit together.
    tarngl_shader unlinked = tarngl_shader_zero;
    unlinked.fragment_src = "#version 150\nin vec4 Texturepos; out vec4 outColor;"
                            "void main(){outColor = Texturepos;}";
    EXPECT_PANIC(tarngl_change_shader(9, unlinked), "Texturepos");
}

TEST(SysFramebufferDeathTest, SelectingOrPaningOutsideTheSetUp) {
    EXPECT_PANIC(tarngl_sys_draw_init(3), "invalid framebuffer, have you assigned enough");
    EXPECT_PANIC(tarngl_sys_draw_init(-1), "invalid framebuffer, have you assigned enough");
    EXPECT_PANIC(
        {
            tarngl_sys_draw_init(0);
            draw_pane(1, 12);
        },
        "Invalid shader type 12");
}

// ---- The GL check

struct GlErrorCase {
    const char *name;
    std::function<void()> call;
};

TEST(SysGlCheck, LogsOneErrorByNameAndGoesOn) {
    const GlErrorCase cases[] = {
        {"GL_INVALID_ENUM", [] { glEnable(0x1234); }},
        {"GL_INVALID_VALUE", [] { glViewport(0, 0, -1, -1); }},
        {"GL_INVALID_OPERATION", [] { glEndQuery(GL_TIME_ELAPSED); }},
    };
    for (const GlErrorCase &c : cases) {
        LogCapture log;
        c.call();
        TARNGL_GL_CHECK("the call( 1, 2 )");
        TARNGL_GL_CHECK("the next call");
        std::string text = log.text();
        EXPECT_EQ(count_of(text, "\n"), 1) << text;
        EXPECT_NE(text.find("tests/gl_sys.cpp:"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("  ") + c.name + " in the call( 1, 2 )\n"),
                  std::string::npos)
            << text;
    }
    // Drawing goes on after a logged error: the frame still composes.
    LogCapture log;
    glEnable(0x1234);
    tarngl_sys_set_clear_color(GREEN);
    tarngl_sys_draw_init(0);
    Picture window(880, 440);
    tarngl_sys_capture_frame_to_data(window.px.data(), false, 0);
    tarngl_sys_draw_finish();
    EXPECT_NE(log.text().find("GL_INVALID_ENUM in glEnable(GL_BLEND)"), std::string::npos)
        << "the next check in line reports it";
    EXPECT_EQ(describe(window.at(440, 220)), describe(GREEN));
}

// ---- Profiler

void profiled_frame(int sections) {
    static const char *names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                  "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
    tarngl_sys_draw_init(1);
    for (int i = 0; i < sections; i++) {
        tarngl_profile_gpu_section(names[i]);
        if (i == 0) tarngl_sys_draw_init(0);
    }
    tarngl_sys_draw_finish();
}

TEST(SysProfile, ReportsEverySixtyFramesWhenSwitchedOn) {
    // Align with the report cycle: whatever frame it is in, 60 more frames close one report.
    tarngl_profile_should_report(false);
    {
        LogCapture log;
        for (int i = 0; i < 60; i++)
            profiled_frame(2);
        EXPECT_EQ(log.text(), "") << "nothing is logged while reports are off";
    }
    tarngl_profile_should_report(true);
    LogCapture log;
    for (int i = 0; i < 120; i++)
        profiled_frame(2);
    tarngl_profile_should_report(false);
    std::string text = log.text();
    EXPECT_EQ(text.find("GL_"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "% start_drawing\n"), 2) << text;
    EXPECT_EQ(count_of(text, "% a\n"), 2) << text;
    EXPECT_EQ(count_of(text, "% b\n"), 2) << text;
    EXPECT_EQ(count_of(text, "  update "), 2) << text;
    EXPECT_NE(text.find("src/tarngl/profile.cpp:"), std::string::npos);
    // The frames took time, and the total covers the update time.
    double update = 0, gpu = 0, total = 0;
    size_t at = text.rfind("  update ");
    ASSERT_EQ(
        sscanf(text.c_str() + at, "  update %lf%% gpu %lf%% total %lf%%", &update, &gpu, &total), 3)
        << text;
    EXPECT_GT(total, 0);
    EXPECT_GE(total, update);
    EXPECT_GE(gpu, 0);
}

TEST(SysProfile, OddFramesTouchNoQueryTheyShouldNot) {
    LogCapture log;
    for (int i = 0; i < 3; i++)
        profiled_frame(20); // more sections than the 16 queries
    for (int i = 0; i < 2; i++)
        tarngl_sys_draw_finish(); // frames without draw_init
    tarngl_profile_gpu_section("outside drawing");
    profiled_frame(1);
    profiled_frame(5); // more sections than the frame before
    profiled_frame(0); // fewer
    for (int i = 0; i < 130; i++)
        profiled_frame(i % 4);
    EXPECT_EQ(log.text().find("GL_"), std::string::npos);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    environment = new GlEnvironment("sys test");
    environment->setup.pixel_size = 2;
    environment->setup.vsync = false;
    environment->setup.num_framebuffers = 3;
    ::testing::AddGlobalTestEnvironment(environment);
    return RUN_ALL_TESTS();
}
