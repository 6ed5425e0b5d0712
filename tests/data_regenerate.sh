#!/usr/bin/env bash
# Regenerates the data files with BUILD_DIR/make_data and checks that the committed copies in
# data/ (and the page's icons in src/web/icon/) are exactly what the generator writes, so the
# files and their generator never drift.
# Usage (from the project root): bash tests/data_regenerate.sh BUILD_DIR
set -u

if [ $# -ne 1 ]; then
    echo "usage: bash tests/data_regenerate.sh BUILD_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
root=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/make_data"
if [ ! -x "$tool" ]; then
    echo "FAIL: $tool has not been built (cmake --build $1 --target make_data)"
    exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Two runs: a difference between them means the generator is not deterministic, which would
# otherwise show up only as a confusing mismatch with data/.
for run in a b; do
    if ! "$tool" "$tmp/$run"; then
        echo "FAIL: make_data exited with an error"
        exit 1
    fi
done

status=0
expected="model/land.vmb model/skysphere.vmb image/font.png image/dither.png
    icon/vastrey_16.png icon/vastrey_32.png icon/vastrey_48.png icon/vastrey_64.png
    icon/vastrey_128.png icon/vastrey_256.png"
for f in $expected; do
    if [ ! -f "$tmp/a/$f" ]; then
        echo "FAIL: make_data did not write $f"
        status=1
    fi
done

while IFS= read -r f; do
    if ! cmp -s "$tmp/a/$f" "$tmp/b/$f"; then
        echo "FAIL: $f differs between two runs of make_data (the generator is not deterministic)"
        status=1
    elif [ ! -f "$root/data/$f" ]; then
        echo "FAIL: data/$f is not committed (make_data writes it)"
        status=1
    elif ! cmp -s "$tmp/a/$f" "$root/data/$f"; then
        echo "FAIL: data/$f differs from what make_data writes; regenerate with: $tool data"
        cmp "$tmp/a/$f" "$root/data/$f"
        status=1
    else
        echo "ok: data/$f"
    fi
done < <(cd "$tmp/a" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

# The web page's icons live with the page's sources; they come from the same generator.
if ! "$tool" --page "$tmp/page"; then
    echo "FAIL: make_data --page exited with an error"
    exit 1
fi
for f in vastrey_touch_180.png vastrey_192.png vastrey_512.png; do
    if [ ! -f "$tmp/page/$f" ]; then
        echo "FAIL: make_data --page did not write $f"
        status=1
    fi
done
while IFS= read -r f; do
    if ! cmp -s "$tmp/page/$f" "$root/src/web/icon/$f"; then
        echo "FAIL: src/web/icon/$f differs from what make_data writes; regenerate with: $tool --page src/web/icon"
        status=1
    else
        echo "ok: src/web/icon/$f"
    fi
done < <(cd "$tmp/page" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

if [ $status -eq 0 ]; then
    echo "All data files match their generator."
fi
exit $status
