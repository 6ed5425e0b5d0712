#!/usr/bin/env bash
# Runs the end-to-end tests on many islands, to find those whose checks hold on some islands
# only: every test that starts the program without naming an island (no --seed, no --island)
# is given one, seeds 1 to 40 and ten random ones. A first round on seed 1 runs every suite and
# finds those tests; the other seeds run only them. Each test that fails is then run once more
# on its seed, alone on the machine: one that fails again fails on that island, one that passes
# alone failed on the load of the sweep (a timing, not the island) and is listed apart. Prints
# each failure (seed, suite, test and its message), the commit it ran on, and a summary; exits
# non-zero when any test failed on any island, or only under load. Not part of test.sh: it
# takes a good half hour on six cores. Run it again after a change to what a test measures (a
# bar, an encoder, a renderer): its result holds for the commit it names only.
#   scripts/seed-sweep.sh [BUILD_DIR]        default build/release, built beforehand
# SWEEP_JOBS runs that many suites at once (default 6); SWEEP_SEEDS replaces the seeds.
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/release}" && pwd)
[ -x "$build/vastrey" ] || { echo "seed-sweep: no $build/vastrey (build it first)" >&2; exit 2; }
jobs=${SWEEP_JOBS:-6}
if [ -n "${SWEEP_SEEDS:-}" ]; then
    read -r -a seeds <<<"$SWEEP_SEEDS"
else
    seeds=($(seq 1 40))
    for _ in $(seq 10); do
        seeds+=("$(od -An -N8 -td8 /dev/urandom | tr -d ' ')") # the whole signed 64-bit range
    done
fi
out=$(mktemp -d /tmp/seed-sweep.XXXXXX)
tree=$(git describe --always --dirty 2>/dev/null || echo "no git")
echo "seed-sweep: ${#seeds[@]} seeds, $jobs suites at a time, on $tree, logs in $out"

# One suite on one seed: suite seed [test]; its output goes to out/<seed>-<suite>[-test].log.
one() {
    local suite=$1 seed=$2 only=${3:-} name
    name=$(basename "$suite" .py)${3:+-$3}
    VASTREY_E2E_SEED=$seed VASTREY_E2E_ONLY=$only python3 "$suite" "$build" \
        >"$out/$seed-$name.log" 2>&1 || true
}
export -f one
export out build

# Round one: every suite on the first seed; what each suite's seeded tests are.
printf '%s\n' tests/e2e_*.py | xargs -P "$jobs" -I{} bash -c 'one "$1" "$2"' _ {} "${seeds[0]}"
declare -A seeded
for log in "$out/${seeds[0]}"-*.log; do
    names=$(sed -n 's/^SEEDED //p' "$log" | paste -sd, -)
    suite=${log#"$out/${seeds[0]}-"}
    [ -n "$names" ] && seeded[${suite%.log}]=$names
done
echo "seed-sweep: tests on a random island:"
for suite in "${!seeded[@]}"; do echo "  $suite: ${seeded[$suite]}"; done

# The other seeds: only those tests, one at a time in a suite's process, so that a long suite
# is spread over the cores too.
for seed in "${seeds[@]:1}"; do
    for suite in "${!seeded[@]}"; do
        for test in ${seeded[$suite]//,/ }; do
            printf '%s\0%s\0%s\0' "tests/$suite.py" "$seed" "$test"
        done
    done
done | xargs -0 -n 3 -P "$jobs" bash -c 'one "$1" "$2" "$3"' _

# What failed: "seed suite test" lines (test "-" for a suite that ended without its summary,
# a crash of the suite itself), each with its message in out/failed/.
runs=0
mkdir -p "$out/failed" "$out/again"
for log in "$out"/*.log; do
    runs=$((runs + $(grep -c '^SEEDED ' "$log" || true)))
    base=$(basename "$log" .log)
    seed=${base%%-e2e_*}
    suite=${base#"$seed"-}
    suite=${suite%%-*}
    if ! grep -q '^[0-9]* of [0-9]* passed$' "$log"; then
        echo "$seed $suite -"
        tail -n 5 "$log" | cut -c1-300 | sed 's/^/    /' >"$out/failed/$seed-$suite--.txt"
        continue
    fi
    while read -r test; do
        [ -n "$test" ] || continue
        echo "$seed $suite $test"
        sed -n "/^FAIL $test /,/^\(PASS\|FAIL\|SEEDED\) /p" "$log" | sed '1d;/^\(PASS\|FAIL\|SEEDED\) /d' |
            head -n 3 | cut -c1-300 | sed 's/^/    /' >"$out/failed/$seed-$suite-$test.txt"
    done < <(sed -n 's/^FAIL \([a-z_0-9]*\).*/\1/p' "$log")
done >"$out/failed.txt"

# Each failure once more, alone: a suite that crashed runs whole again.
failures=0 flaky=0
while read -r seed suite test; do
    only=$test
    [ "$test" = - ] && only=
    again=$out/again/$seed-$suite-$test.log
    VASTREY_E2E_SEED=$seed VASTREY_E2E_ONLY=$only python3 "tests/$suite.py" "$build" \
        >"$again" 2>&1 </dev/null && passed=1 || passed=0
    what="$suite $test"
    [ "$test" = - ] && what="$suite: no summary"
    if [ $passed -eq 1 ]; then
        flaky=$((flaky + 1))
        echo "UNDER LOAD seed $seed $what (passed when run again alone):"
    else
        failures=$((failures + 1))
        echo "FAIL seed $seed $what (again when run alone, see $again):"
    fi
    cat "$out/failed/$seed-$suite-$test.txt"
done <"$out/failed.txt"
echo "seed-sweep: $runs seeded test runs over ${#seeds[@]} seeds on $tree: $failures failed" \
    "on their island, $flaky only under the sweep's load (logs in $out)"
[ $failures -eq 0 ] && [ $flaky -eq 0 ]
