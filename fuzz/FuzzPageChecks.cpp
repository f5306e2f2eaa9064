// The PNG, TGA and WebP page decoders on any bytes: the same outcome from memory and from a file,
// nothing written outside the overlap of picture and image, nothing left of a refused file, the
// rule the picture's kind gives, and every pixel the same whatever the size of the image.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/ByteStream.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "render/Image.h"
#include "render/PageDecoders.h"
#include "render/PageImage.h"
#include "render/Png.h"
#include "render/Tga.h"
#include "render/Webp.h"

#include <webp/decode.h>

namespace {

uint32_t BigEndian32(std::string_view bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index) {
        value = value << 8 | static_cast<unsigned char>(bytes[offset + index]);
    }
    return value;
}

uint32_t Little16(std::string_view bytes, size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) |
           uint32_t{static_cast<unsigned char>(bytes[offset + 1])} << 8;
}

// What a header says, read here apart from the decoders.
struct PictureClaim {
    bool known = false;
    int64_t width = 0;
    int64_t height = 0;
    int kind = 0;  // PNG: the colour type; TGA: the image type.
    int bits = 0;  // TGA: bits per pixel.
    bool topOrigin = false;
};

// The first IHDR chunk, as libpng finds it: chunks it does not know may come before it.
PictureClaim ReadPngClaim(std::string_view bytes) {
    PictureClaim claim;
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) {
        return claim;
    }
    uint64_t offset = 8;
    while (offset + 8 <= bytes.size()) {
        if (bytes.compare(offset + 4, 4, "IHDR") == 0) {
            if (offset + 8 + 13 > bytes.size()) {
                return claim;
            }
            claim.known = true;
            claim.width = BigEndian32(bytes, offset + 8);
            claim.height = BigEndian32(bytes, offset + 12);
            claim.kind = static_cast<unsigned char>(bytes[offset + 17]);
            return claim;
        }
        offset += 12 + uint64_t{BigEndian32(bytes, offset)};
    }
    return claim;
}

PictureClaim ReadTgaClaim(std::string_view bytes) {
    PictureClaim claim;
    if (bytes.size() < 18) {
        return claim;
    }
    claim.known = true;
    claim.width = Little16(bytes, 12);
    claim.height = Little16(bytes, 14);
    claim.kind = static_cast<unsigned char>(bytes[2]);
    claim.bits = static_cast<unsigned char>(bytes[16]);
    claim.topOrigin = (static_cast<unsigned char>(bytes[17]) & 0x20) != 0;
    return claim;
}

// What libwebp's simple reader makes of the whole input: the picture's size and whether it has
// alpha (kind 1), and for a picture of up to 2^20 pixels its pixels, as 0xAARRGGBB.
struct WebpReference {
    PictureClaim claim;
    bool animated = false;
    std::vector<uint32_t> pixels;
};

WebpReference ReadWebpReference(std::string_view bytes) {
    WebpReference reference;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
        return reference;
    }
    reference.claim.known = true;
    reference.claim.width = features.width;
    reference.claim.height = features.height;
    reference.claim.kind = features.has_alpha != 0 ? 1 : 0;
    reference.animated = features.has_animation != 0;
    const int64_t pixels = int64_t{features.width} * features.height;
    if (reference.animated || pixels > (int64_t{1} << 20)) {
        return reference;
    }
    int width = 0;
    int height = 0;
    uint8_t* decoded = WebPDecodeBGRA(data, bytes.size(), &width, &height);
    if (decoded != nullptr && width == features.width && height == features.height) {
        reference.pixels.resize(static_cast<size_t>(pixels));
        for (size_t index = 0; index < reference.pixels.size(); ++index) {
            const uint8_t* pixel = decoded + index * 4;
            // A picture whose header says it has no alpha is opaque, whatever the stream holds.
            const uint32_t alpha = features.has_alpha != 0 ? pixel[3] : 0xFFu;
            reference.pixels[index] =
                alpha << 24 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
        }
    }
    WebPFree(decoded);
    return reference;
}

uint32_t Untouched(int64_t column, int64_t row) {
    return 0x3C000000u ^ static_cast<uint32_t>(static_cast<uint64_t>(column) * 2246822519u +
                                               static_cast<uint64_t>(row) * 3266489917u);
}

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};

constexpr Size kSizes[] = {{1, 1}, {5, 3}, {33, 9}, {64, 64}, {200, 2}};

