#!/usr/bin/env bash
# The report's speed beside the simplest programs that read the same bytes, interleaved run by
# run so that the machine's mood touches every command alike: `wc -l` and `--dump > /dev/null`
# of the big benchmark descriptor, the same dump into a pipe (`| cat > /dev/null`), and
# `--dump` of the bundled sample beside `cat` of it. Prints the median and the fastest run of
# each, and the ratios of the medians.
# Usage: bench/dump-compare.sh [BUILD_DIR] [RUNS]   (default: build/default, 21 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${2:-21}
glyphview="$build/app/glyphview"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_big_font" "$work/big.fnt"
sample="$root/sample/bmfont_vegur.fnt"

declare -A times
# Runs the shell command once and appends its wall time in microseconds to the label's list
# (bash's own clock: no process is started to read it).
measure() {
    local label=$1 command=$2 start ended
    start=${EPOCHREALTIME/./}
    eval "$command"
    ended=${EPOCHREALTIME/./}
    times[$label]+="$((ended - start)) "
}
commands=(
    "wc=wc -l '$work/big.fnt' > /dev/null"
    "dump=\"$glyphview\" '$work/big.fnt' --dump > /dev/null"
    "pipe=\"$glyphview\" '$work/big.fnt' --dump | cat > /dev/null"
    "cat=cat '$sample' > /dev/null"
    "sample=\"$glyphview\" '$sample' --dump > /dev/null"
)
for entry in "${commands[@]}"; do eval "${entry#*=}"; done  # Warm the page cache.
for _ in $(seq "$runs"); do
    for entry in "${commands[@]}"; do measure "${entry%%=*}" "${entry#*=}"; done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { tr ' ' '\n' | grep . | sort -n | head -n 1; }
declare -A medians
for entry in "${commands[@]}"; do
    label=${entry%%=*}
    medians[$label]=$(median <<< "${times[$label]}")
    awk -v label="$label" -v m="${medians[$label]}" -v f="$(fastest <<< "${times[$label]}")" \
        -v runs="$runs" 'BEGIN { printf "%-7s median %8.2f ms, fastest %8.2f ms (%d runs)\n",
        label, m / 1000, f / 1000, runs }'
done
ratio() { awk -v a="${medians[$1]}" -v b="${medians[$2]}" 'BEGIN { printf "%.2f", a / b }'; }
echo "big --dump > /dev/null / wc -l:        $(ratio dump wc)"
echo "big --dump | cat / big --dump:          $(ratio pipe dump)"
echo "sample --dump / cat of the sample:      $(ratio sample cat)"
