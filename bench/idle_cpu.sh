#!/usr/bin/env bash
# CPU time the program takes while it sits idle and focused: it runs on a display of its own
# (Xvfb, no window manager, so its window keeps the focus it opens with), settles for 3 s, then
# the CPU time it uses over SECONDS is read from /proc and shown as a share of one core.
# Software GL under Xvfb does not throttle on vsync, so this shows any drawing the loop does
# beyond its 60 updates a second. Several binaries (say a build before and after a change) are
# measured in turns, so that a change in the machine's load spreads over all of them.
# With -m the window is minimized first (under openbox, which minimizes it): then it should
# only wait for its events.
# Usage: bench/idle_cpu.sh [-m] [-s SECONDS] [-n RUNS] [BINARY...]
#        (defaults: 10 s, 3 runs each, build/release/vastrey)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=10
runs=3
minimize=
while getopts "ms:n:" opt; do
    case $opt in
    m) minimize=-m ;;
    s) seconds=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$root/build/release/vastrey"
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done

if [ -z "${IDLE_CPU_DISPLAY:-}" ]; then
    IDLE_CPU_DISPLAY=1 exec "$root/tests/with-xvfb" ${minimize:+--wm} "$0" $minimize -s "$seconds" \
        -n "$runs" "${binaries[@]}"
fi

cpu_ticks() { # utime + stime of a process and all its threads, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

hz=$(getconf CLK_TCK)
declare -A total
for b in "${binaries[@]}"; do total[$b]=0; done
echo "idle CPU over $seconds s${minimize:+ minimized}, as a share of one core:"
for run in $(seq "$runs"); do
    for b in "${binaries[@]}"; do
        (cd "$root" && exec "$b") >/dev/null 2>&1 &
        pid=$!
        sleep 3
        if [ -n "$minimize" ]; then
            window=$(xdotool search --sync --onlyvisible --name '^Vastrey$' | tail -1)
            xdotool windowminimize "$window"
            sleep 1
        fi
        before=$(cpu_ticks "$pid")
        sleep "$seconds"
        after=$(cpu_ticks "$pid")
        kill -TERM "$pid"
        wait "$pid" || true
        total[$b]=$((total[$b] + after - before))
        awk -v d="$((after - before))" -v hz="$hz" -v s="$seconds" -v r="$run" -v b="$b" \
            'BEGIN { printf "  run %d  %5.1f %%  %s\n", r, 100 * d / (hz * s), b }'
    done
done
for b in "${binaries[@]}"; do
    awk -v d="${total[$b]}" -v hz="$hz" -v s="$((seconds * runs))" -v b="$b" \
        'BEGIN { printf "mean    %5.1f %%  %s\n", 100 * d / (hz * s), b }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
