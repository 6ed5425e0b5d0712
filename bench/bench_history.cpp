// The kept history: one step added to a full file (2000 steps of long codes), as the window does
// after every finished step, on the loop's thread: lock, read, parse, write whole, sync, rename.
// And the start's read of it. Target: a step under 16 ms (one frame) on a local disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "history_file.h"
#include "history_store.h"
#include "island_code.h"
#include "tarngl/random.h"

namespace {

// A state directory of its own, filled with HOLM_HISTORY_KEPT_STEPS long codes.
struct FullHistory {
    char dir[64] = "/tmp/vastrey_bench_XXXXXX";
    std::string code;
    FullHistory() {
        if (!mkdtemp(dir)) abort();
        setenv("XDG_STATE_HOME", dir, 1);
        tarngl_random_seed seed = tarngl_random_seed_init(7);
        holm_island island = holm_island_random(&seed);
        code = holm_island_code_encode(&island).text;
        for (int64_t i = 0; i < HOLM_HISTORY_KEPT_STEPS; i++)
            holm_history_store_add(code.c_str());
    }
    ~FullHistory() {
        std::string forgot;
        holm_history_store_forget(&forgot);
        std::string rm = std::string("rm -rf '") + dir + "'";
        if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir);
    }
};

void BM_AddStepToAFullHistory(benchmark::State &state) {
    FullHistory history;
    for (auto _ : state)
        benchmark::DoNotOptimize(holm_history_store_add(history.code.c_str()));
    state.counters["code_chars"] = (double)history.code.size();
}
BENCHMARK(BM_AddStepToAFullHistory)->Unit(benchmark::kMillisecond);

void BM_LoadAFullHistory(benchmark::State &state) {
    FullHistory history;
    for (auto _ : state)
        benchmark::DoNotOptimize(holm_history_store_load().size());
}
BENCHMARK(BM_LoadAFullHistory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
