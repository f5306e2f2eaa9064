#include "Image.h"

#include <algorithm>
#include <cmath>
#include <new>

std::unique_ptr<Image> MakeImage(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        return nullptr;
    }
    const int64_t pixelCount = int64_t{width} * height;
    if (pixelCount > kMaxImagePixels) {
        return nullptr;
    }
    try {
        auto image = std::make_unique<Image>();
        image->width = width;
        image->height = height;
        image->pixels.assign(static_cast<size_t>(pixelCount), kMaskColor);
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool RoundBlitPosition(float value, int32_t* rounded) {
    // Beyond 2^30 no region (at most 2^28 pixels on a side of any image, screens far smaller) can
    // reach a screen pixel, and the bound keeps later int64 sums and the int conversion exact.
    constexpr float kLimit = 1073741824.0f;
    if (!(value >= -kLimit && value <= kLimit)) {
        return false;  // NaN fails both comparisons, infinities the bound.
    }
    *rounded = static_cast<int32_t>(std::round(value));
    return true;
}

void BlitImageRegion(PixelTarget target, int32_t x, int32_t y, const Image& image, int32_t sx,
                     int32_t sy, int32_t dx, int32_t dy) {
    if (target.pixels == nullptr || target.width < 1 || target.height < 1 || image.width < 1 ||
        image.height < 1 ||
        image.pixels.size() < static_cast<size_t>(int64_t{image.width} * image.height)) {
        return;
    }
    // Corners are put in order, then each is clamped into the image on its own: a region lying
    // wholly outside the image shrinks to the nearest edge row or column, not to nothing.
    const int64_t cornerX = int64_t{sx} + dx;
    const int64_t cornerY = int64_t{sy} + dy;
    const int64_t left = std::clamp<int64_t>(std::min<int64_t>(sx, cornerX), 0, image.width - 1);
    const int64_t right = std::clamp<int64_t>(std::max<int64_t>(sx, cornerX), 0, image.width - 1);
    const int64_t top = std::clamp<int64_t>(std::min<int64_t>(sy, cornerY), 0, image.height - 1);
    const int64_t bottom = std::clamp<int64_t>(std::max<int64_t>(sy, cornerY), 0, image.height - 1);

    // Clip the destination rectangle [x, x + columns) x [y, y + rows) to the target once, so the
    // loops below run over pixels that are known to be inside both buffers.
    const int64_t columns = right - left + 1;
    const int64_t rows = bottom - top + 1;
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t{x});
    const int64_t endColumn = std::min<int64_t>(columns, int64_t{target.width} - x);
    const int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
    const int64_t endRow = std::min<int64_t>(rows, int64_t{target.height} - y);
    if (firstColumn >= endColumn || firstRow >= endRow) {
        return;
    }
    const size_t count = static_cast<size_t>(endColumn - firstColumn);
    for (int64_t row = firstRow; row < endRow; ++row) {
        const uint32_t* source =
            image.pixels.data() + (top + row) * image.width + left + firstColumn;
        uint32_t* destination = target.pixels + (y + row) * target.width + x + firstColumn;
        for (size_t index = 0; index < count; ++index) {
            const uint32_t rgb = source[index] & 0x00FFFFFFu;
            // A select rather than a branch: the compiler turns it into vector blends.
            destination[index] = rgb == kMaskRgb ? destination[index] : rgb;
        }
    }
}
