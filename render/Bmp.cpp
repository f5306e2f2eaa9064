#include "render/Bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionBitfields = 3;
constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kOs2HeaderSize = 12;
// The largest prefix the header, the masks after a 40-byte header and a 256-entry palette need.
constexpr size_t kHeaderReadSize = 14 + 124 + 12 + 256 * 4;

// The header bytes, as read through the stream, and bounds-checked little-endian fields in them;
// fields past the end read as 0 and mark the header as short.
struct HeaderFields {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    bool shortRead = false;
};

uint32_t ReadUnsigned(HeaderFields& cursor, size_t offset, size_t width) {
    if (offset > cursor.size || cursor.size - offset < width) {
        cursor.shortRead = true;
        return 0;
    }
    uint32_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value |= uint32_t{cursor.bytes[offset + index]} << (8 * index);
    }
    return value;
}

// One colour channel of a bit-field pixel: mask, shift down to bit 0, then the top 8 bits of
// what remains, widened to 8 bits through a table.
struct Channel {
    uint32_t mask = 0;
    int32_t shift = 0;
    int32_t drop = 0;
    std::array<uint8_t, 256> widen = {};
};

// Widens a value of `bits` bits (1 to 8) to 8 bits by repeating its bits from the top, so that
// all-zero stays 0 and all-one becomes 255.
uint8_t WidenToEightBits(uint32_t value, int32_t bits) {
    uint32_t result = 0;
    for (int32_t position = 8 - bits; position > -bits; position -= bits) {
        result |= position >= 0 ? value << position : value >> -position;
    }
    return static_cast<uint8_t>(result & 0xFFu);
}

Channel MakeChannel(uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    if (mask == 0) {
        return channel;  // The table stays all zero: a missing channel reads as 0.
    }
    channel.shift = std::countr_zero(mask);
    // Bits between the lowest and the highest set bit; a mask with holes keeps its span.
    const int32_t bits = 32 - std::countl_zero(mask) - channel.shift;
    const int32_t kept = std::min(bits, 8);
    channel.drop = bits - kept;
    for (uint32_t value = 0; value < (1u << kept); ++value) {
        channel.widen[value] = WidenToEightBits(value, kept);
    }
    return channel;
}

inline uint32_t ChannelValue(const Channel& channel, uint32_t pixel) {
    return channel.widen[((pixel & channel.mask) >> channel.shift) >> channel.drop];
}

enum class RowKind { kPalette, kRgb24, kArgb32Copy, kRgb32NoAlpha, kFields16, kFields32 };

struct PixelFormat {
    RowKind kind = RowKind::kPalette;
    int32_t bits = 0;
    std::array<uint32_t, 256> palette = {};
    Channel red;
    Channel green;
    Channel blue;
    Channel alpha;
};

inline uint32_t FieldsPixel(const PixelFormat& format, uint32_t pixel, uint32_t alpha) {
    return alpha << 24 | ChannelValue(format.red, pixel) << 16 |
           ChannelValue(format.green, pixel) << 8 | ChannelValue(format.blue, pixel);
}

// Converts the first `count` pixels of one stored row; the caller has checked that their bytes
// are present.
void DecodeRow(const PixelFormat& format, const uint8_t* bytes, size_t count, uint32_t* out) {
    switch (format.kind) {
        case RowKind::kPalette: {
            const uint32_t bits = static_cast<uint32_t>(format.bits);
            const uint32_t perByte = 8 / bits;
            const uint32_t valueMask = (1u << bits) - 1;
            for (size_t index = 0; index < count; ++index) {
                // The leftmost pixel sits in the highest bits of its byte.
                const uint32_t slot = static_cast<uint32_t>(index % perByte);
                const uint32_t shift = 8 - bits * (slot + 1);
                out[index] = format.palette[(bytes[index / perByte] >> shift) & valueMask];
            }
            break;
        }
        case RowKind::kRgb24:
            for (size_t index = 0; index < count; ++index) {
                const uint8_t* pixel = bytes + index * 3;
                out[index] =
                    0xFF000000u | uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
            }
            break;
        case RowKind::kArgb32Copy:
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out, bytes, count * 4);
            } else {
                for (size_t index = 0; index < count; ++index) {
                    const uint8_t* pixel = bytes + index * 4;
                    out[index] = uint32_t{pixel[3]} << 24 | uint32_t{pixel[2]} << 16 |
                                 uint32_t{pixel[1]} << 8 | pixel[0];
                }
            }
            break;
        case RowKind::kRgb32NoAlpha:
            for (size_t index = 0; index < count; ++index) {
                const uint8_t* pixel = bytes + index * 4;
                out[index] = uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
            }
            break;
        case RowKind::kFields16:
            for (size_t index = 0; index < count; ++index) {
                const uint32_t pixel = bytes[index * 2] | uint32_t{bytes[index * 2 + 1]} << 8;
                out[index] = FieldsPixel(format, pixel, 0xFFu);
            }
            break;
        case RowKind::kFields32:
            for (size_t index = 0; index < count; ++index) {
                const uint8_t* pixel = bytes + index * 4;
                const uint32_t value = pixel[0] | uint32_t{pixel[1]} << 8 |
                                       uint32_t{pixel[2]} << 16 | uint32_t{pixel[3]} << 24;
                out[index] = FieldsPixel(format, value, ChannelValue(format.alpha, value));
            }
            break;
    }
}

