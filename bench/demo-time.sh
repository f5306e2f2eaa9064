#!/usr/bin/env bash
# Times the demo on the bundled sample under Xvfb beside a bare SDL2 program that shows the same
# blue 640x480 window (bench/BareWindow.cpp), the two interleaved run by run and watched by the
# same probe: from process start to the first presented frame (the window's bottom-right pixel
# turns blue), and the whole run with a key pressed as soon as that frame is seen. With "png"
# (or "tga") as third argument the sample is baked afresh with the same settings and that page
# format, and that bake is timed instead. bench/demo-pages-time.sh times fonts of larger and
# more pages.
# Usage: bench/demo-time.sh [BUILD_DIR] [RUNS] [bmp|png|tga]   (default: build/default, 20 runs
#        each, the bundled BMP sample)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${2:-20}
format=${3:-bmp}
glyphview="$build/app/glyphview"
bare="$build/bench/bare_window"
source "$root/bench/demo-probe.sh"
fontdir="$root/sample"
if [ "$format" != bmp ]; then
    fontdir=$(mktemp -d)
    probe_cleanup+='; rm -rf "$fontdir"'
    "$build/bake/glyphbake" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
        "$fontdir/bmfont_vegur.fnt" --size 26 --chars 32-126,160-255 --image "$format" > /dev/null
fi

cd "$fontdir"
for run in $(seq "$runs"); do
    probe_measure glyphview glyphview "$glyphview"
    probe_measure bare "bare window" "$bare"
done
for label in glyphview bare; do
    echo "$label first frame ($runs runs, $format page): $(probe_summary <<< "${firsts[$label]}")"
    echo "$label whole run with a key ($runs runs): $(probe_summary <<< "${totals[$label]}")"
done
awk -v g="$(probe_median <<< "${firsts[glyphview]}")" -v b="$(probe_median <<< "${firsts[bare]}")" \
    -v gt="$(probe_median <<< "${totals[glyphview]}")" -v bt="$(probe_median <<< "${totals[bare]}")" \
    'BEGIN { printf "glyphview / bare: first frame %.2f, whole run %.2f (medians)\n", g / b, gt / bt }'
