#!/usr/bin/env bash
# Whole-process wall time of the command-line renderer, median of several runs (hyperfine), with
# no display at all (the GL context comes from EGL) and, for comparison in the same run, the same
# recording under xvfb-run, the way it had to be run on a machine without a display before. Then
# where a recording's time goes, from the program's own log lines: set-up (from the engine's
# start to the first frame), drawing the 128 frames, encoding them (each frame is encoded while
# the GL draws the next, so this is time the main thread spent in the encoder, not time added
# to the wall); what remains of the wall time is process start-up before the engine, and
# shutdown.
# Targets on a quiet development machine: --record under 0.5 s and at most 0.75 times the time
# under xvfb-run; --png under 0.12 s.
# Usage: bench/cli_speed.sh [build directory, default build/release] [runs, default 15]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
runs=${2:-15}
bin="$build/vastrey"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" # output paths are relative to the caller, so the files land here
# A release build does not look into the source tree for its data.
export VASTREY_DATA=${VASTREY_DATA:-$root/data}
unset DISPLAY WAYLAND_DISPLAY

echo "== wall time ($runs runs each, load average: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --warmup 2 --runs "$runs" --export-json times.json \
    -n record "$bin --seed 1 --record x.gif" \
    -n xvfb-record "xvfb-run -a $bin --seed 1 --record y.gif" \
    -n png "$bin --seed 1 --png x.png" >/dev/null
cmp -s x.gif y.gif || echo "warning: the recordings with and without a display differ"
python3 - times.json <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
def line(name, what, target):
    r = results[name]
    verdict = "" if target is None else \
        "  (target %.2f s: %s)" % (target, "ok" if r["median"] < target else "OVER")
    # CPU time (user + system, the X server's included under xvfb-run) says more than the wall
    # time on a busy machine.
    print("%-34s median %.3f s  (min %.3f, max %.3f; CPU %.3f s)%s"
          % (what, r["median"], r["min"], r["max"], r["user"] + r["system"], verdict))
line("record", "--record, no display", 0.5)
line("xvfb-record", "--record under xvfb-run", None)
line("png", "--png, no display", 0.12)
ratio = results["record"]["median"] / results["xvfb-record"]["median"]
print("no display / xvfb-run             %.2f  (target at most 0.75: %s)"
      % (ratio, "ok" if ratio <= 0.75 else "OVER"))
PY

echo "== breakdown of --seed 1 --record with no display (medians of $runs runs)"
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
print("  set-up in the engine        %.3f s" % setup)
print("  drawing 128 frames          %.3f s  (%.1f ms a frame)" % (drawn, drawn * 1000 / 128))
print("  encoding 128 frames         %.3f s  (%.1f ms a frame, while the next one draws)"
      % (encoded, encoded * 1000 / 128))
print("  exec, libraries, shutdown   %.3f s" % (total - setup - drawn - encoded))
'
