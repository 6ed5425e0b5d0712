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
node --test --test-reporter=tap tests/web/e2e_web.mjs tests/web/e2e_code.mjs tests/web/e2e_editor.mjs \
    tests/web/e2e_export.mjs
exec tests/with-xvfb node --test --test-reporter=tap tests/web/e2e_firefox.mjs
