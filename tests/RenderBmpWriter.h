#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds small BMP files byte by byte for decoder tests, so every header field can be set to
// exactly what a case needs, sane or not.
struct BmpRecipe {
    std::string signature = "BM";
    uint32_t infoSize = 40;  // 12 writes the OS/2 header (16-bit sizes, 3-byte palette entries).
    int32_t width = 1;
    int32_t height = 1;  // Negative: top-down.
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    // Red, green, blue and alpha masks. With a 40-byte header the first three follow the header
    // when compression is 3; larger headers hold as many as they have room for.
    std::vector<uint32_t> masks;
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries, written as the header kind wants.
    int64_t pixelOffset = -1;       // -1: right after the palette.
    // Stored rows in file order (bottom row first for bottom-up pictures), each padded with
    // zeros to a multiple of four bytes.
    std::vector<std::vector<uint8_t>> rows;
};

// Returns the bytes of the file the fields describe.
std::string MakeBmp(const BmpRecipe& fields);
