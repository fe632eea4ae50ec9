#!/usr/bin/env bash
# Cross-builds Quorlo for Windows (scripts/build-windows.sh) and runs its tests under Wine on a
# virtual X display. The tests have a Wine prefix of their own (build/windows/wine), made
# once without Wine's Mono and Gecko installs, and a Wine server of their own that ends with
# them. Extra arguments go to CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

export WINEPREFIX="$PWD/build/windows/wine"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Wine's audio goes through the machine's ALSA: the tests see none of the machine's devices,
# and no JACK server is started for them.
export ALSA_CONFIG_PATH=/dev/null
export JACK_NO_START_SERVER=1

# The part that runs on the virtual display. One Wine server serves all the tests, with Wine's
# own services (started by a first program whose output goes nowhere) running throughout:
# each test program then starts at once, and no service keeps CTest's output open after it.
if [ "${1:-}" = "--on-display" ]; then
    shift
    wineserver -p
    trap 'wineserver -k 2> /dev/null || true' EXIT
    wine cmd.exe /c exit > /dev/null 2>&1 < /dev/null
    echo "=== windows tests (under Wine)"
    ctest --test-dir build/windows --output-on-failure --parallel "${QUORLO_JOBS:-$(nproc)}" "$@"
    exit
fi

scripts/build-windows.sh

if [ ! -f "$WINEPREFIX/.quorlo-ready" ]; then
    echo "=== making the tests' Wine prefix"
    rm -rf "$WINEPREFIX"
    xvfb-run -a wineboot -i > /dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.quorlo-ready"
fi

xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --on-display "$@"
