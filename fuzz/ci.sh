#!/usr/bin/env bash
# The bounded fuzz run of CI: builds the fuzz preset (clang, libFuzzer, ASan and UBSan) and runs
# every target for about a minute, starting from the seeds in fuzz/corpus and the regression
# inputs in tests/regressions. Targets run side by side, as many at a time as there are cores.
# Prints each target's executions; fails when any target finds a broken input, which is kept in
# build/fuzz-ci/artifacts (add it to tests/regressions/<target>/).
#
#   fuzz/ci.sh [SECONDS_PER_TARGET]     (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
# shellcheck source=fuzz/targets.sh
source "$root/fuzz/targets.sh"
targets=("${fuzzTargets[@]}")

echo "== fuzz: configure and build"
cmake --preset fuzz > /dev/null
# Only the fuzz targets and what they link: glyphbake need not be built here.
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" > /dev/null

out=$root/build/fuzz-ci
rm -rf "$out"
mkdir -p "$out/artifacts" "$out/logs"

declare -A pidOf
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || true  # Results are read from the logs below.
        running=$((running - 1))
    fi
    mkdir -p "$out/corpus/$target"
    regressions=tests/regressions/$target
    [ -d "$regressions" ] || regressions=
    echo "== fuzz: $target for $seconds s"
    # shellcheck disable=SC2046
    "build/fuzz/fuzz/fuzz_$target" $(FuzzOptions "$target") -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$target-" \
        "$out/corpus/$target" "$(SeedDirectory "$target")" ${regressions:+"$regressions"} \
        > "$out/logs/$target.log" 2>&1 &
    pidOf[$target]=$!
    running=$((running + 1))
done

status=0
for target in "${targets[@]}"; do
    if ! wait "${pidOf[$target]}"; then
        # The pid may already have been collected by wait -n; the log tells the outcome.
        :
    fi
    # Crashes, sanitizer reports, leaks, timeouts and running out of memory all print one of these.
    if grep -qa "ERROR: \|^SUMMARY: \|broken property\|Test unit written" "$out/logs/$target.log"; then
        echo "== fuzz: $target FAILED; the end of its log:" >&2
        tail -n 40 "$out/logs/$target.log" >&2
        status=1
    fi
    PrintExecutions "$target" "$out/logs/$target.log"
done
if [ "$status" -ne 0 ]; then
    echo "== fuzz: inputs that broke a target are in $out/artifacts" >&2
fi
exit "$status"
