#!/usr/bin/env bash
# Installs what the tests need, builds the release, AddressSanitizer and ThreadSanitizer
# configurations and runs their tests. Window tests run on a virtual X display; audio
# tests start and stop their own JACK servers on the dummy driver. Then the same for the
# Windows build, under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_tests() {
    local config="$1"; shift
    echo "=== $config tests"
    xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --test-dir "build/$config" --output-on-failure --parallel "${QUORLO_JOBS:-$(nproc)}" "$@"
}

scripts/build.sh release
run_tests release

scripts/build.sh asan
run_tests asan

scripts/build.sh tsan
run_tests tsan -R Concurrency

# The Windows build, cross-built with MinGW-w64, and its tests under Wine.
scripts/test-windows.sh
