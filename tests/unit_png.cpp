// Reading and writing PNG files: every colour type comes out as 8-bit RGBA, top row first;
// saving flips bottom-up input; broken files and paths give false with their reason, and a
// failed save leaves an earlier file as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "png_fixture.h"
#include "tarngl/sys.h"

namespace {

struct loaded_png {
    bool ok = false;
    int64_t width = -1, height = -1;
    std::vector<uint8_t> rgba;
};

loaded_png load(const std::string &path) {
    loaded_png out;
    uint8_t *data = nullptr;
    out.ok = tarngl_sys_load_png(path.c_str(), &out.width, &out.height, &data);
    if (out.ok) {
        out.rgba.assign(data, data + out.width * out.height * 4);
        free(data);
    }
    return out;
}

struct format_case {
    const char *name;
    test_png png;
    std::vector<uint8_t> expected; // RGBA, top row first
};

std::vector<format_case> format_cases() {
    std::vector<format_case> cases;
    {
        test_png p;
        p.width = 2, p.height = 1, p.color_type = PNG_COLOR_TYPE_RGBA, p.bit_depth = 16;
        p.rows = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0xFF, 0x00,
                  0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x7F, 0xFF};
        cases.push_back({"rgba16", p, {0x12, 0xAB, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x7F}});
    }
    {
        test_png p;
        p.width = 2, p.height = 2, p.color_type = PNG_COLOR_TYPE_PALETTE, p.bit_depth = 8;
        p.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
        p.trns = {0, 128}; // the third entry stays opaque
        p.rows = {0, 1, 2, 1};
        cases.push_back({"palette_trns",
                         p,
                         {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 40, 50, 60, 128}});
    }
    {
        test_png p;
        p.width = 3, p.height = 1, p.color_type = PNG_COLOR_TYPE_PALETTE, p.bit_depth = 4;
        p.palette = {{1, 2, 3}, {200, 100, 50}};
        p.rows = {0x10, 0x10}; // indices 1, 0, 1 and a padding nibble
        cases.push_back({"palette4", p, {200, 100, 50, 255, 1, 2, 3, 255, 200, 100, 50, 255}});
    }
    {
        test_png p;
        p.width = 2, p.height = 1, p.color_type = PNG_COLOR_TYPE_RGB, p.bit_depth = 8;
        p.rows = {10, 20, 30, 40, 50, 60};
        cases.push_back({"rgb8", p, {10, 20, 30, 255, 40, 50, 60, 255}});
    }
    {
        test_png p;
        p.width = 2, p.height = 1, p.color_type = PNG_COLOR_TYPE_RGB, p.bit_depth = 8;
        p.rows = {10, 20, 30, 40, 50, 60};
        p.has_trns_color = true, p.trns_color.red = 40, p.trns_color.green = 50,
        p.trns_color.blue = 60;
        cases.push_back({"rgb8_trns", p, {10, 20, 30, 255, 40, 50, 60, 0}});
    }
    {
        test_png p;
        p.width = 1, p.height = 1, p.color_type = PNG_COLOR_TYPE_RGB, p.bit_depth = 16;
        p.rows = {0xAB, 0xCD, 0x01, 0x02, 0xFE, 0xFF};
        cases.push_back({"rgb16", p, {0xAB, 0x01, 0xFE, 255}});
    }
    {
        test_png p;
        p.width = 2, p.height = 1, p.color_type = PNG_COLOR_TYPE_GRAY, p.bit_depth = 8;
        p.rows = {7, 200};
        cases.push_back({"grey8", p, {7, 7, 7, 255, 200, 200, 200, 255}});
    }
    {
        test_png p;
        p.width = 3, p.height = 1, p.color_type = PNG_COLOR_TYPE_GRAY, p.bit_depth = 1;
        p.rows = {0xA0}; // 1, 0, 1
        cases.push_back({"grey1", p, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}});
    }
    {
        test_png p;
        p.width = 1, p.height = 1, p.color_type = PNG_COLOR_TYPE_GRAY, p.bit_depth = 16;
        p.rows = {0xAB, 0xCD};
        cases.push_back({"grey16", p, {0xAB, 0xAB, 0xAB, 255}});
    }
    {
        test_png p;
        p.width = 2, p.height = 1, p.color_type = PNG_COLOR_TYPE_GRAY_ALPHA, p.bit_depth = 8;
        p.rows = {7, 100, 200, 0};
        cases.push_back({"grey_alpha8", p, {7, 7, 7, 100, 200, 200, 200, 0}});
    }
    {
        test_png p;
        p.width = 1, p.height = 2, p.color_type = PNG_COLOR_TYPE_RGBA, p.bit_depth = 8;
        p.rows = {1, 2, 3, 4, 5, 6, 7, 8};
        cases.push_back({"rgba8_rows", p, {1, 2, 3, 4, 5, 6, 7, 8}});
    }
    return cases;
}

