// Rewriting the land mesh: heights alone, heights with the upload of model 0, the per-vertex
// reference, and the start-up search for the first accepted island.
// Run from the project root; under tests/with-xvfb for the benchmarks that upload.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "island.h"
#include "tarngl/random.h"
#include "tarngl/sys.h"
#include "testing.h"

namespace {

bool have_gl = false;
std::vector<holm_island> islands; // a fixed set of random islands, cycled through

int32_t count_points(const tarngl_vertex *v, int32_t n) {
    std::vector<std::pair<float, float>> p;
    for (int32_t i = 0; i < n; i++)
        p.push_back({v[i].position[0], v[i].position[2]});
    std::sort(p.begin(), p.end());
    return (int32_t)(std::unique(p.begin(), p.end()) - p.begin());
}

// Clock-like seeds: what tarngl_sys_get_time() * 100000 gives a few tenths of a second to a
// few seconds after the program starts.
int64_t clock_seed(int i) {
    return (int64_t)((0.35 + i * 0.0173) * 100000.0);
}

// Candidates drawn until one is accepted; with GL the real search, uploads and all.
int search(tarngl_random_seed *seed) {
    int candidates = 0;
    if (have_gl) {
        tarngl_random_seed counter = *seed;
        holm_island_random_accepted(seed);
        // Each candidate is 40 draws.
        while (std::memcmp(&counter, seed, sizeof counter) != 0) {
            for (int k = 0; k < 40; k++)
                tarngl_random_float(&counter);
            candidates++;
        }
        return candidates;
    }
    for (;;) {
        candidates++;
        holm_island island = holm_island_random(seed);
        if (_holm_island_write_heights(&island, _holm_island_vertices(),
                                       _holm_island_num_vertices()) >= 100.0f)
            return candidates;
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void report_search() {
    // Acceptance rate of single random islands on this mesh.
    tarngl_random_seed seed = tarngl_random_seed_init(12345);
    const int draws = 5000;
    int accepted = 0;
    for (int i = 0; i < draws; i++) {
        holm_island island = holm_island_random(&seed);
        if (_holm_island_write_heights(&island, _holm_island_vertices(),
                                       _holm_island_num_vertices()) >= 100.0f)
            accepted++;
    }
    std::printf("acceptance rate: %d of %d random islands (%.1f%%)\n", accepted, draws,
                100.0 * accepted / draws);

    // The start-up search over clock-like seeds.
    const int seeds = 500;
    std::vector<double> candidates, ms;
    for (int i = 0; i < seeds; i++) {
        tarngl_random_seed s = tarngl_random_seed_init(clock_seed(i));
        auto t0 = std::chrono::steady_clock::now();
        int c = search(&s);
        auto t1 = std::chrono::steady_clock::now();
        candidates.push_back(c);
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::vector<double> sorted_ms = ms;
    std::sort(sorted_ms.begin(), sorted_ms.end());
    std::printf("start-up search (%s) over %d clock-like seeds: median %.1f candidates "
                "(max %.0f), median %.3f ms, 90th percentile %.3f ms, max %.3f ms\n",
                have_gl ? "with upload" : "heights only", seeds, median(candidates),
                *std::max_element(candidates.begin(), candidates.end()), median(ms),
                sorted_ms[seeds * 9 / 10], sorted_ms.back());
}

void BM_Heights(benchmark::State &state) {
    size_t k = 0;
    for (auto _ : state) {
        float sum = _holm_island_write_heights(
            &islands[k++ % islands.size()], _holm_island_vertices(), _holm_island_num_vertices());
        benchmark::DoNotOptimize(sum);
    }
}

// The straightforward evaluation, every vertex on its own, for comparison.
void BM_HeightsPerVertex(benchmark::State &state) {
    size_t k = 0;
    tarngl_vertex *v = _holm_island_vertices();
    int32_t n = _holm_island_num_vertices();
    for (auto _ : state) {
        const holm_island &island = islands[k++ % islands.size()];
        double sum = 0.0;
        for (int32_t i = 0; i < n; i++) {
            float h = _holm_island_height_at_point(&island, v[i].position[0], v[i].position[2]);
            v[i].position[1] = h;
            if (h > 0) sum += h;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_UpdateModel(benchmark::State &state) {
    size_t k = 0;
    for (auto _ : state) {
        float sum = holm_island_update_model(&islands[k++ % islands.size()]);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_StartupSearch(benchmark::State &state) {
    int i = 0;
    int64_t total = 0;
    for (auto _ : state) {
        tarngl_random_seed seed = tarngl_random_seed_init(clock_seed(i++));
        total += search(&seed);
    }
    state.counters["candidates"] =
        benchmark::Counter((double)total, benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);

    if (std::getenv("DISPLAY")) {
        tarngl_sys_setup setup = tarngl_sys_setup_zero;
        setup.name = "bench_island";
        setup.size = {440, 220};
        setup.pixel_size = 2;
        setup.num_framebuffers = 2;
        setup.hidden = true;
        have_gl = tarngl_sys_init(&setup);
    }

    // Run from the project root: the figures are those of the shipped mesh.
    if (!holm_island_init()) {
        std::fprintf(stderr, "no land mesh (run from the project root)\n");
        return 1;
    }
    std::printf("%d vertices, %d distinct points; GL %s\n", _holm_island_num_vertices(),
                count_points(_holm_island_vertices(), _holm_island_num_vertices()),
                have_gl ? "on" : "off (no upload benchmarks)");

    tarngl_random_seed seed = tarngl_random_seed_init(4242);
    for (int i = 0; i < 64; i++)
        islands.push_back(holm_island_random(&seed));

    report_search();

    auto reps = [](benchmark::internal::Benchmark *b) {
        b->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    };
    reps(benchmark::RegisterBenchmark("heights", BM_Heights));
    reps(benchmark::RegisterBenchmark("heights_per_vertex", BM_HeightsPerVertex));
    if (have_gl) reps(benchmark::RegisterBenchmark("update_model", BM_UpdateModel));
    benchmark::RegisterBenchmark(have_gl ? "startup_search" : "startup_search_no_upload",
                                 BM_StartupSearch)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    holm_island_shutdown();
    if (have_gl) tarngl_sys_close();
    return 0;
}
