#include "render/Tga.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "render/ScratchBudget.h"

namespace {

constexpr size_t kHeaderSize = 18;

// The header fields this loader decides by; stb_image reads the file itself.
struct TgaHeader {
    uint32_t idLength = 0;
    uint32_t colorMapType = 0;
    uint32_t imageType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t descriptor = 0;
};

uint32_t Little16(const uint8_t* bytes) {
    return bytes[0] | uint32_t{bytes[1]} << 8;
}

TgaHeader ParseHeader(const uint8_t (&bytes)[kHeaderSize]) {
    TgaHeader header;
    header.idLength = bytes[0];
    header.colorMapType = bytes[1];
    header.imageType = bytes[2];
    header.width = Little16(bytes + 12);
    header.height = Little16(bytes + 14);
    header.bits = bytes[16];
    header.descriptor = bytes[17];
    return header;
}

// Why the header is of a kind this loader does not read; empty when it is one.
std::string RefusalOf(const TgaHeader& header) {
    const bool trueColor = header.imageType == 2 || header.imageType == 10;
    const bool grey = header.imageType == 3 || header.imageType == 11;
    if (header.colorMapType != 0) {
        return "TGA with a colour map";
    }
    if (!trueColor && !grey) {
        return "TGA of image type " + std::to_string(header.imageType);
    }
    if ((trueColor && header.bits != 24 && header.bits != 32) || (grey && header.bits != 8)) {
        return "TGA of " + std::to_string(header.bits) + " bits per pixel";
    }
    // Bit 4: pixels from right to left; bits 6 and 7: interleaved rows. stb_image would read
    // such pictures as if stored plainly, so mirrored or shuffled.
    if ((header.descriptor & 0xD0u) != 0) {
        return "TGA with its pixels stored right to left or interleaved";
    }
    if (header.width == 0 || header.height == 0) {
        return "TGA of no pixels";
    }
    return {};
}

// stb_image reads through these. A read asked for at the end of the bytes means the decoder
// needs more than the file holds: stb_image itself would go on with zeros.
struct TgaSource {
    ByteStream* stream = nullptr;
    bool ranOut = false;
};

int ReadTgaBytes(void* user, char* data, int size) {
    auto* source = static_cast<TgaSource*>(user);
    const size_t got = size > 0 ? ReadBytes(*source->stream, data, static_cast<size_t>(size)) : 0;
    if (got == 0 && size > 0) {
        source->ranOut = true;
    }
    return static_cast<int>(got);
}

void SkipTgaBytes(void* user, int count) {
    auto* source = static_cast<TgaSource*>(user);
    if (count > 0 && !SkipBytes(*source->stream, static_cast<uint64_t>(count))) {
        source->ranOut = true;
    }
}

int AtTgaEnd(void* user) {
    const ByteStream& stream = *static_cast<TgaSource*>(user)->stream;
    return stream.position >= stream.size ? 1 : 0;
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

DecodeResult Refused(const std::string& reason) {
    return DecodeResult{DecodeStatus::kRefused, reason};
}

}  // namespace

DecodeResult DecodeTga(ByteStream& stream, Image* image) {
    if (!CanDecodeInto(image)) {
        return Refused("no image to decode into");
    }
    // Lasts until stb_image's picture is freed.
    ScratchReservation reservation;
    const uint64_t start = stream.position;
    uint8_t headerBytes[kHeaderSize] = {};
    if (ReadBytes(stream, headerBytes, kHeaderSize) != kHeaderSize) {
        return Refused("the TGA ends inside its header");
    }
    const TgaHeader header = ParseHeader(headerBytes);
    const std::string refusal = RefusalOf(header);
    if (!refusal.empty()) {
        return Refused(refusal);
    }
    const uint64_t pixelCount = uint64_t{header.width} * header.height;
    if (pixelCount > static_cast<uint64_t>(kMaxImagePixels)) {
        return Refused("TGA of " + std::to_string(header.width) + "x" +
                       std::to_string(header.height) + " pixels, more than 2^28");
    }
    if (!FitImageToPicture(*image, header.width, header.height)) {
        return Refused(kOverPagePixelsReason);
    }
    // stb_image reads past the end of the file as zeros, without a word. Uncompressed pixels
    // have a known size; run-length packets hold at most 128 pixels each, in a count byte and
    // at least one pixel, so a file too short for the claim is refused before any decoding.
    const bool runLength = header.imageType >= 8;
    const uint64_t bytesPerPixel = header.bits / 8;
    const uint64_t dataStart = start + kHeaderSize + header.idLength;
    const uint64_t dataBytes = stream.size > dataStart ? stream.size - dataStart : 0;
    const uint64_t leastBytes =
        runLength ? (pixelCount + 127) / 128 * (1 + bytesPerPixel) : pixelCount * bytesPerPixel;
    if (dataBytes < leastBytes) {
        return Refused("the TGA ends early");
    }

    // stb_image decodes the whole picture, then converts it to four channels beside it.
    HoldScratch(reservation, static_cast<size_t>(pixelCount * (bytesPerPixel + 4)));
    // With its colour map type 0 the file is taken for no other format than TGA: every other
    // format stb_image tries first needs a different second byte.
    stream.position = start;
    TgaSource source{&stream, false};
    const stbi_io_callbacks callbacks = {ReadTgaBytes, SkipTgaBytes, AtTgaEnd};
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, StbFree> rgba(
        stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 4));
    if (rgba == nullptr) {
        const char* reason = stbi_failure_reason();
        return Refused(std::string("TGA: ") + (reason != nullptr ? reason : "not read"));
    }
    if (source.ranOut) {
        return Refused("the TGA ends early");
    }
    if (static_cast<uint32_t>(width) != header.width ||
        static_cast<uint32_t>(height) != header.height) {
        return Refused("TGA read at another size than its header gives");
    }
    std::vector<int32_t> covered;
    try {
        covered.assign(static_cast<size_t>(image->height), 0);
    } catch (const std::bad_alloc&) {
        return Refused("out of memory");
    }
    if (!ProvidePixels(*image)) {
        return Refused("out of memory");
    }
    const size_t columns = static_cast<size_t>(std::min(width, image->width));
    const size_t rows = static_cast<size_t>(std::min(height, image->height));
    for (size_t row = 0; row < rows; ++row) {
        const stbi_uc* from = rgba.get() + row * static_cast<size_t>(width) * 4;
        uint32_t* to = image->pixels.data() + row * static_cast<size_t>(image->width);
        for (size_t column = 0; column < columns; ++column) {
            const stbi_uc* pixel = from + column * 4;
            to[column] = uint32_t{pixel[3]} << 24 | uint32_t{pixel[0]} << 16 |
                         uint32_t{pixel[1]} << 8 | pixel[2];
        }
        covered[row] = static_cast<int32_t>(columns);
    }
    image->coveredColumns.swap(covered);
    image->rule = header.bits == 32  ? DrawRule::kAlphaBlend
                  : header.bits == 8 ? DrawRule::kGreyCoverage
                                     : DrawRule::kMaskColor;
    return DecodeResult{DecodeStatus::kComplete, "", width, height};
}
