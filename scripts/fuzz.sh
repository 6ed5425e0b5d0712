#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang in build/fuzz and runs each one for
# MINUTES (default 0.5) from its seed corpus in tests/fuzz/corpus/<name>/. What a run adds to
# the corpus stays in build/fuzz/corpus/; a crashing input is saved in build/fuzz/artifacts/.
# Prints each target's executions per second; fails when any target finds a fault.
#   scripts/fuzz.sh [MINUTES] [TARGET...]      e.g. scripts/fuzz.sh 10 png gif
set -eu
cd "$(dirname "$0")/.."
minutes=${1:-0.5}
shift || true
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60 + 0.5); print (s < 1 ? 1 : s) }')

launcher=()
command -v ccache >/dev/null 2>&1 &&
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASTREY_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
cmake --build build/fuzz --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in tests/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

status=0
summary=()
for name in "${targets[@]}"; do
    exe=build/fuzz/fuzz_$name
    seeds=tests/fuzz/corpus/$name
    work=build/fuzz/corpus/$name
    artifacts=build/fuzz/artifacts/$name
    log=build/fuzz/$name.log
    [ -x "$exe" ] && [ -d "$seeds" ] || { echo "fuzz: no target or no seeds for '$name'" >&2; exit 2; }
    mkdir -p "$work" "$artifacts"
    echo "== fuzz_$name for ${seconds}s"
    # One input at a time, in this process; a leak, an ASan or UBSan report, a crash, a timeout
    # or an allocation beyond the limit each end the run with an artifact.
    if "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1; then
        result=ok
    else
        result="FAILED (see $log and $artifacts/)"
        status=1
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    time=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    units=$(find "$work" -type f | wc -l)
    summary+=("$(printf '%-12s %10s runs %8s exec/s %6s corpus  %s' "$name" "${runs:-?}" \
        "${time:-?}" "$units" "$result")")
done
echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit $status
