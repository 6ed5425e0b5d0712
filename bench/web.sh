#!/usr/bin/env bash
# Benchmarks the WebAssembly build in headless Chromium: page load to first frame (also on a
# phone's slow network and CPU), frames per second, transfer size and Lighthouse's mobile
# scores, each against its target. Builds what is missing first; Lighthouse comes from npm
# (bench/lighthouse/package-lock.json) and runs Debian's Chromium. With --trace: only the
# requests of a phone's first visit, when each started and ended (bench/web_trace.mjs).
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh --test --web # chromium and puppeteer-core
scripts/web-build.sh >/dev/null
. scripts/web-env.sh
web_node_modules
[ "${1:-}" = --trace ] && exec node bench/web_trace.mjs
if [ ! -d bench/lighthouse/node_modules/lighthouse ]; then
    (cd bench/lighthouse && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node bench/web_bench.mjs
