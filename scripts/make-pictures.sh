#!/usr/bin/env bash
# Makes the README's pictures with glyphview itself, from the bundled sample: the quick start's
# text (the README's own command, which the documentation check runs too), a text with kerning
# and guides, the sample's atlas, and a text in a distance-field font that glyphbake bakes from
# DejaVu Sans with FreeType's SDF renderer. They go into docs/. With --check they are made in a
# temporary folder instead and compared with docs/ byte for byte: the test suite runs that, so
# that the README never shows pictures that the program no longer makes.
#
#   scripts/make-pictures.sh [--check] BUILD_DIR
#
# Exit status: 0 done (or current), 1 a picture differs or could not be made, 2 a wrong command
# line, 77 glyphbake or DejaVu Sans is missing (the pictures cannot be made here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
if [ $# -ne 1 ] || [ ! -x "$1/app/glyphview" ]; then
    echo "usage: $0 [--check] BUILD_DIR (holding app/glyphview and bake/glyphbake)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
glyphview="$build/app/glyphview"
glyphbake="$build/bake/glyphbake"
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ ! -x "$glyphbake" ] || [ ! -r "$dejavu" ]; then
    echo "make-pictures: needs $glyphbake and $dejavu (fonts-dejavu-core)" >&2
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$root/docs"
if [ "$check" -eq 1 ]; then
    out="$work/pictures"
    mkdir -p "$out"
fi
sample="$root/sample/bmfont_vegur.fnt"

"$glyphview" --render "$sample" "$out/hello.png" --force --text "Hello, world! AVAST Wavy Type" \
    --scale 2 --background 2850A0
"$glyphview" --render "$sample" "$out/text-guides.png" --force --scale 2 --guides \
    --background 2850A0 --text "$(printf 'AVAST! Wavy Type,\nTo Ty: fjord \xc3\xa9t\xc3\xa9')"
"$glyphview" --render "$sample" "$out/atlas.png" --force --atlas --background 203048
"$glyphbake" "$dejavu" "$work/field.fnt" --size 32 --sdf 8 --image png > /dev/null
"$glyphview" --render "$work/field.fnt" "$out/distance-field.png" --force --scale 3 \
    --color FFE8A0 --background 203048 --text "$(printf 'Distance fields\nscale sharply')"

if [ "$check" -eq 1 ]; then
    status=0
    for picture in hello text-guides atlas distance-field; do
        if ! cmp -s "$out/$picture.png" "$root/docs/$picture.png"; then
            echo "make-pictures: docs/$picture.png is not what glyphview makes now;" \
                "run scripts/make-pictures.sh $1" >&2
            status=1
        fi
    done
    [ "$status" -eq 0 ] && echo "make-pictures: the README's pictures are current"
    exit "$status"
fi
echo "make-pictures: wrote docs/hello.png, docs/text-guides.png, docs/atlas.png and docs/distance-field.png"
