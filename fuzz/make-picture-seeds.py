#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_region_draw and fuzz_picture_text: regions of pages of every
rule, a distance field among them, at several scales over opaque and transparent targets; and
small fonts with kerning under texts of ASCII, wider code points, line ends, tabs and bytes that
are not UTF-8. Run from anywhere; the files land in fuzz/corpus next to this script."""

import pathlib
import random

HERE = pathlib.Path(__file__).resolve().parent


def region_seed(rng, kind, field, scale, transparent):
    width, height = 6, 5
    data = bytes([width - 1, height - 1, kind, 0 if field else 1])
    data += bytes(rng.randrange(256) for _ in range(4 * width * height))
    data += bytes([0]) + bytes(rng.randrange(width + 2) for _ in range(height))  # Coverage.
    data += bytes([rng.randrange(5)])  # Channel.
    for corner in (0, 0, width - 1, height - 1):  # Corners in a small range.
        data += bytes([corner + 2, 0, 0, 0])
    data += bytes([8, 6, scale, 1 if transparent else 0, 0 if transparent else 1, 3])
    return data + bytes(rng.randrange(256) for _ in range(4 * 40 * 30))


FONT = (b"info size=12\ncommon lineHeight=14 base=11 scaleW=16 scaleH=16\n"
        b"page id=0 file=\"p.png\"\n"
        b"char id=65 x=0 y=0 width=5 height=7 xoffset=-1 yoffset=2 xadvance=6\n"
        b"char id=86 x=6 y=0 width=5 height=7 xoffset=0 yoffset=2 xadvance=6\n"
        b"char id=32 xadvance=4\nchar id=233 x=0 y=8 width=4 height=8 yoffset=1 xadvance=5\n"
        b"kerning first=65 second=86 amount=-2\nkerning first=86 second=65 amount=-3\n")

TEXTS = [b"AVA VA", "A\u00e9\tV\r\nVA\rA\n".encode(), b"A\xff\xe2\x82V\xf0\x9f\x98\x80",
         b"\n\n"]


def main():
    rng = random.Random(16)
    regions = HERE / "corpus" / "region_draw"
    regions.mkdir(parents=True, exist_ok=True)
    cases = [(0, False, 3, False), (1, False, 2, True), (2, False, 1, False),
             (3, True, 10, False), (3, True, 16, True), (0, True, 1, False)]
    for index, case in enumerate(cases):
        (regions / f"region-{index}").write_bytes(region_seed(rng, *case))
    texts = HERE / "corpus" / "picture_text"
    texts.mkdir(parents=True, exist_ok=True)
    for index, text in enumerate(TEXTS):
        options = bytes([index * 3, index, index, index + 1, index])
        (texts / f"text-{index}").write_bytes(options + FONT + b"\0" + text)


if __name__ == "__main__":
    main()
