#!/usr/bin/env bash
# --check of the big benchmark descriptor (its page absent) beside its --dump, both to
# /dev/null, interleaved run by run so that the machine's mood touches both alike: the median
# and fastest wall time of each, and the peak resident memory of each (the kernel's count,
# through /usr/bin/time -v), with the ratios of the medians. The bounds are a check at most 1.5
# times the dump's time and no more memory than the dump's (the pages, which are absent, would
# add theirs); the script says whether they hold.
# Usage: bench/check-time.sh [BUILD_DIR] [RUNS]   (default: build/default, 21 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${2:-21}
glyphview="$build/app/glyphview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_big_font" "$work/big.fnt"

# Runs the command once with /usr/bin/time -v and appends its wall time in microseconds and its
# peak resident memory in kilobytes to the label's lists.
declare -A times peaks
measure() {
    local label=$1
    shift
    local start ended
    start=${EPOCHREALTIME/./}
    /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null || true
    ended=${EPOCHREALTIME/./}
    times[$label]+="$((ended - start)) "
    peaks[$label]+="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt") "
}
dump=("$glyphview" "$work/big.fnt" --dump)
check=("$glyphview" --check "$work/big.fnt")
"${dump[@]}" > /dev/null  # Warm the page cache.
"${check[@]}" > "$work/check.txt" || true
for _ in $(seq "$runs"); do
    measure dump "${dump[@]}"
    measure check "${check[@]}"
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { tr ' ' '\n' | grep . | sort -n | head -n 1; }
largest() { tr ' ' '\n' | grep . | sort -n | tail -n 1; }
for label in dump check; do
    awk -v label="$label" -v m="$(median <<< "${times[$label]}")" \
        -v f="$(fastest <<< "${times[$label]}")" -v p="$(largest <<< "${peaks[$label]}")" \
        -v runs="$runs" 'BEGIN { printf "%-6s median %7.2f ms, fastest %7.2f ms, peak %6.1f MB (%d runs)\n",
        label, m / 1000, f / 1000, p * 1024 / 1e6, runs }'
done
awk -v c="$(median <<< "${times[check]}")" -v d="$(median <<< "${times[dump]}")" \
    -v pc="$(largest <<< "${peaks[check]}")" -v pd="$(largest <<< "${peaks[dump]}")" 'BEGIN {
    printf "check / dump: time %.2f (bound 1.5), peak memory %.2f (bound 1.0)\n", c / d, pc / pd }'
echo "the check found: $(tail -n 1 "$work/check.txt")"
