// The recording flow's state machine, without GL: the frames it asks to be captured and the
// camera angle of each, what every format is handed, a key while recording and after, the
// scale, and the clean-up after a failed frame. A format of the test's own stands in for the
// files; the real GIF and PNG run once at a scale above 1.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export.h"
#include "gif.h"
#include "recording.h"
#include "resources.h"
#include "tarngl/input.h"
#include "tarngl/testing.h"
#include "temp_dir.h"

namespace {

const int64_t W = 6, H = 3; // a small render area: every byte of a frame is checked

// What the test's format was told and handed.
struct Seen {
    holm_export_info info = holm_export_info_zero;
    std::string path, comment;
    std::vector<std::vector<uint8_t>> frames;
    int starts = 0, finishes = 0, abandons = 0;
    int64_t fail_at = -1; // the add_frame (0-based) that fails; -1 none
    bool fail_finish = false;
    bool live = false; // a state is held
};
Seen seen;

bool fake_start(void **state, const holm_export_info *info, char *, size_t) {
    seen.starts++;
    seen.info = *info;
    seen.path = info->path;
    seen.comment = info->comment;
    seen.live = true;
    *state = &seen;
    return true;
}

bool fake_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    EXPECT_EQ(state, &seen);
    EXPECT_TRUE(seen.live) << "a frame after the format let go";
    // The whole 1x frame is read: a buffer too small is a sanitizer report.
    seen.frames.emplace_back(rgba, rgba + W * H * 4);
    if ((int64_t)seen.frames.size() - 1 == seen.fail_at) {
        seen.live = false; // a failing format lets go of everything
        snprintf(error, size, "disk full");
        return false;
    }
    return true;
}

bool fake_finish(void *, char *error, size_t size) {
    seen.finishes++;
    seen.live = false;
    if (seen.fail_finish) snprintf(error, size, "rename failed");
    return !seen.fail_finish;
}

void fake_abandon(void *) {
    seen.abandons++;
    seen.live = false;
}

const holm_export_format fake = {"Test",     "test",   true,        128,         1,
                                 fake_start, fake_add, fake_finish, fake_abandon};
const holm_export_format fake_still = {"Test still", "still",  false,       1,           1,
                                       fake_start,   fake_add, fake_finish, fake_abandon};

tarngl_sys_color palette[HOLM_PALETTE_PIXELS];

// A key going down (true) or up in one input update.
void key(bool down) {
    tarngl_input_raw raw = {};
    raw.keys['X'] = down;
    _tarngl_input_apply_raw(&raw);
}

class Recording : public ::testing::Test {
  protected:
    holm_recording rec = holm_recording_zero;
    holm_camera camera = holm_camera_zero;

    void SetUp() override {
        seen = Seen();
        ASSERT_TRUE(holm_recording_init(&rec, W, H));
        key(false);
        key(false);
    }
    void TearDown() override { holm_recording_shutdown(&rec); }

    // One drawn frame as the window's loop runs it; the "GL" writes the frame's number into
    // every byte of the capture it was asked for.
    void frame(double openness, int marker) {
        holm_recording_frame_start(&rec, openness, &camera);
        tarngl_frame_capture c = _tarngl_sys_capture_request();
        if (rec.capturing) {
            EXPECT_TRUE(c.requested);
            EXPECT_EQ(c.data, rec.capture_pixels);
            EXPECT_EQ(c.frame_buffer, HOLM_FRAMEBUFFER_SCENE);
            memset(c.data, marker, W * H * 4);
        }
        holm_recording_frame_end(&rec, &camera);
    }
};

