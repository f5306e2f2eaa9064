#!/usr/bin/env bash
# Times the demo on the bundled sample under Xvfb: from process start to the first presented
# frame (the window shows the blue background with the text), and the whole run with a key
# pressed as soon as that frame is seen. With "png" (or "tga") as third argument the sample is
# baked afresh with the same settings and that page format, and the bake is timed instead.
# Usage: bench/demo-time.sh [BUILD_DIR] [RUNS] [bmp|png|tga]   (default: build/default, 20 runs,
#        the bundled BMP sample)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
runs=${2:-20}
format=${3:-bmp}
probe="$build/tests/x_window_probe"
glyphview="$build/app/glyphview"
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
firsts=()
totals=()
for run in $(seq "$runs"); do
    cd "$fontdir"
    start=$(now)
    "$glyphview" < /dev/null &
    pid=$!
    # The bottom-right pixel turns blue when the demo's one frame is presented.
    window=$("$probe" wait-color glyphview 639 479 2850A0 10000)
    shown=$(now)
    xdotool mousemove --window "$window" 5 5 key space
    wait "$pid"
    ended=$(now)
    firsts+=($(( (shown - start) / 1000 )))
    totals+=($(( (ended - start) / 1000 )))
done
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f ms, min %.1f ms, max %.1f ms", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'; }
echo "first frame ($runs runs): $(printf '%s\n' "${firsts[@]}" | summary)"
echo "whole run with a key ($runs runs): $(printf '%s\n' "${totals[@]}" | summary)"
