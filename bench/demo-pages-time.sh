#!/usr/bin/env bash
# Times the demo on fonts with PNG pages, as most fonts are shipped, beside the bare SDL2 window
# (bench/BareWindow.cpp) and beside the reading and decoding of the same font alone, without a
# window (bench/LoadPages.cpp), all interleaved run by run under one Xvfb: fonts baked by
# glyphbake with --image png and one page of 256, 512, 1024, 2048 and 4096 pixels square, one of
# four pages of 512, and the bundled sample (a BMP page). For each: the first presented frame and
# the whole run with a key pressed as soon as that frame is seen (medians), and the ratios to the
# bare window and to the larger of the bare window and the reading alone. Further glyphview
# programs given after the runs (an older build, say) are timed in the same rounds.
# Usage: bench/demo-pages-time.sh [BUILD_DIR] [RUNS] [OTHER_GLYPHVIEW...]
#        (default: build/default, 15 runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${2:-15}
others=("${@:3}")
glyphview="$build/app/glyphview"
bare="$build/bench/bare_window"
alone="$build/bench/load_pages"
dejaVu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
source "$root/bench/demo-probe.sh"
fonts=$(mktemp -d)
probe_cleanup+='; rm -rf "$fonts"'

# Name, page side, glyph size and characters: each size fills its pages about as full as a
# baker would, the last makes four pages of 512.
bakes=(
    "png256 256 26 32-126,160-255"
    "png512 512 56 32-126,160-255"
    "png1024 1024 44 32-126,160-1327"
    "png2048 2048 90 32-126,160-1327"
    "png4096 4096 180 32-126,160-1327"
    "png512x4 512 110 32-126,160-255"
)
names=(sample)
mkdir "$fonts/sample"
cp "$root/sample/bmfont_vegur.fnt" "$root/sample/bmfont_vegur_0.bmp" "$fonts/sample/"
mv "$fonts/sample/bmfont_vegur.fnt" "$fonts/sample/font.fnt"
for bake in "${bakes[@]}"; do
    read -r name side size chars <<< "$bake"
    mkdir "$fonts/$name"
    "$build/bake/glyphbake" "$dejaVu" "$fonts/$name/font.fnt" --size "$size" --chars "$chars" \
        --page "${side}x$side" --image png > /dev/null
    names+=("$name")
done

programs=(glyphview "${others[@]}")
for name in "${names[@]}"; do
    cd "$fonts/$name"
    "$alone" font.fnt > /dev/null  # Warms the page cache.
done
for run in $(seq "$runs"); do
    for name in "${names[@]}"; do
        cd "$fonts/$name"
        for index in "${!programs[@]}"; do
            program=${programs[$index]}
            [ "$index" -eq 0 ] && program=$glyphview
            probe_measure "$name $index" glyphview "$program" font.fnt
        done
        probe_measure "$name bare" "bare window" "$bare"
        probe_measure "$name plain" "bare window" "$bare" --no-compose-table
        probe_measure_plain "$name alone" "$alone" font.fnt
    done
done

ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1000 }'; }
echo "first frame / whole run with a key, medians of $runs interleaved runs (ms):"
for name in "${names[@]}"; do
    bareFirst=$(probe_median <<< "${firsts[$name bare]}")
    bareTotal=$(probe_median <<< "${totals[$name bare]}")
    plainFirst=$(probe_median <<< "${firsts[$name plain]}")
    aloneTime=$(probe_median <<< "${firsts[$name alone]}")
    larger=$((bareFirst > aloneTime ? bareFirst : aloneTime))
    largerPlain=$((plainFirst > aloneTime ? plainFirst : aloneTime))
    echo "$name: bare window $(ms "$bareFirst") / $(ms "$bareTotal"), without a compose table $(ms "$plainFirst"), reading and decoding alone $(ms "$aloneTime")"
    for index in "${!programs[@]}"; do
        first=$(probe_median <<< "${firsts[$name $index]}")
        total=$(probe_median <<< "${totals[$name $index]}")
        awk -v label="${programs[$index]}" -v f="$first" -v t="$total" -v bf="$bareFirst" \
            -v bt="$bareTotal" -v l="$larger" -v pf="$plainFirst" -v lp="$largerPlain" \
            'BEGIN { printf "  %s: %.1f / %.1f; x bare %.2f / %.2f, x the larger of bare and alone %.2f; without a compose table x %.2f and x %.2f\n", label, f / 1000, t / 1000, f / bf, t / bt, f / l, f / pf, f / lp }'
    done
done
