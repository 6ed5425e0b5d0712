#!/usr/bin/env bash
# A long soak by hand: builds the release program and drives it with random input on its own
# Xvfb for MINUTES minutes (tests/soak.py), sampling its resident set size every 10 seconds.
# Prints the RSS after the first minute, at the end and at its maximum, and fails on any
# panic or GL error line.
# Usage: scripts/soak.sh MINUTES
set -eu
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/soak.sh MINUTES}
case "$minutes" in
    '' | *[!0-9]*) echo "soak.sh: MINUTES must be a whole number, not '$minutes'" >&2; exit 2 ;;
esac
scripts/deps.sh --test # the display and the simulated user of tests/soak.py
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target vastrey
exec python3 tests/soak.py --rss --seconds $((minutes * 60)) build/release/vastrey
