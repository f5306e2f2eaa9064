#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/DrawRules.h"

// The page image: a picture in plain memory, usable without a window (tests, benchmarks, pages
// drawn into any pixel buffer).

// The most pixels one image may have: 2^28 (1 GiB), so that no header or descriptor value can
// exhaust memory.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

// An off-screen picture of width x height pixels, row by row from the top, 0xAARRGGBB each. A
// page image also carries the rule it is drawn by and how much of it the page file's picture
// covers. An image may be made without its pixels (pixels empty): a decoder gives them to it
// once a file's header is accepted, so that a file that is refused takes no pixel memory.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    DrawRule rule = DrawRule::kMaskColor;
    // For a distance-field page: the field's range in page pixels, from fully outside the edge
    // to fully inside.
    float distanceRange = 0;
    // For each row, how many pixels from the left the picture wrote; blits draw nothing beyond
    // them, whatever the rule. Empty: every pixel counts (an image filled by hand).
    std::vector<int32_t> coveredColumns;
    // Made to take no more memory than its file's picture holds: once the header is read, the
    // decoder shrinks it to the overlap of its size and the picture (FitImageToPicture), as long
    // as that has at most mostPixels pixels.
    bool fitToPicture = false;
    int64_t mostPixels = kMaxImagePixels;
};

// The reason a decoder gives when an image made to fit its picture would have more than its
// mostPixels: the pages of a font hold at most 2^28 pixels together.
constexpr const char* kOverPagePixelsReason = "with it the pages would hold more than 2^28 pixels";

// Makes an image filled with the mask colour, without needing a screen. Returns null when width
// or height is below 1, the size exceeds kMaxImagePixels or memory runs out.
std::unique_ptr<Image> MakeImage(int32_t width, int32_t height);

// Makes an image of the size with no pixels yet, for a decoder to fill. Returns null when width
// or height is below 1 or the size exceeds kMaxImagePixels.
std::unique_ptr<Image> MakeImageWithoutPixels(int32_t width, int32_t height);

// Whether a decoder can write into the image: it has a size of at least 1 x 1 and either all of
// its pixels or none yet.
bool CanDecodeInto(const Image* image);

// For an image made to fit its picture (fitToPicture) that has no pixels yet: its size becomes
// the overlap of its own and the picture's rows and columns that the file can fill (at least
// 1 x 1), so that no memory goes to what no picture covers. Returns false, the image unchanged,
// when that is more than its mostPixels; any other image is left as it is and gives true.
bool FitImageToPicture(Image& image, int64_t pictureWidth, int64_t pictureHeight);

// Gives an image made without pixels its width x height pixels, all the mask colour. Returns
// true when the image has its pixels (it had them already, or has them now), false when its size
// is not allowed or memory runs out.
bool ProvidePixels(Image& image);

// Takes the memory for the pixels that ProvidePixels then gives an image made without pixels,
// without writing it yet, so that the memory's place is known before it is first touched.
// Returns false when the size is not allowed or memory runs out; an image that has its pixels
// already is left as it is.
bool ReservePixels(Image& image);

// Marks no pixel of the image as covered by a picture, as a decoder does before it writes one.
// Returns false, with the image unchanged, when memory runs out.
bool ClearCoverage(Image& image);

// How a page decoder, or the loading of a page file, fared.
enum class DecodeStatus : uint8_t {
    kComplete,    // The picture was read whole.
    kEndedEarly,  // A BMP cut short: what it held is written and marked covered.
    kRefused,     // Not loaded: the reason says why, and no pixel counts as covered.
    kCannotOpen,  // The file could not be opened (loading by path only): the system's reason.
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::kRefused;
    std::string reason;  // Why the file was refused or cut short, in the decoder's words.
    // The picture's own size as its accepted header gives it (the image may be larger or
    // smaller); 0 when the file was refused.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
};
