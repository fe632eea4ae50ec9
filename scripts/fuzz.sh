#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and AddressSanitizer (with
# UndefinedBehaviorSanitizer) and runs each for a fixed number of inputs from a fixed seed:
#   fuzz.sh [number of inputs per target, default 1000000] [plot] [settings]
# With no target named, both run: the plot-file reader, then the settings file through
# start and quit. Exits non-zero on a finding; the crashing input is left in
# build/fuzz/findings/, named after its target. FUZZ_SEED sets libFuzzer's seed (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

runs=1000000
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    runs="$1"
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(plot settings)

for target in "${targets[@]}"; do
    case "$target" in
        plot|settings) ;;
        *) echo "fuzz.sh: unknown target $target (plot or settings)" >&2; exit 1 ;;
    esac
done

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLO_SANITIZE=address -DQUORLO_BUILD_FUZZ=ON \
    -DQUORLO_BUILD_TESTS=OFF -DQUORLO_BUILD_BENCH=OFF > /dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

findings=build/fuzz/findings
mkdir -p "$findings"

for target in "${targets[@]}"; do
    case "$target" in
        plot)
            binary=plot_file_fuzzer; seeds=fuzz/seeds; dict=fuzz/plot_file.dict; corpus=build/fuzz/corpus
            max_len=65536; len_control=100 ;;
        settings)
            # Long enough for files at the settings file's size bound (1 MiB) and past it, and
            # at full length from the start, since the seeds already are.
            binary=settings_fuzzer; seeds=fuzz/seeds-settings; dict=fuzz/settings.dict; corpus=build/fuzz/corpus-settings
            max_len=1100000; len_control=0 ;;
    esac

    cmake --build build/fuzz --parallel "${QUORLO_JOBS:-$(nproc)}" --target "$binary"
    rm -rf "$corpus"
    mkdir -p "$corpus"

    echo "=== $target: $runs inputs"
    "build/fuzz/fuzz/$binary" "$corpus" "$seeds" \
        -runs="$runs" -seed="${FUZZ_SEED:-1}" -max_len="$max_len" -len_control="$len_control" -timeout=10 -rss_limit_mb=4096 \
        -dict="$dict" -artifact_prefix="$findings/$target-" -print_final_stats=1
done
