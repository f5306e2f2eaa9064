#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the release build with warnings as errors,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the tests whose
# threads read descriptors and decode pages under ThreadSanitizer, then valgrind's
# memcheck on the command-line paths, a check of the setup scripts' output, the Debian packages
# built, unpacked and run, the example program built against the installed library, and a
# bounded run of every fuzz target, beside which a minute's soak of the sanitizer build reads a
# file that another process keeps cutting short and writing back.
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

# Only the test programs that hold those threads are built: a data race report fails the run.
echo "== tsan: the reading and decoding threads under ThreadSanitizer"
cmake --preset tsan > /dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== valgrind: memcheck of the command-line paths"
scripts/valgrind.sh build/ci/app/glyphview

echo "== scripts: quiet setup, and run-sample.sh --dump prints the report alone"
scripts/check-scripts.sh build/ci/app/glyphview

echo "== package: the Debian packages, unpacked and run"
scripts/check-package.sh build/ci

echo "== library: the example program against the installed font reader"
scripts/check-library.sh build/ci

echo "== soak: a file cut short and written back while it is read, for a minute, beside the fuzzers"
soakLog=build/asan/soak.log
GLYPHVIEW_SOAK_SECONDS=60 build/asan/tests/font_tests \
    --gtest_filter='DescriptorChangingFile.EveryReadingGivesAStateOfTheFileOrSaysItChanged' \
    > "$soakLog" 2>&1 &
soak=$!
trap 'kill "$soak" 2> /dev/null || true' EXIT

echo "== fuzz: every target for a minute"
fuzzStatus=0
fuzz/ci.sh 60 || fuzzStatus=$?

soakStatus=0
wait "$soak" || soakStatus=$?
trap - EXIT
if [ "$soakStatus" -ne 0 ]; then
    echo "== soak: FAILED; the end of its log ($soakLog):" >&2
    tail -n 40 "$soakLog" >&2
else
    echo "== soak: passed"
    grep '^plan ' "$soakLog" || true
fi
[ "$fuzzStatus" -eq 0 ] && [ "$soakStatus" -eq 0 ]
