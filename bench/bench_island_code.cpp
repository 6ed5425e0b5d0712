// Island codes: encoding and decoding one island (the long form and the seed form), and
// finding the code in a file. Target: encode and decode each under 10 us; a hostile 64 MB file
// (runs of code characters, whole or cut into code-long pieces) refused well under a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "island_code.h"
#include "island_code_file.h"
#include "tarngl/random.h"

namespace {

std::vector<holm_island> random_islands() {
    std::vector<holm_island> islands;
    tarngl_random_seed seed = tarngl_random_seed_init(2024);
    for (int i = 0; i < 64; i++)
        islands.push_back(holm_island_random(&seed));
    return islands;
}

void BM_Encode(benchmark::State &state) {
    std::vector<holm_island> islands = random_islands();
    size_t i = 0;
    for (auto _ : state) {
        holm_island_code code = holm_island_code_encode(&islands[i++ % islands.size()]);
        benchmark::DoNotOptimize(code.text[0]);
    }
}
BENCHMARK(BM_Encode);

void BM_Decode(benchmark::State &state) {
    std::vector<holm_island_code> codes;
    for (const holm_island &island : random_islands())
        codes.push_back(holm_island_code_encode(&island));
    size_t i = 0;
    for (auto _ : state) {
        const holm_island_code &code = codes[i++ % codes.size()];
        holm_island_decoded out;
        holm_island_code_error error = holm_island_code_decode(code.text, strlen(code.text), &out);
        if (error != HOLM_CODE_OK) state.SkipWithError(holm_island_code_reason(error));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Decode);

void BM_EncodeDecodeSeed(benchmark::State &state) {
    int64_t seed = 123456;
    for (auto _ : state) {
        holm_island_code code = holm_island_code_encode_seed(seed++);
        holm_island_decoded out;
        holm_island_code_decode(code.text, strlen(code.text), &out);
        benchmark::DoNotOptimize(out.seed);
    }
}
BENCHMARK(BM_EncodeDecodeSeed);

// 64 MB of "vy1i" and 507 letters, over and over: as one run (arg 0) or each piece on a line of
// its own (arg 1), which makes every piece a candidate of the longest length a code can have.
std::vector<uint8_t> hostile_file(bool lines) {
    std::string piece = "vy1i" + std::string(507, 'A');
    if (lines) piece.back() = '\n';
    std::vector<uint8_t> data;
    data.reserve(64u << 20);
    while (data.size() + piece.size() <= (64u << 20))
        data.insert(data.end(), piece.begin(), piece.end());
    return data;
}

void BM_HostileBytes(benchmark::State &state) {
    std::vector<uint8_t> data = hostile_file(state.range(0) != 0);
    for (auto _ : state) {
        char text[HOLM_ISLAND_CODE_MAX];
        const char *reason = nullptr;
        if (holm_island_code_from_bytes(data.data(), data.size(), text, &reason)) {
            holm_island_decoded out;
            if (holm_island_code_decode(text, strlen(text), &out) == HOLM_CODE_OK)
                state.SkipWithError("a code was found in the hostile file");
        }
        benchmark::DoNotOptimize(text[0]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_HostileBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same through the file reader, as --island and a drop read it.
void BM_HostileFile(benchmark::State &state) {
    std::vector<uint8_t> data = hostile_file(state.range(0) != 0);
    char path[] = "/tmp/bench_island_code_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, data.data(), data.size()) != (ssize_t)data.size()) {
        state.SkipWithError("cannot write the hostile file");
        if (fd >= 0) close(fd), unlink(path);
        return;
    }
    close(fd);
    for (auto _ : state) {
        char text[HOLM_ISLAND_CODE_MAX];
        char reason[256];
        benchmark::DoNotOptimize(holm_island_code_from_file(path, text, reason, sizeof(reason)));
    }
    unlink(path);
}
BENCHMARK(BM_HostileFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
