#!/usr/bin/env bash
# Static analysis of every translation unit of src/ and tools/, the page's included: clang-tidy
# with the checks in .clang-tidy, then cppcheck (warning, performance, portability). Prints each
# finding and fails when there is any. A finding is either fixed or suppressed at its line with
# the reason (NOLINT(check) for clang-tidy, "cppcheck-suppress id" for cppcheck).
set -eu
cd "$(dirname "$0")/.."
jobs=${ANALYZE_JOBS:-2}
out=build/analyze

# Only the compile commands are needed (and the generated header), not a build.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
# The page's units, from its own configuration (emcmake, which needs the libraries that
# scripts/web-deps.sh builds): what the desktop does not compile (src/web/, the browser's
# platform files) and the files that differ between the two (those naming __EMSCRIPTEN__).
if ! command -v em++ >/dev/null; then
    echo "analyze: no emscripten to read the page's units with; install it: scripts/deps.sh --web"
    exit 1
fi
scripts/web-deps.sh >/dev/null
(. scripts/web-env.sh && emcmake cmake -S . -B "$out/web-build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null)
mkdir -p "$out/product" "$out/web"
(. scripts/web-env.sh && em++ --cflags) >"$out/web/cflags"
python3 - "$out" <<'PY'
import json, os, shlex, sys
out = sys.argv[1]
root = os.getcwd()
def top(path):
    return os.path.relpath(path, root).split(os.sep)[0]
units = [u for u in json.load(open(f"{out}/compile_commands.json")) if top(u["file"]) in ("src", "tools")]
json.dump(units, open(f"{out}/product/compile_commands.json", "w"), indent=1)
desktop = {os.path.realpath(u["file"]) for u in units}
# em++ adds the target and the sysroot itself; the analysers are handed them as plain clang's.
cflags = open(f"{out}/web/cflags").read().split()
web, seen = [], set()
for u in json.load(open(f"{out}/web-build/compile_commands.json")):
    path = os.path.realpath(u["file"])
    if path in seen or top(path) != "src":
        continue
    if path in desktop and "__EMSCRIPTEN__" not in open(path).read():
        continue
    seen.add(path)
    web.append({"directory": u["directory"], "file": path,
                "arguments": ["clang++"] + cflags + shlex.split(u["command"])[1:]})
json.dump(web, open(f"{out}/web/compile_commands.json", "w"), indent=1)
print(f"{len(units)} translation units in src/ and tools/, and {len(web)} of the page's")
PY

status=0
echo "== clang-tidy"
tidy_log=$out/clang-tidy.log
tidy_rc=0
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$out/product" -j "$jobs" -quiet \
    >"$tidy_log" 2>&1 || tidy_rc=$?
# The page is one thread, built without thread-safe statics, where this check reports every
# constant a header declares extern.
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$out/web" -j "$jobs" -quiet \
    -checks=-bugprone-dynamic-static-initializers >>"$tidy_log" 2>&1 || tidy_rc=$?
# The findings, without colour codes and without the notes that explain them.
sed -i 's/\x1b\[[0-9;]*m//g' "$tidy_log"
tidy_findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$tidy_log" | sort -u || true)
tidy_count=$(printf '%s' "$tidy_findings" | grep -c . || true)
if [ "$tidy_count" -gt 0 ] || [ "$tidy_rc" -ne 0 ]; then
    printf '%s\n' "$tidy_findings"
    [ "$tidy_count" -eq 0 ] && tail -n 30 "$tidy_log"
    echo "clang-tidy: $tidy_count findings (exit status $tidy_rc); details in $tidy_log"
    status=1
else
    echo "clang-tidy: no findings"
fi

echo "== cppcheck"
cppcheck_log=$out/cppcheck.log
mkdir -p "$out/cppcheck"
cppcheck --project="$out/product/compile_commands.json" --cppcheck-build-dir="$out/cppcheck" \
    --enable=warning,performance,portability --inline-suppr --error-exitcode=1 -j "$jobs" \
    --quiet --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
    >"$cppcheck_log" 2>&1 || true
mkdir -p "$out/cppcheck-web"
cppcheck --project="$out/web/compile_commands.json" --cppcheck-build-dir="$out/cppcheck-web" \
    --library=scripts/cppcheck-emscripten.cfg \
    --enable=warning,performance,portability --inline-suppr --error-exitcode=1 -j "$jobs" \
    --quiet --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
    >>"$cppcheck_log" 2>&1 || true
cppcheck_findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: ' "$cppcheck_log" || true)
cppcheck_count=$(printf '%s' "$cppcheck_findings" | grep -c . || true)
if [ "$cppcheck_count" -gt 0 ] || grep -q '^cppcheck: error' "$cppcheck_log"; then
    cat "$cppcheck_log"
    echo "cppcheck: $cppcheck_count findings"
    status=1
else
    echo "cppcheck: no findings"
fi
exit $status
