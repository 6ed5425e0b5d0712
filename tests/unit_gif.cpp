// The GIF encoder, checked by reading its files back with giflib's own decoder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <dirent.h>
#include <gif_lib.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gif.h"
#include "support/files.h"
#include "temp_dir.h"

// The sanitizer build answers an allocation it cannot serve with null, as the C library does,
// so that the encoder's own checks of its allocations can be tested. Read at start-up, for the
// whole test program.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// Deterministic draws in [lo, hi].
struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
};

struct Rgba {
    uint8_t r, g, b, a;
};

// A frame as the capture gives it: RGBA, bottom row first; set() takes top-down coordinates.
struct Frame {
    int64_t w, h;
    std::vector<uint8_t> data;
    Frame(int64_t w_, int64_t h_, Rgba fill) : w(w_), h(h_), data(w_ * h_ * 4) {
        for (int64_t i = 0; i < w * h; i++)
            memcpy(&data[i * 4], &fill, 4);
    }
    void set(int64_t x, int64_t y, Rgba c) { memcpy(&data[((h - 1 - y) * w + x) * 4], &c, 4); }
    Rgba at(int64_t x, int64_t y) const {
        Rgba c;
        memcpy(&c, &data[((h - 1 - y) * w + x) * 4], 4);
        return c;
    }
};

// The mapping the encoder promises, written the plain way: a full search per pixel.
uint8_t reference_index(const std::vector<Rgba> &palette, int64_t size, Rgba p) {
    if (p.a == 0 || size < 2) return 0;
    uint8_t best = 0;
    double best_distance = 768;
    for (int64_t j = 1; j < size; j++) {
        Rgba e = j < (int64_t)palette.size() ? palette[j] : Rgba{0, 0, 0, 0};
        double d = abs(p.r - e.r) + abs(p.g - e.g) + abs(p.b - e.b);
        if (d <= best_distance) {
            best = (uint8_t)j;
            best_distance = d;
        }
    }
    return best;
}

std::vector<uint8_t> reference_map(const std::vector<Rgba> &palette, int64_t size, const Frame &f) {
    std::vector<uint8_t> out(f.w * f.h);
    for (int64_t y = 0; y < f.h; y++)
        for (int64_t x = 0; x < f.w; x++)
            out[y * f.w + x] = reference_index(palette, size, f.at(x, y));
    return out;
}

struct GifCloser {
    void operator()(GifFileType *g) const {
        int error;
        DGifCloseFile(g, &error);
    }
};
using Decoded = std::unique_ptr<GifFileType, GifCloser>;

Decoded slurp(const std::string &path) {
    int error = 0;
    GifFileType *g = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(g, nullptr) << GifErrorString(error);
    if (!g) return nullptr;
    EXPECT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
    return Decoded(g);
}

// What the file shows after each of its images: every image painted over the previous state,
// index 0 being transparent.
std::vector<std::vector<uint8_t>> compose(const GifFileType *g) {
    std::vector<std::vector<uint8_t>> states;
    std::vector<uint8_t> canvas(g->SWidth * g->SHeight, 0);
    for (int i = 0; i < g->ImageCount; i++) {
        const GifImageDesc &d = g->SavedImages[i].ImageDesc;
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                uint8_t v = g->SavedImages[i].RasterBits[y * d.Width + x];
                if (v != 0) canvas[(d.Top + y) * g->SWidth + d.Left + x] = v;
            }
        states.push_back(canvas);
    }
    return states;
}

class Gif : public ::testing::Test {
  protected:
    TempDir dir;
    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    // Sixteen well separated colours, like the application's palette picture.
    std::vector<Rgba> palette = {
        {0, 0, 0, 255},       {200, 40, 40, 255},  {40, 200, 40, 255},  {40, 40, 200, 255},
        {220, 220, 60, 255},  {60, 220, 220, 255}, {220, 60, 220, 255}, {250, 250, 250, 255},
        {120, 120, 120, 255}, {90, 30, 10, 255},   {10, 90, 30, 255},   {30, 10, 90, 255},
        {160, 100, 40, 255},  {40, 160, 100, 255}, {100, 40, 160, 255}, {20, 20, 20, 255},
    };

