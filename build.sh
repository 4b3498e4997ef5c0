#!/usr/bin/env bash
# Build and run the program (./build.sh run) or build and run every test (./build.sh test).
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build ccache libgtest-dev libbenchmark-dev libx11-dev pkg-config libssl-dev
          xvfb xdotool x11-utils clang libclang-rt-14-dev zlib1g-dev locales uim-xim uim-byeoru libfreetype-dev fonts-dejavu-core
          imagemagick libsquish-dev libstb-dev netpbm libjpeg-turbo-progs libjpeg62-turbo-dev
          libegl-dev libgles-dev libgl1-mesa-dri
          lld
          libbullet-dev
          libpango1.0-dev
          libxext-dev libxdamage-dev
          iputils-tracepath iproute2
          libpixman-1-dev x11-apps
          sox lame)
# Mesh simplifier benchmark: libmeshoptimizer as its yardstick (the program never links it).
PACKAGES+=(libmeshoptimizer-dev)
# Chat word filter benchmark: Hyperscan as its yardstick, packaged for amd64 only (the benchmark builds
# without it elsewhere).
if [ "$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then PACKAGES+=(libhyperscan-dev); fi

ensure_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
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
        ensure_packages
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
        ensure_packages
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
