#!/usr/bin/env bash
# Builds Vastrey and starts it from the project root (it reads data/ from here).
# With --web: builds the WebAssembly version instead and serves it on http://localhost:8080
# (PORT=N for another port; HOST=0.0.0.0 to let a phone on the same network open it).
set -eu
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
    scripts/deps.sh --web
    scripts/web-build.sh
    exec python3 scripts/web-serve.py --port "${PORT:-8080}" build/web/page
fi
# Said before the packages and the build, which take a while on a first run.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Vastrey needs a graphical display, and DISPLAY is not set." >&2
    echo "Run it from a desktop session, or start a virtual one first:" >&2
    echo "    Xvfb :99 -screen 0 1280x800x24 & DISPLAY=:99 ./run.sh" >&2
    exit 1
fi
scripts/deps.sh
# A first build leaves the tests and benchmarks out (./test.sh adds them); a tree configured
# before keeps what it has.
tests=()
[ -f build/release/CMakeCache.txt ] || tests=(-DVASTREY_TESTS=OFF)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "${tests[@]}" >/dev/null
cmake --build build/release --target vastrey
exec build/release/vastrey
