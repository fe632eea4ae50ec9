#!/usr/bin/env bash
# Builds the plot-file reader's fuzz target with clang, libFuzzer and AddressSanitizer
# (with UndefinedBehaviorSanitizer) and runs it for a fixed number of inputs from a
# fixed seed: fuzz.sh [number of inputs, default 1000000]. Exits non-zero on a finding;
# the crashing input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-1000000}"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLO_SANITIZE=address -DQUORLO_BUILD_FUZZ=ON \
    -DQUORLO_BUILD_TESTS=OFF -DQUORLO_BUILD_BENCH=OFF > /dev/null
cmake --build build/fuzz --parallel "$(nproc)" --target plot_file_fuzzer

corpus=build/fuzz/corpus
findings=build/fuzz/findings
rm -rf "$corpus"
mkdir -p "$corpus" "$findings"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

build/fuzz/fuzz/plot_file_fuzzer "$corpus" fuzz/seeds \
    -runs="$runs" -seed=1 -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/plot_file.dict -artifact_prefix="$findings/" -print_final_stats=1
