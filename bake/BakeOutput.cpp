// The output files of glyphbake: the BMP pages and the descriptor, written all or nothing.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bake/GlyphBake.h"

void AppendLittleEndian(std::string& bytes, uint32_t value, int byteCount) {
    for (int index = 0; index < byteCount; ++index) {
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
}

std::string EncodeBmp32(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    constexpr uint32_t kHeaderSize = 14 + 40;
    // Callers keep width and height within kBakeMaxPageSide, so the sizes fit 32 bits.
    const uint32_t imageSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    std::string bytes;
    bytes.reserve(kHeaderSize + imageSize);
    bytes += "BM";
    AppendLittleEndian(bytes, kHeaderSize + imageSize, 4);
    AppendLittleEndian(bytes, 0, 4);  // Reserved.
    AppendLittleEndian(bytes, kHeaderSize, 4);
    AppendLittleEndian(bytes, 40, 4);
    AppendLittleEndian(bytes, static_cast<uint32_t>(width), 4);
    AppendLittleEndian(bytes, static_cast<uint32_t>(height), 4);  // Positive: bottom-up.
    AppendLittleEndian(bytes, 1, 2);                              // Planes.
    AppendLittleEndian(bytes, 32, 2);                             // Bits per pixel.
    AppendLittleEndian(bytes, 0, 4);                              // Uncompressed.
    AppendLittleEndian(bytes, imageSize, 4);
    AppendLittleEndian(bytes, 2835, 4);  // 72 dots per inch, as metres.
    AppendLittleEndian(bytes, 2835, 4);
    AppendLittleEndian(bytes, 0, 4);  // No palette.
    AppendLittleEndian(bytes, 0, 4);
    const size_t rowLength = static_cast<size_t>(width);
    for (int32_t row = height - 1; row >= 0; --row) {
        for (size_t column = 0; column < rowLength; ++column) {
            // Stored as B, G, R, A: the little-endian form of 0xAARRGGBB.
            AppendLittleEndian(bytes, pixels[static_cast<size_t>(row) * rowLength + column], 4);
        }
    }
    return bytes;
}

std::vector<std::string> PageFileNames(const BakedFont& font) {
    return font.pageFiles.empty() ? std::vector<std::string>{font.pageFile} : font.pageFiles;
}

PageChannels ChannelsOf(const BakedFont& font) {
    if (font.image == BakeImage::kBmp) {
        return PageChannels{4, 0, 0, 0};
    }
    // An outline's colours are in the picture itself: its channels are RGBA colour.
    if (font.outline > 0) {
        return PageChannels{0, 0, 0, 0};
    }
    return PageChannels{0, 4, 4, 4};
}

bool DerivePagePath(const std::string& outPath, std::string& pageFile, std::string& pagePath,
                    std::string& error, BakeImage image, int32_t page, int32_t pageCount) {
    const size_t slash = outPath.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : outPath.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
    // The descriptor's extension, whichever form it names (.fnt, .xml, .json), is not the page's:
    // "sdf.json" gives "sdf_0.png". A name that starts with its only dot has none.
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < stem.size()) {
        stem.resize(dot);
    }
    if (stem.empty() || stem == "." || stem == "..") {
        error = "the output \"" + outPath + "\" names no file";
        return false;
    }
    // The name goes into a quoted field of one descriptor line.
    for (const char byte : stem) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 32 || value == 127 || byte == '"') {
            error = "the output name \"" + outPath +
                    "\" holds a quote or control character, which a descriptor cannot carry";
            return false;
        }
    }
    const char* extension = image == BakeImage::kPng   ? ".png"
                            : image == BakeImage::kTga ? ".tga"
                                                       : ".bmp";
    std::string number = std::to_string(page);
    if (pageCount > 10) {
        number.insert(0, std::to_string(pageCount - 1).size() - number.size(), '0');
    }
    pageFile = stem + "_" + number + extension;
    pagePath = directory + pageFile;
    return true;
}

bool WriteFilesInPlace(const std::vector<OutputFile>& files, std::string& error) {
    return WriteFilesInPlace(
        files.size(), [&files](size_t index) { return files[index]; }, error);
}

bool WriteFilesInPlace(size_t count, const std::function<OutputFile(size_t)>& make,
                       std::string& error, const OutputRules& rules) {
    // Each file stays without a name until all are written; then all go into place as one set,
    // so that a failure or an interruption leaves either the earlier bake or this one whole.
    std::vector<PendingFile> pending(count);
    OutputFailure failure;
    for (size_t index = 0; index < count; ++index) {
        const OutputFile file = make(index);
        if (file.path.empty()) {
            error = "cannot encode the page image";
            return false;
        }
        if (!BeginPendingFile(pending[index], file.path, rules, failure) ||
            !WritePendingFile(pending[index], file.bytes, failure)) {
            error = BakeOutputError(failure);
            return false;
        }
    }
    if (!PlaceAndKeepPendingFiles(pending, failure)) {
        error = BakeOutputError(failure);
        return false;
    }
    return true;
}

std::string BakeOutputError(const OutputFailure& failure) {
    if (failure.fault == OutputFault::kCannotWrite) {
        return "cannot write " + failure.path + ": " + std::strerror(failure.errorNumber);
    }
    return DescribeOutputFailure(failure);
}
