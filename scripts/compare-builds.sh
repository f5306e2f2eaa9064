#!/usr/bin/env bash
# Runs two builds of glyphview on the same fonts and compares every byte they print and write:
# --dump, --check (lines and JSON, every engine), --convert into each form, --render of a text
# and of the atlas. For a change that must not change behaviour: prints each difference and
# exits 1 when there is one.
#   scripts/compare-builds.sh OLD_BUILD NEW_BUILD [FONT...]
# Without fonts it takes the sample, the committed fuzz seeds and regressions, and fonts the new
# build's glyphbake makes in every form and with several pages and a distance field.
set -uo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_BUILD NEW_BUILD [FONT...]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd)/app/glyphview
new=$(cd "$2" && pwd)/app/glyphview
bake=$(cd "$2" && pwd)/bake/glyphbake
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fonts=("$@")
if [ ${#fonts[@]} -eq 0 ]; then
    mkdir -p "$work/fonts"
    cp "$root"/sample/* "$work/fonts/"
    fonts+=("$work/fonts/bmfont_vegur.fnt")
    while IFS= read -r -d '' file; do
        fonts+=("$file")
    done < <(find "$root/fuzz/corpus" "$root/tests/regressions" -type f ! -name '*.md' -print0 | sort -z)
    if [ -x "$bake" ]; then
        ttf=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
        for recipe in "text fnt" "xml xml" "binary bin" "json json"; do
            set -- $recipe
            "$bake" "$ttf" "$work/fonts/baked-$1.$2" --format "$1" --size 24 > /dev/null 2>&1 &&
                fonts+=("$work/fonts/baked-$1.$2")
        done
        "$bake" "$ttf" "$work/fonts/pages.fnt" --size 40 --page 128x128 --image png \
            > /dev/null 2>&1 && fonts+=("$work/fonts/pages.fnt")
        "$bake" "$ttf" "$work/fonts/field.fnt" --size 32 --sdf 4 --image png \
            > /dev/null 2>&1 && fonts+=("$work/fonts/field.fnt")
    fi
fi

differences=0
compared=0
# run NAME ARGS...: the same command with both builds, in the font's folder, outputs compared.
run() {
    local name=$1
    shift
    local side
    for side in old new; do
        local program=$old
        [ "$side" = new ] && program=$new
        rm -rf "$work/$side" && mkdir -p "$work/$side"
        (cd "$work/$side" && timeout 60 "$program" "$@" > stdout 2> stderr; echo "$?" > status)
    done
    compared=$((compared + 1))
    if ! diff -r "$work/old" "$work/new" > "$work/diff" 2>&1; then
        differences=$((differences + 1))
        echo "== differs: $name: $*"
        head -n 20 "$work/diff"
    fi
}

for font in "${fonts[@]}"; do
    run dump "$font" --dump
    run check --check --target all "$font"
    run check-json --check --json --coverage --text "Hello, World" --target all "$font"
    for form in text xml binary json; do
        run convert --convert --to "$form" "$font" out
        run convert-lossy --convert --lossy --to "$form" "$font" out
    done
    run render --render --text "Hello, World" "$font" text.png
    run atlas --render --atlas "$font" atlas.png
done
echo "$compared runs compared over ${#fonts[@]} fonts, $differences differ"
[ "$differences" -eq 0 ]
