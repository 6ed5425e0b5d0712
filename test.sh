#!/usr/bin/env bash
# Builds Vastrey twice, every target each time: build/release, and build/asan with AddressSanitizer
# and UBSan. Runs the static analysers (scripts/analyze.sh) and each fuzz target for 30 seconds
# (scripts/fuzz.sh, its own clang build in build/fuzz), the unit tests, the GL tests and a
# minute's soak of random input in the sanitizer build, then the GL, data and end-to-end tests
# (each starts its own Xvfb) against the release build.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh --test --web
jobs=$(nproc)
# ON: a tree ./run.sh configured first has no tests yet.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVASTREY_TESTS=ON >/dev/null
cmake --build build/release
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVASTREY_SANITIZE=ON \
    -DVASTREY_TESTS=ON >/dev/null
cmake --build build/asan
status=0
echo "== static analysis (clang-tidy, cppcheck)"
scripts/analyze.sh || status=1
echo "== fuzzing (libFuzzer, 30 seconds a target)"
scripts/fuzz.sh 0.5 || status=1
echo "== unit tests, GL tests and soak (ASan + UBSan)"
(cd build/asan && ctest --output-on-failure -j "$jobs" -L "unit|gl|soak") || status=1
echo "== GL, data and end-to-end tests"
(cd build/release && ctest --output-on-failure -LE "unit|soak") || status=1
exit $status
