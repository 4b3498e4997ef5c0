#!/usr/bin/env bash
# Build and run the program (./build.sh run) or build and run every test (./build.sh test).
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

# What the program, the local peers and the sample content need: clang (with g++'s standard library, which
# it pulls in), lld, cmake, ninja and ccache to build; X11 with MIT-SHM for the window; libjpeg-turbo for JPEG
# screenshots; libcrypto for the peers; FreeType and the DejaVu fonts for the content's glyph ranges, sox and
# lame for its sounds' MP3 tones; tracepath and ip for the network diagnostics; xdg-open for web links.
RUN_PACKAGES=(clang lld cmake ninja-build ccache libx11-dev libxext-dev libjpeg62-turbo-dev libssl-dev
              libfreetype-dev fonts-dejavu-core sox lame iputils-tracepath iproute2 xdg-utils)
# The outside path library's stand-in runs over Detour (the path benchmark measures against it too).
RUN_PACKAGES+=(librecast-dev)
# What the tests and benchmarks add: g++ for builds by hand with the GNU compiler; GoogleTest and Google
# Benchmark; the sanitizers' and fuzzers' runtime; a virtual display with xdotool, xprop, xwd and the X damage
# extension for the window tests; the Korean locale's source and uim for the input-method tests; ImageMagick,
# netpbm and libjpeg-turbo's tools for the image exchange tests; and the benchmarks' yardsticks (zlib, squish,
# stb, Mesa's EGL and GLES, Bullet, Pango, pixman; pkg-config finds the last two; meshoptimizer and Hyperscan
# below).
TEST_PACKAGES=(g++ libgtest-dev libbenchmark-dev libclang-rt-14-dev
               xvfb xdotool x11-utils x11-apps libxdamage-dev locales uim-xim uim-byeoru
               imagemagick netpbm libjpeg-turbo-progs
               zlib1g-dev libsquish-dev libstb-dev libegl-dev libgles-dev libgl1-mesa-dri libbullet-dev
               libpango1.0-dev libpixman-1-dev pkg-config)
# Mesh simplifier benchmark: libmeshoptimizer as its yardstick (the program never links it).
TEST_PACKAGES+=(libmeshoptimizer-dev)
# The MP3 decoder's tests and benchmark: libmpg123 as the reference; mp3cmp runs the mpg123 program (the
# program itself links neither).
TEST_PACKAGES+=(libmpg123-dev mpg123)
# The model benchmark's pose beside Eigen's slerp and matrices (header only).
TEST_PACKAGES+=(libeigen3-dev)
# The agent-text benchmark's overlap queries beside Boost.Geometry's R-tree (header only).
TEST_PACKAGES+=(libboost-dev)
# Sound output through ALSA (the program writes WAV files only without it); libsamplerate is the mixer
# benchmark's yardstick.
RUN_PACKAGES+=(libasound2-dev)
TEST_PACKAGES+=(libsamplerate0-dev)
# Chat word filter benchmark: Hyperscan as its yardstick, packaged for amd64 only (the benchmark builds
# without it elsewhere).
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then TEST_PACKAGES+=(libhyperscan-dev); fi

# Installs the packages named as arguments that are missing; with --no-install-recommends first, without
# the packages they recommend (xdg-utils recommends x11-utils, which brings Mesa; clang recommends LLVM's
# development files).
ensure_packages() {
    local options=() missing=()
    if [ "${1:-}" = --no-install-recommends ]; then options+=("$1"); shift; fi
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
    fi
}

jobs() { nproc 2>/dev/null || echo 2; }

# clang++ for every build: it compiles the sanitized test units in half the time g++ takes, and the fuzzers
# need it anyway, so CI checks the compiler the program is built with.
configure_and_build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
    cmake --build "$dir" -j "$(jobs)"
}

case "${1:-}" in
    run)
        ensure_packages --no-install-recommends "${RUN_PACKAGES[@]}"
        configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTN_TESTS=OFF -DTN_BENCH=OFF
        shift
        # -exit and the network diagnostics (-diag) need no server. The diagnostics probe only this machine:
        # without a host map of the caller's, their hosts are mapped to the loopback address.
        if [[ " $* " == *" -exit "* || " $* " == *" -diag "* ]]; then
            if [ -z "${TN_HOSTS:-}" ] && [[ " $* " == *" -diag "* ]]; then
                printf '%s 127.0.0.1\n' checkip.tarnhollow.com diag.tarnhollow.com File1.tarnhollow.com \
                    Auth1.tarnhollow.com gateway.kestrova.net trace.tarnhollow.com >build/release/diag-hosts.txt
                export TN_HOSTS="$PWD/build/release/diag-hosts.txt"
            fi
            exec ./build/release/app/tarnhollow "$@"
        fi
        # Otherwise against the local peers (or the servers of a host map given with --servers FILE), with the
        # program's copy, its archive and its home kept in build/release/user between runs.
        if [ "${1:-}" = --servers ]; then
            [ $# -ge 2 ] || { echo "usage: $0 run --servers FILE [program arguments]" >&2; exit 2; }
            export TN_SERVERS=$2
            shift 2
        fi
        TN_BUILD="$PWD/build/release" TN_RUN_DIR="$PWD/build/release/user" exec tools/peers/run-local.sh "$@"
        ;;
    test)
        ensure_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
        # Line tables are enough for the sanitizers' stack traces and compile faster than full debug information.
        configure_and_build build/test -DCMAKE_BUILD_TYPE=Debug -DTN_SANITIZE=ON \
            -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
        cd build/test
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
            ctest --output-on-failure -j "$(jobs)"
        ;;
    *)
        echo "usage: $0 run [program arguments] | test" >&2
        exit 2
        ;;
esac
