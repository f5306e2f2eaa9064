#!/usr/bin/env bash
# Installs a release build into a temporary prefix, then builds the example program of
# examples/ against the installed font reader twice, once through its CMake package
# (find_package(glyphview CONFIG)) and once through pkg-config, and runs both on the sample.
#
#   scripts/check-library.sh BUILD_DIR      (e.g. build/ci)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/cmake_install.cmake" ]; then
    echo "usage: $0 BUILD_DIR (a configured and built release build)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
expected="$root/sample/bmfont_vegur.fnt: text form, face \"DejaVu Sans\", size 26, line height 30"
status=0

cmake -S "$root/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log"
cmake --build "$work/example" > "$work/build.log"
summary=$("$work/example/font_summary" "$root/sample/bmfont_vegur.fnt")
if [ "$(head -n 1 <<< "$summary")" = "$expected" ]; then
    echo "check-library: the example builds against the CMake package and reads the sample"
else
    echo "check-library: the CMake-built example printed: $summary" >&2
    status=1
fi

# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/font_summary_pc" "$root/examples/FontSummary.cpp" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs glyphview)
if [ "$("$work/font_summary_pc" "$root/sample/bmfont_vegur.fnt" | head -n 1)" = "$expected" ]; then
    echo "check-library: the example builds through pkg-config and reads the sample"
else
    echo "check-library: the example built through pkg-config failed" >&2
    status=1
fi
exit "$status"
