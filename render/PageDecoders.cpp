/*
 * Turns page bytes, or the file at a path, into a filled image or a status with a reason. The path
 * functions open the file as a stream, the stream's first bytes or the name pick a decoder from a
 * table, and that decoder then reads the same stream from where it stood. Failures travel back as
 * values from step to step. The opened file has to stay in scope until decoding ends, since the
 * stream is built on its descriptor.
 */
#include "render/PageDecoders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "render/Bmp.h"
#include "render/Png.h"
#include "render/Tga.h"
#include "render/Webp.h"

namespace {

// The longest start a format is told by: WebP's "RIFF", its size and "WEBP".
constexpr size_t kLongestSignature = 12;

bool StartsLikeBmp(const uint8_t* start, size_t length, std::string_view) {
    return length >= 2 && start[0] == 'B' && start[1] == 'M';
}

bool StartsLikePng(const uint8_t* start, size_t length, std::string_view) {
    // The length is tested first: a shorter file would have the buffer's zero fill compared as if
    // it were file data.
    return length >= sizeof kPngSignature &&
           std::memcmp(start, kPngSignature, sizeof kPngSignature) == 0;
}

bool StartsLikeWebpPage(const uint8_t* start, size_t length, std::string_view) {
    return StartsLikeWebp(start, length);
}

// A TGA has no signature: its name tells, ".tga" in any case.
bool NamedLikeTga(const uint8_t*, size_t, std::string_view name) {
    // A shorter name would make size() - 4 wrap round, and substr would throw.
    if (name.size() < 4) {
        return false;
    }
    const std::string_view ending = name.substr(name.size() - 4);
    const char expected[] = ".tga";
    for (size_t index = 0; index < 4; ++index) {
        const char byte = ending[index];
        // Only A to Z are folded, whatever the locale: 'G' is 71, and 71 - 65 + 97 gives 103, 'g'.
        const char lower = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        if (lower != expected[index]) {
            return false;
        }
    }
    return true;
}

// The formats in the order they are asked: the signatures first, the name last.
struct PageFormat {
    bool (*recognises)(const uint8_t* start, size_t length, std::string_view name);
    PageDecoder decode;
};

// The first match wins, so a file that starts with "BM" goes to DecodeBmp even when it is named
// "x.tga".
constexpr PageFormat kPageFormats[] = {
    {StartsLikeBmp, DecodeBmp},
    {StartsLikePng, DecodePng},
    {StartsLikeWebpPage, DecodeWebp},
    {NamedLikeTga, DecodeTga},
};

DecodeResult Refused(std::string reason) {
    return DecodeResult{DecodeStatus::kRefused, std::move(reason)};
}

// An open page file, closed when it goes out of scope.
struct OpenFile {
    int descriptor = -1;

    OpenFile() = default;
    // A copy would close the same descriptor a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
};

// Opens the file as a stream of its bytes. Opening does not wait: a FIFO without a writer opens
// at once and is then refused as no regular file. Returns kComplete with the stream, kCannotOpen
// with the system's reason, or kRefused for a file that is not regular.
DecodeResult OpenPageStream(const std::string& path, OpenFile& file, ByteStream& stream,
                            const std::atomic<bool>* stop = nullptr) {
    // The caller's OpenFile owns the descriptor from here on, so the early returns below need no
    // close of their own.
    file.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.descriptor < 0) {
        return DecodeResult{DecodeStatus::kCannotOpen, std::strerror(errno)};
    }
    struct stat status {};
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read. A directory can be opened for reading and is turned away here.
    if (fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return Refused("not a regular file");
    }
    stream = FileStream(file.descriptor, static_cast<uint64_t>(status.st_size), stop);
    return DecodeResult{DecodeStatus::kComplete, ""};
}

}  // namespace