// An image marked so that changes show: a rule and a coverage list no decoder sets, and either
// the mask colour everywhere, as a page loader hands it over, or a pattern outside the overlap
// that the header claims.
std::unique_ptr<Image> MarkedImage(Size size, const PictureClaim* patternOutside) {
    std::unique_ptr<Image> image = MakeImage(size.width, size.height);
    if (image == nullptr) {
        return image;
    }
    for (int64_t row = 0; patternOutside != nullptr && row < size.height; ++row) {
        for (int64_t column = 0; column < size.width; ++column) {
            const bool overlap = column < patternOutside->width && row < patternOutside->height;
            if (!overlap) {
                image->pixels[static_cast<size_t>(row * size.width + column)] =
                    Untouched(column, row);
            }
        }
    }
    image->rule = DrawRule::kGreyCoverage;
    image->coveredColumns.assign(static_cast<size_t>(size.height), -7);
    return image;
}

std::string Where(const std::string& what, Size size) {
    return what + " into a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
           " image";
}

// The properties every decode of the same bytes must have. expectedPixel gives the pixel a
// decoder must write at (column, row) of the picture when it can be told from the bytes alone,
// or nothing.
template <typename Decode, typename CheckPixel>
std::string CheckDecoder(const PictureClaim& claim, Decode&& decode, CheckPixel&& checkPixel,
                         const char* name, std::span<const Size> sizes = kSizes) {
    std::vector<std::unique_ptr<Image>> decoded;
    std::vector<Size> decodedSizes;
    DecodeStatus firstStatus = DecodeStatus::kRefused;
    for (size_t sizeIndex = 0; sizeIndex < sizes.size(); ++sizeIndex) {
        const Size size = sizes[sizeIndex];
        std::unique_ptr<Image> image = MarkedImage(size, nullptr);
        if (image == nullptr) {
            return "MakeImage failed";
        }
        const std::unique_ptr<Image> before = MarkedImage(size, nullptr);
        DecodeResult result = decode(*image, sizeIndex);
        if (sizeIndex == 0) {
            firstStatus = result.status;
        } else if (result.status != firstStatus) {
            return Where(std::string(name) + " gave another outcome", size);
        }
        if (result.status == DecodeStatus::kEndedEarly) {
            return Where(std::string(name) + " said a file ended early", size);
        }
        if (result.status == DecodeStatus::kRefused) {
            if (result.reason.empty()) {
                return Where(std::string(name) + " refused without a reason", size);
            }
            if (image->pixels != before->pixels || image->rule != before->rule ||
                image->coveredColumns != before->coveredColumns) {
                return Where(std::string(name) + " left changes after refusing", size);
            }
            continue;
        }
        if (!claim.known || claim.width * claim.height > kMaxImagePixels) {
            return Where(std::string(name) + " loaded a picture its header does not allow", size);
        }
        // Once more with a pattern outside the overlap, which must stay.
        image = MarkedImage(size, &claim);
        const DecodeResult again = decode(*image, sizeIndex);
        if (again.status != result.status) {
            return Where(std::string(name) + " gave another outcome the second time", size);
        }
        const int64_t columns = std::min<int64_t>(claim.width, size.width);
        const int64_t rows = std::min<int64_t>(claim.height, size.height);
        for (int64_t row = 0; row < size.height; ++row) {
            const int32_t covered = image->coveredColumns.size() == static_cast<size_t>(size.height)
                                        ? image->coveredColumns[static_cast<size_t>(row)]
                                        : -1;
            if (covered != (row < rows ? columns : 0)) {
                return Where(std::string(name) + " marked row " + std::to_string(row) +
                                 " covered up to " + std::to_string(covered),
                             size);
            }
            for (int64_t column = 0; column < size.width; ++column) {
                const uint32_t pixel =
                    image->pixels[static_cast<size_t>(row * size.width + column)];
                if (row >= rows || column >= columns) {
                    if (pixel != Untouched(column, row)) {
                        return Where(std::string(name) + " wrote outside the picture", size);
                    }
                    continue;
                }
                if (std::string failure = checkPixel(*image, column, row, pixel);
                    !failure.empty()) {
                    return Where(std::string(name) + ": " + failure, size);
                }
            }
        }
        decoded.push_back(std::move(image));
        decodedSizes.push_back(size);
    }
    // A pixel of the picture decodes the same whatever the size of the image it lands in.
    for (size_t first = 0; first + 1 < decoded.size(); ++first) {
        const Image& one = *decoded[first];
        const Image& other = *decoded[first + 1];
        if (one.rule != other.rule) {
            return std::string(name) + " gave the rule differently for two image sizes";
        }
        for (int32_t row = 0; row < std::min(one.height, other.height); ++row) {
            for (int32_t column = 0; column < std::min(one.width, other.width); ++column) {
                if (row < claim.height && column < claim.width &&
                    one.pixels[static_cast<size_t>(row) * one.width + column] !=
                        other.pixels[static_cast<size_t>(row) * other.width + column]) {
                    return std::string(name) + " decoded pixel (" + std::to_string(column) + ", " +
                           std::to_string(row) + ") differently for two image sizes";
                }
            }
        }
    }
    return {};
}

