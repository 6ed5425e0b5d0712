#!/usr/bin/env bash
# Benchmarks the WebAssembly build in headless Chromium: page load to first frame, frames per
# second and transfer size, each against its target. Builds what is missing first.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh --test --web # chromium and puppeteer-core
scripts/web-build.sh >/dev/null
. scripts/web-env.sh
web_node_modules
exec node bench/web_bench.mjs