    std::string path(const char *name) const { return dir.sub(name); }
    // New files are written under hidden names until they are finished.
    int hidden_entries() const {
        int n = 0;
        DIR *d = opendir(dir.path.c_str());
        while (dirent *e = d ? readdir(d) : nullptr)
            n += e->d_name[0] == '.' && strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
        if (d) closedir(d);
        return n;
    }
    bool start(const std::string &p, int64_t w, int64_t h, const std::vector<Rgba> &pal) {
        return gif_start(&acc, p.c_str(), w, h, pal.data(), (int64_t)pal.size());
    }
};

TEST_F(Gif, ColourTableIsRoundedUpToAPowerOfTwoWithBlackExtras) {
    struct Case {
        int64_t count, entries;
    } cases[] = {{3, 4}, {5, 8}, {16, 16}, {200, 256}, {300, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<Rgba> pal(c.count);
        for (int64_t i = 0; i < c.count; i++)
            pal[i] = {(uint8_t)(i + 1), (uint8_t)(i * 3), (uint8_t)(255 - i), 255};
        std::string p = path("table.gif");
        ASSERT_TRUE(start(p, 8, 4, pal));
        EXPECT_EQ(acc.palette_size, c.entries);
        // giflib's reader refuses a file without images.
        Frame f(8, 4, pal[1]);
        ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
        ASSERT_TRUE(gif_finalize(&acc));
        EXPECT_EQ(acc.gif_file, nullptr);
        EXPECT_EQ(acc.palette, nullptr);

        Decoded g = slurp(p);
        ASSERT_TRUE(g);
        ASSERT_NE(g->SColorMap, nullptr);
        ASSERT_EQ(g->SColorMap->ColorCount, c.entries);
        for (int64_t i = 0; i < c.entries; i++) {
            GifColorType got = g->SColorMap->Colors[i];
            Rgba want = i < c.count ? pal[i] : Rgba{0, 0, 0, 0};
            EXPECT_EQ(got.Red, want.r) << i;
            EXPECT_EQ(got.Green, want.g) << i;
            EXPECT_EQ(got.Blue, want.b) << i;
        }
        EXPECT_EQ(g->SWidth, 8);
        EXPECT_EQ(g->SHeight, 4);
        EXPECT_EQ(g->ImageCount, 1);
    }
}

TEST_F(Gif, FileCarriesVersionLoopDelayAndDisposal) {
    std::string p = path("meta.gif");
    ASSERT_TRUE(start(p, 6, 5, palette));
    Frame f(6, 5, palette[3]);
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    f.set(2, 2, palette[9]);
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));

    FILE *file = fopen(p.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char head[7] = {};
    ASSERT_EQ(fread(head, 1, 6, file), 6u);
    fclose(file);
    EXPECT_STREQ(head, "GIF89a");

    Decoded g = slurp(p);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->ImageCount, 2);
    // The looping extension comes before the first image's graphics control block.
    const SavedImage &first = g->SavedImages[0];
    ASSERT_EQ(first.ExtensionBlockCount, 3);
    EXPECT_EQ(first.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
    ASSERT_EQ(first.ExtensionBlocks[0].ByteCount, 11);
    EXPECT_EQ(memcmp(first.ExtensionBlocks[0].Bytes, "NETSCAPE2.0", 11), 0);
    EXPECT_EQ(first.ExtensionBlocks[1].Function, CONTINUE_EXT_FUNC_CODE);
    ASSERT_EQ(first.ExtensionBlocks[1].ByteCount, 3);
    const uint8_t loop[3] = {1, 0, 0};
    EXPECT_EQ(memcmp(first.ExtensionBlocks[1].Bytes, loop, 3), 0);
    EXPECT_EQ(first.ExtensionBlocks[2].Function, GRAPHICS_EXT_FUNC_CODE);
    EXPECT_EQ(g->SavedImages[1].ExtensionBlockCount, 1);
    for (int i = 0; i < 2; i++) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(g.get(), i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(gcb.DelayTime, 4);
        EXPECT_EQ(gcb.TransparentColor, 0);
        EXPECT_FALSE(gcb.UserInputFlag);
        EXPECT_FALSE(g->SavedImages[i].ImageDesc.Interlace);
        EXPECT_EQ(g->SavedImages[i].ImageDesc.ColorMap, nullptr);
    }
}

