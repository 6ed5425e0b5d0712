// gif_add_frame on the frames of a real recording: the engine draws the scene of a fixed-seed
// island into a hidden window at the 128 turns of a turntable, and captures framebuffer 1 as
// the program does. Needs a display and the project root as working directory:
//   tests/with-xvfb build/release/bench_gif
// With --dump=DIR it writes the frames instead (DIR/frame-NNN.rgba, top row first), the palette
// (DIR/palette.rgba, 16 x 1) and the recording as the program's encoder writes it
// (DIR/vastrey.gif), for comparison with other encoders (bench/compare_gif_imagemagick.sh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera.h"
#include "gif.h"
#include "island.h"
#include "resources.h"
#include "scene.h"
#include "tarngl/random.h"
#include "tarngl/sys.h"

namespace {

const int64_t W = 440, H = 220, FRAMES = 128;
const int32_t DELAY = 4;
const int64_t SEED = 20240611; // fixed, so that every run encodes the same frames

struct Recording {
    tarngl_sys_color palette[16] = {};
    std::vector<std::vector<uint8_t>> frames; // framebuffer 1, bottom row first
};

Recording recording;

bool render_recording() {
    tarngl_sys_setup setup = tarngl_sys_setup_zero;
    setup.name = "bench_gif";
    setup.size = {W, H};
    setup.pixel_size = 1;
    setup.hidden = true;
    setup.num_framebuffers = HOLM_NUM_FRAMEBUFFERS;
    if (!tarngl_sys_init(&setup)) return false;
    tarngl_sys_enable_depth(true);
    holm_scene_load_shaders();
    holm_scene_bind_fixed_uniforms();
    if (!holm_island_init() || !tarngl_load_model(HOLM_MODEL_SKY, "data/model/skysphere.vmb"))
        return false;

    tarngl_random_seed seed = tarngl_random_seed_init(SEED);
    holm_island island = holm_island_random_accepted(&seed); // leaves its mesh in model 0
    recording.palette[8] = {255, 255, 255, 255};
    holm_island_build_palette(&island, recording.palette);
    tarngl_sys_add_image_from_data(HOLM_IMAGE_PALETTE, HOLM_PALETTE_SIZE, recording.palette);
    tarngl_sys_add_image(HOLM_IMAGE_FONT, "data/image/font.png");
    tarngl_sys_add_image(HOLM_IMAGE_DITHER, "data/image/dither.png");
    tarngl_sys_set_clear_color(recording.palette[1]);

    // The camera as a recording holds it: the default view, turned 1/128 per frame.
    holm_camera camera = holm_camera_zero;
    for (int64_t i = 0; i < FRAMES; i++) {
        std::vector<uint8_t> pixels(W * H * 4);
        camera.yaw = (double)i / FRAMES;
        tarngl_sys_capture_frame_to_data(pixels.data(), true, HOLM_FRAMEBUFFER_SCENE);
        holm_scene_draw(&island, &camera, W, H);
        tarngl_sys_draw_finish();
        recording.frames.push_back(std::move(pixels));
    }
    return true;
}

bool encode(const char *path) {
    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    if (!gif_start(&acc, path, W, H, recording.palette, 16)) return false;
    for (const auto &frame : recording.frames)
        if (!gif_add_frame(&acc, frame.data(), DELAY)) return false;
    return gif_finalize(&acc);
}

bool write_file(const std::string &path, const void *data, size_t bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, bytes, f) == bytes;
    return fclose(f) == 0 && ok;
}

bool dump(const std::string &dir) {
    std::vector<uint8_t> top_down(W * H * 4);
    for (int64_t i = 0; i < FRAMES; i++) {
        const uint8_t *frame = recording.frames[i].data();
        for (int64_t row = 0; row < H; row++)
            memcpy(&top_down[row * W * 4], frame + (H - 1 - row) * W * 4, W * 4);
        char name[32];
        snprintf(name, sizeof(name), "/frame-%03d.rgba", (int)i);
        if (!write_file(dir + name, top_down.data(), top_down.size())) return false;
    }
    return write_file(dir + "/palette.rgba", recording.palette, sizeof(recording.palette)) &&
           encode((dir + "/vastrey.gif").c_str());
}

// The encoder writes real files only (never a device): a file in /tmp, thrown away at the end.
std::string _scratch_gif() {
    return "/tmp/vastrey_bench_gif_" + std::to_string(getpid()) + ".gif";
}

// One frame after another, as the recording flow hands them over; after the last turn the
// first comes again, one more step of the same turn.
void BM_GifAddFrame(benchmark::State &state) {
    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    if (!gif_start(&acc, _scratch_gif().c_str(), W, H, recording.palette, 16)) {
        state.SkipWithError("gif_start failed");
        return;
    }
    size_t n = 0;
    for (auto _ : state) {
        if (!gif_add_frame(&acc, recording.frames[n % FRAMES].data(), DELAY)) {
            state.SkipWithError("gif_add_frame failed");
            return;
        }
        n++;
    }
    gif_abandon(&acc); // nothing is kept of the endless stream
    state.SetItemsProcessed(state.iterations());
}

// The same frame again: mapping and comparing only, nothing to encode.
void BM_GifAddFrameUnchanged(benchmark::State &state) {
    const uint8_t *frame = recording.frames[0].data();
    holm_gif_accumulator acc = holm_gif_accumulator_zero;
    if (!gif_start(&acc, _scratch_gif().c_str(), W, H, recording.palette, 16) ||
        !gif_add_frame(&acc, frame, DELAY)) {
        state.SkipWithError("gif_start failed");
        return;
    }
    for (auto _ : state) {
        if (!gif_add_frame(&acc, frame, DELAY)) {
            state.SkipWithError("gif_add_frame failed");
            return;
        }
    }
    gif_abandon(&acc);
}

// A whole recording into a file: start, 128 frames, finish.
void BM_GifRecording(benchmark::State &state) {
    std::string path =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/bench_gif_recording.gif";
    for (auto _ : state) {
        if (!encode(path.c_str())) {
            state.SkipWithError("encoding failed");
            return;
        }
    }
    FILE *f = fopen(path.c_str(), "rb");
    if (f) {
        fseek(f, 0, SEEK_END);
        state.counters["file_bytes"] = (double)ftell(f);
        fclose(f);
    }
    remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * FRAMES);
}

} // namespace

BENCHMARK(BM_GifAddFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GifAddFrameUnchanged)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GifRecording)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
    std::string dump_dir;
    for (int i = 1; i < argc; i++)
        if (strncmp(argv[i], "--dump=", 7) == 0) dump_dir = argv[i] + 7;
    if (!render_recording()) {
        fprintf(stderr, "bench_gif: could not draw the recording (no display, or not started "
                        "from the project root)\n");
        return 1;
    }
    if (!dump_dir.empty()) {
        bool ok = dump(dump_dir);
        tarngl_sys_close();
        if (!ok) fprintf(stderr, "bench_gif: could not write to %s\n", dump_dir.c_str());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tarngl_sys_close();
    return 0;
}
