#!/usr/bin/env bash
# The browser end-to-end test: runs the test in headless Chromium, then in Firefox on a display
# of its own. test.sh builds the WebAssembly version and installs puppeteer-core beforehand;
# here that is only the check that both are there and up to date (under a second), or their
# build when run by hand after a change.
set -eu
cd "$(dirname "$0")/../.."
scripts/web-build.sh >/dev/null
. scripts/web-env.sh
web_node_modules

# Chromium's software GL (SwiftShader) pins each of its worker threads to one of the machine's
# first cores, as many as the test may use, whichever cores those are (under taskset -c 4 they
# all go to core 0): on a shared machine they crowd whoever has those cores. Every half second,
# the GPU processes under this script are put back on the cores it was given.
cpus=$(taskset -pc $$ | sed 's/.*: //')
under_this_script() {
    local pid=$1
    while [ "$pid" -gt 1 ]; do
        [ "$pid" -eq $$ ] && return 0
        pid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null) || return 1
    done
    return 1
}
(
    while sleep 0.5; do
        for pid in $(pgrep -f -- '--type=gpu-process'); do
            under_this_script "$pid" && taskset -a -p -c "$cpus" "$pid" >/dev/null 2>&1
        done
    done
) &
repin=$!
trap 'kill $repin 2>/dev/null' EXIT
node --test --test-reporter=tap tests/web/e2e_web.mjs tests/web/e2e_code.mjs tests/web/e2e_editor.mjs \
    tests/web/e2e_export.mjs
tests/with-xvfb node --test --test-reporter=tap tests/web/e2e_firefox.mjs
