#include "RenderBmpWriter.h"

#include <algorithm>

namespace {

void PutLittleEndian(std::string& bytes, size_t offset, uint64_t value, size_t width) {
    if (bytes.size() < offset + width) {
        bytes.resize(offset + width, '\0');
    }
    for (size_t index = 0; index < width; ++index) {
        bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFFu);
    }
}

}  // namespace

std::string MakeBmp(const BmpSpec& spec) {
    std::string bytes(14 + spec.infoSize, '\0');
    bytes.replace(0, std::min<size_t>(2, spec.signature.size()), spec.signature, 0, 2);
    PutLittleEndian(bytes, 14, spec.infoSize, 4);
    if (spec.infoSize == 12) {
        PutLittleEndian(bytes, 18, static_cast<uint16_t>(spec.width), 2);
        PutLittleEndian(bytes, 20, static_cast<uint16_t>(spec.height), 2);
        PutLittleEndian(bytes, 22, spec.planes, 2);
        PutLittleEndian(bytes, 24, spec.bits, 2);
    } else {
        PutLittleEndian(bytes, 18, static_cast<uint32_t>(spec.width), 4);
        PutLittleEndian(bytes, 22, static_cast<uint32_t>(spec.height), 4);
        PutLittleEndian(bytes, 26, spec.planes, 2);
        PutLittleEndian(bytes, 28, spec.bits, 2);
        PutLittleEndian(bytes, 30, spec.compression, 4);
        PutLittleEndian(bytes, 46, spec.colorsUsed, 4);
    }
    // Masks sit at offset 54 either inside the header or, for 40 bytes, right after it.
    const bool masksAfterHeader = spec.infoSize == 40 && spec.compression == 3;
    const size_t maskRoom = masksAfterHeader      ? 3
                            : spec.infoSize >= 52 ? (spec.infoSize - 40) / 4
                                                  : 0;
    for (size_t index = 0; index < std::min(maskRoom, spec.masks.size()); ++index) {
        PutLittleEndian(bytes, 54 + 4 * index, spec.masks[index], 4);
    }
    if (masksAfterHeader) {
        bytes.resize(std::max<size_t>(bytes.size(), 66), '\0');
    }
    for (uint32_t entry : spec.palette) {
        const size_t offset = bytes.size();
        PutLittleEndian(bytes, offset, entry, spec.infoSize == 12 ? 3 : 4);
    }
    const int64_t pixelOffset =
        spec.pixelOffset >= 0 ? spec.pixelOffset : static_cast<int64_t>(bytes.size());
    PutLittleEndian(bytes, 10, static_cast<uint64_t>(pixelOffset), 4);
    bytes.resize(std::max<size_t>(bytes.size(), static_cast<size_t>(pixelOffset)), '\0');
    bytes.resize(static_cast<size_t>(pixelOffset));
    for (const std::vector<uint8_t>& row : spec.rows) {
        bytes.append(row.begin(), row.end());
        bytes.append((4 - row.size() % 4) % 4, '\0');
    }
    PutLittleEndian(bytes, 2, bytes.size(), 4);
    return bytes;
}
