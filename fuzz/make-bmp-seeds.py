#!/usr/bin/env python3
"""Writes the BMP seed corpus of fuzz_bmp: one tiny picture per header and pixel layout the
decoder takes. Run from anywhere; the files land in fuzz/corpus/bmp next to this script."""

import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "bmp"
WIDTH, HEIGHT = 3, 2


def row_bytes(bits, values):
    """Packs one row of pixel values (palette indexes or whole pixels) and pads it to 4 bytes."""
    if bits < 8:
        data = bytearray()
        per_byte = 8 // bits
        for start in range(0, len(values), per_byte):
            byte = 0
            for slot, value in enumerate(values[start:start + per_byte]):
                byte |= value << (8 - bits * (slot + 1))
            data.append(byte)
    else:
        data = b"".join(value.to_bytes(bits // 8, "little") for value in values)
    return bytes(data) + b"\0" * (-len(data) % 4)


def bmp(bits, info_size=40, compression=0, masks=(), palette=(), top_down=False, os2=False):
    """A whole file: file header, info header, masks, palette and rows."""
    if bits <= 8:
        values = [[(x + y) % (1 << bits) for x in range(WIDTH)] for y in range(HEIGHT)]
    else:
        values = [[(0x12345678 * (x + 3 * y + 1)) & ((1 << bits) - 1) for x in range(WIDTH)]
                  for y in range(HEIGHT)]
    rows = b"".join(row_bytes(bits, row) for row in (values if top_down else values[::-1]))
    if os2:
        info = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, bits)
        colors = b"".join(struct.pack("<BBB", *entry) for entry in palette)
    else:
        height = -HEIGHT if top_down else HEIGHT
        info = struct.pack("<IiiHHIIiiII", info_size, WIDTH, height, 1, bits, compression,
                           len(rows), 2835, 2835, len(palette), 0)
        extra = b"".join(struct.pack("<I", mask) for mask in masks)
        if info_size > 40:
            info += extra[: info_size - 40] + b"\0" * (info_size - 40 - len(extra[: info_size - 40]))
            extra = extra[info_size - 40:]
        info += extra
        colors = b"".join(struct.pack("<BBBB", *entry, 0) for entry in palette)
    offset = 14 + len(info) + len(colors)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return header + info + colors + rows


def gray(count):
    return [(value * 255 // max(1, count - 1),) * 3 for value in range(count)]


SEEDS = {
    "pal1.bmp": bmp(1, palette=gray(2)),
    "pal4.bmp": bmp(4, palette=gray(16)),
    "pal8-short-palette.bmp": bmp(8, palette=gray(5)),
    "os2-pal8.bmp": bmp(8, palette=gray(8), os2=True),
    "rgb555.bmp": bmp(16),
    "rgb565-bitfields.bmp": bmp(16, compression=3, masks=(0xF800, 0x07E0, 0x001F)),
    "rgb24.bmp": bmp(24),
    "rgb24-top-down.bmp": bmp(24, top_down=True),
    "argb32.bmp": bmp(32),
    "rgb32-bitfields.bmp": bmp(32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)),
    "argb32-v4.bmp": bmp(32, info_size=108, compression=3,
                         masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
    "odd-masks-v5.bmp": bmp(32, info_size=124, compression=3,
                            masks=(0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)),
    "truncated-rgb24.bmp": bmp(24)[:60],
}

OUT.mkdir(parents=True, exist_ok=True)
for name, data in SEEDS.items():
    (OUT / name).write_bytes(data)
