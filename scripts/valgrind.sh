#!/usr/bin/env bash
# Runs the built glyphview under valgrind's memcheck on the command-line paths that need no
# window: the help switch, a descriptor that cannot be opened, --dump of the sample font, of a
# generated descriptor with odd content, and of XML, binary and JSON descriptors whole and
# broken, JSON also read in slices on threads and through a pipe, and --render of the sample's
# demo screen, a text (kerned, scaled, tinted, with guides, over a transparent background), its
# atlas and the sample drawn as a distance field; and --convert into each form, refused, lossy,
# from a broken input and with a wrong command line.
# Fails on any memory error or definite, indirect or possible leak, or on an unexpected exit
# code. Memory still reachable at std::exit is fine: the program ends without releasing what it
# holds.
#
#   scripts/valgrind.sh build/default/app/glyphview
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 PATH_TO_GLYPHVIEW (a release build)" >&2
    exit 2
fi
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Odd content: a byte-order mark, CR LF and a lone CR, tabs, quotes left open, keys without
# values, numbers in every form and past 32 bits, ids outside the table, the largest id, a line
# longer than the fast path takes, and empty and space-only lines.
odd=$work/odd.fnt
{
    printf '\xEF\xBB\xBFinfo face="Odd \xC3\xA9 = face" size=-12 charset= unicode=&H1 padding="1,2\r\n'
    printf 'common lineHeight=&O777 base=&B2 scaleW=4294967296 scaleH=-2147483648 pages\r\n'
    printf 'page id=99999999999 file="a=b.png" file=x\n'
    printf '   \n\n\tchar id=1\nCHAR id=2\nchars count=-0\n'
    printf 'char id=65 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7 page=0 chnl=15\n'
    printf 'char id=-7 x=1\nchar id=1114112 x=2\nchar id=1114111 x=3\nchar id="66" x=4\n'
    printf 'char id=66 x=%s5\n' "$(printf '0%.0s' $(seq 1 300))"
    printf 'char x=9 id=67 id=68 width== height=&\n'
    printf 'kernings count=3\nkerning\nkerning first=65 second="66 amount=2\n'
    printf 'kerning first=65 second=66 amount=-2147483648 first=1\rsecond=2\n'
    printf 'info face="never closed'
} > "$odd"

# The XML and binary forms, whole and broken (a duplicate attribute, a block past the end).
xml=$work/font.xml
{
    printf '<?xml version="1.0"?>\n<!DOCTYPE font [<!ENTITY n "Odd &#233;">]>\n<font>\n'
    printf '<info face="&n;" size="12" padding="1,2,3,4"/>\n'
    printf '<common lineHeight="14" scaleW="64"/><pages><page id="0" file="a.png"/></pages>\n'
    printf '<chars count="2"><char id="65" x="1"/><char id="1114112"/></chars>\n'
    printf '<kernings><kerning first="65" amount="-1"/></kernings></font>\n'
} > "$xml"
brokenXml=$work/broken.xml
printf '<font><info size="3"/>\n<char id="1" id="2"/></font>\n' > "$brokenXml"
binaryFont=$work/font.bin
{
    printf 'BMF\003'
    printf '\001\022\000\000\000\014\000\300\000\144\000\001\001\002\003\004\001\001\000Odd\000'
    printf '\003\006\000\000\000a.png\000'
    printf '\004\024\000\000\000\101\000\000\000\001\000\002\000\003\000\004\000'
    printf '\377\377\006\000\007\000\000\017'
    printf '\005\012\000\000\000\101\000\000\000\102\000\000\000\376\377'
} > "$binaryFont"
brokenBinary=$work/broken.bin
head -c -4 "$binaryFont" > "$brokenBinary"

# The JSON form, whole and broken (a trailing comma); and one past the size that is read in
# slices, with a fault near its end.
json=$work/font.json
{
    printf '\xEF\xBB\xBF{"pages": ["a.png"], "info": {"face": "Odd \\u00e9", "size": 12.5,\n'
    printf '  "padding": {"up": 1, "left": 4}, "charset": ["a"]}, "common": {"base": "3px"},\n'
    printf '  "chars": [{"id": 65, "x": 1, "char": "A"}, {"id": 1114112}, 7],\n'
    printf '  "kernings": [{"first": 65, "amount": -1}], "distanceField": {"fieldType": "msdf"}}\n'
} > "$json"
brokenJson=$work/broken.json
printf '{"info": {"size": 3},\n "kernings": [{"first": 1},]}\n' > "$brokenJson"
largeJson=$work/large.json
awk 'BEGIN { printf "{\"chars\": ["; for (i = 0; i < 20000; i++)
    printf "%s{\"id\": %d, \"x\": %d, \"note\": \"}, {\"}\n", i ? "," : "", i, i % 97
    printf "], \"kernings\": ["; for (i = 0; i < 100000; i++)
    printf "%s{\"first\": %d, \"second\": %d, \"amount\": -%d}\n", i ? "," : "", i, i * 7, i % 9
    print "], \"info\": {\"size\": 5 6}}" }' > "$largeJson"

status=0
# Runs glyphview with the arguments under memcheck and compares its exit code.
check() {
    local expected=$1 name=$2
    shift 2
    local log=$work/$name.log
    local code=0
    valgrind --quiet --error-exitcode=1 --leak-check=full \
        --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible --log-file="$log" \
        "$binary" "$@" > /dev/null 2>&1 || code=$?
    if [ "$code" -ne "$expected" ]; then
        echo "valgrind: $name FAILED (exit code $code, expected $expected)" >&2
        cat "$log" >&2
        status=1
    else
        echo "valgrind: $name clean"
    fi
}

cd "$work"
check 0 help --help
check 255 missing-file "$work/no such file.fnt"
check 255 default-name-missing ""
check 0 dump-sample "$root/sample/bmfont_vegur.fnt" --dump
check 0 dump-odd "$odd" --dump
check 0 dump-xml "$xml" --dump
check 0 dump-binary "$binaryFont" --dump
check 1 dump-broken-xml "$brokenXml" --dump
check 1 dump-broken-binary "$brokenBinary" --dump
check 0 dump-json "$json" --dump
check 1 dump-broken-json "$brokenJson" --dump
check 1 dump-large-json "$largeJson" --dump
check 0 dump-piped-json /dev/stdin --dump < "$json"
sample=$root/sample/bmfont_vegur.fnt
check 0 render-demo --render "$sample" "$work/demo.png"
check 0 render-text --render "$sample" "$work/text.png" --text "$(printf 'AVAST \xc3\xa9\tTo\nTy')" \
    --scale 2 --guides --color FFE080 --background 00000080
check 0 render-atlas --render "$sample" "$work/atlas.png" --atlas
check 0 render-field --render "$sample" "$work/field.png" --msdf 4 --text Wavy --scale 2.5
check 0 convert-sample-json --convert "$root/sample/bmfont_vegur.fnt" "$work/sample.json"
check 0 convert-json-xml --convert --lossy "$json" "$work/font-from-json.xml"
check 1 convert-odd-refused --convert "$odd" "$work/odd.bin"
check 0 convert-odd-lossy --convert --lossy "$odd" "$work/odd.bin"
check 0 convert-binary-stdout --convert "$binaryFont" - --to json
check 1 convert-broken-xml-lossy --convert --lossy "$brokenXml" "$work/broken.fnt"
check 2 convert-usage --convert "$odd"
exit "$status"