// Picks the row conversion for the masks; plain byte layouts get their own loops.
RowKind ChooseRowKind(int32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    if (bits <= 8) {
        return RowKind::kPalette;
    }
    if (bits == 24) {
        return RowKind::kRgb24;
    }
    if (bits == 16) {
        return RowKind::kFields16;
    }
    const bool byteChannels = red == 0x00FF0000u && green == 0x0000FF00u && blue == 0x000000FFu;
    if (byteChannels && alpha == 0xFF000000u) {
        return RowKind::kArgb32Copy;
    }
    if (byteChannels && alpha == 0) {
        return RowKind::kRgb32NoAlpha;
    }
    return RowKind::kFields32;
}

// What the headers say about the picture, once checked.
struct BmpHeader {
    int64_t pixelOffset = 0;
    uint32_t infoSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // Negative: stored top-down.
    int32_t bits = 0;
    uint32_t compression = kCompressionRgb;
    uint32_t colorsUsed = 0;
    int64_t paletteEntrySize = 4;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
};

// Reads and checks the file and info headers and the masks. Returns false, with the reason, for
// anything this loader does not take, including a file that ends inside its headers.
bool ReadBmpHeader(HeaderFields& cursor, BmpHeader* header, std::string& reason) {
    if (ReadUnsigned(cursor, 0, 1) != 'B' || ReadUnsigned(cursor, 1, 1) != 'M') {
        reason = "not a BMP file";
        return false;
    }
    header->pixelOffset = ReadUnsigned(cursor, 10, 4);
    header->infoSize = ReadUnsigned(cursor, 14, 4);
    uint32_t planes = 0;
    if (header->infoSize == kOs2HeaderSize) {
        // The OS/2 header: 16-bit unsigned sizes, always bottom-up, three-byte palette entries.
        header->width = ReadUnsigned(cursor, 18, 2);
        header->height = ReadUnsigned(cursor, 20, 2);
        planes = ReadUnsigned(cursor, 22, 2);
        header->bits = static_cast<int32_t>(ReadUnsigned(cursor, 24, 2));
        header->paletteEntrySize = 3;
    } else if (header->infoSize == 40 || header->infoSize == 52 || header->infoSize == 56 ||
               header->infoSize == 108 || header->infoSize == 124) {
        header->width = static_cast<int32_t>(ReadUnsigned(cursor, 18, 4));
        header->height = static_cast<int32_t>(ReadUnsigned(cursor, 22, 4));
        planes = ReadUnsigned(cursor, 26, 2);
        header->bits = static_cast<int32_t>(ReadUnsigned(cursor, 28, 2));
        header->compression = ReadUnsigned(cursor, 30, 4);
        header->colorsUsed = ReadUnsigned(cursor, 46, 4);
    } else {
        reason = cursor.shortRead
                     ? "the BMP ends inside its header"
                     : "BMP info header of " + std::to_string(header->infoSize) + " bytes";
        return false;
    }
    const int32_t bits = header->bits;
    if (planes != 1 || header->width < 1 || header->height == 0 ||
        header->height == std::numeric_limits<int32_t>::min()) {
        reason = cursor.shortRead ? "the BMP ends inside its header" : "bad BMP size or planes";
        return false;
    }
    // A header is a claim: a picture larger than any image may be is refused before anything is
    // read or made for it, as PNG and TGA pictures are, and the page lookup goes on to its next
    // file.
    const int64_t rows = header->height < 0 ? -header->height : header->height;
    if (header->width * rows > kMaxImagePixels) {
        reason = "BMP of " + std::to_string(header->width) + "x" + std::to_string(rows) +
                 " pixels, more than 2^28";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        reason = "BMP of " + std::to_string(bits) + " bits per pixel";
        return false;
    }
    if (header->compression != kCompressionRgb &&
        !(header->compression == kCompressionBitfields && (bits == 16 || bits == 32))) {
        reason = "BMP compression " + std::to_string(header->compression);
        return false;
    }
    // Masks: given by the file with bit fields (after a 40-byte header, inside the larger ones,
    // at the same place either way; alpha only from 56 bytes on), defaults otherwise.
    if (header->compression == kCompressionBitfields) {
        header->redMask = ReadUnsigned(cursor, 54, 4);
        header->greenMask = ReadUnsigned(cursor, 58, 4);
        header->blueMask = ReadUnsigned(cursor, 62, 4);
        header->alphaMask = header->infoSize >= 56 ? ReadUnsigned(cursor, 66, 4) : 0;
    } else if (bits == 16) {
        header->redMask = 0x7C00u;
        header->greenMask = 0x03E0u;
        header->blueMask = 0x001Fu;
    } else {
        header->redMask = 0x00FF0000u;
        header->greenMask = 0x0000FF00u;
        header->blueMask = 0x000000FFu;
        header->alphaMask = 0xFF000000u;
    }
    if (cursor.shortRead) {
        reason = "the BMP ends inside its header";
        return false;
    }
    return true;
}

