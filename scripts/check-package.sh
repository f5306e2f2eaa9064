#!/usr/bin/env bash
# Builds the Debian packages from a release build folder (glyphview, and glyphview-dev with the
# font reader library), unpacks glyphview into a temporary root with dpkg-deb -x and runs the
# unpacked glyphview on the unpacked sample (--help, --dump), checks what each package holds and
# needs, and renders both man pages with man -l, failing on any warning.
#
#   scripts/check-package.sh BUILD_DIR      (e.g. build/ci)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/CPackConfig.cmake" ]; then
    echo "usage: $0 BUILD_DIR (a configured and built release build)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "check-package: $*" >&2
    status=1
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB > cpack.log 2>&1) || {
    cat "$work/cpack.log" >&2
    exit 1
}
package=$(ls "$work"/glyphview_*.deb 2> /dev/null | head -n 1)
development=$(ls "$work"/glyphview-dev_*.deb 2> /dev/null | head -n 1)
if [ -z "$package" ] || [ -z "$development" ]; then
    fail "cpack made no glyphview and glyphview-dev packages"
    exit 1
fi
echo "check-package: built $(basename "$package") and $(basename "$development")"
unpacked=$work/root
dpkg-deb -x "$package" "$unpacked"
dpkg-deb -c "$development" | awk '{ print $6 }' > "$work/development.list"
for file in usr/include/glyphview/Descriptor.h usr/include/glyphview/BitmapFont.h \
    usr/lib/libglyphview_font.a usr/lib/cmake/glyphview/glyphviewConfig.cmake \
    usr/lib/pkgconfig/glyphview.pc usr/share/doc/glyphview-dev/copyright; do
    grep -qx "\./$file" "$work/development.list" || fail "glyphview-dev lacks /$file"
    [ ! -e "$unpacked/$file" ] || fail "glyphview holds /$file, which is glyphview-dev's"
done

for file in usr/bin/glyphview usr/bin/glyphbake usr/share/man/man1/glyphview.1.gz \
    usr/share/man/man1/glyphbake.1.gz usr/share/doc/glyphview/README.md \
    usr/share/doc/glyphview/copyright usr/share/glyphview/sample/bmfont_vegur.fnt \
    usr/share/glyphview/sample/bmfont_vegur_0.bmp usr/share/glyphview/sample/LICENSE-DejaVu.txt; do
    [ -f "$unpacked/$file" ] || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libfreetype6; do
    case "$depends" in
        *"$library"*) ;;
        *) fail "Depends lacks $library: $depends" ;;
    esac
done

glyphview=$unpacked/usr/bin/glyphview
if [ "$("$glyphview" --help)" != $'Usage: glyphview.exe [INPUT.fnt] [--dump]\r' ]; then
    fail "the unpacked glyphview --help printed something else"
fi
(cd "$root/sample" && "$build/app/glyphview" --dump) > "$work/expected"
(cd "$unpacked/usr/share/glyphview/sample" && "$glyphview" --dump) > "$work/report"
cmp -s "$work/report" "$work/expected" || fail "the unpacked glyphview reported the unpacked sample otherwise"
"$unpacked/usr/bin/glyphbake" --help > /dev/null || fail "the unpacked glyphbake --help failed"

for page in glyphview glyphbake; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
        "$unpacked/usr/share/man/man1/$page.1.gz" 2>&1 > "$work/$page.txt") || true
    if [ -n "$warnings" ]; then
        fail "man -l $page.1 warns: $warnings"
    elif ! grep -q "EXIT STATUS" "$work/$page.txt"; then
        fail "man -l $page.1 rendered no EXIT STATUS section"
    fi
done
[ "$status" -eq 0 ] && echo "check-package: the unpacked programs, sample and man pages work"
exit "$status"
