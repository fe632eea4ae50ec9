#!/usr/bin/env bash
# Cross-builds Quorlo for 64-bit Windows with MinGW-w64 into build/windows: Quorlo.exe (a GUI
# program with the C and C++ runtimes linked in) and, unless QUORLO_WINDOWS_TESTS=OFF, the test
# programs that scripts/test-windows.sh runs under Wine.
#
# Debian's JUCE takes PNG and JPEG support from the system's libraries, and Debian has no
# MinGW build of them, so libpng and libjpeg are built once from Debian's own source packages
# into a cache (QUORLO_CACHE, default ~/.cache/quorlo) that later runs reuse.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

triplet=x86_64-w64-mingw32
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
cache="${QUORLO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorlo}"
jobs="${QUORLO_JOBS:-$(nproc)}"
mkdir -p "$cache"

# --- Debian's source packages ---------------------------------------------------------------
# apt-get source needs a deb-src entry: one of our own, for the archive and release that the
# machine's own Debian packages come from.
ensure_deb_src() {
    local list=/etc/apt/sources.list.d/quorlo-deb-src.sources
    [ -f "$list" ] && return 0
    local uri suite
    uri=$(grep -rhoE '^(URIs:[[:space:]]*|deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)[a-z]+://[^[:space:]]*/debian/?([[:space:]]|$)' \
              /etc/apt/sources.list /etc/apt/sources.list.d/ 2> /dev/null \
          | grep -oE '[a-z]+://[^[:space:]]*' | head -n 1)
    uri="${uri:-http://deb.debian.org/debian}"
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "build-windows: adding deb-src $uri $suite" >&2
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$uri" "$suite" | $SUDO tee "$list" > /dev/null
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# Fetches and unpacks one source package into $cache/src (once); prints the unpacked folder.
fetch_source() {
    local package="$1" dir
    dir=$(find "$cache/src" -maxdepth 1 -type d -name "$package-*" 2> /dev/null | sort | tail -n 1)
    if [ -z "$dir" ]; then
        ensure_deb_src
        mkdir -p "$cache/src"
        # An index older than the entry (or none) needs one update before the retry.
        (cd "$cache/src" && apt-get source -qq "$package" > /dev/null 2>&1) || {
            $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
            (cd "$cache/src" && apt-get source -qq "$package" > /dev/null)
        }
        dir=$(find "$cache/src" -maxdepth 1 -type d -name "$package-*" | sort | tail -n 1)
    fi
    echo "$dir"
}

# Configures, builds and installs one CMake project for Windows into the dependency prefix.
build_dependency() {
    local name="$1" source="$2"; shift 2
    echo "build-windows: building $name for Windows"
    rm -rf "$cache/build-$name"
    cmake -S "$source" -B "$cache/build-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORLO_MINGW_DEPS="$deps" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -Wno-dev "$@" > /dev/null
    cmake --build "$cache/build-$name" --parallel "$jobs" > /dev/null
    cmake --install "$cache/build-$name" > /dev/null
    rm -rf "$cache/build-$name"
}

# The prefix is named after the toolchain, the packages' versions and this script's part above,
# so a change in any of them builds a fresh one.
versions=$(apt-cache policy g++-mingw-w64-x86-64-posix libz-mingw-w64-dev | grep -E '^[a-z]|Installed' | tr -d ' \n')
stamp=$(printf '%s\n' "$versions" "$(cat "$toolchain")" "$(sed -n '/^# --- Debian/,/^# --- Quorlo/p' "$0")" \
        | sha1sum | cut -c1-12)
deps="$cache/mingw64-$stamp"

exec 9> "$cache/.lock"
flock 9
if [ ! -f "$deps/.complete" ]; then
    rm -rf "$cache"/mingw64-*
    png_src=$(fetch_source libpng1.6)
    jpeg_src=$(fetch_source libjpeg-turbo)
    build_dependency libpng "$png_src" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
    build_dependency libjpeg "$jpeg_src" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # JUCE's JPEG code reads the library's internals, which Debian installs as well. It wraps
    # the header in a namespace of its own and, built by GCC, expects "boolean" in there even
    # when Windows' headers have declared it already: declare it always (the same type).
    cp "$jpeg_src/jpegint.h" "$deps/include/"
    sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1|' "$deps/include/jconfig.h"
    touch "$deps/.complete"
fi
flock -u 9

# --- Quorlo ---------------------------------------------------------------------------------
# A build configured against another dependency prefix starts afresh (pkg-config's findings
# are cached).
if [ "$(cat build/windows/.quorlo-deps 2> /dev/null)" != "$deps" ]; then
    rm -f build/windows/CMakeCache.txt
fi
cmake -S . -B build/windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORLO_MINGW_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release -DQUORLO_BUILD_BENCH=OFF \
    -DQUORLO_BUILD_TESTS="${QUORLO_WINDOWS_TESTS:-ON}" > /dev/null
echo "$deps" > build/windows/.quorlo-deps
cmake --build build/windows --parallel "$jobs"
