// The GIF encoder: random sizes, palettes and frames go in; giflib's decoder must read the file
// back, and painting its images one over the other must give, after each, exactly the indices
// that a plain nearest-colour search assigns to the frames so far.
#include <fuzzer/FuzzedDataProvider.h>
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_file.h"
#include "gif.h"

namespace {

[[noreturn]] void fail(const char *what, int64_t at) {
    fprintf(stderr, "%s (%lld)\n", what, (long long)at);
    abort();
}

// The nearest entry 1 and up by summed absolute difference, ties to the later entry; index 0
// for transparent pixels and for a table with fewer than two entries.
uint8_t reference_index(const std::vector<uint8_t> &table, int64_t size, const uint8_t *p) {
    if (p[3] == 0 || size < 2) return 0;
    uint8_t best = 0;
    int best_distance = 768;
    for (int64_t j = 1; j < size; j++) {
        const uint8_t *e = &table[j * 4];
        int d = abs(p[0] - e[0]) + abs(p[1] - e[1]) + abs(p[2] - e[2]);
        if (d <= best_distance) {
            best = (uint8_t)j;
            best_distance = d;
        }
    }
    return best;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *path = fuzz_output_path("out.gif");
    FuzzedDataProvider in(data, size);
    const int64_t w = in.ConsumeIntegralInRange<int64_t>(1, 16);
    const int64_t h = in.ConsumeIntegralInRange<int64_t>(1, 16);
    const int64_t count = in.ConsumeIntegralInRange<int64_t>(2, 300);
    std::vector<uint8_t> palette(count * 4);
    for (uint8_t &b : palette)
        b = in.ConsumeIntegral<uint8_t>();
    int64_t table_size = 1;
    while (table_size < (count < 256 ? count : 256))
        table_size *= 2;
    std::vector<uint8_t> table(table_size * 4, 0); // the colour table the file must carry
    memcpy(table.data(), palette.data(), (size_t)(count < 256 ? count : 256) * 4);

    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    if (!gif_start(&acc, path, w, h, palette.data(), count)) fail("gif_start failed", count);
    if (acc.palette_size != table_size) fail("palette size", acc.palette_size);

    std::vector<uint8_t> shown(w * h, 0);
    std::vector<std::vector<uint8_t>> expected; // after each frame that changed something
    const int frames = in.ConsumeIntegralInRange<int>(1, 4);
    std::vector<uint8_t> pixels(w * h * 4);
    for (int n = 0; n < frames; n++) {
        // Mostly exact palette colours (runs and repeats), some free colours, some transparent.
        for (int64_t i = 0; i < w * h; i++) {
            uint8_t *p = &pixels[i * 4];
            uint8_t pick = in.ConsumeIntegral<uint8_t>();
            if (pick < 160) {
                memcpy(p, &palette[(pick % count) * 4], 3);
                p[3] = 255;
            } else {
                p[0] = in.ConsumeIntegral<uint8_t>();
                p[1] = in.ConsumeIntegral<uint8_t>();
                p[2] = in.ConsumeIntegral<uint8_t>();
                p[3] = pick < 240 ? 255 : 0;
            }
        }
        bool changed = false;
        std::vector<uint8_t> mapped(w * h);
        for (int64_t row = 0; row < h; row++)
            for (int64_t col = 0; col < w; col++) {
                // The input is bottom-up; indices are top-down.
                uint8_t v =
                    reference_index(table, table_size, &pixels[((h - 1 - row) * w + col) * 4]);
                mapped[row * w + col] = v;
                if (v != 0 && v != shown[row * w + col]) {
                    shown[row * w + col] = v;
                    changed = true;
                }
            }
        if (!gif_add_frame(&acc, pixels.data(), in.ConsumeIntegralInRange<int32_t>(0, 1000)))
            fail("gif_add_frame failed", n);
        if (memcmp(acc.indices, mapped.data(), mapped.size()) != 0) fail("mapping of frame", n);
        if (changed) expected.push_back(shown);
    }
    if (!gif_finalize(&acc)) fail("gif_finalize failed", 0);
    if (expected.empty()) return 0; // no image at all: giflib's reader refuses such a file

    int error = 0;
    GifFileType *g = DGifOpenFileName(path, &error);
    if (!g) fail(GifErrorString(error), error);
    if (DGifSlurp(g) != GIF_OK) fail(GifErrorString(g->Error), g->Error);
    if (g->SWidth != w || g->SHeight != h) fail("screen size", g->SWidth);
    if (!g->SColorMap || g->SColorMap->ColorCount != table_size) fail("colour table", 0);
    for (int64_t j = 0; j < table_size; j++) {
        const GifColorType c = g->SColorMap->Colors[j];
        if (c.Red != table[j * 4] || c.Green != table[j * 4 + 1] || c.Blue != table[j * 4 + 2])
            fail("colour table entry", j);
    }
    if (g->ImageCount != (int)expected.size()) fail("image count", g->ImageCount);
    std::vector<uint8_t> canvas(w * h, 0);
    for (int i = 0; i < g->ImageCount; i++) {
        const GifImageDesc &d = g->SavedImages[i].ImageDesc;
        if (d.Left < 0 || d.Top < 0 || d.Width < 1 || d.Height < 1 || d.Left + d.Width > w ||
            d.Top + d.Height > h)
            fail("image outside the screen", i);
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++) {
                uint8_t v = g->SavedImages[i].RasterBits[y * d.Width + x];
                if (v != 0) canvas[(d.Top + y) * w + d.Left + x] = v;
            }
        if (canvas != expected[i]) fail("composed image differs", i);
    }
    DGifCloseFile(g, &error);
    return 0;
}