TEST_F(Gif, SavedFileFollowsTheUmaskLikeAnyOtherFile) {
    std::string p = path("mode.gif");
    mode_t old = umask(022);
    bool started = start(p, 2, 2, palette);
    umask(old);
    ASSERT_TRUE(started);
    ASSERT_TRUE(gif_finalize(&acc));
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Gif, OneColourFrameIsOneFullImageAndRepeatingItAddsNothing) {
    std::string p = path("one.gif");
    ASSERT_TRUE(start(p, 12, 7, palette));
    Frame f(12, 7, palette[3]);
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));

    Decoded g = slurp(p);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->ImageCount, 1);
    const GifImageDesc &d = g->SavedImages[0].ImageDesc;
    EXPECT_EQ(d.Left, 0);
    EXPECT_EQ(d.Top, 0);
    EXPECT_EQ(d.Width, 12);
    EXPECT_EQ(d.Height, 7);
    for (int i = 0; i < 12 * 7; i++)
        ASSERT_EQ(g->SavedImages[0].RasterBits[i], 3) << i;
}

TEST_F(Gif, TransparentPixelsNeverChangeWhatTheFileShows) {
    std::string p = path("alpha.gif");
    ASSERT_TRUE(start(p, 10, 6, palette));
    // First frame: the left half fully transparent (its colour would be entry 7).
    Frame f(10, 6, palette[3]);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 5; x++)
            f.set(x, y, {250, 250, 250, 0});
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    for (int i = 0; i < 10 * 6; i++)
        EXPECT_EQ(acc.indices[i], i % 10 < 5 ? 0 : 3);
    // Second frame: every pixel transparent, with colours unlike the first.
    Frame clear(10, 6, {200, 40, 40, 0});
    ASSERT_TRUE(gif_add_frame(&acc, clear.data.data(), 4));
    // Third frame: one visible change among transparent pixels.
    clear.set(1, 1, palette[9]);
    ASSERT_TRUE(gif_add_frame(&acc, clear.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));

    Decoded g = slurp(p);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->ImageCount, 2);
    const GifImageDesc &d = g->SavedImages[0].ImageDesc;
    EXPECT_EQ(d.Left, 5);
    EXPECT_EQ(d.Width, 5);
    EXPECT_EQ(d.Height, 6);
    const GifImageDesc &d2 = g->SavedImages[1].ImageDesc;
    EXPECT_EQ(d2.Left, 1);
    EXPECT_EQ(d2.Top, 1);
    EXPECT_EQ(d2.Width, 1);
    EXPECT_EQ(d2.Height, 1);
    std::vector<uint8_t> shown = compose(g.get()).back();
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++) {
            uint8_t want = x == 1 && y == 1 ? 9 : x < 5 ? 0 : 3;
            EXPECT_EQ(shown[y * 10 + x], want) << x << "," << y;
        }
}

