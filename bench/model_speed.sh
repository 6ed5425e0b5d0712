#!/usr/bin/env bash
# Whole-process wall time of `vastrey --seed N --model FILE` for each 3D format (no window, no
# GL: the land is cut along its bands on the CPU and written), median of several runs with
# hyperfine, next to `--print-code` (the same start and island, no file) for what the program's
# start costs. Target on a quiet development machine: every format under 50 ms.
# Usage: bench/model_speed.sh [build directory, default build/release] [runs, default 30]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-30}
bin="$build/vastrey"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VASTREY_DATA=${VASTREY_DATA:-$root/data}
unset DISPLAY WAYLAND_DISPLAY

echo "== wall time ($runs runs each, $(nproc) cores, load average: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --warmup 3 --runs "$runs" --export-json times.json \
    -n glb "$bin --seed 7 --model island.glb" \
    -n gltf "$bin --seed 7 --model island.gltf" \
    -n obj "$bin --seed 7 --model island.obj" \
    -n stl "$bin --seed 7 --model island.stl" \
    -n 3mf "$bin --seed 7 --model island.3mf" \
    -n print-code "$bin --seed 7 --print-code" >/dev/null
python3 - times.json <<'PY'
import json, os, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name in ("glb", "gltf", "obj", "stl", "3mf", "print-code"):
    r = results[name]
    target = None if name == "print-code" else 0.050
    verdict = "" if target is None else \
        "  (target %.0f ms: %s)" % (target * 1000, "ok" if r["median"] < target else "OVER")
    size = os.path.getsize("island." + name) if name != "print-code" else 0
    what = "--print-code (the start alone)" if target is None else \
        "--model island.%s (%d KB)" % (name, size // 1024)
    print("%-34s median %.1f ms  (min %.1f, max %.1f)%s"
          % (what, r["median"] * 1000, r["min"] * 1000, r["max"] * 1000, verdict))
PY
