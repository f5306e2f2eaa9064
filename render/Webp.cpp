#include "render/Webp.h"

#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "render/ScratchBudget.h"

namespace {

// The start of the file read for its header at first; more is read while libwebp asks for it
// (chunks such as an ICC profile may come before the one that gives the picture's kind).
constexpr size_t kFirstHeaderBytes = 4096;
// The most bytes read for the header: a file whose header needs more is refused.
constexpr size_t kMostHeaderBytes = size_t{1} << 24;
// The bytes handed to the decoder at a time.
constexpr size_t kChunkBytes = size_t{1} << 16;
// The columns decoded past a cut edge and dropped, so that the edge's colours are the whole
// picture's: the chroma of a lossy picture is smoothed over the neighbouring pixel.
constexpr int64_t kCropMargin = 2;

DecodeResult Refused(const std::string& reason) {
    return DecodeResult{DecodeStatus::kRefused, reason};
}

std::string StatusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "WebP: invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "WebP: corrupt data";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "WebP: a feature libwebp does not read";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "the WebP ends early";
        default:
            return "WebP: not read";
    }
}

// The incremental decoder, deleted on every way out.
struct IncrementalDecoder {
    WebPIDecoder* decoder = nullptr;

    IncrementalDecoder() = default;
    IncrementalDecoder(const IncrementalDecoder&) = delete;
    IncrementalDecoder& operator=(const IncrementalDecoder&) = delete;
    ~IncrementalDecoder() {
        if (decoder != nullptr) {
            WebPIDelete(decoder);
        }
    }
};

// Reads the header from the stream's start: the picture's features, with as few bytes as
// libwebp needs for them. The stream is left at its start.
VP8StatusCode ReadFeatures(ByteStream& stream, WebPBitstreamFeatures& features,
                           bool& headerTooLong) {
    const uint64_t start = stream.position;
    const uint64_t available = stream.size > start ? stream.size - start : 0;
    std::vector<uint8_t> buffer;
    size_t wanted = kFirstHeaderBytes;
    VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
    while (true) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(wanted, available));
        const uint8_t* bytes = nullptr;
        SeekBytes(stream, start);
        const size_t got = ViewBytes(stream, length, buffer, &bytes);
        status = WebPGetFeatures(bytes, got, &features);
        if (status != VP8_STATUS_NOT_ENOUGH_DATA || got < length || length == available) {
            break;
        }
        if (wanted >= kMostHeaderBytes) {
            headerTooLong = true;
            break;
        }
        wanted *= 4;
    }
    SeekBytes(stream, start);
    return status;
}

}  // namespace

bool StartsLikeWebp(const uint8_t* start, size_t length) {
    return length >= 12 && std::memcmp(start, "RIFF", 4) == 0 &&
           std::memcmp(start + 8, "WEBP", 4) == 0;
}