TEST_F(Gif, MapsToNearestEntryOneAndUpWithTiesToTheLaterEntry) {
    struct Case {
        const char *name;
        std::vector<Rgba> pal;
        Rgba pixel;
        uint8_t want;
    } cases[] = {
        // Halfway between entries 2 and 5: the later entry wins, whichever side it is on.
        {"tie",
         {{0, 0, 0, 255},
          {255, 255, 255, 255},
          {100, 100, 100, 255},
          {0, 255, 0, 255},
          {255, 0, 0, 255},
          {120, 100, 100, 255},
          {0, 0, 255, 255},
          {255, 255, 0, 255}},
         {110, 100, 100, 255},
         5},
        {"tie reversed",
         {{0, 0, 0, 255},
          {255, 255, 255, 255},
          {120, 100, 100, 255},
          {0, 255, 0, 255},
          {255, 0, 0, 255},
          {100, 100, 100, 255},
          {0, 0, 255, 255},
          {255, 255, 0, 255}},
         {110, 100, 100, 255},
         5},
        // A tie spread over channels (10 + 0 + 0 against 4 + 3 + 3).
        {"tie across channels",
         {{0, 0, 0, 255}, {90, 50, 50, 255}, {104, 53, 47, 255}, {255, 255, 255, 255}},
         {100, 50, 50, 255},
         2},
        // Entry 0 equal to the pixel is still never chosen.
        {"entry 0 equal",
         {{10, 20, 30, 255}, {200, 200, 200, 255}, {15, 20, 30, 255}, {0, 0, 0, 255}},
         {10, 20, 30, 255},
         2},
        // Alpha only decides between transparent and visible.
        {"half alpha",
         {{0, 0, 0, 255}, {200, 200, 200, 255}, {15, 20, 30, 255}},
         {190, 200, 210, 1},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = path("tie.gif");
        ASSERT_TRUE(start(p, 3, 2, c.pal));
        Frame f(3, 2, c.pixel);
        ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(acc.indices[i], c.want);
        ASSERT_TRUE(gif_finalize(&acc));
        Decoded g = slurp(p);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->ImageCount, 1);
        EXPECT_EQ(g->SavedImages[0].RasterBits[0], c.want);
    }
}

TEST_F(Gif, OnePixelChangeIsAOneByOneImageAtItsPlace) {
    std::string p = path("pixel.gif");
    ASSERT_TRUE(start(p, 40, 30, palette));
    Frame f(40, 30, palette[3]);
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    f.set(10, 20, palette[9]);
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));

    Decoded g = slurp(p);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->ImageCount, 2);
    const GifImageDesc &d = g->SavedImages[1].ImageDesc;
    EXPECT_EQ(d.Left, 10);
    EXPECT_EQ(d.Top, 20);
    EXPECT_EQ(d.Width, 1);
    EXPECT_EQ(d.Height, 1);
    EXPECT_EQ(g->SavedImages[1].RasterBits[0], 9);
}

TEST_F(Gif, FirstInputRowBecomesTheBottomRow) {
    std::string p = path("rows.gif");
    ASSERT_TRUE(start(p, 5, 4, palette));
    Frame f(5, 4, palette[3]);
    for (int x = 0; x < 5; x++)
        memcpy(&f.data[x * 4], &palette[2], 4);   // first row in memory
    memcpy(&f.data[(3 * 5) * 4], &palette[6], 4); // last row in memory, first pixel
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));

    Decoded g = slurp(p);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->ImageCount, 1);
    const uint8_t *bits = g->SavedImages[0].RasterBits;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            uint8_t want = y == 3 ? 2 : (y == 0 && x == 0) ? 6 : 3;
            EXPECT_EQ(bits[y * 5 + x], want) << x << "," << y;
        }
}

