#!/usr/bin/env bash
# Runs the fuzz targets for a long time on this machine: each target in several processes at
# once, sharing one growing corpus per target under build/fuzz-work (the seeds in fuzz/corpus
# and the regression inputs in tests/regressions are read, never written). At the end it prints
# the executions of every target from libFuzzer's final statistics. Inputs that break a target
# land in build/fuzz-work/artifacts; copy each into tests/regressions/<target>/.
#
#   fuzz/run.sh [SECONDS] [PROCESSES_PER_TARGET] [TARGET[:PROCESSES]...]
#
# SECONDS defaults to 3600, PROCESSES_PER_TARGET to 1 (a TARGET:N argument gives that target N
# processes instead); targets default to all of them (fuzzTargets in fuzz/targets.sh). The slower
# targets (bmp, descriptor_report) need two or three processes to reach ten million executions
# in an hour.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-3600}
processes=${2:-1}
shift $(($# > 2 ? 2 : $#))
# shellcheck source=fuzz/targets.sh
source "$root/fuzz/targets.sh"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=("${fuzzTargets[@]}")
fi

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$(nproc)" > /dev/null

work=$root/build/fuzz-work
mkdir -p "$work/artifacts" "$work/logs"

pids=()
names=()
for entry in "${targets[@]}"; do
    target=${entry%%:*}
    count=$processes
    if [ "$entry" != "$target" ]; then
        count=${entry#*:}
    fi
    names+=("$target")
    mkdir -p "$work/corpus/$target" "tests/regressions/$target"
    rm -f "$work/logs/$target".*.log
    for process in $(seq 1 "$count"); do
        # shellcheck disable=SC2046
        "build/fuzz/fuzz/fuzz_$target" $(FuzzOptions "$target") -max_total_time="$seconds" \
            -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -reload=60 \
            -artifact_prefix="$work/artifacts/$target-" \
            "$work/corpus/$target" "$(SeedDirectory "$target")" "tests/regressions/$target" \
            > "$work/logs/$target.$process.log" 2>&1 &
        pids+=($!)
    done
done

status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done

for target in "${names[@]}"; do
    PrintExecutions "$target" "$work/logs/$target".*.log
done
if [ "$status" -ne 0 ]; then
    echo "A target failed: see $work/logs and the inputs in $work/artifacts" >&2
fi
exit "$status"