TEST_F(Recording, EachFrameIsOneEvenStepOfATurn) {
    for (int64_t n : {128, 16, 3}) {
        SCOPED_TRACE(n);
        seen = Seen();
        ASSERT_TRUE(holm_recording_start(&rec, "turn.test", &fake, 2, n, palette, "vy1sCODE"));
        EXPECT_EQ(rec.state, HOLM_GIF_RECORDING);
        EXPECT_EQ(seen.info.frames, n);
        std::vector<double> yaws;
        for (int i = 0; i < n; i++) {
            holm_recording_frame_start(&rec, 0, &camera);
            yaws.push_back(camera.yaw);
            holm_recording_frame_end(&rec, &camera);
        }
        for (int64_t i = 0; i < n; i++)
            EXPECT_EQ(yaws[i], (double)i / (double)n) << i; // frame i at turn i/n, exactly
        EXPECT_EQ((int64_t)seen.frames.size(), n);
        EXPECT_EQ(seen.finishes, 1);
        EXPECT_EQ(rec.state, HOLM_GIF_SAVED);
        EXPECT_EQ(rec.frames_left, 0);
        EXPECT_EQ(camera.yaw, 0);
        EXPECT_STREQ(rec.notice, "file saved");
        // The drawn frame after the turn captures nothing more.
        holm_recording_frame_start(&rec, 0, &camera);
        EXPECT_FALSE(rec.capturing);
        holm_recording_frame_end(&rec, &camera);
        EXPECT_EQ((int64_t)seen.frames.size(), n);
        rec.state = HOLM_GIF_IDLE;
    }
    EXPECT_EQ(seen.abandons, 0);
}

