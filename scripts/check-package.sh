#!/usr/bin/env bash
# Builds the Debian packages from a release build folder (glyphview, and glyphview-dev with the
# font reader library), unpacks glyphview into a temporary root with dpkg-deb -x and runs the
# unpacked glyphview on the unpacked sample (--help, --dump), checks what each package holds and
# needs, that each has its own summary and description, what pkg-config gives for the unpacked
# glyphview-dev and what its CMake target exports, and renders both man pages with man -l,
# failing on any warning.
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
    usr/include/glyphview/DescriptorWriter.h usr/lib/libglyphview_font.a usr/lib/cmake/glyphview/glyphviewConfig.cmake \
    usr/lib/pkgconfig/glyphview.pc usr/share/doc/glyphview-dev/copyright \
    usr/share/doc/glyphview-dev/examples/CMakeLists.txt \
    usr/share/doc/glyphview-dev/examples/FontSummary.cpp \
    usr/share/doc/glyphview-dev/examples/FontConvert.cpp; do
    grep -qx "\./$file" "$work/development.list" || fail "glyphview-dev lacks /$file"
    [ ! -e "$unpacked/$file" ] || fail "glyphview holds /$file, which is glyphview-dev's"
done

for file in usr/bin/glyphview usr/bin/glyphbake usr/share/man/man1/glyphview.1.gz \
    usr/share/man/man1/glyphbake.1.gz usr/share/doc/glyphview/README.md \
    usr/share/doc/glyphview/docs/check.md usr/share/doc/glyphview/docs/hello.png \
    usr/share/doc/glyphview/copyright usr/share/glyphview/sample/bmfont_vegur.fnt \
    usr/share/glyphview/sample/bmfont_vegur_0.bmp usr/share/glyphview/sample/LICENSE-DejaVu.txt; do
    [ -f "$unpacked/$file" ] || fail "the package lacks /$file"
done
# Each package its own summary (the Description's first line) and its own text after it.
summary=$(dpkg-deb -f "$package" Description | head -n 1)
developmentSummary=$(dpkg-deb -f "$development" Description | head -n 1)
[ "$summary" != "$developmentSummary" ] || fail "both packages have the summary: $summary"
for deb in "$package" "$development"; do
    description=$(dpkg-deb -f "$deb" Description)
    [ "$(wc -l <<< "$description")" -ge 2 ] || fail "$(basename "$deb") has no long description"
    if tail -n +2 <<< "$description" | sed 's/^ //' | grep -q -x -F -e "$summary" \
        -e "$developmentSummary"; then
        fail "$(basename "$deb") holds a summary in its long description: $description"
    fi
done

# The development files: pkg-config's flags for the package at /usr, where the include folder
# is the compiler's own (so pkg-config leaves it out), and the exported CMake target.
developmentRoot=$work/development
dpkg-deb -x "$development" "$developmentRoot"
pkgConfig() {
    PKG_CONFIG_PATH="$developmentRoot/usr/lib/pkgconfig" pkg-config "$@" glyphview
}
[ "$(pkgConfig --variable=prefix)" = /usr ] ||
    fail "glyphview.pc names the prefix $(pkgConfig --variable=prefix), not /usr"
[ -z "$(pkgConfig --cflags | tr -d ' ')" ] || fail "pkg-config --cflags gives $(pkgConfig --cflags)"
[ "$(pkgConfig --libs)" = "-lglyphview_font -pthread -lexpat " ] ||
    fail "pkg-config --libs gives $(pkgConfig --libs)"
targets=$developmentRoot/usr/lib/cmake/glyphview/glyphviewTargets.cmake
if grep -q -F '$<LINK_ONLY:>' "$targets"; then
    fail "the exported target links an empty \$<LINK_ONLY:>: $(grep LINK "$targets")"
fi
grep -q -x -F '  INTERFACE_COMPILE_FEATURES "cxx_std_17"' "$targets" ||
    fail "the exported target does not ask for the C++17 its headers need"

depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libfreetype6; do
    case "$depends" in
        *"$library"*) ;;
        *) fail "Depends lacks $library: $depends" ;;
    esac
done

glyphview=$unpacked/usr/bin/glyphview
if [ "$("$glyphview" --help 2> "$work/help.err")" != $'Usage: glyphview.exe [INPUT.fnt] [--dump]\r' ]; then
    fail "the unpacked glyphview --help printed something else"
fi
# The list of modes on standard error points to the manual the package installs.
grep -q "man glyphview" "$work/help.err" || fail "the unpacked glyphview --help lists no manual"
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
