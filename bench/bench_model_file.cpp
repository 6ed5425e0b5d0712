// Reading model files: the shipped land mesh and sky sphere, and damaged copies of the land
// mesh that are refused (a count that claims 2 GB, a count of zero where a triangle is needed,
// a NaN in the last vertex). A refusal costs no more than reading the file, and takes no memory
// beyond its size: peak_rss_kib is the process's peak resident size after the runs.
// Run from the project root.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarngl/sys.h"

namespace {

std::vector<uint8_t> read_bytes(const char *path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path, "rb");
    if (!f) return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

// A copy of the land mesh with one change, in /tmp.
std::string damaged(const char *name, void (*change)(std::vector<uint8_t> &)) {
    std::vector<uint8_t> bytes = read_bytes("data/model/land.vmb");
    if (bytes.size() < 40) return "";
    change(bytes);
    std::string path = std::string("/tmp/vastrey_bench_") + name + ".vmb";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return "";
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

void set_count(std::vector<uint8_t> &bytes, uint32_t count) {
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8_t)(count >> (8 * i));
}

void read_model(benchmark::State &state, const std::string &path, bool expect_ok) {
    if (path.empty()) {
        state.SkipWithError("no data/model/land.vmb: run from the project root");
        return;
    }
    for (auto _ : state) {
        void *data = nullptr;
        int32_t num_bytes = 0;
        tarngl_model_read_result r =
            tarngl_read_model_file(path.c_str(), &data, &num_bytes, TARNGL_MODEL_MIN_VERTICES);
        if ((r == TARNGL_MODEL_READ_OK) != expect_ok) {
            state.SkipWithError(tarngl_model_file_reason());
            break;
        }
        free(data);
        benchmark::DoNotOptimize(r);
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kib"] = (double)usage.ru_maxrss;
}

void BM_ShippedLandMesh(benchmark::State &state) {
    read_model(state, "data/model/land.vmb", true);
}
BENCHMARK(BM_ShippedLandMesh);

void BM_ShippedSkySphere(benchmark::State &state) {
    read_model(state, "data/model/skysphere.vmb", true);
}
BENCHMARK(BM_ShippedSkySphere);

void BM_CountOf2GB(benchmark::State &state) {
    read_model(state, damaged("huge", [](std::vector<uint8_t> &b) { set_count(b, 0x7fffffe4); }),
               false);
}
BENCHMARK(BM_CountOf2GB);

void BM_ZeroCount(benchmark::State &state) {
    read_model(state, damaged("zero", [](std::vector<uint8_t> &b) { set_count(b, 0); }), false);
}
BENCHMARK(BM_ZeroCount);

void BM_NaNInTheLastVertex(benchmark::State &state) {
    read_model(state,
               damaged("nan",
                       [](std::vector<uint8_t> &b) {
                           float nan = std::nanf("");
                           memcpy(b.data() + b.size() - 4, &nan, 4);
                       }),
               false);
}
BENCHMARK(BM_NaNInTheLastVertex);

} // namespace

BENCHMARK_MAIN();
