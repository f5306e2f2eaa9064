#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the release build with warnings as errors,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then valgrind's
# memcheck on the command-line paths, a check of the setup scripts' output, the Debian packages
# built, unpacked and run, the example program built against the installed library, and a
# bounded run of every fuzz target.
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

echo "== valgrind: memcheck of the command-line paths"
scripts/valgrind.sh build/ci/app/glyphview

echo "== scripts: quiet setup, and run-sample.sh --dump prints the report alone"
scripts/check-scripts.sh build/ci/app/glyphview

echo "== package: the Debian packages, unpacked and run"
scripts/check-package.sh build/ci

echo "== library: the example program against the installed font reader"
scripts/check-library.sh build/ci

echo "== fuzz: every target for a minute"
fuzz/ci.sh 60
