#!/usr/bin/env bash
# Builds Vastrey and runs every test: unit tests under AddressSanitizer and UBSan, then the
# GL, data and end-to-end tests (each starts its own Xvfb) against the release build.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVASTREY_SANITIZE=ON >/dev/null
cmake --build build/asan
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
status=0
echo "== unit tests (ASan + UBSan)"
(cd build/asan && ctest --output-on-failure -j "$jobs") || status=1
echo "== GL, data and end-to-end tests"
(cd build/release && ctest --output-on-failure) || status=1
exit $status
