#!/usr/bin/env bash
# Runs the GL and end-to-end tests of the release build RUNS times in a row (default 5), one test
# at a time as ./test.sh runs them, while stress-ng keeps every core busy. Stops at the first
# run that fails. Prints each run's time, the load average and CTest's summary; the whole log of
# run N is left in build/release/load-proof-N.log. With VASTREY_E2E_KEEP set, a test that times
# out also keeps a screenshot of its display there.
#   scripts/load-proof.sh [RUNS]
set -eu
cd "$(dirname "$0")/.."
runs=${1:-5}
command -v stress-ng >/dev/null || { echo "load-proof: needs stress-ng (apt-get install stress-ng)" >&2; exit 2; }
[ -x build/release/vastrey ] || { echo "load-proof: build the release build first (./test.sh)" >&2; exit 2; }

stress-ng --cpu "$(nproc)" --timeout 0 >/dev/null 2>&1 &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null' EXIT

cd build/release
for i in $(seq "$runs"); do
    start=$(date +%s)
    status=0
    ctest -L "gl|e2e" --output-on-failure >"load-proof-$i.log" 2>&1 || status=$?
    echo "run $i: $(($(date +%s) - start)) s, load $(cut -d' ' -f1-3 /proc/loadavg):" \
        "$(grep 'tests passed' "load-proof-$i.log")"
    if [ $status -ne 0 ]; then
        grep -A30 'following tests FAILED' "load-proof-$i.log" | grep -E '^\s+[0-9]+ -' || true
        exit 1
    fi
done
echo "$runs runs in a row passed"