TEST(Png, EveryColourTypeLoadsAsRgbaTopRowFirst) {
    for (const format_case &c : format_cases()) {
        SCOPED_TRACE(c.name);
        std::string path = scratch_path(std::string(c.name) + ".png");
        ASSERT_TRUE(write_test_png(path, c.png));
        loaded_png got = load(path);
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.width, c.png.width);
        EXPECT_EQ(got.height, c.png.height);
        EXPECT_EQ(got.rgba, c.expected);
    }
}

TEST(Png, AbsentOutputsAreSkipped) {
    std::string path = scratch_path("outputs.png");
    test_png p;
    p.width = 3, p.height = 5, p.rows.assign(3 * 5 * 4, 9);
    ASSERT_TRUE(write_test_png(path, p));
    EXPECT_TRUE(tarngl_sys_load_png(path.c_str(), nullptr, nullptr, nullptr));
    int64_t height = 0;
    EXPECT_TRUE(tarngl_sys_load_png(path.c_str(), nullptr, &height, nullptr));
    EXPECT_EQ(height, 5);
}

TEST(Png, SaveWritesBottomInputRowOnTop) {
    // GL reads framebuffers bottom row first: the first input row is the picture's bottom.
    const uint8_t pixels[] = {255, 0, 0,   255, 255, 0, 0,   255,  // first row: red
                              0,   0, 255, 255, 0,   0, 255, 255}; // second row: blue
    std::string path = scratch_path("flip.png");
    ASSERT_TRUE(tarngl_sys_save_png(path.c_str(), {2, 2}, pixels));

    std::vector<uint8_t> bytes = read_file_bytes(path);
    ASSERT_GE(bytes.size(), 33u);
    EXPECT_EQ(bytes[24], 8); // IHDR bit depth
    EXPECT_EQ(bytes[25], 6); // IHDR colour type RGBA

    loaded_png got = load(path);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.width, 2);
    ASSERT_EQ(got.height, 2);
    const std::vector<uint8_t> expected = {0,   0, 255, 255, 0,   0, 255, 255,
                                           255, 0, 0,   255, 255, 0, 0,   255};
    EXPECT_EQ(got.rgba, expected);
}

TEST(Png, RoundTripKeepsEveryByte) {
    const int64_t w = 5, h = 3;
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint8_t)(i * 37 + 11);
    std::string path = scratch_path("round.png");
    ASSERT_TRUE(tarngl_sys_save_png(path.c_str(), {w, h}, pixels.data()));
    loaded_png got = load(path);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    for (int64_t y = 0; y < h; y++)
        EXPECT_EQ(0,
                  memcmp(got.rgba.data() + y * w * 4, pixels.data() + (h - 1 - y) * w * 4, w * 4))
            << "row " << y;
}

