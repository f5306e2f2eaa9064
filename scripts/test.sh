#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the release build with warnings as errors,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
jobs=$(nproc)

for preset in ci asan; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs"
done
