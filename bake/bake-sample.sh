#!/bin/sh
# Bakes the bundled sample font, sample/bmfont_vegur.fnt and sample/bmfont_vegur_0.bmp, from
# DejaVu Sans (Debian's fonts-dejavu-core). The same FreeType gives the same bytes every time.
# Usage: bake/bake-sample.sh [GLYPHBAKE] [OUTDIR]
#   GLYPHBAKE  the built tool (default build/default/bake/glyphbake)
#   OUTDIR     where the two files go (default sample/)
# The sample's page is a BMP keyed by the mask colour, blended over the demo's blue, its glyphs
# packed in rows.
# Size 26 keeps the widest demo line ("The quick brown fox...") within the 640-pixel window.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bake=${1:-$root/build/default/bake/glyphbake}
out=${2:-$root/sample}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ ! -r "$font" ]; then
    echo "bake-sample.sh: $font is missing (apt-get install fonts-dejavu-core)" >&2
    exit 1
fi
mkdir -p "$out"
exec "$bake" "$font" "$out/bmfont_vegur.fnt" --size 26 --chars 32-126,160-255 --image bmp --pack rows