// A drifting scene with transparent holes: composing the file's images must give back, after
// each frame, the mapped frame wherever it was visible and the earlier picture elsewhere, and
// every image must be exactly the box of what changed.
TEST_F(Gif, ComposedImagesGiveBackTheMappedFrames) {
    const int64_t w = 64, h = 48;
    std::string p = path("sequence.gif");
    ASSERT_TRUE(start(p, w, h, palette));
    Rng rnd(7);
    std::vector<uint8_t> shown(w * h, 0);
    std::vector<std::vector<uint8_t>> expected;
    std::vector<std::array<int64_t, 4>> boxes;
    for (int n = 0; n < 24; n++) {
        Frame f(w, h, palette[3]);
        for (int64_t y = 0; y < h; y++)
            for (int64_t x = 0; x < w; x++) {
                // Bands that shift by frame, a moving blob, a few noisy and transparent pixels.
                Rgba c = palette[1 + (y / 6 + n / 3) % 4];
                int64_t dx = x - (10 + n), dy = y - 20;
                if (dx * dx + dy * dy < 64) c = palette[9 + n % 3];
                if (rnd(0, 40) == 0)
                    c = {(uint8_t)rnd(0, 255), (uint8_t)rnd(0, 255), (uint8_t)rnd(0, 255), 255};
                if (rnd(0, 30) == 0) c.a = 0;
                f.set(x, y, c);
            }
        if (n == 5) f = Frame(w, h, {1, 2, 3, 0}); // one wholly transparent frame
        std::vector<uint8_t> mapped = reference_map(palette, 16, f);
        std::array<int64_t, 4> box = {w, h, 0, 0};
        for (int64_t y = 0; y < h; y++)
            for (int64_t x = 0; x < w; x++) {
                uint8_t v = mapped[y * w + x];
                if (v != 0 && v != shown[y * w + x]) {
                    shown[y * w + x] = v;
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                           std::max(box[3], y + 1)};
                }
            }
        ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
        ASSERT_EQ(std::vector<uint8_t>(acc.indices, acc.indices + w * h), mapped) << n;
        if (box[2] > 0) {
            expected.push_back(shown);
            boxes.push_back(box);
        }
    }
    ASSERT_TRUE(gif_finalize(&acc));

    Decoded g = slurp(p);
    ASSERT_TRUE(g);
    std::vector<std::vector<uint8_t>> states = compose(g.get());
    ASSERT_EQ(states.size(), expected.size());
    EXPECT_LT(states.size(), 24u); // the transparent frame added nothing
    for (size_t i = 0; i < states.size(); i++) {
        EXPECT_EQ(states[i], expected[i]) << "image " << i;
        const GifImageDesc &d = g->SavedImages[i].ImageDesc;
        EXPECT_EQ(d.Left, boxes[i][0]) << i;
        EXPECT_EQ(d.Top, boxes[i][1]) << i;
        EXPECT_EQ(d.Width, boxes[i][2] - boxes[i][0]) << i;
        EXPECT_EQ(d.Height, boxes[i][3] - boxes[i][1]) << i;
    }
}

// The colour cache must answer exactly as a full search would, on frames built to hit it in
// every way: long runs, alternating colours, more colours than cache slots, ties, alpha 0.
TEST_F(Gif, CachedMappingEqualsFullSearch) {
    Rng rnd(12345);
    for (int64_t count : {2, 16, 200}) {
        SCOPED_TRACE(count);
        // Entries on a coarse grid, so that random pixels often sit halfway between two.
        std::vector<Rgba> pal(count);
        for (auto &e : pal)
            e = {(uint8_t)(rnd(0, 25) * 10), (uint8_t)(rnd(0, 25) * 10), (uint8_t)(rnd(0, 25) * 10),
                 255};
        const int64_t w = 97, h = 61;
        ASSERT_TRUE(start(path("mapping.gif"), w, h, pal));
        for (int n = 0; n < 6; n++) {
            Frame f(w, h, {0, 0, 0, 0});
            std::vector<Rgba> few(5);
            for (auto &c : few)
                c = {(uint8_t)(rnd(0, 50) * 5), (uint8_t)(rnd(0, 50) * 5),
                     (uint8_t)(rnd(0, 50) * 5), 255};
            for (int64_t y = 0; y < h; y++)
                for (int64_t x = 0; x < w; x++) {
                    Rgba c;
                    switch ((y / 10 + n) % 4) {
                    case 0:
                        c = few[(x / 13) % 5];
                        break; // runs
                    case 1:
                        c = few[(x + y) % 2];
                        break; // dither
                    case 2:    // many colours
                        c = {(uint8_t)rnd(0, 255), (uint8_t)rnd(0, 255), (uint8_t)rnd(0, 255),
                             (uint8_t)rnd(0, 255)};
                        break;
                    default:
                        c = few[rnd(0, 4)];
                        break;
                    }
                    // Alpha 0 with the colour of a neighbour, and the same colour visible next.
                    if (rnd(0, 9) == 0) c.a = 0;
                    f.set(x, y, c);
                }
            ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
            std::vector<uint8_t> want = reference_map(pal, acc.palette_size, f);
            ASSERT_EQ(std::vector<uint8_t>(acc.indices, acc.indices + w * h), want) << n;
        }
        ASSERT_TRUE(gif_finalize(&acc));
    }
}

