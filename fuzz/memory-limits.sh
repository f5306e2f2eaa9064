#!/usr/bin/env bash
# Measures glyphview's peak memory (maximum resident set size from /usr/bin/time -v) on the
# descriptors that cost the most for their size, in each of the four forms, with --dump, on
# page sizes in the demo (on SDL's dummy driver, stopped after a few seconds since no key comes),
# on pages whose fonts or headers claim more than their files hold (--check and --render), and
# on a glyphbake --sdf bake whose fields cannot fit (with the glyphbake built beside glyphview).
# Prints one line per case: the file size, the peak, and the peak less the empty file's.
#
#   fuzz/memory-limits.sh build/default/app/glyphview [MILLIONS_OF_LINES]   (default 10)
set -euo pipefail
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_GLYPHVIEW [MILLIONS_OF_LINES]" >&2
    exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
millions=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

: > empty.fnt
printf 'char id=1114111\n' > largest-id.fnt
printf 'char id=1114112\nchar id=-1\nchar id=2147483647\n' > ids-past-the-table.fnt
awk 'BEGIN { for (i = 0; i < 1000000; i++)
    printf "kerning first=%d second=%d amount=-%d\n", i % 65536, (i * 7) % 65536, i % 9 }' \
    > million-kernings.fnt
{ yes kerning || true; } | head -n "$((millions * 1000000))" > bare-kernings.fnt
# One text value as long as the bare kerning file: the line is held whole while it is read.
{
    printf 'info face='
    head -c "$((millions * 8000000))" /dev/zero | tr '\0' a
    printf '\n'
} > long-face.fnt
# The same costs in the XML and binary forms: a million pairs, the densest pairs (a bare element
# or a 10-byte record each), one long face, and an entity bomb.
awk 'BEGIN { print "<font>"; for (i = 0; i < 1000000; i++)
    printf "<kerning first=\"%d\" second=\"%d\" amount=\"-%d\"/>\n", i % 65536,
        (i * 7) % 65536, i % 9
    print "</font>" }' > million-kernings.xml
{
    printf '<font>'
    { yes '<kerning/>' || true; } | head -n "$((millions * 1000000))"
    printf '</font>'
} > bare-kernings.xml
{
    printf 'BMF\003\005'
    printf "$(printf '\\%03o' $((millions * 8000000 & 255)) $((millions * 8000000 >> 8 & 255)) \
        $((millions * 8000000 >> 16 & 255)) $((millions * 8000000 >> 24 & 255)))"
    head -c "$((millions * 8000000))" /dev/zero
} > bare-kernings.bin
{
    printf '<font><info face="'
    head -c "$((millions * 8000000))" /dev/zero | tr '\0' a
    printf '"/></font>'
} > long-face.xml
{
    printf '<?xml version="1.0"?>\n<!DOCTYPE font [\n<!ENTITY a "aaaaaaaaaaaaaaaa">\n'
    previous=a
    for level in b c d e f g h i j; do
        printf '<!ENTITY %s "%s">\n' "$level" "$(printf "&$previous;%.0s" $(seq 1 16))"
        previous=$level
    done
    printf ']>\n<font><info face="&j;"/></font>\n'
} > entity-bomb.xml
truncate -s 2G sparse-2g.fnt
# The same in the JSON form: a million pairs, the densest pairs (an empty object each), one long
# face, and nesting 100,000 deep; a string of 1 GB comes through a pipe below.
awk 'BEGIN { printf "{\"kernings\": ["; for (i = 0; i < 1000000; i++)
    printf "%s{\"first\": %d, \"second\": %d, \"amount\": -%d}\n", i ? "," : "", i % 65536,
        (i * 7) % 65536, i % 9
    print "]}" }' > million-kernings.json
{
    printf '{"kernings": [{}'
    { yes ',{}' || true; } | head -n "$((millions * 1000000 - 1))" | tr -d '\n'
    printf ']}'
} > bare-kernings.json
{
    printf '{"info": {"face": "'
    head -c "$((millions * 8000000))" /dev/zero | tr '\0' a
    printf '"}}'
} > long-face.json
{
    printf '{"x": '
    head -c 100000 /dev/zero | tr '\0' '['
    head -c 100000 /dev/zero | tr '\0' ']'
    printf '}'
} > deep-nesting.json
printf 'common scaleW=256 scaleH=256\npage id=0 file="none.png"\n' > page-256.fnt
# One page of 2^28 pixels whose file is not there.
printf 'common scaleW=16384 scaleH=16384\npage id=0 file="none.png"\n' > page-2p28.fnt
printf 'common scaleW=2147483647 scaleH=2147483647\npage id=0 file="none.png"\n' > page-2p31.fnt
# 256 pages of 1024 x 1024 named in a 7 KB descriptor, none of whose files is there: a page
# that does not load takes no memory.
{
    printf 'common scaleW=1024 scaleH=1024 pages=256\n'
    for id in $(seq 0 255); do printf 'page id=%d file="m%d.png"\n' "$id" "$id"; done
} > pages-256x1024-missing.fnt
# A 54-byte BMP header claiming 30000 x 30000 at 32 bits, where the page's BMP is looked for: it
# is refused by its header before the page takes any memory.
printf 'common scaleW=16384 scaleH=16384\npage id=0 file="huge.png"\n' > bmp-header-30000.fnt
printf 'BM\066\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\060\165\000\000\060\165\000\000\001\000\040\000' \
    > huge.bmp