DecodeResult DecodeWebp(ByteStream& stream, Image* image) {
    if (!CanDecodeInto(image)) {
        return Refused("no image to decode into");
    }
    // Lasts until libwebp's buffers are freed.
    ScratchReservation reservation;
    WebPBitstreamFeatures features{};
    bool headerTooLong = false;
    const VP8StatusCode headerStatus = ReadFeatures(stream, features, headerTooLong);
    if (headerTooLong) {
        return Refused("a WebP whose chunks before its picture take more than 16 MiB");
    }
    if (headerStatus != VP8_STATUS_OK) {
        return Refused(headerStatus == VP8_STATUS_NOT_ENOUGH_DATA
                           ? std::string("the WebP ends inside its header")
                           : StatusText(headerStatus));
    }
    if (features.has_animation != 0) {
        return Refused("an animated WebP, which has no one page to show");
    }
    const int64_t width = features.width;
    const int64_t height = features.height;
    if (width < 1 || height < 1) {
        return Refused("WebP of no pixels");
    }
    if (width * height > kMaxImagePixels) {
        return Refused("WebP of " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels, more than 2^28");
    }
    const int32_t columns = static_cast<int32_t>(std::min<int64_t>(width, image->width));
    const int32_t rows = static_cast<int32_t>(std::min<int64_t>(height, image->height));
    // A picture that fits the image is decoded straight into it. Of a larger one every row is
    // decoded (so that a file corrupt or cut short below the page is refused whatever the page's
    // size), but only the columns over the image, into scratch, with a margin of kCropMargin
    // columns right that is then dropped: libwebp smooths the colours at a cut edge otherwise
    // than the whole picture has them there.
    const bool fits = width <= image->width && height <= image->height;
    const int32_t cutWidth =
        static_cast<int32_t>(std::min<int64_t>(width, int64_t{columns} + kCropMargin));
    const int32_t cutHeight = static_cast<int32_t>(height);
    const uint64_t cutPixels = static_cast<uint64_t>(int64_t{cutWidth} * cutHeight);
    const uint64_t pixels = static_cast<uint64_t>(width * height);
    // A lossless picture is decoded whole into libwebp's own buffer first, 4 bytes a pixel (an
    // extended file's header does not say which kind it holds: it is taken as lossless); an
    // alpha plane takes a byte a pixel; the file's bytes are held as they are handed over.
    const uint64_t fileBytes = stream.size > stream.position ? stream.size - stream.position : 0;
    const uint64_t scratch =
        (features.format == 1 ? static_cast<uint64_t>(width) * 64 : pixels * 4) +
        (features.has_alpha != 0 ? pixels : 0) + fileBytes + (fits ? 0 : cutPixels * 4);
    HoldScratch(reservation, static_cast<size_t>(std::min<uint64_t>(scratch, SIZE_MAX)));

    std::vector<int32_t> covered;
    std::vector<uint8_t> chunk;
    std::unique_ptr<uint32_t[]> cut;
    try {
        covered.assign(static_cast<size_t>(image->height), 0);
        ReserveViewBuffer(chunk, kChunkBytes);
        if (!fits) {
            cut = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(cutPixels));
        }
    } catch (const std::bad_alloc&) {
        return Refused("out of memory");
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) {
        return Refused("WebP: libwebp of another version");
    }
    config.output.colorspace =
        std::endian::native == std::endian::little ? MODE_BGRA : MODE_ARGB;  // 0xAARRGGBB.
    config.output.is_external_memory = 1;
    if (!fits) {
        config.options.use_cropping = 1;
        config.options.crop_left = 0;
        config.options.crop_top = 0;
        config.options.crop_width = cutWidth;
        config.options.crop_height = cutHeight;
    }

    // Pixel memory is taken only now that the header is accepted.
    const bool hadPixels = !image->pixels.empty();
    if (!ProvidePixels(*image)) {
        return Refused("out of memory");
    }
    WebPRGBABuffer& target = config.output.u.RGBA;
    const int32_t decodedWidth = fits ? static_cast<int32_t>(width) : cutWidth;
    const int32_t decodedHeight = fits ? static_cast<int32_t>(height) : cutHeight;
    target.rgba = reinterpret_cast<uint8_t*>(fits ? image->pixels.data() : cut.get());
    target.stride = (fits ? image->width : cutWidth) * 4;
    target.size = static_cast<size_t>(target.stride) * static_cast<size_t>(decodedHeight - 1) +
                  static_cast<size_t>(decodedWidth) * 4;

    VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
    {
        IncrementalDecoder incremental;
        incremental.decoder = WebPIDecode(nullptr, 0, &config);
        if (incremental.decoder == nullptr) {
            status = VP8_STATUS_OUT_OF_MEMORY;
        }
        while (incremental.decoder != nullptr) {
            const uint8_t* bytes = nullptr;
            const size_t got = ViewBytes(stream, kChunkBytes, chunk, &bytes);
            if (got == 0) {
                status = VP8_STATUS_NOT_ENOUGH_DATA;  // The file ends before the picture does.
                break;
            }
            status = WebPIAppend(incremental.decoder, bytes, got);
            if (status != VP8_STATUS_SUSPENDED) {
                break;
            }
        }
    }
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        // Whatever part of the picture was written is not shown; pixels given to the image for
        // this file go again.
        if (!hadPixels) {
            std::vector<uint32_t>().swap(image->pixels);
        } else {
            // Only a picture that fits was decoded into the image.
            for (int32_t row = 0; fits && row < rows; ++row) {
                uint32_t* line = image->pixels.data() + static_cast<size_t>(row) * image->width;
                std::fill(line, line + columns, kMaskColor);
            }
        }
        return Refused(StatusText(status));
    }
    if (!fits) {
        for (int32_t row = 0; row < rows; ++row) {
            std::memcpy(image->pixels.data() + static_cast<size_t>(row) * image->width,
                        cut.get() + static_cast<size_t>(row) * static_cast<size_t>(cutWidth),
                        static_cast<size_t>(columns) * 4);
        }
    }
    if (features.has_alpha == 0) {
        // A lossless stream may store alpha below 255 while its header says it has none: the
        // header decides, and such a picture is opaque.
        for (int32_t row = 0; row < rows; ++row) {
            uint32_t* line = image->pixels.data() + static_cast<size_t>(row) * image->width;
            for (int32_t column = 0; column < columns; ++column) {
                line[column] |= 0xFF000000u;
            }
        }
    }
    std::fill(covered.begin(), covered.begin() + rows, columns);
    image->coveredColumns.swap(covered);
    image->rule = features.has_alpha != 0 ? DrawRule::kAlphaBlend : DrawRule::kMaskColor;
    return DecodeResult{DecodeStatus::kComplete, "", static_cast<int32_t>(width),
                        static_cast<int32_t>(height)};
}
