/*
 * Builds a BMP file in memory from a recipe, without checking that its values agree, so tests can
 * also produce contradictory headers. The string grows in file order: header, masks, palette, then
 * pixel rows, each starting where the previous part ended. The total size is written last, once
 * the rows are in.
 */
#include "RenderBmpWriter.h"

#include <algorithm>

namespace {

// Grows the string with zeros if the value ends past it, so writing at offset size() appends.
// 0x0102 with width 2 becomes the bytes 02 01.
void PutLittleEndian(std::string& bytes, size_t offset, uint64_t value, size_t width) {
    if (bytes.size() < offset + width) {
        bytes.resize(offset + width, '\0');
    }
    for (size_t index = 0; index < width; ++index) {
        bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFFu);
    }
}

}  // namespace

std::string MakeBmp(const BmpRecipe& fields) {
    std::string bytes(14 + fields.infoSize, '\0');
    bytes.replace(0, std::min<size_t>(2, fields.signature.size()), fields.signature, 0, 2);
    PutLittleEndian(bytes, 14, fields.infoSize, 4);
    if (fields.infoSize == 12) {
        PutLittleEndian(bytes, 18, static_cast<uint16_t>(fields.width), 2);
        PutLittleEndian(bytes, 20, static_cast<uint16_t>(fields.height), 2);
        PutLittleEndian(bytes, 22, fields.planes, 2);
        PutLittleEndian(bytes, 24, fields.bits, 2);
    } else {
        PutLittleEndian(bytes, 18, static_cast<uint32_t>(fields.width), 4);
        PutLittleEndian(bytes, 22, static_cast<uint32_t>(fields.height), 4);
        PutLittleEndian(bytes, 26, fields.planes, 2);
        PutLittleEndian(bytes, 28, fields.bits, 2);
        PutLittleEndian(bytes, 30, fields.compression, 4);
        PutLittleEndian(bytes, 46, fields.colorsUsed, 4);
    }
    // Masks sit at offset 54 either inside the header or, for 40 bytes, right after it.
    const bool masksAfterHeader = fields.infoSize == 40 && fields.compression == 3;
    // A 52-byte header has room for (52 - 40) / 4 = 3 masks, a 56-byte one for 4; surplus masks
    // are dropped.
    const size_t maskRoom = masksAfterHeader        ? 3
                            : fields.infoSize >= 52 ? (fields.infoSize - 40) / 4
                                                    : 0;
    for (size_t index = 0; index < std::min(maskRoom, fields.masks.size()); ++index) {
        PutLittleEndian(bytes, 54 + 4 * index, fields.masks[index], 4);
    }
    // Keeps room for three masks, 54 + 12 = 66, even when fewer are given, so the palette starts
    // after them.
    if (masksAfterHeader) {
        bytes.resize(std::max<size_t>(bytes.size(), 66), '\0');
    }
    for (uint32_t entry : fields.palette) {
        const size_t offset = bytes.size();
        PutLittleEndian(bytes, offset, entry, fields.infoSize == 12 ? 3 : 4);
    }
    const int64_t pixelOffset =
        fields.pixelOffset >= 0 ? fields.pixelOffset : static_cast<int64_t>(bytes.size());
    PutLittleEndian(bytes, 10, static_cast<uint64_t>(pixelOffset), 4);
    // Pads with zeros up to the pixel data, or cuts the palette short where it claims to begin.
    bytes.resize(static_cast<size_t>(pixelOffset), '\0');
    for (const std::vector<uint8_t>& row : fields.rows) {
        bytes.append(row.begin(), row.end());
        // The outer % 4 leaves full rows alone: 9 bytes get 3 zeros, 8 get none.
        bytes.append((4 - row.size() % 4) % 4, '\0');
    }
    PutLittleEndian(bytes, 2, bytes.size(), 4);
    return bytes;
}