// A file that cannot be read gives false and its reason, and nothing on either output: the
// caller says what is wrong (start-up names the data file), libpng adds no line of its own.
TEST(Png, UnreadableFilesGiveFalseWithTheirReason) {
    std::string not_png = scratch_path("text.png");
    write_file_bytes(not_png, {'h', 'e', 'l', 'l', 'o', '\n', 0, 0});
    std::string empty = scratch_path("empty.png");
    write_file_bytes(empty, {});
    std::string truncated = scratch_path("truncated.png");
    {
        std::string whole = scratch_path("whole.png");
        test_png p;
        p.width = 4, p.height = 4, p.rows.assign(4 * 4 * 4, 77);
        ASSERT_TRUE(write_test_png(whole, p));
        std::vector<uint8_t> bytes = read_file_bytes(whole);
        bytes.resize(bytes.size() - 20);
        write_file_bytes(truncated, bytes);
    }
    std::string fifo = scratch_path("fifo.png");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {scratch_path("missing.png"), "No such file or directory"},
        {not_png, "Not a PNG file"},
        {empty, "the file ends early (truncated)"},
        {truncated, "the file ends early (truncated)"},
        {fifo, "not a regular file (a FIFO)"}, // at once: nothing waits for a writer
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        int64_t width = -7, height = -7;
        uint8_t *data = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(tarngl_sys_load_png(c.path.c_str(), &width, &height, &data));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(data, nullptr);
        EXPECT_STREQ(tarngl_sys_load_png_error(), c.reason);
    }
    unlink(fifo.c_str());
}

// A save that fails says why, leaves an earlier file at the path as it was and nothing beside
// it, and holds nothing open; a full device is met through a file-size limit (SIGXFSZ ignored,
// as the program does, so that the write fails with EFBIG).
TEST(Png, SaveFailuresKeepTheEarlierFile) {
    TempDir dir;
    std::vector<uint8_t> noise(64 * 64 * 4);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (uint8_t)(i * 2654435761u >> 13);
    ASSERT_TRUE(tarngl_sys_save_png(dir.sub("whole.png").c_str(), {64, 64}, noise.data()));
    struct stat whole;
    ASSERT_EQ(stat(dir.sub("whole.png").c_str(), &whole), 0);
    unlink(dir.sub("whole.png").c_str());
    const std::string earlier = "an earlier file, to be kept";
    const struct {
        const char *name;
        std::string path;
        tarngl_ivec size;
        rlim_t limit;
        const char *reason;
    } cases[] = {
        {"no such directory",
         dir.sub("no/such/dir.png"),
         {64, 64},
         RLIM_INFINITY,
         "No such file or directory"},
        {"a device", "/dev/full", {64, 64}, RLIM_INFINITY, "not a regular file (a device)"},
        {"no pixels", dir.sub("kept.png"), {0, 64}, RLIM_INFINITY, "the PNG encoder failed"},
        {"negative height", dir.sub("kept.png"), {64, -1}, RLIM_INFINITY, "the PNG encoder failed"},
        {"full device at the start", dir.sub("kept.png"), {64, 64}, 16, "File too large"},
        {"full device at the last byte",
         dir.sub("kept.png"),
         {64, 64},
         (rlim_t)whole.st_size - 1,
         "File too large"},
    };
    struct rlimit unlimited;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    signal(SIGXFSZ, SIG_IGN);
    int fds = open_fd_count();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool kept = c.path == dir.sub("kept.png");
        if (kept) write_file_bytes(c.path, {earlier.begin(), earlier.end()});
        char reason[256] = "unchanged";
        struct rlimit limit = unlimited;
        limit.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        bool saved =
            tarngl_sys_save_png(c.path.c_str(), c.size, noise.data(), nullptr, reason, 256);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        EXPECT_FALSE(saved);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(open_fd_count(), fds);
        if (kept) {
            std::vector<uint8_t> now = read_file_bytes(c.path);
            EXPECT_EQ(std::string(now.begin(), now.end()), earlier)
                << "the earlier file was harmed";
        }
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))
            names.push_back(entry.path().filename());
        EXPECT_EQ(names, kept ? std::vector<std::string>{"kept.png"} : std::vector<std::string>{})
            << "a temporary file was left";
    }
    signal(SIGXFSZ, SIG_DFL);
    // The same save without a limit is whole.
    ASSERT_TRUE(tarngl_sys_save_png(dir.sub("kept.png").c_str(), {64, 64}, noise.data()));
    EXPECT_EQ(load(dir.sub("kept.png")).width, 64);
}

} // namespace