// Prepares the row conversion, palette included. Returns false when the file ends inside the
// palette.
bool MakePixelFormat(HeaderFields& cursor, const BmpHeader& header, PixelFormat* format) {
    format->bits = header.bits;
    format->kind = ChooseRowKind(header.bits, header.redMask, header.greenMask, header.blueMask,
                                 header.alphaMask);
    format->red = MakeChannel(header.redMask);
    format->green = MakeChannel(header.greenMask);
    format->blue = MakeChannel(header.blueMask);
    format->alpha = MakeChannel(header.alphaMask);
    if (header.bits > 8) {
        return true;
    }
    // The palette holds what the header announces, but never more than the bit count can index
    // and never more than fits before the pixel data. Indexes beyond it give opaque black.
    const bool masksAfterHeader =
        header.infoSize == 40 && header.compression == kCompressionBitfields;
    const int64_t paletteStart = kFileHeaderSize + header.infoSize + (masksAfterHeader ? 12 : 0);
    const int64_t maxEntries = int64_t{1} << header.bits;
    const int64_t announced = header.colorsUsed == 0 ? maxEntries : header.colorsUsed;
    const int64_t room =
        std::max<int64_t>(0, header.pixelOffset - paletteStart) / header.paletteEntrySize;
    const int64_t entries = std::min({announced, maxEntries, room});
    format->palette.fill(0xFF000000u);
    for (int64_t entry = 0; entry < entries; ++entry) {
        const size_t offset = static_cast<size_t>(paletteStart + entry * header.paletteEntrySize);
        const uint32_t blue = ReadUnsigned(cursor, offset, 1);
        const uint32_t green = ReadUnsigned(cursor, offset + 1, 1);
        const uint32_t red = ReadUnsigned(cursor, offset + 2, 1);
        format->palette[static_cast<size_t>(entry)] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
    return !cursor.shortRead;
}

// How many bytes of a stored row hold the pixels that land in the image.
int64_t RowBytesInImage(const BmpHeader& header, const Image& image) {
    return (std::min<int64_t>(image.width, header.width) * header.bits + 7) / 8;
}

// Converts the stored rows that the image has room for, noting in covered what each row
// received. The pixel data starts at start + pixelOffset of the stream; rows of a file are read
// into rowBuffer, which already has room for one. Returns false when any of the rows is cut short
// by the end of the file; every pixel whose bytes are present is written all the same.
bool CopyRows(ByteStream& stream, uint64_t start, const BmpHeader& header,
              const PixelFormat& format, Image* image, std::vector<uint8_t>& rowBuffer,
              std::vector<int32_t>& covered) {
    // All sizes in 64 bits: a row of 2^31 - 1 pixels at 32 bits is about 8 GiB.
    const int64_t stride = (header.width * header.bits + 31) / 32 * 4;
    const bool topDown = header.height < 0;
    const int64_t rowCount = topDown ? -header.height : header.height;
    const int64_t columns = std::min<int64_t>(image->width, header.width);
    const int64_t rows = std::min<int64_t>(image->height, rowCount);
    const int64_t bytesPerRow = RowBytesInImage(header, *image);
    const uint64_t dataStart = start + static_cast<uint64_t>(header.pixelOffset);
    const int64_t dataSize =
        stream.size > dataStart ? static_cast<int64_t>(stream.size - dataStart) : 0;
    // Stored rows that begin inside the file. Checking against this count before multiplying
    // keeps row offsets of huge claimed pictures from overflowing.
    const int64_t storedRows = dataSize == 0 ? 0 : (dataSize - 1) / stride + 1;

    bool complete = true;
    for (int64_t row = 0; row < rows; ++row) {
        const int64_t storedRow = topDown ? row : rowCount - 1 - row;
        const uint8_t* rowBytes = nullptr;
        size_t present = 0;
        if (storedRow < storedRows &&
            SeekBytes(stream, dataStart + static_cast<uint64_t>(storedRow * stride))) {
            present = ViewBytes(stream, static_cast<size_t>(bytesPerRow), rowBuffer, &rowBytes);
        }
        if (present < static_cast<size_t>(bytesPerRow)) {
            complete = false;
        }
        // Only pixels whose bytes are all present are written.
        const size_t count = static_cast<size_t>(
            std::min<int64_t>(columns, static_cast<int64_t>(present) * 8 / header.bits));
        if (count > 0) {
            DecodeRow(format, rowBytes, count,
                      image->pixels.data() + static_cast<size_t>(row) * image->width);
            covered[static_cast<size_t>(row)] = static_cast<int32_t>(count);
        }
    }
    return complete;
}

// How many rows of the picture, from its top, an image made to fit needs for the rows the file
// holds: top-down, the rows stored. Bottom-up, a file cut short holds the picture's bottom rows,
// and an image holds its rows from the top: the image is made whole only where the rows the
// file holds fill at least half of it, so that it never takes more than twice the memory of what
// the file holds; otherwise it is one row, and nothing of the file is shown (a 154-byte file
// that claims 16384 x 16384 pixels would take 1 GiB for its one row).
int64_t RowsTheFileFills(const ByteStream& stream, uint64_t start, const BmpHeader& header,
                         int64_t imageHeight) {
    const int64_t stride = (header.width * header.bits + 31) / 32 * 4;
    const int64_t rowCount = header.height < 0 ? -header.height : header.height;
    const uint64_t dataStart = start + static_cast<uint64_t>(header.pixelOffset);
    const int64_t dataSize =
        stream.size > dataStart ? static_cast<int64_t>(stream.size - dataStart) : 0;
    const int64_t storedRows = std::min(rowCount, dataSize == 0 ? 0 : (dataSize - 1) / stride + 1);
    if (header.height < 0) {
        return storedRows;
    }
    const int64_t rowsNeeded = std::min(rowCount, imageHeight);
    const int64_t rowsHeld = rowsNeeded - (rowCount - storedRows);
    return rowsHeld * 2 < rowsNeeded ? 1 : rowCount;
}

DecodeResult Refused(std::string reason) {
    return DecodeResult{DecodeStatus::kRefused, std::move(reason)};
}
}  // namespace

