#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_png and fuzz_tga: one tiny picture per PNG colour type, bit
depth, transparency and interlace, and per TGA kind and origin that the page loader takes.
Run from anywhere; the files land in fuzz/corpus/png and fuzz/corpus/tga next to this script."""

import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
WIDTH, HEIGHT = 5, 3
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# Adam7: the first column and row of each pass and the steps between them.
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
          (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def packed_row(samples, depth):
    """One scanline with filter type 0: samples below 8 bits packed from the high bits."""
    if depth == 16:
        return b"\0" + b"".join(struct.pack(">H", value) for value in samples)
    if depth == 8:
        return b"\0" + bytes(samples)
    data = bytearray((len(samples) * depth + 7) // 8)
    for index, value in enumerate(samples):
        bit = index * depth
        data[bit // 8] |= value << (8 - depth - bit % 8)
    return b"\0" + bytes(data)


def png(color_type, depth, interlaced=False, trns=None, palette=False):
    channels = CHANNELS[color_type]
    limit = (1 << depth) - 1
    pixels = [[[(x * 7 + y * 13 + c * 5) % (limit + 1) for c in range(channels)]
               for x in range(WIDTH)] for y in range(HEIGHT)]
    if interlaced:
        raw = b""
        for x0, y0, dx, dy in PASSES:
            columns = range(x0, WIDTH, dx)
            for y in range(y0, HEIGHT, dy):
                if len(columns):
                    raw += packed_row([s for x in columns for s in pixels[y][x]], depth)
    else:
        raw = b"".join(packed_row([s for pixel in row for s in pixel], depth) for row in pixels)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, color_type, 0, 0,
                                       1 if interlaced else 0))
    if palette:
        data += chunk(b"PLTE", bytes((i * 40 + c * 90) % 256 for i in range(1 << depth)
                                     for c in range(3)))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    return data + chunk(b"IEND", b"")


def tga(image_type, bits, top=False, alpha_bits=0):
    pixels = [(x * 37 + y * 91) & 0xFFFFFFFF for y in range(HEIGHT) for x in range(WIDTH)]
    pixels = [p | ((p * 3) & 0xFF) << 24 for p in pixels]
    size = bits // 8
    stored = [pixels[y * WIDTH + x] for y in (range(HEIGHT) if top else reversed(range(HEIGHT)))
              for x in range(WIDTH)]
    as_bytes = [p.to_bytes(4, "little")[:size] for p in stored]
    if image_type >= 8:
        body = b""
        index = 0
        while index < len(as_bytes):
            run = 1
            while index + run < len(as_bytes) and run < 128 and as_bytes[index + run] == as_bytes[index]:
                run += 1
            if run > 1:
                body += bytes([0x80 | (run - 1)]) + as_bytes[index]
            else:
                body += bytes([0]) + as_bytes[index]
            index += run
    else:
        body = b"".join(as_bytes)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, WIDTH, HEIGHT, bits,
                         alpha_bits | (0x20 if top else 0))
    return header + body


def main():
    png_dir = HERE / "corpus" / "png"
    tga_dir = HERE / "corpus" / "tga"
    png_dir.mkdir(parents=True, exist_ok=True)
    tga_dir.mkdir(parents=True, exist_ok=True)
    seeds = {
        "grey1.png": png(0, 1), "grey2.png": png(0, 2), "grey4.png": png(0, 4),
        "grey8.png": png(0, 8), "grey16.png": png(0, 16),
        "grey8-trns.png": png(0, 8, trns=struct.pack(">H", 7)),
        "rgb8.png": png(2, 8), "rgb16.png": png(2, 16),
        "rgb8-trns.png": png(2, 8, trns=struct.pack(">HHH", 0, 5, 10)),
        "palette1.png": png(3, 1, palette=True), "palette4.png": png(3, 4, palette=True),
        "palette8-trns.png": png(3, 8, trns=bytes([0, 128, 255, 9]), palette=True),
        "grey-alpha8.png": png(4, 8), "grey-alpha16.png": png(4, 16),
        "rgba8.png": png(6, 8), "rgba16.png": png(6, 16),
        "rgba8-interlaced.png": png(6, 8, interlaced=True),
        "grey2-interlaced.png": png(0, 2, interlaced=True),
    }
    for name, data in seeds.items():
        (png_dir / name).write_bytes(data)
    tgas = {
        "rgb24.tga": tga(2, 24), "rgb24-top.tga": tga(2, 24, top=True),
        "rgba32.tga": tga(2, 32, alpha_bits=8), "rgba32-rle.tga": tga(10, 32),
        "rgb24-rle-top.tga": tga(10, 24, top=True), "grey8.tga": tga(3, 8),
        "grey8-rle.tga": tga(11, 8),
    }
    for name, data in tgas.items():
        (tga_dir / name).write_bytes(data)


if __name__ == "__main__":
    main()
