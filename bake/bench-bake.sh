#!/bin/sh
# Time and peak memory of glyphbake on DejaVu Sans: the bundled sample's settings (with each page
# format), and the whole font (every mapped character, with kerning) at two sizes.
# Usage: bake/bench-bake.sh [GLYPHBAKE]   (default build/default/bake/glyphbake)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bake=${1:-$root/build/default/bake/glyphbake}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
    label=$1
    shift
    /usr/bin/time -v "$bake" "$font" "$out/bench.fnt" "$@" >"$out/stdout" 2>"$out/time"
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time")
    kilobytes=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time")
    printf '%-28s %10s s %8s KiB  %s\n' "$label" "$seconds" "$kilobytes" "$(cat "$out/stdout")"
}
run "sample (26 px, Latin-1)" --size 26 --chars 32-126,160-255 --image bmp
run "sample, PNG page" --size 26 --chars 32-126,160-255 --image png
run "sample, TGA page" --size 26 --chars 32-126,160-255 --image tga
run "whole font, 24 px" --size 24 --chars all
run "whole font, 48 px" --size 48 --chars all
