#!/usr/bin/env bash
# What glyphview and glyphbake leave behind, and what they cost, when they are attacked: killed
# by signals while they write, limited in file size, pointed at devices, or given fonts that
# claim more than their files hold. Each case prints its exit status (or signal), what it left
# beside its outputs, and its peak resident memory and wall time from /usr/bin/time -v.
#
#   bench/hostile-outputs.sh [BUILD_DIR] [TRIES]   (default: build/default, 12 tries a signal)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
tries=${2:-12}
glyphview=$build/app/glyphview
glyphbake=$build/bake/glyphbake
sample=$root/sample/bmfont_vegur.fnt
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Runs the command under /usr/bin/time -v; sets status, peak (KiB) and wall (seconds).
timed() {
    status=0
    /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt" || status=$?
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    local signal
    signal=$(sed -n 's/.*Command terminated by signal //p' "$work/time.txt")
    if [ -n "$signal" ]; then
        status="signal $signal"
    fi
}

# The names in the folder that are not the ones given, counted, with their bytes.
left_besides() {
    local folder=$1
    shift
    local count=0 bytes=0 name
    for name in "$folder"/* "$folder"/.[!.]*; do
        [ -e "$name" ] || continue
        local base
        base=$(basename "$name")
        local known=no expected
        for expected in "$@"; do
            [ "$base" = "$expected" ] && known=yes
        done
        if [ "$known" = no ]; then
            count=$((count + 1))
            bytes=$((bytes + $(stat -c %s "$name")))
        fi
    done
    echo "$count files, $bytes bytes"
}

row() {
    printf '%-46s %-14s %-22s %10s %10s\n' "$@"
}
row case status left "peak KiB" wall

# A bake over an earlier one, SIGTERM at its k-th rename: the earlier bake or the new one whole.
if [ -x "$glyphbake" ] && [ -f "$dejavu" ] && command -v strace > /dev/null; then
    mkdir -p earlier newer
    "$glyphbake" "$dejavu" earlier/q.fnt --chars all --size 40 --page 1024x1024 > /dev/null
    "$glyphbake" "$dejavu" newer/q.fnt --chars all --size 40 --page 1024x1024 --padding 2 \
        > /dev/null
    for when in 1 3 5 7; do
        rm -rf bake && cp -r earlier bake
        timed strace -f -o /dev/null -e "inject=rename,renameat,renameat2:signal=SIGTERM:when=$when" \
            "$glyphbake" "$dejavu" bake/q.fnt --chars all --size 40 --page 1024x1024 --padding 2
        if diff -r bake newer > /dev/null; then
            whole="the new bake"
        elif diff -r bake earlier > /dev/null; then
            whole="the earlier"
        else
            whole="a mix"
        fi
        row "glyphbake, SIGTERM at rename $when" "$status" "$whole" "$peak" "$wall"
    done
fi

# A file-size limit: "File too large", status 1, nothing left.
mkdir -p limit
(cd limit && ulimit -f 1500 &&
    timed "$glyphview" --render "$sample" pic.png --atlas --scale 16 --size 16384x16384 &&
    row "--render under ulimit -f 1500" "$status" "$(left_besides .)" "$peak" "$wall")
(cd limit && ulimit -f 20 && timed sh -c "exec \"\$0\" \"\$1\" --dump > dump.txt" \
    "$glyphview" "$sample" &&
    row "--dump (36 KB) > file under ulimit -f 20" "$status" "$(left_besides . dump.txt)" \
        "$peak" "$wall")

# Signals at random moments while a large picture is written.
mkdir -p signals
full=$( { /usr/bin/time -f %e "$glyphview" --render "$sample" signals/probe.png --atlas \
    --scale 16 --size 8000x8000 > /dev/null; } 2>&1)
rm -f signals/probe.png
for signal in KILL QUIT USR1 ALRM PIPE TERM; do
    leftBehind=0
    for _ in $(seq 1 "$tries"); do
        rm -rf signals/* signals/.[!.]* 2> /dev/null || true
        (cd signals && ulimit -c 0 &&
            exec "$glyphview" --render "$sample" pic.png --atlas --scale 16 --size 8000x8000) &
        pid=$!
        sleep "$(awk -v full="$full" -v r="$RANDOM" 'BEGIN { printf "%.3f", full * r / 32768 }')"
        kill -s "$signal" "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
        if [ -n "$(ls -A signals | grep -v '^pic.png$' || true)" ]; then
            leftBehind=$((leftBehind + 1))
        fi
    done
    row "--render, SIG$signal at a random moment" "$tries tries" \
        "$leftBehind left a temporary" "" ""
done

# glyphbake killed by SIGKILL four times in a row, at random moments.
if [ -x "$glyphbake" ] && [ -f "$dejavu" ]; then
    mkdir -p killed
    for _ in 1 2 3 4; do
        "$glyphbake" "$dejavu" killed/k.fnt --chars all --size 40 --page 1024x1024 > /dev/null &
        pid=$!
        sleep "0.$((RANDOM % 9 + 1))"
        kill -KILL "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    done
    row "glyphbake, 4 SIGKILLs" "" "$(left_besides killed k.fnt k_0.bmp k_1.bmp k_2.bmp \
        k_3.bmp k_4.bmp)" "" ""

    # Outputs that are no file of a folder: refused, nothing made beside them. A glyphbake that
    # takes /dev/null makes /dev/null_0.bmp, which is told and removed again.
    mkdir -p devices
    nullPageThere=no
    [ -e /dev/null_0.bmp ] && nullPageThere=yes
    for output in /dev/null -; do
        (cd devices && timed "$glyphbake" "$dejavu" "$output" --chars 65 &&
            row "glyphbake to $output" "$status" "$(left_besides .)" "$peak" "$wall")
    done
    if [ "$nullPageThere" = no ] && [ -e /dev/null_0.bmp ]; then
        echo "glyphbake to /dev/null made /dev/null_0.bmp (now removed)"
        rm -f /dev/null_0.bmp
    fi

    # Distance fields that cannot fit: refused from the outlines.
    timed "$glyphbake" "$dejavu" field.fnt --chars all --size 1024 --sdf 64 --page 4096x4096
    row "glyphbake --sdf 64, fields that do not fit" "$status" "$(left_besides . earlier newer \
        bake limit signals killed devices time.txt stderr.txt)" "$peak" "$wall"
    timed "$glyphbake" "$dejavu" field.fnt --chars all --size 1024 --page 4096x4096
    row "glyphbake, coverage that does not fit" "$status" "" "$peak" "$wall"
fi

# Pages of fonts that claim more than their files hold.
mkdir -p pages
python3 - pages << 'EOF'
import struct, sys
folder = sys.argv[1]
def bmp(width, height, rows, bits=32):
    stride = (width * bits + 31) // 32 * 4
    header = b"BM" + struct.pack("<IHHI", 54 + stride * abs(height), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, stride * abs(height),
                          2835, 2835, 0, 0)
    return header + b"\x80" * (stride * rows)
glyph = "char id=65 x=0 y=0 width=10 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
def font(name, scale, pages):
    text = "common lineHeight=10 scaleW=%d scaleH=%d pages=%d\n" % (scale, scale, len(pages))
    text += "".join('page id=%d file="%s"\n' % (i, page) for i, page in enumerate(pages))
    open(folder + "/" + name, "w").write(text + glyph)
open(folder + "/small.bmp", "wb").write(bmp(256, 256, 256, 24))
open(folder + "/claim.bmp", "wb").write(bmp(16384, 16384, 0)[:54] + b"\0" * 100)
open(folder + "/claim-top-down.bmp", "wb").write(bmp(16384, -16384, 0)[:54] + b"\0" * 100)
font("large-scale.fnt", 16384, ["small.bmp"])
font("one-page-256-lines.fnt", 16384, ["small.bmp"] * 256)
font("claim-256.fnt", 256, ["claim.bmp"])
font("claim-top-down.fnt", 16384, ["claim-top-down.bmp"])
font("claim-bottom-up.fnt", 16384, ["claim.bmp"])
EOF
cd pages
for name in large-scale one-page-256-lines claim-256 claim-top-down claim-bottom-up; do
    timed "$glyphview" --check "$name.fnt"
    row "$name --check" "$status" "" "$peak" "$wall"
    timed "$glyphview" --render --force "$name.fnt" picture.png --text A
    row "$name --render" "$status" "" "$peak" "$wall"
done
timed "$glyphview" --render --force large-scale.fnt atlas.png --atlas --scale 16
row "large-scale --render --atlas --scale 16" "$status" "" "$peak" "$wall"
