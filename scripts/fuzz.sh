#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang in build/fuzz and runs each one for
# MINUTES (default 0.5) from its seed corpus in tests/fuzz/corpus/<name>/, as many at once as
# there are cores (two at the least; FUZZ_JOBS sets another number). What a run adds to
# the corpus stays in build/fuzz/corpus/; a crashing input is saved in build/fuzz/artifacts/.
# Prints each target's executions per second; fails when any target finds a fault.
#   scripts/fuzz.sh [MINUTES] [TARGET...]      e.g. scripts/fuzz.sh 10 png gif
#   scripts/fuzz.sh --build                    only builds the targets (test.sh, ahead)
set -eu
cd "$(dirname "$0")/.."
build_only=0
[ "${1:-}" = --build ] && build_only=1
minutes=${1:-0.5}
[ $build_only -eq 1 ] && minutes=0.5
shift || true
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')

launcher=()
command -v ccache >/dev/null 2>&1 &&
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASTREY_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
cmake --build build/fuzz --target fuzzers
[ $build_only -eq 1 ] && exit 0

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    # Every target there is, whether or not it has seeds yet.
    for src in tests/fuzz/fuzz_*.cpp; do
        name=$(basename "$src" .cpp)
        targets+=("${name#fuzz_}")
    done
fi

# Runs one target for the given seconds; its summary line goes to build/fuzz/<name>.result.
fuzz_one() {
    local name=$1 exe=build/fuzz/fuzz_$1 seeds=tests/fuzz/corpus/$1 work=build/fuzz/corpus/$1
    local artifacts=build/fuzz/artifacts/$1 log=build/fuzz/$1.log result runs rate units
    mkdir -p "$work" "$artifacts"
    [ -d "$seeds" ] || seeds=() # a target without seeds starts from nothing
    # One input at a time, in this process; a leak, an ASan or UBSan report, a crash, a timeout
    # or an allocation beyond the limit each end the run with an artifact.
    if "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -artifact_prefix="$artifacts/" "$work" "${seeds[@]}" >"$log" 2>&1; then
        result=ok
    else
        result="FAILED (see $log and $artifacts/)"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    units=$(find "$work" -type f | wc -l)
    printf '%-12s %10s runs %8s exec/s %6s corpus  %s\n' "$name" "${runs:-?}" "${rate:-?}" \
        "$units" "$result" >"build/fuzz/$name.result"
    [ "$result" = ok ]
}

for name in "${targets[@]}"; do
    [ -x "build/fuzz/fuzz_$name" ] || { echo "fuzz: no target '$name'" >&2; exit 2; }
done

# Each target is one process on one core: as many at a time as there are cores (two at the
# least), each for its own full time.
parallel=${FUZZ_JOBS:-$(nproc)}
[ "$parallel" -lt 2 ] && parallel=2
echo "== ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
running=0
for name in "${targets[@]}"; do
    if [ $running -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    rm -f "build/fuzz/$name.result"
    fuzz_one "$name" &
    running=$((running + 1))
done
wait || true

status=0
for name in "${targets[@]}"; do
    line=$(cat "build/fuzz/$name.result" 2>/dev/null) || line="$name: no result"
    case $line in
    *" ok") ;;
    *)
        status=1
        echo "== fuzz_$name"
        tail -n 40 "build/fuzz/$name.log"
        ;;
    esac
done
echo "== fuzzing summary"
for name in "${targets[@]}"; do
    cat "build/fuzz/$name.result" 2>/dev/null || echo "$name: no result"
done
exit $status
