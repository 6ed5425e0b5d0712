// Island codes: encoding and decoding one island (the long form and the seed form), and
// finding the code in a recorded GIF. Target: encode and decode each under 10 us.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "island_code.h"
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

} // namespace

BENCHMARK_MAIN();
