#!/usr/bin/env bash
# Whole-process wall time of the command-line renderer, median of several runs (hyperfine), and
# where a recording's time goes, from the program's own log lines: set-up (from the window
# library's start to the first frame), drawing the 128 frames, encoding them; what remains of the
# wall time is process start-up before the window library and shutdown.
# Targets on the development machine: --record under 1.5 s, --png under 0.6 s.
# Usage: bench/cli_speed.sh [build directory, default build/release] [runs, default 15]
# Without a display it starts its own Xvfb.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-15}
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/tests/with-xvfb" "$0" "$build" "$runs"
fi
bin="$build/vastrey"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" # output paths are relative to the caller, so the files land here
# A release build does not look into the source tree for its data.
export VASTREY_DATA=${VASTREY_DATA:-$root/data}

echo "== wall time ($runs runs each, load average: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --warmup 2 --runs "$runs" --export-json times.json \
    "$bin --seed 1 --record x.gif" "$bin --seed 1 --png x.png" >/dev/null
python3 - times.json <<'PY'
import json, sys
targets = {"--record": 1.5, "--png": 0.6}
for r in json.load(open(sys.argv[1]))["results"]:
    kind = "--record" if "--record" in r["command"] else "--png"
    median = r["median"]
    verdict = "ok" if median < targets[kind] else "OVER"
    print("%-9s median %.3f s  (min %.3f, max %.3f; target %.1f s: %s)"
          % (kind, median, r["min"], r["max"], targets[kind], verdict))
PY

echo "== breakdown of --seed 1 --record (medians of $runs runs)"
for i in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$bin" --seed 1 --record x.gif >log.txt
    end=$(date +%s.%N)
    setup=$(sed -n 's/.*  Set up in \([0-9.]*\) s$/\1/p' log.txt)
    read -r drawn encoded < <(sed -n 's/.*  Drawn in \([0-9.]*\) s, encoded in \([0-9.]*\) s$/\1 \2/p' log.txt)
    echo "$start $end $setup $drawn $encoded"
done | python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin]
def med(values): return statistics.median(values)
total = med([r[1] - r[0] for r in rows])
setup, drawn, encoded = (med([r[i] for r in rows]) for i in (2, 3, 4))
print("whole process                 %.3f s" % total)
print("  set-up after the window lib %.3f s" % setup)
print("  drawing 128 frames          %.3f s  (%.1f ms a frame)" % (drawn, drawn * 1000 / 128))
print("  encoding 128 frames         %.3f s  (%.1f ms a frame)" % (encoded, encoded * 1000 / 128))
print("  exec, libraries, shutdown   %.3f s" % (total - setup - drawn - encoded))
'
