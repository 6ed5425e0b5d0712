// gif_add_frame on scene-like 440 x 220 frames: sky bands and a moon, a low island turning on
// a dark sea with its dithered reflection. Each iteration alternates between two frames 1/128
// of a turn apart, so every frame writes a real changed rectangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gif.h"

namespace {

const int64_t W = 440, H = 220;

struct Rgba {
    uint8_t r, g, b, a;
};

// Sixteen colours as the palette picture gives them: sky, sea, ground bands, moon.
const Rgba palette[16] = {
    {12, 14, 30, 255},   {20, 24, 52, 255},    {34, 40, 82, 255},    {52, 60, 112, 255},
    {76, 84, 140, 255},  {8, 10, 22, 255},     {16, 22, 44, 255},    {196, 180, 120, 255},
    {150, 140, 90, 255}, {70, 120, 60, 255},   {50, 96, 48, 255},    {36, 70, 40, 255},
    {110, 100, 96, 255}, {140, 130, 126, 255}, {230, 230, 236, 255}, {250, 246, 220, 255},
};

// Island height along the horizon at column x for a camera turned by `turn` (whole turns).
double island_height(double x, double turn) {
    double h = 0;
    const double bumps[5][3] = {
        {0.1, 38, 60}, {0.35, 22, 40}, {0.55, 30, 28}, {0.8, 16, 50}, {0.95, 26, 34}};
    for (const auto &b : bumps) {
        double centre = W / 2 + 150 * std::sin(2 * M_PI * (b[0] + turn));
        double d = (x - centre) / b[2];
        h += b[1] * std::exp(-d * d);
    }
    return h - 8;
}

std::vector<uint8_t> render(double turn) {
    std::vector<uint8_t> frame(W * H * 4);
    const int64_t horizon = 120; // top-down row of the sea line
    for (int64_t y = 0; y < H; y++) {
        for (int64_t x = 0; x < W; x++) {
            Rgba c;
            if (y < horizon) {
                c = palette[1 + std::min<int64_t>(3, y / 30)]; // sky bands
                double mx = x - 340, my = y - 40;
                if (mx * mx + my * my < 14 * 14) c = palette[15]; // the moon
                double h = island_height((double)x, turn);
                double above = horizon - y;
                if (above < h) {
                    double f = above / 40;
                    c = f < 0.1   ? palette[7]
                        : f < 0.3 ? palette[9]
                        : f < 0.6 ? palette[10]
                        : f < 0.8 ? palette[12]
                                  : palette[14];
                }
            } else {
                // Sea: the island mirrored and dithered, thinning out with depth.
                double depth = y - horizon;
                double h = island_height((double)x, turn);
                c = palette[5 + (depth > 40)];
                bool dither = ((x + y) & 1) == 0 && ((x / 2 + y) & 3) != 0;
                if (depth < h * 0.8 && dither && depth < 60) c = palette[11];
            }
            memcpy(&frame[((H - 1 - y) * W + x) * 4], &c, 4); // bottom row first
        }
    }
    return frame;
}

void BM_GifAddFrame(benchmark::State &state) {
    std::vector<uint8_t> frames[2] = {render(0.0), render(1.0 / 128)};
    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    if (!gif_start(&acc, "/dev/null", W, H, palette, 16)) {
        state.SkipWithError("gif_start failed");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        if (!gif_add_frame(&acc, frames[n & 1].data(), 4)) {
            state.SkipWithError("gif_add_frame failed");
            return;
        }
        n++;
    }
    gif_finalize(&acc);
    state.SetItemsProcessed(state.iterations());
}
// The same frame again: mapping and comparing only, nothing to encode.
void BM_GifAddFrameUnchanged(benchmark::State &state) {
    std::vector<uint8_t> frame = render(0.0);
    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    if (!gif_start(&acc, "/dev/null", W, H, palette, 16) || !gif_add_frame(&acc, frame.data(), 4)) {
        state.SkipWithError("gif_start failed");
        return;
    }
    for (auto _ : state) {
        if (!gif_add_frame(&acc, frame.data(), 4)) {
            state.SkipWithError("gif_add_frame failed");
            return;
        }
    }
    gif_finalize(&acc);
}

BENCHMARK(BM_GifAddFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK(BM_GifAddFrameUnchanged)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
