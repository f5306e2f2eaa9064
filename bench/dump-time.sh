#!/usr/bin/env bash
# Whole-process cost of dumping the large descriptor: wall time, throughput and peak memory.
# Usage: bench/dump-time.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
build=${1:-build/default}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_big_font" "$work/big.fnt"
size=$(stat -c %s "$work/big.fnt")
"$build/app/glyphview" "$work/big.fnt" --dump > /dev/null  # Warm the page cache.
# Throughput is given on wall time and on CPU time (user + system): the second does not
# depend on what else the machine is doing.
for run in 1 2 3 4 5; do
    /usr/bin/time -v "$build/app/glyphview" "$work/big.fnt" --dump > /dev/null 2> "$work/time.txt"
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    user=$(sed -n 's/.*User time (seconds): //p' "$work/time.txt")
    system=$(sed -n 's/.*System time (seconds): //p' "$work/time.txt")
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    seconds=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' <<< "$wall")
    awk -v size="$size" -v s="$seconds" -v cpu="$(awk -v u="$user" -v y="$system" \
        'BEGIN { print u + y }')" -v peak="$peak" -v run="$run" 'BEGIN {
        printf "run %d: %d bytes, wall %.2f s = %.0f MB/s, cpu %.2f s = %.0f MB/s, " \
               "peak RSS %.1f MB (%.2f x file)\n", run, size, s, size / s / 1e6, cpu,
               size / cpu / 1e6, peak * 1024 / 1e6, peak * 1024 / size }'
done
