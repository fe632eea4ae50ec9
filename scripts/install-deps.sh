#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Quorlo. Idempotent.
#   install-deps.sh            what the Linux build and its tests need
#   install-deps.sh windows    and what the Windows build and its tests under Wine need
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    zlib1g-dev libpng-dev libjpeg-dev
    libgtest-dev libbenchmark-dev
    # to keep a replaced file's access control list and extended attributes, and their tools
    # for the tests
    libacl1-dev libattr1-dev acl attr
    jackd2 xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core openbox twm
    # ALSA's plugin for JACK: the device a Linux desktop offers first, which the tests open too
    libasound2-plugins
    clang libclang-rt-14-dev
    # The Debian package: its icons rendered from the SVG, its making and Debian's checks of
    # it, and what it recommends, so that its install test finds everything here already
    librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream xdg-utils
)

# MinGW-w64 with POSIX threads, zlib for Windows, the sources of GoogleTest and of Debian's
# source packages (libpng, libjpeg), Wine to run the result, the tools that render the
# program's icon (librsvg2-bin, icoutils) and NSIS for its installer.
windows_packages=(
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest dpkg-dev
    wine wine64
    librsvg2-bin icoutils nsis
)

if [ "${1:-}" = "windows" ]; then
    packages+=("${windows_packages[@]}")
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo > /dev/null; then
    SUDO="sudo"
else
    echo "install-deps: run as root or install sudo" >&2
    exit 1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    # jackd2 asks whether to enable realtime scheduling; take the default silently.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
