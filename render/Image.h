#pragma once

#include <cstdint>
#include <memory>

#include "GraphicsScreen.h"

// Plain-memory pieces of the screen facility, usable without a window (tests, benchmarks).

// The most pixels one image may have: 2^28 (1 GiB), so that no header or descriptor value can
// exhaust memory.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

// Makes an image filled with the mask colour, without needing a screen. Returns null when width
// or height is below 1, the size exceeds kMaxImagePixels or memory runs out.
std::unique_ptr<Image> MakeImage(int32_t width, int32_t height);

// A pixel buffer to draw into: width x height pixels, row by row, no padding.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// Copies a region of the image into the target with the mask-colour rule of BlitRegion. The
// position has already been rounded; anything outside the target is dropped.
void BlitImageRegion(PixelTarget target, int32_t x, int32_t y, const Image& image, int32_t sx,
                     int32_t sy, int32_t dx, int32_t dy);

// Rounds a blit position half away from zero. Returns false for NaN, infinities and values so far
// off any screen that nothing could be drawn, so no float-to-int conversion goes out of range.
bool RoundBlitPosition(float value, int32_t* rounded);
