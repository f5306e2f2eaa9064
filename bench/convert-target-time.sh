#!/usr/bin/env bash
# The large benchmark font converted for LÖVE (`glyphview --convert --target love`) beside its
# conversion into the text form (`glyphview --convert`): wall time, CPU time and peak memory,
# the medians of the runs; the first without its page, as make_big_font writes it, the second
# with a 4096 x 4096 page with alpha baked by glyphbake.
#
#   bench/convert-target-time.sh [BUILD_DIR] [RUNS]   (default: build/default, 5)
set -euo pipefail
build=${1:-build/default}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
glyphview=$build/app/glyphview
glyphbake=$build/bake/glyphbake
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

"$build/bench/make_big_font" "$work/big.fnt" text
"$build/bench/make_big_font" "$work/paged.fnt" text
sed -i 's/big_0.png/paged_0.png/' "$work/paged.fnt"
"$glyphbake" "$font" "$work/page.fnt" --page 4096x4096 --image png --chars 32-1000 --size 64 > /dev/null
mv "$work/page_0.png" "$work/paged_0.png"

# measure COMMAND...: "WALL CPU PEAK_KB" of the command.
# shellcheck source=bench/measure-command.sh
source "$(dirname "$0")/measure-command.sh"

# The big font as make_big_font writes it names a page that is not there, and some of its
# glyphs reach past 4096: LÖVE would refuse both, so --lossy writes the font all the same. The
# paged font has a 4096 x 4096 page with alpha beside it, which is kept as it is and decoded to
# show that it loads.
for _ in $(seq 1 "$runs"); do
    echo "text $(measure "$glyphview" --convert --force "$work/big.fnt" "$work/plain.fnt")" >> "$work/all.txt"
    echo "love $(measure "$glyphview" --convert --force --lossy --target love "$work/big.fnt" \
        "$work/love.fnt" 2> /dev/null)" >> "$work/all.txt"
    echo "love-page $(measure "$glyphview" --convert --force --lossy --target love "$work/paged.fnt" \
        "$work/love-paged.fnt" 2> /dev/null)" >> "$work/all.txt"
done

median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
printf '%-10s %10s %10s %10s\n' run "wall s" "cpu s" "peak MB"
for run in text love love-page; do
    wall=$(awk -v r="$run" '$1 == r { print $2 }' "$work/all.txt" | median)
    cpu=$(awk -v r="$run" '$1 == r { print $3 }' "$work/all.txt" | median)
    peak=$(awk -v r="$run" '$1 == r { print $4 }' "$work/all.txt" | median)
    awk -v r="$run" -v w="$wall" -v c="$cpu" -v p="$peak" \
        'BEGIN { printf "%-10s %10.4f %10.3f %10.1f\n", r, w, c, p * 1024 / 1e6 }'
done
text=$(awk '$1 == "text" { print $2 }' "$work/all.txt" | median)
for run in love love-page; do
    wall=$(awk -v r="$run" '$1 == r { print $2 }' "$work/all.txt" | median)
    awk -v r="$run" -v t="$text" -v l="$wall" 'BEGIN { printf "%s / text form: %.2f x\n", r, l / t }'
done