// A file that cannot be created or written is reported, not fatal: one log line, false, the
// accumulator released with its file closed, and whatever was at the path before untouched.
// A file-size limit (as `ulimit -f` sets) stands in for a full disk at each step of the file.
TEST_F(Gif, FailureIsLoggedAndReleasesEverything) {
    FILE *blocker = fopen(path("not_a_dir").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    fclose(blocker);
    // Noise compresses badly, so a big frame overflows a limit while its rows are written.
    auto noise = [&](int64_t w, int64_t h) {
        Rng rnd(99);
        Frame f(w, h, palette[3]);
        for (int64_t y = 0; y < f.h; y++)
            for (int64_t x = 0; x < f.w; x++)
                f.set(x, y, palette[rnd(1, 15)]);
        return f;
    };
    // The size of a whole 64 x 64 file, to fail at its very last byte. (The limit holds for
    // the captured log as well, so it cannot be much smaller than this.)
    Frame small = noise(64, 64);
    ASSERT_TRUE(start(path("whole.gif"), 64, 64, palette));
    ASSERT_TRUE(gif_add_frame(&acc, small.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));
    struct stat whole;
    ASSERT_EQ(stat(path("whole.gif").c_str(), &whole), 0);
    int fds = open_fd_count();
    const std::string earlier = "an earlier file, to be kept";

    struct Case {
        const char *name;
        std::string file;
        int64_t w, h;
        rlim_t limit;     // largest file the process may write; RLIM_INFINITY for none
        const char *line; // the expected message, after the source prefix
        const char *why;  // in gif_last_error()
        int fails_at;     // 0 start, 1 first frame (or finalize), 2 finalize
    } cases[] = {
        {"parent is a file", path("not_a_dir") + "/out.gif", 440, 220, RLIM_INFINITY,
         "!accumulator->gif_file Failed to open given file", "Not a directory", 0},
        {"a device", "/dev/full", 440, 220, RLIM_INFINITY,
         "!accumulator->gif_file Failed to open given file", "not a regular file (a device)", 0},
        {"full disk, big frame", path("kept.gif"), 440, 220, 4096,
         "EGifPutLine Write failed (disk full?)", "Write failed", 1},
        {"full disk, last byte", path("kept.gif"), 64, 64, (rlim_t)whole.st_size - 1,
         "EGifCloseFile Failed to write to given file", "Failed to write", 2},
        {"buffers too big to allocate", path("huge.gif"), 1 << 22, 1 << 22, RLIM_INFINITY,
         "malloc Failed to allocate required memory", "allocate", 0},
    };
    struct rlimit unlimited;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool regular = c.file.rfind(dir.sub(""), 0) == 0 && c.file.find("not_a_dir") == c.file.npos;
        if (regular) {
            FILE *f = fopen(c.file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs(earlier.c_str(), f);
            fclose(f);
        }
        // A start that fails never sees a frame: a small one stands in.
        Frame f = c.fails_at > 0 ? noise(c.w, c.h) : noise(1, 1);

        struct rlimit limit = unlimited;
        limit.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        testing::internal::CaptureStdout();
        bool started = start(c.file, c.w, c.h, palette);
        bool added = started && gif_add_frame(&acc, f.data.data(), 4);
        bool finished = added && gif_finalize(&acc);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);

        EXPECT_EQ(started, c.fails_at > 0);
        // A frame's image is written once a worker has compressed it: at that frame's call or
        // a later one.
        if (c.fails_at != 1) {
            EXPECT_EQ(added, c.fails_at > 1);
        }
        EXPECT_FALSE(finished);
        EXPECT_EQ(out, std::string(24 - strlen("src/gif.cpp"), ' ') + "src/gif.cpp:" +
                           out.substr(out.find(':') + 1, 3) + "  " + c.line + "\n");
        EXPECT_NE(strstr(gif_last_error(), c.why), nullptr) << gif_last_error();
        EXPECT_EQ(acc.gif_file, nullptr);
        EXPECT_EQ(acc.indices, nullptr);
        EXPECT_EQ(acc.screen, nullptr);
        EXPECT_EQ(acc.frame, nullptr);
        EXPECT_EQ(acc.palette, nullptr);
        EXPECT_EQ(open_fd_count(), fds);
        if (regular) {
            EXPECT_EQ(file_text(c.file), earlier) << "the earlier file was harmed";
        } else if (c.file.rfind(dir.sub(""), 0) == 0) {
            EXPECT_NE(access(c.file.c_str(), F_OK), 0) << "a file was left";
        }
        EXPECT_EQ(hidden_entries(), 0) << "a temporary file was left";

        // A released accumulator refuses further work quietly.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(gif_add_frame(&acc, f.data.data(), 4));
        EXPECT_FALSE(gif_finalize(&acc));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    signal(SIGXFSZ, SIG_DFL);
}

// The reason is the failing thread's own: another encoder that fails meanwhile on a thread of
// its own (as a window recording's does) leaves it as it was.
TEST_F(Gif, EachThreadKeepsItsOwnReason) {
    testing::internal::CaptureStdout();
    ASSERT_FALSE(start(path("no/such/dir.gif"), 8, 8, palette));
    std::string other;
    std::thread([&] {
        holm_gif_accumulator acc2 = holm_gif_accumulator_zero;
        EXPECT_FALSE(gif_start(&acc2, "/dev/full", 8, 8, palette.data(), (int64_t)palette.size()));
        other = gif_last_error();
    }).join();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(other.find("not a regular file (a device)"), std::string::npos) << other;
    EXPECT_NE(strstr(gif_last_error(), "No such file or directory"), nullptr) << gif_last_error();
}

// Replacing is whole or nothing: a finished GIF takes the place of the earlier file in one
// step, through a symlink the link stays and its file is replaced, and an abandoned GIF leaves
// the earlier file as it was. The new file keeps the replaced one's permissions.
TEST_F(Gif, ReplacesTheTargetOnlyWhenFinished) {
    Frame f(8, 8, palette[2]);
    std::string target = path("target.gif"), link = path("link.gif");
    FILE *file = fopen(target.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("old", file);
    fclose(file);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink("target.gif", link.c_str()), 0);

    ASSERT_TRUE(start(link, 8, 8, palette));
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    EXPECT_EQ(file_text(target), "old") << "written into before it was finished";
    gif_abandon(&acc);
    EXPECT_EQ(file_text(target), "old");
    EXPECT_EQ(hidden_entries(), 0) << "a temporary file was left";

    ASSERT_TRUE(start(link, 8, 8, palette));
    ASSERT_TRUE(gif_add_frame(&acc, f.data.data(), 4));
    ASSERT_TRUE(gif_finalize(&acc));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(file_text(target).substr(0, 6), "GIF89a");
    EXPECT_EQ(hidden_entries(), 0);
}

} // namespace
