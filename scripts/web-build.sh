#!/usr/bin/env bash
# Builds the WebAssembly version of Vastrey into build/web (vastrey.html and its files).
set -eu
cd "$(dirname "$0")/.."
scripts/web-deps.sh
. scripts/web-env.sh
emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web