// Whether a pixel fits the rule: grey pages hold grey opaque pixels, pages under the mask rule
// opaque ones.
std::string CheckRulePixel(const Image& image, uint32_t pixel) {
    const uint32_t red = (pixel >> 16) & 0xFF;
    const uint32_t green = (pixel >> 8) & 0xFF;
    const uint32_t blue = pixel & 0xFF;
    if (image.rule == DrawRule::kGreyCoverage && (red != green || green != blue)) {
        return "a grey page holds a colour";
    }
    if (image.rule != DrawRule::kAlphaBlend && (pixel >> 24) != 0xFF) {
        return "a page without alpha holds a pixel that is not opaque";
    }
    return {};
}

// The front door's check on images of the sizes given.
std::string CheckFrontDoorAt(std::string_view input, std::string_view name,
                             std::span<const Size> sizes) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    for (const Size size : sizes) {
        std::unique_ptr<Image> made = MakeImage(size.width, size.height);
        if (made == nullptr) {
            return "MakeImage failed";
        }
        ByteStream into = MemoryStream(data, input.size());
        const DecodeResult result = DecodePageInto(into, name, made.get());
        ByteStream bytes = MemoryStream(data, input.size());
        const DecodedPage page = DecodePage(bytes, name, size.width, size.height);
        if (page.status != result.status || page.reason != result.reason) {
            return Where("DecodePage gave another outcome than DecodePageInto (" + page.reason +
                             " against " + result.reason + ")",
                         size);
        }
        if (result.status != DecodeStatus::kComplete &&
            result.status != DecodeStatus::kEndedEarly) {
            if (page.image != nullptr) {
                return Where("DecodePage made a page of a refused file", size);
            }
            continue;
        }
        if (page.image == nullptr || page.image->width != size.width ||
            page.image->height != size.height) {
            return Where("DecodePage made no page, or one of another size", size);
        }
        if (page.image->pixels != made->pixels || page.image->rule != made->rule ||
            page.image->coveredColumns != made->coveredColumns) {
            return Where("DecodePage made another page than DecodePageInto", size);
        }
    }
    return {};
}

}  // namespace

std::string CheckPageFrontDoor(std::string_view input, std::string_view name) {
    return CheckFrontDoorAt(input, name, kSizes);
}

std::string CheckPngPage(std::string_view input) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    const PictureClaim claim = ReadPngClaim(input);
    ScratchFile& scratch = PageScratchFile();
    const bool haveFile = RewriteScratchFile(scratch, input);
    const auto decode = [&](Image& image, size_t sizeIndex) {
        // The smallest image goes through the whole page loader on the file (which sends bytes
        // without the PNG signature elsewhere), the others are decoded from memory; both must
        // agree on everything.
        if (sizeIndex == 0 && haveFile) {
            if (input.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
                return LoadPageFile(scratch.path, &image);
            }
            ByteStream stream = FileStream(scratch.descriptor, input.size());
            return DecodePng(stream, &image);
        }
        ByteStream stream = MemoryStream(data, input.size());
        return DecodePng(stream, &image);
    };
    const auto checkPixel = [&](const Image& image, int64_t, int64_t, uint32_t pixel) {
        // Colour types with alpha are blended; the others are only when a tRNS chunk says so.
        const bool alphaType = (claim.kind & 4) != 0;
        if (alphaType && image.rule != DrawRule::kAlphaBlend) {
            return std::string("a picture with alpha is not blended");
        }
        if (image.rule == DrawRule::kGreyCoverage && claim.kind != 0) {
            return std::string("a picture in colour is drawn as grey");
        }
        if (image.rule == DrawRule::kMaskColor && claim.kind != 2 && claim.kind != 3) {
            return std::string("a grey picture is drawn by the mask rule");
        }
        // tRNS makes one colour wholly transparent and leaves the rest opaque.
        if (image.rule == DrawRule::kAlphaBlend && !alphaType && claim.kind != 3 &&
            (pixel >> 24) != 0 && (pixel >> 24) != 0xFF) {
            return std::string("a tRNS colour key gave partial alpha");
        }
        return CheckRulePixel(image, pixel);
    };
    if (std::string failure = CheckDecoder(claim, decode, checkPixel, "DecodePng");
        !failure.empty()) {
        return failure;
    }
    return CheckPageFrontDoor(input, "page.png");
}

