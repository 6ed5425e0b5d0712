#!/usr/bin/env bash
# Builds Vastrey twice, every target each time: build/release, and build/asan with AddressSanitizer
# and UBSan; the page (build/web) is built beside the sanitizer build. Runs the static analysers
# (scripts/analyze.sh) and each fuzz target for 30 seconds (scripts/fuzz.sh, its own clang build
# in build/fuzz, the targets side by side), the unit tests, the GL tests and a minute's soak of
# random input in the sanitizer build, then the GL, data and end-to-end tests (each starts its
# own Xvfb) against the release build. Tests run as many at a time as there are cores
# (VASTREY_TEST_JOBS sets another number); those that need the machine to themselves run alone.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh --test --web
jobs=${VASTREY_TEST_JOBS:-$(nproc)}
# Each stage's heading says how far into the run it starts.
stage() { echo "== $* (at ${SECONDS} s)"; }
# ON: a tree ./run.sh configured first has no tests yet.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASTREY_TESTS=ON >/dev/null
cmake --build build/release
# The browser test's page, its libraries and its node modules, while the sanitizer build runs.
mkdir -p build
web_log=build/web-build.log
(scripts/web-build.sh && . scripts/web-env.sh && web_node_modules) >"$web_log" 2>&1 &
web=$!
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVASTREY_SANITIZE=ON \
    -DVASTREY_TESTS=ON >/dev/null
cmake --build build/asan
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
stage "static analysis (clang-tidy, cppcheck)"
scripts/analyze.sh || status=1
stage "fuzzing (libFuzzer, 30 seconds a target)"
scripts/fuzz.sh 0.5 || status=1
stage "unit tests, GL tests and soak (ASan + UBSan)"
(cd build/asan && ctest --output-on-failure -j "$jobs" -L "unit|gl|soak") || status=1
stage "GL, data and end-to-end tests"
(cd build/release && ctest --output-on-failure -j "$jobs" -LE "unit|soak") || status=1
stage "done, $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
