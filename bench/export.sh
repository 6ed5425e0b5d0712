#!/usr/bin/env bash
# The export formats' speed and size, as whole processes with no display (hyperfine medians):
#   1. --record x.gif --scale 8 against --scale 1, in the same run (target: at most 3 times);
#   2. the same on 2 cores (as in 5.) against an older build, e.g. today's main built in a
#      directory of its own (target: at most half its time);
#   3. --record x.mp4 --scale 4 against the by-hand route, --record x.gif and then ffmpeg's
#      nearest-neighbour enlargement into H.264 (target: at most 0.8 times);
#   4. the sizes of the GIF, the animated WebP and the videos of one island (target: the WebP
#      no larger than the GIF); and the peak memory of a render, which opens no sound device;
#   5. each format beside its peer, in one run on all cores and again on 2 (the first two this
#      script may use, or BENCH_TWO_CORES, e.g. BENCH_TWO_CORES=5,6):
#      the WebP at 1x and 4x against img2webp -lossless (from the frames as PNGs) and gif2webp
#      (from the GIF), targets at most 0.35 s and 1.2 s and no larger than img2webp's; the
#      sheet of 128 frames at 4x against ffmpeg's tile filter over the GIF (at most 1.0 s and
#      200 MiB); MP4 and WebM at 4x against the by-hand route (MP4 at most 0.6 of it and
#      300 MiB; WebM no slower, at most 1.5 times its size at 42 dB or more at its worst frame);
#      and the peak memory of every format at 4x and 8x.
# Usage: bench/export.sh [build directory, default build/release] [older build's vastrey] [runs]
# (BENCH_FORMATS_ONLY=1 runs part 5 alone.) "All cores" are those the script may run on: under
# taskset, its set.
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
two=${BENCH_TWO_CORES:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')}

formats() { # $1: a label, $2...: the command prefix that pins the cores (none: all of them)
    local label=$1
    shift
    local pin="$*"
    echo "== every format beside its peer, $label (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
    "$bin" --seed 7 --record f.gif >/dev/null
    "$bin" --seed 7 --record f4.gif --scale 4 >/dev/null
    rm -rf p1 p4 && mkdir p1 p4
    ffmpeg -v error -i f.gif p1/%03d.png
    ffmpeg -v error -i f4.gif p4/%03d.png
    hyperfine --warmup 1 --runs "$runs" --export-json webp.json \
        -n direct1 "$pin $bin --seed 7 --record w1.webp" \
        -n img2webp1 "$pin img2webp -lossless -d 40 -loop 0 -o i1.webp p1/*.png" \
        -n gif2webp1 "$pin gif2webp -quiet f.gif -o g1.webp" \
        -n direct4 "$pin $bin --seed 7 --record w4.webp --scale 4" \
        -n img2webp4 "$pin img2webp -lossless -d 40 -loop 0 -o i4.webp p4/*.png" \
        -n gif2webp4 "$pin gif2webp -quiet f4.gif -o g4.webp" >/dev/null
    hyperfine --warmup 1 --runs "$runs" --export-json sheet.json \
        -n direct "$pin $bin --seed 7 --sheet s.png --frames 128 --scale 4" \
        -n tile "$pin sh -c '$bin --seed 7 --record t.gif >/dev/null && ffmpeg -v error -y -i t.gif -vf scale=iw*4:ih*4:flags=neighbor,tile=8x16 -frames:v 1 t.png'" >/dev/null
    hyperfine --warmup 1 --runs "$runs" --export-json video.json \
        -n mp4 "$pin $bin --seed 7 --record v.mp4 --scale 4" \
        -n mp4-by-hand "$pin sh -c '$bin --seed 7 --record h.gif >/dev/null && ffmpeg -v error -y -i h.gif -vf scale=iw*4:ih*4:flags=neighbor -c:v libx264 -pix_fmt yuv420p h.mp4'" \
        -n webm "$pin $bin --seed 7 --record v.webm --scale 4" \
        -n webm-by-hand "$pin sh -c '$bin --seed 7 --record h.gif >/dev/null && ffmpeg -v error -y -i h.gif -vf scale=iw*4:ih*4:flags=neighbor -c:v libvpx-vp9 -pix_fmt yuv420p h.webm'" >/dev/null
    # The worst frame of each video against the GIF's pixels, by FFmpeg's psnr filter.
    worst() {
        ffmpeg -v error -i "$1" -i f.gif -lavfi "[1:v]scale=iw*4:ih*4:flags=neighbor,format=rgb24[ref];[0:v]format=rgb24[out];[out][ref]psnr=stats_file=-" -f null - |
            grep -o 'psnr_avg:[0-9.inf]*' | cut -d: -f2 | sort -g | head -1
    }
    local peaks=()
    for k in 4 8; do
        for target in r.gif r.webp r.mp4 r.webm sheet r.png; do
            local what=(--record "$target")
            # 128 frames at 8x are beyond the sheet's 16384 a side: 32 there
            [ "$target" = sheet ] && what=(--sheet q.png --frames $((k == 4 ? 128 : 32)))
            [ "$target" = r.png ] && what=(--png r.png)
            peaks+=("$target@$k=$( { /usr/bin/time -v $pin "$bin" --seed 7 "${what[@]}" --scale $k >/dev/null; } 2>&1 |
                sed -n 's/.*Maximum resident set size (kbytes): //p')")
        done
    done
    python3 - "$(stat -c %s w1.webp)" "$(stat -c %s i1.webp)" "$(stat -c %s g1.webp)" \
        "$(stat -c %s w4.webp)" "$(stat -c %s i4.webp)" "$(stat -c %s g4.webp)" \
        "$(stat -c %s s.png)" "$(stat -c %s t.png)" "$(stat -c %s v.webm)" "$(stat -c %s h.webm)" \
        "$(worst v.mp4)" "$(worst h.mp4)" "$(worst v.webm)" "$(worst h.webm)" "${peaks[@]}" <<'PY'
import json, sys
a = sys.argv[1:]
w1, i1, g1, w4, i4, g4, sheet, tile, webm, webm_hand = map(int, a[:10])
psnr = dict(zip(("mp4", "mp4 by hand", "webm", "webm by hand"), map(float, a[10:14])))
peaks = dict(p.split("=") for p in a[14:])
def results(name):
    return {r["command"]: r for r in json.load(open(name))["results"]}
def med(r, n):
    return r[n]["median"]
def verdict(ok):
    return "ok" if ok else "OVER"
w = results("webp.json")
for k, direct, i, g, target in ((1, w1, i1, g1, 0.35), (4, w4, i4, g4, 1.2)):
    t = med(w, "direct%d" % k)
    print("WebP at %dx   %.3f s (target %.2f: %s), img2webp %.3f s, gif2webp %.3f s;"
          " %d B against img2webp's %d (%s) and gif2webp's %d"
          % (k, t, target, verdict(t <= target), med(w, "img2webp%d" % k),
             med(w, "gif2webp%d" % k), direct, i, "no larger: ok" if direct <= i else "LARGER",
             g))
s = results("sheet.json")
mem = int(peaks["sheet@4"]) / 1024
print("sheet 128 at 4x   %.3f s (target 1.0: %s), %.0f MiB (target 200: %s), %d B;"
      " ffmpeg's tile %.3f s, %d B"
      % (med(s, "direct"), verdict(med(s, "direct") <= 1.0), mem, verdict(mem <= 200), sheet,
         med(s, "tile"), tile))
v = results("video.json")
r = med(v, "mp4") / med(v, "mp4-by-hand")
mem = int(peaks["r.mp4@4"]) / 1024
print("MP4 at 4x    %.3f s against %.3f s by hand (%.2f; target 0.6: %s), %.0f MiB (target 300:"
      " %s), worst frame %.1f dB (by hand %.1f)"
      % (med(v, "mp4"), med(v, "mp4-by-hand"), r, verdict(r <= 0.6), mem, verdict(mem <= 300),
         psnr["mp4"], psnr["mp4 by hand"]))
r = med(v, "webm") / med(v, "webm-by-hand")
size = webm / webm_hand
print("WebM at 4x   %.3f s against %.3f s by hand (%.2f; target 1: %s), %d B against %d (%.2f;"
      " target 1.5: %s), worst frame %.1f dB (target 42: %s; by hand %.1f)"
      % (med(v, "webm"), med(v, "webm-by-hand"), r, verdict(r <= 1), webm, webm_hand, size,
         verdict(size <= 1.5), psnr["webm"], verdict(psnr["webm"] >= 42), psnr["webm by hand"]))
print("peak memory (MiB)   " + "   ".join(
    "%s %s" % (f, "/".join("%.0f" % (int(peaks["%s@%d" % (f, k)]) / 1024) for k in (4, 8)))
    for f in ("r.gif", "r.webp", "r.mp4", "r.webm", "sheet", "r.png")) +
      "   (at 4x/8x; the sheet 128 frames at 4x, 32 at 8x)")
PY
}

formats "on all $(nproc) cores"
formats "on 2 cores (taskset -c $two; the targets are those of all cores)" taskset -c "$two"
[ -n "${BENCH_FORMATS_ONLY:-}" ] && exit 0

echo "== on this machine's $(nproc) cores (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --warmup 1 --runs "$runs" --export-json scale.json \
    -n scale1 "$bin --seed 1 --record a.gif" \
    -n scale8 "$bin --seed 1 --record b.gif --scale 8" >/dev/null
if [ -n "$old" ]; then
    echo "== on 2 cores (taskset -c $two), against $old"
    hyperfine --shell=none --warmup 1 --runs "$runs" --export-json two.json \
        -n new8 "taskset -c $two $bin --seed 1 --record c.gif --scale 8" \
        -n old8 "taskset -c $two $old --seed 1 --record d.gif --scale 8" >/dev/null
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
