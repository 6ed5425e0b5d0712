#!/usr/bin/env bash
# Installs the Debian packages Vastrey needs, only when missing. The one list of packages lives
# here, in groups:
#   scripts/deps.sh                 building and running the program (./run.sh)
#   scripts/deps.sh --web           and building and serving the page (./run.sh --web)
#   scripts/deps.sh --test [--web]  and the tests, analysers, fuzzers, benchmarks and packaging
#                                   tools, with --web the browser test's too (./test.sh)
set -u

PACKAGES=(
    # build tools
    g++ cmake ninja-build pkg-config
    # libraries
    libglfw3-dev libglew-dev libgl-dev libegl-dev libpng-dev zlib1g-dev libgif-dev libgtk-3-dev
    libopenal-dev libsndfile1-dev
    # the export formats: animated WebP, MP4 and WebM through FFmpeg, the sprite sheet's atlas
    libwebp-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev nlohmann-json3-dev
    # the 3D models: glTF through tinygltf, 3MF through lib3MF
    libtinygltf-dev lib3mf-dev
)
TEST_PACKAGES=(
    # formatting, tests and benchmarks
    clang-format libgtest-dev libgmock-dev libbenchmark-dev python3
    # a display, a window manager and a simulated user for the GL and end-to-end tests (Xlib
    # for the file drop of tests/xdnd_drop.cpp, wmctrl for the window manager's close request)
    xvfb xauth openbox xdotool wmctrl imagemagick x11-utils libgl1-mesa-dri xclip python3-pil
    libx11-dev
    # decoders of the exported videos for the end-to-end tests, and the by-hand routes the
    # export benchmark compares with (img2webp and gif2webp from webp)
    ffmpeg webp
    # independent readers of the 3D models: Blender's importers (its glTF one needs NumPy) and
    # admesh's check of the print
    blender python3-numpy admesh
    # static analysis (scripts/analyze.sh) and fuzzing with libFuzzer (scripts/fuzz.sh)
    clang-14 clang-tidy-14 cppcheck libclang-rt-14-dev
    # the install and package test: the .deb, its dependencies, its Debian policy checks, the
    # desktop file, the AppStream metadata, the man page, strings in the binary
    dpkg-dev lintian desktop-file-utils appstream man-db binutils
)
WEB_PACKAGES=(
    # the compiler, Debian's source packages of the libraries it builds (scripts/web-deps.sh),
    # brotli for the page's compressed copies, zopfli for the WebAssembly inside the page, and
    # the page's server
    emscripten dpkg-dev brotli zopfli python3
)
WEB_TEST_PACKAGES=(
    # node for puppeteer-core, the browsers the test drives (Firefox on a display of its own)
    # and the GIF reader it checks the download with
    nodejs npm chromium firefox-esr xvfb xauth python3-pil
)
test=0
web=0
for arg in "$@"; do
    case $arg in
    --test) test=1 ;;
    --web) web=1 ;;
    *)
        echo "usage: scripts/deps.sh [--test] [--web]" >&2
        exit 2
        ;;
    esac
done
[ $test -eq 1 ] && PACKAGES+=("${TEST_PACKAGES[@]}")
[ $web -eq 1 ] && PACKAGES+=("${WEB_PACKAGES[@]}")
[ $test -eq 1 ] && [ $web -eq 1 ] && PACKAGES+=("${WEB_TEST_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
    # Some Node.js builds bring their own npm (and conflict with Debian's): any npm will do.
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "error: these packages are missing and this user cannot install them: ${missing[*]}" >&2
        echo "       run this script as root, or install them with apt-get." >&2
        exit 1
    fi
fi
log=$(mktemp)
# Another apt (an unattended upgrade, a colleague's install) holding the lock is waited for, not
# taken for a failure.
apt=($SUDO apt-get -o DPkg::Lock::Timeout=600)
if ! { "${apt[@]}" update -qq &&
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends \
        "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    echo "error: could not install: ${missing[*]} (see the apt output above)." >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
