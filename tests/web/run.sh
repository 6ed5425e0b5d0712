#!/usr/bin/env bash
# The browser end-to-end test: builds the WebAssembly version, installs puppeteer-core from the
# lock file when missing (it drives Debian's Chromium; no browser is downloaded) and runs the
# test in headless Chromium.
set -eu
cd "$(dirname "$0")/../.."
scripts/web-build.sh >/dev/null
if [ ! -d tests/web/node_modules/puppeteer-core ]; then
    (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
exec node --test --test-reporter=spec tests/web/e2e_web.mjs
