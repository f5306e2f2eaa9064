#!/usr/bin/env bash
# Times the demo on the bundled sample under Xvfb beside a bare SDL2 program that shows the same
# blue 640x480 window (bench/BareWindow.cpp), the two interleaved run by run and watched by the
# same probe: from process start to the first presented frame (the window's bottom-right pixel
# turns blue), and the whole run with a key pressed as soon as that frame is seen. With "png"
# (or "tga") as third argument the sample is baked afresh with the same settings and that page
# format, and that bake is timed instead.
# Usage: bench/demo-time.sh [BUILD_DIR] [RUNS] [bmp|png|tga]   (default: build/default, 20 runs
#        each, the bundled BMP sample)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${2:-20}
format=${3:-bmp}
probe="$build/tests/x_window_probe"
glyphview="$build/app/glyphview"
bare="$build/bench/bare_window"
fontdir="$root/sample"
if [ "$format" != bmp ]; then
    fontdir=$(mktemp -d)
    "$build/bake/glyphbake" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
        "$fontdir/bmfont_vegur.fnt" --size 26 --chars 32-126,160-255 --image "$format" > /dev/null
fi

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3> "$display_file" 2> /dev/null &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -f "$display_file"; [ "$format" = bmp ] || rm -rf "$fontdir"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$display_file")" SDL_VIDEODRIVER=x11

now() { date +%s%N; }
declare -A firsts totals
# Runs the program (its window has the title given) once: appends the first frame and the whole
# run to the lists of that label, in microseconds.
measure() {
    local label=$1 title=$2
    shift 2
    local start shown ended pid window
    start=$(now)
    "$@" < /dev/null &
    pid=$!
    window=$("$probe" wait-color "$title" 639 479 2850A0 10000)
    shown=$(now)
    xdotool mousemove --window "$window" 5 5 key space
    wait "$pid"
    ended=$(now)
    firsts[$label]+="$(( (shown - start) / 1000 )) "
    totals[$label]+="$(( (ended - start) / 1000 )) "
}
cd "$fontdir"
for run in $(seq "$runs"); do
    measure glyphview glyphview "$glyphview"
    measure bare "bare window" "$bare"
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
summary() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f ms, min %.1f ms, max %.1f ms", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'; }
for label in glyphview bare; do
    echo "$label first frame ($runs runs, $format page): $(summary <<< "${firsts[$label]}")"
    echo "$label whole run with a key ($runs runs): $(summary <<< "${totals[$label]}")"
done
awk -v g="$(median <<< "${firsts[glyphview]}")" -v b="$(median <<< "${firsts[bare]}")" \
    -v gt="$(median <<< "${totals[glyphview]}")" -v bt="$(median <<< "${totals[bare]}")" \
    'BEGIN { printf "glyphview / bare: first frame %.2f, whole run %.2f (medians)\n", g / b, gt / bt }'