head -c 24 /dev/zero >> huge.bmp
# Five pages of 2^26 pixels: the first four make 2^28 together, the fifth is not made.
for id in 0 1 2 3 4; do printf 'page id=%d file="none.png"\n' "$id"; done |
    cat <(printf 'common scaleW=8192 scaleH=8192\n') - > pages-5x2p26.fnt

# Outside the window a page takes the memory of the picture its file holds: a 256 x 256 page of
# a font that says 16384 x 16384, the same page named by 256 page lines, 154-byte BMPs whose
# headers claim 16384 x 16384 (top-down; bottom-up for a font of 256 x 256), and an atlas too
# large to make, refused before its pages are loaded.
le32() {
    local value=$(($1 & 0xFFFFFFFF))
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((value & 255)) $((value >> 8 & 255)) \
        $((value >> 16 & 255)) $((value >> 24 & 255)))"
}
# A BMP file and info header: width, height (negative: top-down), bits per pixel.
bmp_header() {
    local stride=$((($1 * $3 + 31) / 32 * 4)) rows=${2#-}
    printf 'BM'; le32 $((54 + stride * rows)); le32 0; le32 54; le32 40; le32 "$1"; le32 "$2"
    printf '\001\000'; printf "$(printf '\\%03o' "$3")"'\000'; le32 0; le32 $((stride * rows))
    le32 2835; le32 2835; le32 0; le32 0
}
{ bmp_header 256 256 24; head -c 196608 /dev/zero | tr '\0' '\200'; } > small.bmp
{ bmp_header 16384 -16384 32; head -c 100 /dev/zero; } > claim-top-down.bmp
{ bmp_header 16384 16384 32; head -c 100 /dev/zero; } > claim.bmp
glyph='char id=65 x=0 y=0 width=10 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15'
printf 'common lineHeight=10 scaleW=16384 scaleH=16384\npage id=0 file="small.bmp"\n%s\n' \
    "$glyph" > large-scale.fnt
{
    printf 'common lineHeight=10 scaleW=16384 scaleH=16384 pages=256\n'
    for id in $(seq 0 255); do printf 'page id=%d file="small.bmp"\n' "$id"; done
    printf '%s\n' "$glyph"
} > one-page-256-lines.fnt
printf 'common lineHeight=10 scaleW=16384 scaleH=16384\npage id=0 file="claim-top-down.bmp"\n%s\n' \
    "$glyph" > claim-top-down.fnt
printf 'common lineHeight=10 scaleW=256 scaleH=256\npage id=0 file="claim.bmp"\n%s\n' \
    "$glyph" > claim-256.fnt

# Prints the peak resident size in KiB of the command.
peak() {
    /usr/bin/time -v "$@" 2>&1 > /dev/null | sed -n 's/^\s*Maximum resident set size (kbytes): //p'
}

base=$(peak "$binary" empty.fnt --dump)
printf '%-24s %12s %12s %12s\n' case "file bytes" "peak KiB" "above empty"
for name in empty largest-id ids-past-the-table million-kernings bare-kernings long-face; do
    kib=$(peak "$binary" "$name.fnt" --dump)
    printf '%-24s %12s %12s %12s\n' "$name --dump" "$(stat -c %s "$name.fnt")" "$kib" \
        "$((kib - base))"
done
for file in million-kernings.xml bare-kernings.xml bare-kernings.bin long-face.xml \
    entity-bomb.xml; do
    kib=$(peak "$binary" "$file" --dump || true)
    printf '%-24s %12s %12s %12s\n' "$file --dump" "$(stat -c %s "$file")" "$kib" \
        "$((kib - base))"
done
# Stopped at the limit on a line: status 1 is what they end with.
kib=$(peak "$binary" /dev/zero --dump || true)
printf '%-24s %12s %12s %12s\n' "/dev/zero --dump" endless "$kib" "$((kib - base))"
kib=$(peak "$binary" /dev/stdin --dump < /dev/zero || true)
printf '%-24s %12s %12s %12s\n' "stdin < /dev/zero --dump" endless "$kib" "$((kib - base))"
kib=$(peak "$binary" sparse-2g.fnt --dump || true)
printf '%-24s %12s %12s %12s\n' "sparse-2g --dump" "$(stat -c %s sparse-2g.fnt)" "$kib" \
    "$((kib - base))"
# A gigabyte of blanks before anything that could tell the form: folded while it is looked for.
kib=$(head -c 1000000000 /dev/zero | tr '\0' ' ' | peak "$binary" /dev/stdin --dump || true)
printf '%-24s %12s %12s %12s\n' "1 GB of blanks --dump" 1000000000 "$kib" "$((kib - base))"
for file in million-kernings.json bare-kernings.json long-face.json deep-nesting.json; do
    kib=$(peak "$binary" "$file" --dump || true)
    printf '%-24s %12s %12s %12s\n' "$file --dump" "$(stat -c %s "$file")" "$kib" \
        "$((kib - base))"
done
# A JSON string of 1 GB through a pipe: a fault once it passes 256 MiB.
kib=$( {
    printf '{"info": {"face": "'
    head -c 1000000000 /dev/zero | tr '\0' a
    printf '"}}'
} | peak "$binary" /dev/stdin --dump || true)
printf '%-24s %12s %12s %12s\n' "1 GB JSON string --dump" 1000000015 "$kib" "$((kib - base))"
for name in page-256 page-2p28 page-2p31 pages-5x2p26 pages-256x1024-missing bmp-header-30000; do
    kib=$(SDL_VIDEODRIVER=dummy peak timeout 3 "$binary" "$name.fnt" || true)
    printf '%-24s %12s %12s %12s\n' "$name demo" "$(stat -c %s "$name.fnt")" "$kib" \
        "$((kib - base))"
done
for name in large-scale one-page-256-lines claim-top-down claim-256; do
    kib=$(peak "$binary" --check "$name.fnt" || true)
    printf '%-24s %12s %12s %12s\n' "$name --check" "$(stat -c %s "$name.fnt")" "$kib" \
        "$((kib - base))"
    kib=$(peak "$binary" --render --force "$name.fnt" picture.png --text A 2> /dev/null || true)
    printf '%-24s %12s %12s %12s\n' "$name --render" "$(stat -c %s "$name.fnt")" "$kib" \
        "$((kib - base))"
done
kib=$(peak "$binary" --render --force large-scale.fnt atlas.png --atlas --scale 16 || true)
printf '%-24s %12s %12s %12s\n' "large-scale atlas x16" "$(stat -c %s large-scale.fnt)" "$kib" \
    "$((kib - base))"
# glyphbake --sdf whose fields cannot fit: refused from the outlines, before any field is made.
bake=$(dirname "$binary")/../bake/glyphbake
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ -x "$bake" ] && [ -f "$dejavu" ]; then
    kib=$(peak "$bake" "$dejavu" field.fnt --chars all --size 1024 --sdf 64 --page 4096x4096 || true)
    printf '%-24s %12s %12s %12s\n' "glyphbake --sdf no fit" "$(stat -c %s "$dejavu")" "$kib" \
        "$((kib - base))"
fi
