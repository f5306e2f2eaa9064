#!/usr/bin/env bash
# Writes the seed corpus of fuzz_webp (fuzz/corpus/webp) with libwebp's own encoder: builds
# fuzz/MakeWebpSeeds.cpp with the system's compiler and libwebp, runs it, and removes it again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/corpus/webp"
# shellcheck disable=SC2046
c++ -std=c++20 -O1 -o "$work/make_webp_seeds" "$here/MakeWebpSeeds.cpp" \
    $(pkg-config --cflags --libs libwebp)
"$work/make_webp_seeds" "$here/corpus/webp"
