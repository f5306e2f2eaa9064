#!/usr/bin/env bash
# glyphbake against a peer baker, msdf-bmfont-xml 2.7.0 from npm, in its -t sdf mode: the same
# font, pixel size and characters, a distance range of 4 for both. For each bake: the pages used,
# the share of their area that the glyph rectangles cover, the kerning pairs found (those of
# amount 0 counted apart: "+585x0") and the time of
# the whole bake (the peer's Node.js start included). Fonts: DejaVu Sans and IPA Gothic
# (a CJK font in one .ttf; the peer's opentype.js reads no .ttc collection), at 32 and 64 pixels,
# with 32-126 and with 3,000 characters (DejaVu's first 3,000 from U+0020, the CJK font's first
# 3,000 from U+4E00); and Nimbus Sans (fonts-urw-base35), whose kerning is in GPOS only, with
# 32-126.
# The peer is installed by this script into build/peer-bake (never committed), its opentype.js and
# maxrects-packer pinned to the releases that run on Debian 12. Both tools get pages of at most
# 4096x4096: glyphbake its smallest power-of-two page, or 4096x4096 pages where one does not hold
# every glyph; the peer --smart-size --pot.
# Usage: bench/peer-bake.sh [GLYPHBAKE]   (default build/default/bake/glyphbake)
# Needs: node and npm, fonts-dejavu-core, fonts-ipafont-gothic, fonts-urw-base35, perl.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bake=${1:-$root/build/default/bake/glyphbake}
peer_dir=$root/build/peer-bake
peer=$peer_dir/node_modules/.bin/msdf-bmfont
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
cjk=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
nimbus=/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf

for needed in "$bake" "$dejavu" "$cjk" "$nimbus"; do
    if [ ! -e "$needed" ]; then
        echo "peer-bake.sh: $needed is missing (build glyphbake; apt-get install fonts-dejavu-core fonts-ipafont-gothic fonts-urw-base35)" >&2
        exit 1
    fi
done
if [ ! -x "$peer" ]; then
    echo "peer-bake.sh: installing msdf-bmfont-xml 2.7.0 into $peer_dir" >&2
    mkdir -p "$peer_dir"
    cat > "$peer_dir/package.json" <<'EOF'
{
  "name": "glyphview-peer-bake",
  "private": true,
  "dependencies": { "msdf-bmfont-xml": "2.7.0" },
  "overrides": { "opentype.js": "1.3.4", "maxrects-packer": "2.7.3" }
}
EOF
    (cd "$peer_dir" && npm install --no-audit --no-fund --loglevel=error >&2)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The characters of a bake as a text without line breaks, which both tools take.
write_chars() {  # FILE CODE...
    local file=$1
    shift
    perl -CO -e 'print map { chr } @ARGV' "$@" > "$file"
}
ids_of() {  # FNT FIRST COUNT: the first COUNT glyph ids from FIRST up that a bake holds
    perl -ne 'print "$1\n" if /^char id=(\d+)/' "$1" | sort -n | awk -v first="$2" -v count="$3" \
        '$1 >= first && taken < count { print; taken++ }'
}
mapfile -t ascii < <(seq 32 126)
write_chars "$work/ascii.txt" "${ascii[@]}"
"$bake" "$dejavu" "$work/all-dejavu.fnt" --size 8 --chars all > /dev/null
"$bake" "$cjk" "$work/all-cjk.fnt" --size 8 --chars 0x4E00-0x9FFF > /dev/null
mapfile -t dejavu_ids < <(ids_of "$work/all-dejavu.fnt" 32 3000)
mapfile -t cjk_ids < <(ids_of "$work/all-cjk.fnt" 19968 3000)
write_chars "$work/dejavu-3000.txt" "${dejavu_ids[@]}"
write_chars "$work/cjk-3000.txt" "${cjk_ids[@]}"

# Pages, covered share of their area and kerning pairs of a text descriptor; pairs whose amount
# is 0 (the peer writes those whose rounding gives 0) are counted apart.
stats() {  # FNT
    perl -ne '
        $w = $1 if /^common .*scaleW=(\d+)/; $h = $1 if /^common .*scaleH=(\d+)/;
        $pages++ if /^page id=/;
        $area += $1 * $2 if /^char .*width=(\d+) height=(\d+)/;
        $pairs++ if /^kerning .*amount=-?[1-9]/;
        $zeros++ if /^kerning .*amount=-?0(\s|$)/;
        END { printf "%3d page%s of %4dx%-4d %5.1f%% %5d pairs %5s", $pages, $pages == 1 ? " " : "s",
              $w, $h, 100 * $area / ($pages * $w * $h), $pairs, $zeros ? "+${zeros}x0" : "" }' "$1"
}
seconds() {  # TIMEFILE
    tail -n 1 "$1"
}

printf '%-26s %-7s  %-48s %7s   %-48s %7s\n' "font, size, characters" "" "glyphbake" "s" \
    "msdf-bmfont-xml 2.7.0" "s"
for font in dejavu cjk nimbus; do
    font_path=$dejavu
    sets="ascii 3000"
    [ "$font" = cjk ] && font_path=$cjk
    [ "$font" = nimbus ] && font_path=$nimbus && sets=ascii
    for size in 32 64; do
        for chars in $sets; do
            text=$work/ascii.txt
            [ "$chars" = 3000 ] && text=$work/$font-3000.txt
            label="$font $size px, $chars"
            mine=$work/mine-$font-$size-$chars
            theirs=$work/peer-$font-$size-$chars
            mkdir -p "$mine" "$theirs"
            if ! /usr/bin/time -f %e -o "$mine/time" "$bake" "$font_path" "$mine/f.fnt" \
                --size "$size" --sdf 4 --chars-file "$text" > /dev/null 2> "$mine/err"; then
                /usr/bin/time -f %e -o "$mine/time" "$bake" "$font_path" "$mine/f.fnt" \
                    --size "$size" --sdf 4 --chars-file "$text" --page 4096x4096 > /dev/null 2> "$mine/err"
            fi
            (cd "$theirs" && /usr/bin/time -f %e -o "$theirs/time" "$peer" -t sdf -r 4 -s "$size" \
                -f txt -i "$text" -m 4096,4096 --smart-size --pot -o "$theirs/atlas" "$font_path" \
                > "$theirs/log" 2>&1)
            peer_fnt=$(find "$theirs" -maxdepth 1 -name '*.fnt' | head -n 1)
            printf '%-26s %-7s  %-48s %7s   %-48s %7s\n' "$label" "" "$(stats "$mine/f.fnt")" \
                "$(seconds "$mine/time")" "$(stats "$peer_fnt")" "$(seconds "$theirs/time")"
        done
    done
done
