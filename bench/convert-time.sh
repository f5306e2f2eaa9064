#!/usr/bin/env bash
# The large benchmark font converted from each descriptor form into each: wall time, CPU time
# (user + system) and peak memory of `glyphview --convert --force FROM TO` for the 16 pairs of
# forms, beside the --dump of FROM (which reads the same font and writes a larger report). First
# checks that every conversion reports as the text form does, but for the header lines the
# target form fixes, then prints the medians of the runs.
#
#   bench/convert-time.sh [BUILD_DIR] [RUNS]   (default: build/default, 5)
set -euo pipefail
build=${1:-build/default}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
forms=(text xml binary json)
declare -A extension=([text]=fnt [xml]=xml [binary]=bin [json]=json)
for form in "${forms[@]}"; do
    "$build/bench/make_big_font" "$work/big.${extension[$form]}" "$form"
done

# measure COMMAND...: "WALL CPU PEAK_KB" of the command.
# shellcheck source=bench/measure-command.sh
source "$(dirname "$0")/measure-command.sh"

# The report past its header (the glyph and kerning lines), which no form fixes.
body() {
    "$build/app/glyphview" "$1" --dump | tail -n +15
}

body "$work/big.fnt" > "$work/body.text"
for from in "${forms[@]}"; do
    for to in "${forms[@]}"; do
        out=$work/out-$from.${extension[$to]}
        "$build/app/glyphview" --convert --force "$work/big.${extension[$from]}" "$out"
        if ! body "$out" | cmp -s - "$work/body.text"; then
            echo "convert-time: $from -> $to reports otherwise than the text form" >&2
            exit 1
        fi
    done
done
echo "conversions: every one reports as the text form ($(wc -l < "$work/body.text") body lines)"

for _ in $(seq 1 "$runs"); do
    for from in "${forms[@]}"; do
        input=$work/big.${extension[$from]}
        echo "$from dump $(measure "$build/app/glyphview" "$input" --dump)" >> "$work/all.txt"
        for to in "${forms[@]}"; do
            echo "$from $to $(measure "$build/app/glyphview" --convert --force "$input" \
                "$work/out-$from.${extension[$to]}")" >> "$work/all.txt"
        done
    done
done

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
printf '%-7s %-7s %12s %10s %10s %10s\n' from to "file bytes" "wall s" "cpu s" "peak MB"
for from in "${forms[@]}"; do
    for to in dump "${forms[@]}"; do
        wall=$(awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print $3 }' "$work/all.txt" | median)
        cpu=$(awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print $4 }' "$work/all.txt" | median)
        peak=$(awk -v f="$from" -v t="$to" '$1 == f && $2 == t { print $5 }' "$work/all.txt" | median)
        size=$(stat -c %s "$work/big.${extension[$from]}")
        awk -v f="$from" -v t="$to" -v s="$size" -v w="$wall" -v c="$cpu" -v p="$peak" \
            'BEGIN { printf "%-7s %-7s %12d %10.4f %10.3f %10.1f\n", f, t, s, w, c, p * 1024 / 1e6 }'
    done
done