PageDecoder ChoosePageDecoder(ByteStream& stream, std::string_view name) {
    const uint64_t start = stream.position;
    uint8_t first[kLongestSignature] = {};
    const size_t length = ReadBytes(stream, first, sizeof first);
    // Goes back so that the decoder meets the signature again as part of its header.
    SeekBytes(stream, start);
    for (const PageFormat& format : kPageFormats) {
        if (format.recognises(first, length, name)) {
            return format.decode;
        }
    }
    return nullptr;
}

DecodeResult DecodePageInto(ByteStream& stream, std::string_view name, Image* image) {
    const PageDecoder decoder = ChoosePageDecoder(stream, name);
    if (decoder == nullptr) {
        return Refused("not a BMP, PNG, TGA or WebP file");
    }
    return decoder(stream, image);
}

DecodedPage DecodePage(ByteStream& stream, std::string_view name, int32_t width, int32_t height,
                       PageFit fit) {
    DecodedPage page;
    page.image = MakeImageWithoutPixels(width, height);
    if (page.image == nullptr) {
        page.reason = "no page of " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels can be made";
        return page;
    }
    // Set before decoding, because the decoder consults both as soon as it has read the header.
    page.image->fitToPicture = fit.toPicture;
    page.image->mostPixels = fit.mostPixels;
    DecodeResult result = DecodePageInto(stream, name, page.image.get());
    page.status = result.status;
    page.reason = std::move(result.reason);
    page.pictureWidth = result.pictureWidth;
    page.pictureHeight = result.pictureHeight;
    // A picture cut short keeps its image, with what was read; any other failure drops it, so
    // callers can test the image alone.
    if (page.status != DecodeStatus::kComplete && page.status != DecodeStatus::kEndedEarly) {
        page.image.reset();
    }
    return page;
}

DecodeResult LoadPageFileWith(const std::string& path, PageDecoder decoder, Image* image) {
    OpenFile file;
    ByteStream stream;
    DecodeResult opened = OpenPageStream(path, file, stream);
    if (opened.status != DecodeStatus::kComplete) {
        return opened;
    }
    // The whole path serves as the name, since only its ending is looked at.
    return decoder != nullptr ? decoder(stream, image) : DecodePageInto(stream, path, image);
}

DecodeResult LoadPageFile(const std::string& path, Image* image) {
    return LoadPageFileWith(path, nullptr, image);
}

DecodedPage ReadPageFile(const std::string& path, int32_t width, int32_t height,
                         const std::atomic<bool>* stop, PageFit fit) {
    OpenFile file;
    ByteStream stream;
    DecodeResult opened = OpenPageStream(path, file, stream, stop);
    if (opened.status != DecodeStatus::kComplete) {
        return DecodedPage{nullptr, opened.status, std::move(opened.reason)};
    }
    return DecodePage(stream, path, width, height, fit);
}

DecodedPage ReadPageFileAtOwnSize(const std::string& path, int64_t mostPixels,
                                  const std::atomic<bool>* stop) {
    // No fit is passed, so the image stays 1 x 1 while pictureWidth and pictureHeight still report
    // the file's own size, such as 300 and 200.
    DecodedPage probe = ReadPageFile(path, 1, 1, stop);
    if (probe.image == nullptr) {
        return probe;
    }
    // The single pixel was only a means to read the header and must not reach the caller as the
    // page.
    probe.image.reset();
    // Widened before multiplying: 65536 x 65536 is 2^32, too much for 32 bits.
    const int64_t pixels = int64_t{probe.pictureWidth} * probe.pictureHeight;
    if (probe.pictureWidth < 1 || probe.pictureHeight < 1 || pixels > mostPixels) {
        probe.status = DecodeStatus::kRefused;
        probe.reason = "a picture of " + std::to_string(probe.pictureWidth) + "x" +
                       std::to_string(probe.pictureHeight) +
                       " pixels, more than the pages may hold together (2^28)";
        return probe;
    }
    // Opens the path afresh and decodes from the beginning, so the outcome returned is that of
    // this second reading.
    return ReadPageFile(path, probe.pictureWidth, probe.pictureHeight, stop);
}
