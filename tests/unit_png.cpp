// Reading and writing PNG files: every colour type comes out as 8-bit RGBA, top row first;
// saving flips bottom-up input; broken files and paths give false.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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

TEST(Png, UnreadableFilesGiveFalseAndNoLogLine) {
    std::string not_png = scratch_path("text.png");
    write_file_bytes(not_png, {'h', 'e', 'l', 'l', 'o', '\n'});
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
    quiet_stderr quiet;
    for (const std::string &path : {scratch_path("missing.png"), not_png, empty, truncated}) {
        SCOPED_TRACE(path);
        int64_t width = -7, height = -7;
        uint8_t *data = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(tarngl_sys_load_png(path.c_str(), &width, &height, &data));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(data, nullptr);
    }
}

TEST(Png, SaveFailuresGiveFalse) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    quiet_stderr quiet;
    EXPECT_FALSE(tarngl_sys_save_png(scratch_path("no/such/dir.png").c_str(), {1, 1}, pixel));
    EXPECT_FALSE(tarngl_sys_save_png(scratch_path("zero.png").c_str(), {0, 1}, pixel));
    EXPECT_FALSE(tarngl_sys_save_png(scratch_path("negative.png").c_str(), {1, -1}, pixel));
}

} // namespace
