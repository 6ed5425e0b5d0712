#!/usr/bin/env bash
# Whole-process wall time of `vastrey --seed N --print-code` (no window, no GL: the seed's start
# island is drawn on the CPU), median of several runs with hyperfine, next to `--version` for
# the bare cost of starting the program. Target on a quiet development machine: under 30 ms.
# Encoding and decoding alone are measured by bench_island_code (Google Benchmark).
# Usage: bench/code_speed.sh [build directory, default build/release] [runs, default 50]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-50}
bin="$build/vastrey"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VASTREY_DATA=${VASTREY_DATA:-$root/data}
unset DISPLAY WAYLAND_DISPLAY

echo "== wall time ($runs runs each, load average: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --warmup 5 --runs "$runs" --export-json "$work/times.json" \
    -n print-code "$bin --seed 12345 --print-code" \
    -n version "$bin --version" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name, what, target in (("print-code", "--print-code", 0.030),
                           ("version", "--version (start-up alone)", None)):
    r = results[name]
    verdict = "" if target is None else \
        "  (target %.0f ms: %s)" % (target * 1000, "ok" if r["median"] < target else "OVER")
    print("%-30s median %.1f ms  (min %.1f, max %.1f)%s"
          % (what, r["median"] * 1000, r["min"] * 1000, r["max"] * 1000, verdict))
PY
