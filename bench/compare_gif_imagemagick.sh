#!/usr/bin/env bash
# Encodes the 128 frames of one real recording (drawn by bench_gif) with the program's GIF
# encoder and with ImageMagick, mapped onto the same 16-colour palette with a delay of 4 and an
# endless loop, and prints time and file size side by side.
# Run from the project root after building: bench/compare_gif_imagemagick.sh [build dir]
set -euo pipefail
build=${1:-build/release}
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The frames, the palette and the program's own file.
tests/with-xvfb "$build/bench_gif" --dump="$work" >/dev/null
# The encoder's time for a whole recording, frames already in memory (median of 5 runs).
tests/with-xvfb "$build/bench_gif" --benchmark_filter=BM_GifRecording \
    --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null 2>"$work/bench.err" ||
    { cat "$work/bench.err" >&2; exit 1; }

frames=()
for f in "$work"/frame-*.rgba; do frames+=("rgba:$f"); done
# The palette as a 16 x 1 picture; entry 0 (transparent in the program's files) as black.
convert -size 16x1 -depth 8 "rgba:$work/palette.rgba" -alpha off "$work/palette.png"

# Median wall time in milliseconds of $runs runs of a command.
median_ms() {
    local times=()
    for _ in $(seq $runs); do
        local start end
        start=$(date +%s%N)
        "$@"
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" |
        awk '{ printf "%.1f", $1 / 1000 }'
}

read_only() { convert -size 440x220 -depth 8 "${frames[@]}" null:; }
im_plain() {
    convert -delay 4 -loop 0 -size 440x220 -depth 8 "${frames[@]}" -alpha off +dither \
        -remap "$work/palette.png" "$work/im.gif"
}
im_optimized() {
    convert -delay 4 -loop 0 -size 440x220 -depth 8 "${frames[@]}" -alpha off +dither \
        -remap "$work/palette.png" -layers Optimize "$work/im_optimized.gif"
}

t_read=$(median_ms read_only)
t_plain=$(median_ms im_plain)
t_opt=$(median_ms im_optimized)
t_ours=$(python3 -c '
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print("%.1f" % next(b["real_time"] for b in runs if b.get("aggregate_name") == "median"))
' "$work/ours.json")

size() { stat -c %s "$1"; }
pixels() { convert "$1" -coalesce -depth 8 rgb:- | md5sum | cut -c1-32; }
check() { # frame count and delays as ImageMagick reads them
    identify -format '%T\n' "$1" | sort | uniq -c | awk '{ printf "%s x %s cs", $1, $2 }'
}

ours_pixels=$(pixels "$work/vastrey.gif")
same() { [ "$(pixels "$1")" = "$ours_pixels" ] && echo yes || echo no; }

printf '%-44s %10s %12s  %-14s %s\n' "encoder (128 frames, 440 x 220)" "time ms" "size bytes" \
    "frames" "same pixels"
printf '%-44s %10s %12s  %-14s %s\n' "vastrey gif_start/add_frame/finalize" "$t_ours" \
    "$(size "$work/vastrey.gif")" "$(check "$work/vastrey.gif")" "-"
printf '%-44s %10s %12s  %-14s %s\n' "convert -remap +dither" "$t_plain" \
    "$(size "$work/im.gif")" "$(check "$work/im.gif")" "$(same "$work/im.gif")"
printf '%-44s %10s %12s  %-14s %s\n' "convert -remap +dither -layers Optimize" "$t_opt" \
    "$(size "$work/im_optimized.gif")" "$(check "$work/im_optimized.gif")" \
    "$(same "$work/im_optimized.gif")"
printf '%-44s %10s\n' "(convert reading the raw frames alone)" "$t_read"
echo "times: median of $runs runs; ImageMagick's include reading the frame files"
