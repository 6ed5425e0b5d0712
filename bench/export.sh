#!/usr/bin/env bash
# The export formats' speed and size, as whole processes with no display (hyperfine medians):
#   1. --record x.gif --scale 8 against --scale 1, in the same run (target: at most 3 times);
#   2. the same on 2 cores (taskset -c 0,1) against an older build, e.g. today's main built in a
#      directory of its own (target: at most half its time);
#   3. --record x.mp4 --scale 4 against the by-hand route, --record x.gif and then ffmpeg's
#      nearest-neighbour enlargement into H.264 (target: at most 0.8 times);
#   4. the sizes of the GIF, the animated WebP and the videos of one island (target: the WebP
#      no larger than the GIF); and the peak memory of a render, which opens no sound device.
# Usage: bench/export.sh [build directory, default build/release] [older build's vastrey] [runs]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
old=${2:-}
runs=${3:-10}
bin="$build/vastrey"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VASTREY_DATA=${VASTREY_DATA:-$root/data}
unset DISPLAY WAYLAND_DISPLAY

echo "== on this machine's $(nproc) cores (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --warmup 1 --runs "$runs" --export-json scale.json \
    -n scale1 "$bin --seed 1 --record a.gif" \
    -n scale8 "$bin --seed 1 --record b.gif --scale 8" >/dev/null
if [ -n "$old" ]; then
    echo "== on 2 cores (taskset -c 0,1), against $old"
    hyperfine --shell=none --warmup 1 --runs "$runs" --export-json two.json \
        -n new8 "taskset -c 0,1 $bin --seed 1 --record c.gif --scale 8" \
        -n old8 "taskset -c 0,1 $old --seed 1 --record d.gif --scale 8" >/dev/null
    cmp -s c.gif d.gif || echo "warning: the two builds' GIFs differ"
fi
echo "== --record x.mp4 --scale 4 against --record x.gif, then ffmpeg"
hyperfine --warmup 1 --runs "$runs" --export-json mp4.json \
    -n direct "$bin --seed 1 --record x.mp4 --scale 4" \
    -n by-hand "$bin --seed 1 --record y.gif && ffmpeg -v error -y -i y.gif -vf scale=iw*4:ih*4:flags=neighbor -c:v libx264 -pix_fmt yuv420p y.mp4" >/dev/null
"$bin" --seed 1 --record s.gif >/dev/null
"$bin" --seed 1 --record s.webp >/dev/null
"$bin" --seed 1 --record s.mp4 >/dev/null
"$bin" --seed 1 --record s.webm >/dev/null
peak=$( { /usr/bin/time -f "%M" "$bin" --seed 1 --record m.gif >/dev/null; } 2>&1 | tail -1)
sound=$("$bin" --seed 1 --record n.gif | grep -c "Initiating sound" || true)
python3 - "$old" "$(stat -c %s s.gif)" "$(stat -c %s s.webp)" "$(stat -c %s s.mp4)" \
    "$(stat -c %s s.webm)" "$peak" "$sound" <<'PY'
import json, os, sys
old, gif, webp, mp4, webm, peak, sound = sys.argv[1], *map(int, sys.argv[2:])
def results(name):
    return {r["command"]: r for r in json.load(open(name))["results"]}
def verdict(ok):
    return "ok" if ok else "OVER"
s = results("scale.json")
r = s["scale8"]["median"] / s["scale1"]["median"]
print("--record --scale 1          median %.3f s" % s["scale1"]["median"])
print("--record --scale 8          median %.3f s  (%.2f x scale 1; target at most 3: %s)"
      % (s["scale8"]["median"], r, verdict(r <= 3)))
if old:
    t = results("two.json")
    r = t["new8"]["median"] / t["old8"]["median"]
    print("2 cores, --scale 8          median %.3f s against %.3f s  (%.2f; target at most 0.5: %s)"
          % (t["new8"]["median"], t["old8"]["median"], r, verdict(r <= 0.5)))
m = results("mp4.json")
r = m["direct"]["median"] / m["by-hand"]["median"]
print("--record x.mp4 --scale 4    median %.3f s against %.3f s by hand  (%.2f; target at most 0.8: %s)"
      % (m["direct"]["median"], m["by-hand"]["median"], r, verdict(r <= 0.8)))
print("sizes of one turn at 1x: GIF %d, WebP %d (%s), MP4 %d and WebM %d at 2x"
      % (gif, webp, "no larger: ok" if webp <= gif else "LARGER", mp4, webm))
print("peak memory of --record x.gif: %d MB; sound devices opened: %s"
      % (peak // 1024, "none" if sound == 0 else sound))
PY
