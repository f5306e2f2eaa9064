#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "GraphicsScreen.h"

// Plain-memory pieces of the screen facility, usable without a window (tests, benchmarks).

// The most pixels one image may have: 2^28 (1 GiB), so that no header or descriptor value can
// exhaust memory.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

// Makes an image filled with the mask colour, without needing a screen. Returns null when width
// or height is below 1, the size exceeds kMaxImagePixels or memory runs out.
std::unique_ptr<Image> MakeImage(int32_t width, int32_t height);

// Marks no pixel of the image as covered by a picture, as a decoder does before it writes one.
// Returns false, with the image unchanged, when memory runs out.
bool ClearCoverage(Image& image);

// How a page decoder fared with a file.
enum class DecodeStatus : uint8_t {
    kComplete,    // The picture was read whole.
    kEndedEarly,  // A BMP cut short: what it held is written and marked covered.
    kRefused,     // Not loaded: the reason says why, and no pixel counts as covered.
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::kRefused;
    std::string reason;  // Why the file was refused or cut short, in the decoder's words.
};

// A pixel buffer to draw into: width x height pixels, row by row, no padding.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Draws a region of the image into the target by the rules of BlitRegion: the image's rule or
// the named channel, only where the picture covers the image. The position has already been
// rounded; anything outside the target is dropped.
void BlitImageRegion(PixelTarget target, int32_t x, int32_t y, const Image& image, int32_t sx,
                     int32_t sy, int32_t dx, int32_t dy,
                     BlitChannel channel = BlitChannel::kImageRule);

// The blend of one 8-bit colour value s with coverage a over d: (s * a + d * (255 - a) + 127) /
// 255, by a shift form that equals the division for every value the sum can take.
constexpr uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t a) {
    const uint32_t sum = s * a + d * (255 - a) + 127;
    return (sum + 1 + (sum >> 8)) >> 8;
}

// The blend of a 0xRRGGBB colour with coverage a over a screen pixel; the result is opaque.
constexpr uint32_t BlendPixel(uint32_t color, uint32_t a, uint32_t destination) {
    return 0xFF000000u | BlendChannel((color >> 16) & 0xFFu, (destination >> 16) & 0xFFu, a) << 16 |
           BlendChannel((color >> 8) & 0xFFu, (destination >> 8) & 0xFFu, a) << 8 |
           BlendChannel(color & 0xFFu, destination & 0xFFu, a);
}

// Rounds a blit position half away from zero. Returns false for NaN, infinities and values so far
// off any screen that nothing could be drawn, so no float-to-int conversion goes out of range.
bool RoundBlitPosition(float value, int32_t* rounded);
