#!/usr/bin/env bash
# Prepares the WebAssembly toolchain: a writable Emscripten cache and zlib, libpng, giflib and
# libwebp compiled with emcc from Debian's source packages (Emscripten's own ports would download them,
# which this machine cannot). Everything goes under build/web-deps/ and is built once.
#
# Use: scripts/web-deps.sh            prepares everything (quiet when there is nothing to do)
#      source scripts/web-env.sh      afterwards, for the environment emcc needs
set -eu
cd "$(dirname "$0")/.."
root=$PWD
. scripts/web-env.sh

# The versions of Debian 12's main archive.
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBPNG_VERSION=1.6.39-2+deb12u5
GIFLIB_VERSION=5.2.1-2.5+deb12u1
LIBWEBP_VERSION=1.2.4-0.2+deb12u1

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# apt and dpkg are shared with whoever else installs at the same time: wait for the lock.
retry() {
    local n
    for n in 1 2 3 4 5; do
        "$@" && return 0
        echo "web-deps: '$*' failed, retrying ($n)" >&2
        sleep 6
    done
    return 1
}

if [ ! -f "$EM_CACHE/.copied" ]; then
    echo "web-deps: copying the Emscripten cache to $EM_CACHE"
    rm -rf "$EM_CACHE"
    mkdir -p "$(dirname "$EM_CACHE")"
    cp -a /usr/share/emscripten/cache "$EM_CACHE.tmp"
    mv "$EM_CACHE.tmp" "$EM_CACHE"
    touch "$EM_CACHE/.copied"
fi

# Unpacks a Debian source package at the pinned version into dir (once).
# package, version, dir
fetch_source() {
    local package=$1 version=$2 dir=$3
    [ -d "$dir" ] && return 0
    if ! apt-cache showsrc "$package" 2>/dev/null | grep -q "^Package: $package"; then
        local list=/etc/apt/sources.list.d/debian-src.sources
        if [ ! -f "$list" ]; then
            echo "web-deps: adding Debian's source packages to $list"
            printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
                "Suites: bookworm" "Components: main" \
                "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
                $SUDO tee "$list" >/dev/null
        fi
        retry $SUDO apt-get update -qq
    fi
    mkdir -p "$(dirname "$dir")"
    local tmp
    tmp=$(mktemp -d "$(dirname "$dir")/fetch.XXXXXX")
    # As root apt would warn that its sandbox user cannot write here; root downloads itself.
    local get=(apt-get source -qq -o APT::Sandbox::User=root --download-only)
    if ! (cd "$tmp" && retry "${get[@]}" "$package=$version" >/dev/null); then
        # A point release may have replaced the pinned version in the archive.
        echo "web-deps: $package $version is gone, taking bookworm's current one" >&2
        (cd "$tmp" && retry "${get[@]}" "$package/bookworm" >/dev/null)
    fi
    (cd "$tmp" && dpkg-source --no-check -x ./*.dsc src >/dev/null)
    mv "$tmp/src" "$dir"
    rm -rf "$tmp"
}

prefix=$WEB_DEPS_PREFIX
sources=$WEB_DEPS_DIR/src
jobs=$(nproc)

# Compiles C files of a source tree into one static library in the prefix.
# name, source directory, extra compiler flags, then the files' base names
build_c_library() {
    local name=$1 dir=$2 flags=$3 base objects=()
    shift 3
    local out=$WEB_DEPS_DIR/build/$name
    mkdir -p "$out" "$prefix/lib" "$prefix/include"
    for base in "$@"; do
        emcc -O2 $flags -c "$dir/$base.c" -o "$out/$base.o"
        objects+=("$out/$base.o")
    done
    rm -f "$out/lib$name.a"
    emar rcs "$out/lib$name.a" "${objects[@]}"
    cp "$out/lib$name.a" "$prefix/lib/"
}

# Both with the file lists of their own Makefiles.
if [ ! -f "$prefix/lib/libz.a" ]; then
    fetch_source zlib "$ZLIB_VERSION" "$sources/zlib"
    echo "web-deps: building zlib"
        # What zlib's configure would find on this platform.
    build_c_library z "$sources/zlib" "-DHAVE_UNISTD_H -DHAVE_STDARG_H" adler32 compress crc32 deflate gzclose gzlib gzread \
        gzwrite infback inffast inflate inftrees trees uncompr zutil
    cp "$sources/zlib/zlib.h" "$sources/zlib/zconf.h" "$prefix/include/"
fi

if [ ! -f "$prefix/lib/libpng16.a" ]; then
    fetch_source libpng1.6 "$LIBPNG_VERSION" "$sources/libpng"
    echo "web-deps: building libpng"
    emcmake cmake -S "$sources/libpng" -B "$WEB_DEPS_DIR/build/libpng" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
    cmake --build "$WEB_DEPS_DIR/build/libpng" -j "$jobs" >/dev/null
    cmake --install "$WEB_DEPS_DIR/build/libpng" >/dev/null
fi

if [ ! -f "$prefix/lib/libgif.a" ]; then
    fetch_source giflib "$GIFLIB_VERSION" "$sources/giflib"
    echo "web-deps: building giflib"
    build_c_library gif "$sources/giflib" "" dgif_lib egif_lib gifalloc gif_err gif_font gif_hash \
        openbsd-reallocarray
    cp "$sources/giflib/gif_lib.h" "$prefix/include/"
fi

# The encoder and the animation encoder over libwebpmux; no tools, no decoder's extras. Built
# for size: it is in every first visit's download, and saving a WebP is the rarer wait.
if [ ! -f "$prefix/lib/libwebpmux.a" ]; then
    fetch_source libwebp "$LIBWEBP_VERSION" "$sources/libwebp"
    echo "web-deps: building libwebp"
    emcmake cmake -S "$sources/libwebp" -B "$WEB_DEPS_DIR/build/libwebp" -G Ninja \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
        -DWEBP_BUILD_WEBP_JS=OFF -DWEBP_ENABLE_SIMD=OFF -DWEBP_USE_THREAD=OFF \
        -DWEBP_NEAR_LOSSLESS=ON >/dev/null
    cmake --build "$WEB_DEPS_DIR/build/libwebp" -j "$jobs" >/dev/null
    cmake --install "$WEB_DEPS_DIR/build/libwebp" >/dev/null
fi

# The npm packages the page bundles at build time (src/web/package.json), from its lock file;
# again whenever the lock file changes.
node_dir=$WEB_DEPS_DIR/node
if ! cmp -s src/web/package-lock.json "$node_dir/package-lock.json" ||
    [ ! -x "$node_dir/node_modules/.bin/esbuild" ] || [ ! -x "$node_dir/node_modules/.bin/terser" ]; then
    echo "web-deps: installing the page's npm packages"
    rm -rf "$node_dir"
    mkdir -p "$node_dir"
    cp src/web/package.json src/web/package-lock.json "$node_dir/"
    (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
