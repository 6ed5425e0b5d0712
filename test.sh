#!/usr/bin/env bash
# Builds Vastrey twice: build/release, and build/asan with AddressSanitizer and UBSan; the page
# (build/web) is built beside them. Runs the static analysers (scripts/analyze.sh)
# and each fuzz target for 30 seconds (scripts/fuzz.sh, its own clang build in build/fuzz, the
# targets side by side), the unit tests, the GL tests and a minute's soak of random input in the
# sanitizer build, and the GL, data and end-to-end tests (each starts its own Xvfb) against the
# release build.
#
# Most of the tests wait (for a window, a frame, a dialog) more than they compute: the sanitizer
# build's tests run beside the release build's, and the analysis and the fuzzers' build, which
# only compute, beside both at the lowest priority. The browser test, which draws in two browsers
# in software, runs before them; the fuzzing, after them, alone. Tests run as many at a time as
# there are cores (VASTREY_TEST_JOBS sets another number), the end-to-end ones twice as many.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh --test --web
jobs=${VASTREY_TEST_JOBS:-$(nproc)}
# Each stage's heading says how far into the run it starts.
stage() { echo "== $* (at ${SECONDS} s)"; }
# The release build leaves out the unit tests, which run in the sanitizer build; the sanitizer
# build holds only what runs there. Each target is built once at least.
release_outputs() {
    ninja -C build/release -t query all | sed -n '/^  input:/,/^  outputs:/p' | sed '1d;$d' |
        tr -d ' ' | grep -vx unit_tests
}
# The browser test's page, its libraries and its node modules, beside both builds: much of it
# is one configure script or one link at a time, which the builds fill in around.
mkdir -p build
web_log=build/web-build.log
(scripts/web-build.sh && . scripts/web-env.sh && web_node_modules) >"$web_log" 2>&1 &
web=$!
stage "the release build"
# ON: a tree ./run.sh configured first has no tests yet.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASTREY_TESTS=ON >/dev/null
ninja -C build/release $(release_outputs)
stage "the sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVASTREY_SANITIZE=ON \
    -DVASTREY_TESTS=ON >/dev/null
asan_targets=(vastrey unit_tests)
for src in tests/gl_*.cpp; do asan_targets+=("$(basename "$src" .cpp)"); done
cmake --build build/asan --target "${asan_targets[@]}"
status=0
stage "the page's build"
# The analysis prepares the page's libraries too (scripts/web-deps.sh), which two at once would
# tear from each other: it waits for the page.
if ! wait $web; then
    # The browser test then builds it again itself, and says what went wrong.
    tail -n 40 "$web_log"
    echo "the page did not build (see $web_log)"
    status=1
fi

# The analysis and the fuzzers' build compute only, at the lowest priority beside the tests from
# now, on the time the tests leave; the fuzzing then has the machine to itself, as a fuzzer's
# worth is in the inputs it tries. Each part writes a log of its own, printed once it ends.
mkdir -p build/ci
background_log=build/ci/analysis-and-fuzz-build.log
(
    stage "static analysis (clang-tidy, cppcheck)"
    nice -n 19 scripts/analyze.sh || { echo "the analysis FAILED"; exit 1; }
) >"$background_log" 2>&1 &
analysis=$!
fuzz_build_log=build/ci/fuzz-build.log
nice -n 19 scripts/fuzz.sh --build >"$fuzz_build_log" 2>&1 &
fuzz_build=$!

stage "the browser test"
(cd build/release && ctest --output-on-failure -R '^e2e_web$') || status=1

stage "unit tests, GL tests and soak (ASan + UBSan), beside the GL, data and end-to-end tests" \
    "(release)"
asan_log=build/ci/asan-tests.log release_log=build/ci/release-tests.log
(cd build/asan && ctest --output-on-failure -j "$jobs" -L "unit|gl|soak") >"$asan_log" 2>&1 &
asan=$!
# By label, not -LE: the unit tests the release build leaves out would run as a placeholder
# that fails.
(cd build/release && ctest --output-on-failure -j "$((2 * jobs))" -L "gl|data|e2e" \
    -E '^e2e_web$') >"$release_log" 2>&1 &
release=$!
wait $asan || status=1
echo "-- the sanitizer build's tests (done at ${SECONDS} s):"
cat "$asan_log"
wait $release || status=1
echo "-- the release build's tests (done at ${SECONDS} s):"
cat "$release_log"

stage "fuzzing (libFuzzer, 30 seconds a target)"
if wait $fuzz_build; then
    scripts/fuzz.sh 0.5 || status=1
else
    cat "$fuzz_build_log"
    echo "the fuzz targets did not build"
    status=1
fi
wait $analysis || status=1
echo "-- the static analysis (done at ${SECONDS} s):"
cat "$background_log"
stage "done, $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
