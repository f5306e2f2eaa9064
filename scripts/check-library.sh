#!/usr/bin/env bash
# Installs a release build into a temporary prefix and builds the example programs exactly as the
# library's page (docs/library.md) shows them: its programs and CMakeLists.txt must be the
# installed examples', and its build commands run as they stand, with the prefix in place of /usr
# and nothing added (no -std flag, no compiler or linker flags from the environment). Then the
# installed examples are built as strict C++17 programs through pkg-config, and through CMake
# asked for C++11, which the installed target must raise to the C++17 its headers need.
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
examples=$prefix/share/doc/glyphview-dev/examples
sample=$prefix/share/glyphview/sample/bmfont_vegur.fnt
expected="$sample: text form, face \"DejaVu Sans\", size 26, line height 30"
convertedXml="vegur.xml: XML form, face \"DejaVu Sans\", size 26, line height 30"
# The example programs, in the order docs/library.md shows them.
exampleNames=(FontSummary.cpp FontConvert.cpp)
status=0
fail() {
    echo "check-library: $*" >&2
    status=1
}

# The fenced blocks of the page on the package and the library, in order, each into
# block.NUMBER.LANGUAGE.
mkdir "$work/readme"
awk -v directory="$work/readme" '
    /^```/ {
        if (open) { open = 0; close(file); next }
        open = 1
        count++
        language = substr($0, 4)
        file = directory "/block." count "." (language == "" ? "text" : language)
        printf "" > file
        next
    }
    open { print >> file }
' "$root/docs/library.md"
block() {
    ls -v "$work/readme"/block.*."$1" 2> /dev/null || true
}
mapfile -t programs < <(block cpp)
lists=$(block cmake)
if [ "${#programs[@]}" -ne "${#exampleNames[@]}" ] || [ "$(wc -w <<< "$lists")" -ne 1 ]; then
    fail "docs/library.md shows not ${#exampleNames[@]} C++ programs and one CMakeLists.txt"
    exit 1
fi
for index in "${!exampleNames[@]}"; do
    cmp -s "${programs[$index]}" "$examples/${exampleNames[$index]}" ||
        fail "docs/library.md's program $((index + 1)) is not the installed examples/${exampleNames[$index]}"
done
cmp -s "$lists" "$examples/CMakeLists.txt" ||
    fail "docs/library.md's CMakeLists.txt is not the installed examples/CMakeLists.txt"
listsNumber=$(basename "$lists" | cut -d . -f 2)
commands=$work/readme/block.$((listsNumber + 1)).sh
if [ ! -f "$commands" ]; then
    fail "docs/library.md shows no build commands after its CMakeLists.txt"
    exit 1
fi

# The README's commands, for the packages at /usr, run against the temporary prefix: only where
# to find glyphview changes.
sed "s|/usr/share/|$prefix/share/|g" "$commands" > "$work/commands.sh"
mkdir "$work/user"
if (cd "$work/user" && env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u CXX \
    CMAKE_PREFIX_PATH="$prefix" PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
    bash -euo pipefail "$work/commands.sh") > "$work/commands.log" 2>&1; then
    summaries=$(grep -c -x -F "$expected" "$work/commands.log" || true)
    converted=$(grep -c -x -F "$convertedXml" "$work/commands.log" || true)
    if [ "$summaries" -eq 2 ] && [ "$converted" -eq 1 ]; then
        echo "check-library: docs/library.md's examples build through CMake and pkg-config as shown"
    else
        fail "docs/library.md's commands printed $summaries summaries of the sample, not 2, and" \
            "$converted of its XML writing, not 1:"
        cat "$work/commands.log" >&2
    fi
else
    fail "docs/library.md's commands failed:"
    cat "$work/commands.log" >&2
fi

# pkg-config: the flags that reach the compiler, and no folder that climbs out of the prefix.
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs glyphview)
case "$flags" in
    *..*) fail "pkg-config gives a folder through '..': $flags" ;;
esac
[ "$flags" = "-I$prefix/include -L$prefix/lib -lglyphview_font -pthread -lexpat " ] ||
    fail "pkg-config gives: $flags"

# Strict C++17 programs through pkg-config: the sample summed up, and converted to the binary
# form and summed up again.
converted="$work/vegur.bin"
convertedBinary="$converted: binary form, face \"DejaVu Sans\", size 26, line height 30"
# shellcheck disable=SC2046
if (for name in FontSummary FontConvert; do
    c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -o "$work/${name}_17" "$examples/$name.cpp" \
        $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs glyphview) ||
        exit 1
done) 2> "$work/cxx17.log" &&
    [ "$("$work/FontSummary_17" "$sample" | head -n 1)" = "$expected" ] &&
    "$work/FontConvert_17" "$sample" "$converted" binary >> "$work/cxx17.log" 2>&1 &&
    [ "$("$work/FontSummary_17" "$converted" | head -n 1)" = "$convertedBinary" ]; then
    echo "check-library: the headers serve strict C++17 programs"
else
    fail "the examples as strict C++17 failed:"
    cat "$work/cxx17.log" >&2
fi

# CMake asked for C++11: the installed target raises the standard to what its headers need.
if cmake -S "$examples" -B "$work/cxx11" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_STANDARD=11 \
    > "$work/cxx11.log" 2>&1 && cmake --build "$work/cxx11" --verbose >> "$work/cxx11.log" 2>&1 &&
    grep -q -E -- "-std=(gnu|c)\+\+17" "$work/cxx11.log" &&
    [ "$("$work/cxx11/font_summary" "$sample" | head -n 1)" = "$expected" ]; then
    echo "check-library: the CMake target raises a C++11 program to C++17"
else
    fail "the example through CMake asked for C++11 failed:"
    cat "$work/cxx11.log" >&2
fi
exit "$status"
