#!/usr/bin/env bash
# Configures and builds one configuration: build.sh <release|asan|tsan>
set -euo pipefail
cd "$(dirname "$0")/.."

config="${1:-release}"
case "$config" in
    release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan)    extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLO_SANITIZE=address -DQUORLO_BUILD_BENCH=OFF) ;;
    tsan)    extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLO_SANITIZE=thread -DQUORLO_BUILD_BENCH=OFF) ;;
    *) echo "build.sh: unknown configuration $config" >&2; exit 1 ;;
esac

cmake -S . -B "build/$config" -G Ninja "${extra[@]}" > /dev/null
cmake --build "build/$config" --parallel "${QUORLO_JOBS:-$(nproc)}"
