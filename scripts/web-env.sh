# Sourced (not run): the environment Debian's emcc needs to build Vastrey for the web.
# Debian's cache is read-only and frozen; builds use a writable copy that may add libraries.
_web_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WEB_DEPS_DIR=$_web_root/build/web-deps
export WEB_DEPS_PREFIX=$WEB_DEPS_DIR/prefix
export EM_CACHE=$WEB_DEPS_DIR/emcache
export EM_FROZEN_CACHE=
# emcc's JavaScript tools look for acorn and friends among Debian's node modules.
export NODE_PATH=/usr/share/nodejs

# Installs puppeteer-core for the browser test and benchmark, and Phaser whose importers the
# browser test loads a sprite sheet with, from the lock file, when missing.
# It drives Debian's Chromium: no browser is downloaded.
web_node_modules() {
    local dir=$_web_root/tests/web
    [ -d "$dir/node_modules/puppeteer-core" ] && [ -d "$dir/node_modules/phaser" ] && return 0
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}
