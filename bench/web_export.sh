#!/usr/bin/env bash
# Benchmarks the page's recordings in headless Chromium (every format, at 1x to 4x): how long
# each takes to download and how fast the page draws meanwhile. Builds what is missing first.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh --web
scripts/web-build.sh >/dev/null
. scripts/web-env.sh
web_node_modules
exec node bench/web_export.mjs
