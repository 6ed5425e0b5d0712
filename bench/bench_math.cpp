#include <benchmark/benchmark.h>

#include "tarngl/math.h"
#include "tarngl/random.h"

static void BM_fmat_multiply(benchmark::State &state) {
    tarngl_fmat a = tarngl_fmat_multiply(tarngl_fmat_rot_y(0.7), tarngl_fmat_translate({1, 2, 3}));
    tarngl_fmat b = tarngl_fmat_perspective(1.0, 2.0, 0.1, 100.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        tarngl_fmat c = tarngl_fmat_multiply(a, b);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_fmat_multiply);

static void BM_fmat_invert(benchmark::State &state) {
    tarngl_fmat m = tarngl_fmat_multiply(tarngl_fmat_lookAt({3, 4, 5}, {0, 0, 0}, {0, 1, 0}),
                                         tarngl_fmat_scale({1.5, 2, 0.75}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        tarngl_fmat inv = tarngl_fmat_invert(m);
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_fmat_invert);

static void BM_quat_slerp_to_fmat(benchmark::State &state) {
    tarngl_quat a = tarngl_quat_rotate(0.3, {0, 1, 0});
    tarngl_quat b = tarngl_quat_rotate(2.0, {0.6, 0, 0.8});
    double t = 0.37;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t);
        tarngl_fmat m = tarngl_quat_to_fmat(tarngl_quat_slerp(a, b, t));
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_quat_slerp_to_fmat);

static void BM_angle_diff(benchmark::State &state) {
    double a = 0.4, b = 5.9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        benchmark::DoNotOptimize(tarngl_angle_diff(a, b));
    }
}
BENCHMARK(BM_angle_diff);

static void BM_random_float(benchmark::State &state) {
    tarngl_random_seed seed = tarngl_random_seed_init(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarngl_random_float(&seed));
}
BENCHMARK(BM_random_float);

static void BM_random_int(benchmark::State &state) {
    tarngl_random_seed seed = tarngl_random_seed_init(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarngl_random_int(&seed, 100));
}
BENCHMARK(BM_random_int);

BENCHMARK_MAIN();