DecodeResult DecodeBmp(ByteStream& stream, Image* image) {
    if (!CanDecodeInto(image)) {
        return Refused("no image to decode into");
    }
    const uint64_t start = stream.position;
    std::vector<uint8_t> headerBuffer;
    const uint8_t* headerBytes = nullptr;
    BmpHeader header;
    PixelFormat format;
    std::vector<uint8_t> rowBuffer;
    std::vector<int32_t> covered;
    std::string reason;
    int64_t rowsWanted = 0;
    try {
        const size_t headerSize = ViewBytes(stream, kHeaderReadSize, headerBuffer, &headerBytes);
        HeaderFields cursor{headerBytes, headerSize, false};
        // Refused, or cut short before any pixel: the image is untouched.
        if (!ReadBmpHeader(cursor, &header, reason)) {
            return Refused(reason);
        }
        if (!MakePixelFormat(cursor, header, &format)) {
            return Refused("the BMP ends inside its palette");
        }
        // Rows cut off by fitting the image to the file are rows the file lacks: the BMP still
        // ends early.
        rowsWanted = std::min<int64_t>(image->height, header.height < 0 ? -header.height
                                                                        : header.height);
        if (!FitImageToPicture(*image, header.width,
                               RowsTheFileFills(stream, start, header, image->height))) {
            return Refused(kOverPagePixelsReason);
        }
        // Everything the rows need is made before the image is touched: a file's rows are read
        // into one buffer (bytes in memory are read where they lie).
        if (stream.data == nullptr) {
            ReserveViewBuffer(rowBuffer, static_cast<size_t>(RowBytesInImage(header, *image)));
        }
        covered.assign(static_cast<size_t>(image->height), 0);
    } catch (const std::bad_alloc&) {
        return Refused("out of memory");
    }
    if (!ProvidePixels(*image)) {
        return Refused("out of memory");
    }
    image->rule = DrawRule::kMaskColor;
    const bool complete = CopyRows(stream, start, header, format, image, rowBuffer, covered) &&
                          image->height >= rowsWanted;
    image->coveredColumns.swap(covered);
    // The header's sizes are within the largest image, so they fit 32 bits.
    const auto width = static_cast<int32_t>(header.width);
    const auto height = static_cast<int32_t>(header.height < 0 ? -header.height : header.height);
    if (!complete) {
        return DecodeResult{DecodeStatus::kEndedEarly, "the BMP ends early", width, height};
    }
    return DecodeResult{DecodeStatus::kComplete, "", width, height};
}
