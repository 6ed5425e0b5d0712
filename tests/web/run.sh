#!/usr/bin/env bash
# The browser end-to-end test: builds the WebAssembly version, installs puppeteer-core when
# missing and runs the test in headless Chromium, then in Firefox on a display of its own.
set -eu
cd "$(dirname "$0")/../.."
scripts/web-build.sh >/dev/null
. scripts/web-env.sh
web_node_modules
node --test --test-reporter=tap tests/web/e2e_web.mjs tests/web/e2e_code.mjs \
    tests/web/e2e_export.mjs
exec tests/with-xvfb node --test --test-reporter=tap tests/web/e2e_firefox.mjs