TEST_F(Recording, NothingIsCapturedWhileTheMenuCloses) {
    ASSERT_TRUE(holm_recording_start(&rec, "turn.test", &fake, 1, 4, palette, "vy1sCODE"));
    camera.yaw = 0.5;
    for (int i = 0; i < 20; i++) {
        frame(0.3, 0xEE);
        EXPECT_FALSE(rec.capturing);
    }
    EXPECT_TRUE(seen.frames.empty());
    EXPECT_NEAR(camera.yaw, 1.0, 0.1); // eased toward a whole turn: the view of turn 0
    for (int i = 0; i < 4; i++)
        frame(0, i + 1);
    ASSERT_EQ(seen.frames.size(), 4u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(seen.frames[i], std::vector<uint8_t>(W * H * 4, (uint8_t)(i + 1))) << i;
}

TEST_F(Recording, AStillTakesTheFirstFrameOnly) {
    ASSERT_TRUE(holm_recording_start(&rec, "s.still", &fake_still, 3, 128, palette, "vy1sX"));
    EXPECT_EQ(seen.info.frames, 1);
    frame(0, 7);
    EXPECT_EQ(seen.frames.size(), 1u);
    EXPECT_EQ(rec.state, HOLM_GIF_SAVED);
    EXPECT_EQ(seen.finishes, 1);
}

// The format is told the frame at 1x and the scale, and enlarges by itself.
TEST_F(Recording, TheFormatIsToldTheScaleAndGetsFramesAt1x) {
    ASSERT_TRUE(holm_recording_start(&rec, "big.test", &fake, 4, 2, palette, "vy1sCODE"));
    EXPECT_EQ(seen.info.width, W);
    EXPECT_EQ(seen.info.height, H);
    EXPECT_EQ(seen.info.scale, 4);
    EXPECT_EQ(seen.info.delay_cs, 4);
    EXPECT_EQ(seen.info.palette, palette);
    EXPECT_EQ(seen.info.palette_count, HOLM_PALETTE_PIXELS);
    EXPECT_EQ(seen.path, "big.test");
    EXPECT_EQ(seen.comment, "vy1sCODE");
    frame(0, 1);
    frame(0, 2);
    EXPECT_EQ(seen.frames.size(), 2u);
}

TEST_F(Recording, KeysDoNotStopARecordingAndANewPressEndsTheNotice) {
    ASSERT_TRUE(holm_recording_start(&rec, "turn.test", &fake, 1, 3, palette, "vy1sCODE"));
    key(true); // pressed while recording
    holm_recording_update(&rec);
    frame(0, 1);
    EXPECT_EQ(rec.state, HOLM_GIF_RECORDING);
    frame(0, 2);
    frame(0, 3);
    EXPECT_EQ(rec.state, HOLM_GIF_SAVED);
    key(true); // still held from before the notice: no new press
    holm_recording_update(&rec);
    EXPECT_EQ(rec.state, HOLM_GIF_SAVED);
    key(false);
    holm_recording_update(&rec);
    EXPECT_EQ(rec.state, HOLM_GIF_SAVED);
    key(true);
    holm_recording_update(&rec);
    EXPECT_EQ(rec.state, HOLM_GIF_IDLE);
}

TEST_F(Recording, AFailedFrameEndsTheRecordingAndLetsGo) {
    seen.fail_at = 2;
    ASSERT_TRUE(holm_recording_start(&rec, "out/turn.test", &fake, 1, 8, palette, "vy1sCODE"));
    for (int i = 0; i < 8; i++)
        frame(0, i);
    EXPECT_EQ(seen.frames.size(), 3u); // none after the failure
    EXPECT_EQ(rec.state, HOLM_GIF_SAVED);
    EXPECT_TRUE(rec.failed);
    EXPECT_STREQ(rec.notice, "save failed");
    EXPECT_STREQ(rec.error.text, "cannot write 'out/turn.test': disk full");
    EXPECT_EQ(rec.frames_left, 0);
    EXPECT_EQ(rec.export_state, nullptr);
    EXPECT_EQ(rec.path, nullptr);
    EXPECT_EQ(seen.finishes, 0);
    holm_recording_shutdown(&rec); // the format has let go already: no abandon
    EXPECT_EQ(seen.abandons, 0);
    ASSERT_TRUE(holm_recording_init(&rec, W, H));

    // A failed finish is a failed file too; the next recording starts clean.
    seen = Seen();
    seen.fail_finish = true;
    ASSERT_TRUE(holm_recording_start(&rec, "b.test", &fake, 1, 1, palette, "vy1sCODE"));
    frame(0, 1);
    EXPECT_TRUE(rec.failed);
    EXPECT_STREQ(rec.error.text, "cannot write 'b.test': rename failed");
    seen = Seen();
    rec.state = HOLM_GIF_IDLE;
    ASSERT_TRUE(holm_recording_start(&rec, "c.test", &fake, 1, 1, palette, "vy1sCODE"));
    EXPECT_FALSE(rec.failed);
    frame(0, 1);
    EXPECT_FALSE(rec.failed);
    EXPECT_EQ(seen.finishes, 1);
}

TEST_F(Recording, ShuttingDownMidwayAbandonsTheFile) {
    ASSERT_TRUE(holm_recording_start(&rec, "turn.test", &fake, 1, 8, palette, "vy1sCODE"));
    frame(0, 1);
    holm_recording_shutdown(&rec);
    EXPECT_EQ(seen.abandons, 1);
    EXPECT_EQ(seen.finishes, 0);
    ASSERT_TRUE(holm_recording_init(&rec, W, H));
}

// The window's recording with a format slower than the loop: the frames go to an encoder
// thread. This format takes a frame only once the test lets it (or, with delay_ms, as slowly as
// a real one), and stands in for the GIF's file writing where the target matters.
struct Slow {
    std::mutex lock;
    std::condition_variable wake;
    int64_t allowed = 1 << 30; // add_frame calls let through
    int delay_ms = 0;
    int64_t fail_at = -1;
    std::vector<int> markers; // each frame's byte, in the order the format got them
    std::thread::id thread;
    int finishes = 0, abandons = 0;
    void *gif = nullptr; // with real_gif: the GIF format's state underneath
    bool real_gif = false;
};
Slow *slow;

bool slow_start(void **state, const holm_export_info *info, char *error, size_t size) {
    *state = slow;
    return !slow->real_gif || holm_export_gif.start(&slow->gif, info, error, size);
}

bool slow_add(void *, const uint8_t *rgba, char *error, size_t size) {
    std::unique_lock<std::mutex> hold(slow->lock);
    // Held on the loop's thread this would never open: fail instead of hanging.
    if (!slow->wake.wait_for(hold, std::chrono::seconds(30),
                             [] { return (int64_t)slow->markers.size() < slow->allowed; }))
        ADD_FAILURE() << "the format was held up for good";
    hold.unlock();
    if (slow->delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(slow->delay_ms));
    hold.lock();
    slow->thread = std::this_thread::get_id();
    for (int64_t i = 1; i < W * H * 4; i++)
        EXPECT_EQ(rgba[i], rgba[0]) << "a frame the loop wrote over";
    slow->markers.push_back(rgba[0]);
    slow->wake.notify_all();
    if ((int64_t)slow->markers.size() - 1 == slow->fail_at) {
        if (slow->real_gif) holm_export_gif.abandon(slow->gif);
        snprintf(error, size, "disk full");
        return false;
    }
    return !slow->real_gif || holm_export_gif.add_frame(slow->gif, rgba, error, size);
}

bool slow_finish(void *, char *error, size_t size) {
    std::lock_guard<std::mutex> hold(slow->lock);
    slow->finishes++;
    return !slow->real_gif || holm_export_gif.finish(slow->gif, error, size);
}

void slow_abandon(void *) {
    std::lock_guard<std::mutex> hold(slow->lock);
    slow->abandons++;
    if (slow->real_gif) holm_export_gif.abandon(slow->gif);
}

const holm_export_format slow_format = {"Slow",     "slow",   true,        128,         1,
                                        slow_start, slow_add, slow_finish, slow_abandon};

class BackgroundRecording : public Recording {
  protected:
    Slow state;
    void SetUp() override {
        Recording::SetUp();
        slow = &state;
        rec.background = true;
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            state.allowed = 1 << 30; // nothing may stay blocked in the format
        }
        state.wake.notify_all();
        Recording::TearDown();
    }
    void allow(int64_t n) {
        std::lock_guard<std::mutex> hold(state.lock);
        state.allowed = n;
        state.wake.notify_all();
    }
    void wait_markers(size_t n) {
        std::unique_lock<std::mutex> hold(state.lock);
        ASSERT_TRUE(state.wake.wait_for(hold, std::chrono::seconds(30),
                                        [&] { return state.markers.size() >= n; }));
    }
    // Updates as the loop runs them until the encoder's notice has come.
    void wait_notice() {
        for (int i = 0; i < 30000 && rec.state == HOLM_GIF_RECORDING; i++) {
            holm_recording_update(&rec);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(rec.state, HOLM_GIF_SAVED);
    }
};

TEST_F(BackgroundRecording, TheLoopGoesOnAndTheNoticeComesWhenTheEncoderIsDone) {
    allow(0);
    ASSERT_TRUE(holm_recording_start(&rec, "turn.slow", &slow_format, 4, 8, palette, "vy1sX"));
    for (int i = 0; i < 8; i++) {
        frame(0, i + 1);
        EXPECT_EQ(camera.yaw, i < 7 ? (double)i / 8 : 0.0) << i;
    }
    // The whole turn is captured while the format has taken nothing: the camera is given back,
    // nothing more is captured or turned, and there is no notice yet.
    EXPECT_EQ(rec.frames_left, 0);
    camera.yaw = 0.3;
    for (int i = 0; i < 5; i++) {
        frame(0, 0xEE);
        EXPECT_FALSE(rec.capturing);
        holm_recording_update(&rec);
    }
    EXPECT_EQ(camera.yaw, 0.3);
    EXPECT_EQ(rec.state, HOLM_GIF_RECORDING);
    allow(7); // all but the last: still no notice
    wait_markers(7);
    for (int i = 0; i < 5; i++)
        holm_recording_update(&rec);
    EXPECT_EQ(rec.state, HOLM_GIF_RECORDING);
    EXPECT_EQ(state.finishes, 0);
    allow(8);
    wait_notice();
    EXPECT_EQ(state.markers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_NE(state.thread, std::this_thread::get_id());
    EXPECT_EQ(state.finishes, 1);
    EXPECT_EQ(state.abandons, 0);
    EXPECT_FALSE(rec.failed);
    EXPECT_STREQ(rec.notice, "file saved");
    EXPECT_EQ(rec.path, nullptr);
    // The notice ends as ever, and the next recording starts clean.
    key(true);
    holm_recording_update(&rec);
    EXPECT_EQ(rec.state, HOLM_GIF_IDLE);
    key(false);
    state.markers.clear();
    ASSERT_TRUE(holm_recording_start(&rec, "b.slow", &slow_format, 1, 2, palette, "vy1sX"));
    frame(0, 5);
    frame(0, 6);
    wait_notice();
    EXPECT_EQ(state.markers, (std::vector<int>{5, 6}));
}

// The bar counts the frames the encoder has taken, not those captured: empty while the whole
// turn waits in the queue, a quarter once two of eight are encoded, full with the file.
TEST_F(BackgroundRecording, TheBarFillsWithTheFramesEncoded) {
    allow(0);
    ASSERT_TRUE(holm_recording_start(&rec, "turn.slow", &slow_format, 4, 8, palette, "vy1sX"));
    EXPECT_EQ(holm_recording_progress(&rec), 0.0);
    for (int i = 0; i < 8; i++)
        frame(0, i + 1);
    EXPECT_EQ(holm_recording_progress(&rec), 0.0);
    allow(2);
    wait_markers(2);
    // The count follows the format's return, a moment after its second frame is seen.
    for (int i = 0; i < 30000 && holm_recording_progress(&rec) != 0.25; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(holm_recording_progress(&rec), 0.25);
    allow(8);
    wait_notice();
    EXPECT_EQ(holm_recording_progress(&rec), 1.0);
}

// A failure on the encoder thread ends the capture as a failed frame does, whether the turn is
// still being captured (the loop stops capturing) or already queued.
TEST_F(BackgroundRecording, AFailureOnTheEncoderEndsTheRecording) {
    for (int64_t captured : {3, 8}) {
        SCOPED_TRACE(captured);
        state.markers.clear();
        state.fail_at = 1;
        allow(0);
        ASSERT_TRUE(holm_recording_start(&rec, "out/f.slow", &slow_format, 4, 8, palette, "X"));
        for (int i = 0; i < captured; i++)
            frame(0, i + 1);
        allow(8);
        wait_markers(2);
        wait_notice();
        EXPECT_TRUE(rec.failed);
        EXPECT_STREQ(rec.notice, "save failed");
        EXPECT_STREQ(rec.error.text, "cannot write 'out/f.slow': disk full");
        EXPECT_EQ(rec.frames_left, 0);
        EXPECT_EQ(rec.path, nullptr);
        frame(0, 0xEE);
        EXPECT_FALSE(rec.capturing);
        EXPECT_EQ(state.markers, (std::vector<int>{1, 2})); // none after the failure
        EXPECT_EQ(state.finishes, 0);
        EXPECT_EQ(state.abandons, 0); // the format let go by itself
        rec.state = HOLM_GIF_IDLE;
    }
}

// Ending the program while the encoder works abandons the file: the target keeps its bytes and
// nothing else is left beside it, whether the turn was still being captured or the encoder was
// behind with a whole turn queued.
TEST_F(BackgroundRecording, ShuttingDownWhileEncodingLeavesTheTargetAsItWas) {
    TempDir dir;
    std::string target = dir.sub("keep.gif");
    for (int64_t captured : {3, 128}) {
        SCOPED_TRACE(captured);
        std::ofstream(target) << "old bytes";
        state.markers.clear();
        state.real_gif = true;
        // With the whole turn queued the encoder must still be behind when the program ends: at
        // 50 ms a frame it would take over six seconds to catch up.
        state.delay_ms = captured == 128 ? 50 : 0;
        state.abandons = state.finishes = 0;
        ASSERT_TRUE(holm_recording_start(&rec, target.c_str(), &slow_format, 2, 128, palette, "X"));
        for (int i = 0; i < captured; i++)
            frame(0, i + 1);
        wait_markers(captured == 128 ? 1 : 3);
        holm_recording_shutdown(&rec);
        EXPECT_EQ(state.abandons, 1);
        EXPECT_EQ(state.finishes, 0);
        EXPECT_LT(state.markers.size(), 128u);
        std::ifstream in(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
        ASSERT_TRUE(holm_recording_init(&rec, W, H));
        rec.background = true;
    }
}

// The real formats at a scale above 1 through the same flow (in the sanitizer build too): the
// GIF's screen and the PNG's picture are the frame enlarged.
TEST_F(Recording, GifAndPngAtScale3) {
    TempDir dir;
    for (int i = 0; i < HOLM_PALETTE_PIXELS; i++)
        palette[i] = {(uint8_t)(i * 16), (uint8_t)(255 - i * 16), 40, 255};
    std::string gif = dir.path + "/t.gif", png = dir.path + "/t.png";
    ASSERT_TRUE(holm_recording_start(&rec, gif.c_str(), &holm_export_gif, 3, 4, palette, "vy1sX"));
    for (int i = 0; i < 4; i++) {
        holm_recording_frame_start(&rec, 0, &camera);
        for (int64_t p = 0; p < W * H; p++)
            memcpy(rec.capture_pixels + p * 4, &palette[1 + (p + i) % 15], 4);
        holm_recording_frame_end(&rec, &camera);
    }
    ASSERT_FALSE(rec.failed) << rec.error.text;
    FILE *f = fopen(gif.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[10];
    ASSERT_EQ(fread(head, 1, 10, f), 10u);
    fclose(f);
    EXPECT_EQ(head[6] | head[7] << 8, W * 3);
    EXPECT_EQ(head[8] | head[9] << 8, H * 3);

    rec.state = HOLM_GIF_IDLE;
    ASSERT_TRUE(holm_recording_start(&rec, png.c_str(), &holm_export_png, 3, 1, palette, "vy1sX"));
    holm_recording_frame_start(&rec, 0, &camera);
    for (int64_t p = 0; p < W * H; p++) // bottom row first, as GL reads it back
        memcpy(rec.capture_pixels + p * 4, &palette[1 + p % 15], 4);
    holm_recording_frame_end(&rec, &camera);
    ASSERT_FALSE(rec.failed) << rec.error.text;
    int64_t w = 0, h = 0;
    uint8_t *pixels = nullptr;
    ASSERT_TRUE(tarngl_sys_load_png(png.c_str(), &w, &h, &pixels));
    ASSERT_EQ(w, W * 3);
    ASSERT_EQ(h, H * 3);
    for (int64_t y = 0; y < h; y++)
        for (int64_t x = 0; x < w; x++) {
            int64_t p = (H - 1 - y / 3) * W + x / 3; // the file is top row first
            ASSERT_EQ(memcmp(pixels + (y * w + x) * 4, &palette[1 + p % 15], 4), 0)
                << x << "," << y;
        }
    free(pixels);
}

TEST(ScalePixels, EachPixelBecomesABlock) {
    const int64_t w = 3, h = 2;
    std::vector<uint8_t> src(w * h * 4);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = (uint8_t)(i * 7 + 1); // every channel of every pixel differs
    for (int32_t k : {1, 2, 3, 8}) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> dst(src.size() * k * k + 4, 0xAB); // one pixel past the end
        std::vector<uint8_t> flipped(dst);
        holm_scale_pixels(src.data(), w, h, k, dst.data());
        holm_scale_pixels_flipped(src.data(), w, h, k, flipped.data());
        for (int64_t y = 0; y < h * k; y++)
            for (int64_t x = 0; x < w * k; x++)
                for (int c = 0; c < 4; c++) {
                    ASSERT_EQ(dst[(y * w * k + x) * 4 + c], src[((y / k) * w + x / k) * 4 + c])
                        << x << "," << y;
                    ASSERT_EQ(flipped[(y * w * k + x) * 4 + c],
                              src[((h - 1 - y / k) * w + x / k) * 4 + c])
                        << x << "," << y;
                }
        for (size_t i = src.size() * k * k; i < dst.size(); i++) {
            EXPECT_EQ(dst[i], 0xAB) << "written past the end";
            EXPECT_EQ(flipped[i], 0xAB) << "written past the end";
        }
    }
}

} // namespace