std::string CheckTgaPage(std::string_view input) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    const PictureClaim claim = ReadTgaClaim(input);
    ScratchFile& scratch = PageScratchFile();
    const bool haveFile = RewriteScratchFile(scratch, input);
    const auto decode = [&](Image& image, size_t sizeIndex) {
        if (sizeIndex == 0 && haveFile) {
            ByteStream stream = FileStream(scratch.descriptor, input.size());
            return DecodeTga(stream, &image);
        }
        ByteStream stream = MemoryStream(data, input.size());
        return DecodeTga(stream, &image);
    };
    const auto checkPixel = [&](const Image& image, int64_t column, int64_t row,
                                uint32_t pixel) -> std::string {
        const DrawRule expected = claim.bits == 32  ? DrawRule::kAlphaBlend
                                  : claim.bits == 8 ? DrawRule::kGreyCoverage
                                                    : DrawRule::kMaskColor;
        if (image.rule != expected) {
            return "the rule does not follow the bits per pixel";
        }
        // Plain pictures are checked against their bytes: rows stored from the bottom unless
        // the origin is at the top, B, G, R and A (or the grey byte) per pixel.
        if (claim.kind == 2 || claim.kind == 3) {
            const int64_t bytesPerPixel = claim.bits / 8;
            const int64_t storedRow = claim.topOrigin ? row : claim.height - 1 - row;
            const size_t offset =
                static_cast<size_t>(18 + static_cast<unsigned char>(input[0]) +
                                    (storedRow * claim.width + column) * bytesPerPixel);
            const auto byte = [&](size_t index) {
                return uint32_t{static_cast<unsigned char>(input[offset + index])};
            };
            uint32_t stored = 0;
            if (bytesPerPixel == 1) {
                stored = 0xFF000000u | byte(0) * 0x010101u;
            } else {
                stored = (bytesPerPixel == 4 ? byte(3) << 24 : 0xFF000000u) | byte(2) << 16 |
                         byte(1) << 8 | byte(0);
            }
            if (pixel != stored) {
                return "pixel (" + std::to_string(column) + ", " + std::to_string(row) +
                       ") is not the one stored";
            }
        }
        return CheckRulePixel(image, pixel);
    };
    if (std::string failure = CheckDecoder(claim, decode, checkPixel, "DecodeTga");
        !failure.empty()) {
        return failure;
    }
    return CheckPageFrontDoor(input, "page.tga");
}

std::string CheckWebpPage(std::string_view input) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    const WebpReference reference = ReadWebpReference(input);
    ScratchFile& scratch = PageScratchFile();
    const bool haveFile = RewriteScratchFile(scratch, input);
    const auto decode = [&](Image& image, size_t sizeIndex) {
        // The smallest image goes through the whole page loader on the file (which sends bytes
        // without the RIFF....WEBP start elsewhere), the others are decoded from memory.
        if (sizeIndex == 0 && haveFile) {
            if (StartsLikeWebp(data, input.size())) {
                return LoadPageFile(scratch.path, &image);
            }
            ByteStream stream = FileStream(scratch.descriptor, input.size());
            return DecodeWebp(stream, &image);
        }
        ByteStream stream = MemoryStream(data, input.size());
        return DecodeWebp(stream, &image);
    };
    const auto checkPixel = [&](const Image& image, int64_t column, int64_t row,
                                uint32_t pixel) -> std::string {
        if (reference.animated) {
            return "an animation was loaded";
        }
        const DrawRule expected =
            reference.claim.kind == 1 ? DrawRule::kAlphaBlend : DrawRule::kMaskColor;
        if (image.rule != expected) {
            return "the rule does not follow the picture's alpha";
        }
        if (!reference.pixels.empty() &&
            pixel != reference.pixels[static_cast<size_t>(row * reference.claim.width + column)]) {
            return "pixel (" + std::to_string(column) + ", " + std::to_string(row) +
                   ") is not the one libwebp decodes";
        }
        return CheckRulePixel(image, pixel);
    };
    // A few bytes may claim a lossless picture of millions of pixels, each decoded whole: such
    // a picture is held on the two smallest sizes only, so that each input stays quick.
    const bool large = reference.claim.width * reference.claim.height > (int64_t{1} << 22);
    const std::span<const Size> sizes =
        large ? std::span<const Size>(kSizes).first(2) : std::span<const Size>(kSizes);
    if (std::string failure =
            CheckDecoder(reference.claim, decode, checkPixel, "DecodeWebp", sizes);
        !failure.empty()) {
        return failure;
    }
    return CheckFrontDoorAt(input, "page.webp", sizes);
}
