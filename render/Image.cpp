/*
 * Sets an image's size and its pixel storage in separate steps, so the size can still shrink to
 * the picture before memory is taken. Bad sizes and failed allocations come back as null or false,
 * not as exceptions.
 */
#include "render/Image.h"

#include <algorithm>
#include <new>

namespace {

// The number of pixels of the image's size; 0 when it has no size or more pixels than an
// image may hold.
int64_t PixelCountOf(const Image& image) {
    if (image.width < 1 || image.height < 1) {
        return 0;
    }
    // Multiplied in 64 bits: 65536 x 65536 would overflow 32 bits and slip past the limit.
    const int64_t pixelCount = int64_t{image.width} * image.height;
    return pixelCount > kMaxImagePixels ? 0 : pixelCount;
}

}  // namespace

std::unique_ptr<Image> MakeImageWithoutPixels(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || int64_t{width} * height > kMaxImagePixels) {
        return nullptr;
    }
    try {
        auto image = std::make_unique<Image>();
        image->width = width;
        image->height = height;
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<Image> MakeImage(int32_t width, int32_t height) {
    std::unique_ptr<Image> image = MakeImageWithoutPixels(width, height);
    if (image == nullptr || !ProvidePixels(*image)) {
        return nullptr;
    }
    return image;
}

bool CanDecodeInto(const Image* image) {
    if (image == nullptr || image->width < 1 || image->height < 1) {
        return false;
    }
    // Empty pixels pass, since ProvidePixels can still allocate them; existing ones must cover the
    // whole size.
    return image->pixels.empty() ||
           image->pixels.size() >= static_cast<size_t>(int64_t{image->width} * image->height);
}

bool FitImageToPicture(Image& image, int64_t pictureWidth, int64_t pictureHeight) {
    // Once there are pixels the size stays, as it fixes their row layout.
    if (!image.fitToPicture || !image.pixels.empty()) {
        return true;
    }
    // The size only shrinks: a 300 x 600 picture makes a 512 x 512 image 300 x 512. The image's
    // sides must be at least 1 here, or clamp's bounds cross.
    const auto width = static_cast<int32_t>(std::clamp<int64_t>(pictureWidth, 1, image.width));
    const auto height = static_cast<int32_t>(std::clamp<int64_t>(pictureHeight, 1, image.height));
    if (int64_t{width} * height > image.mostPixels) {
        return false;
    }
    image.width = width;
    image.height = height;
    return true;
}

bool ProvidePixels(Image& image) {
    const int64_t pixelCount = PixelCountOf(image);
    if (pixelCount == 0) {
        return false;
    }
    if (!image.pixels.empty()) {
        return image.pixels.size() >= static_cast<size_t>(pixelCount);
    }
    try {
        // Pixels that are never written afterwards keep the mask colour.
        image.pixels.assign(static_cast<size_t>(pixelCount), kMaskColor);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ReservePixels(Image& image) {
    const int64_t pixelCount = PixelCountOf(image);
    if (pixelCount == 0) {
        return false;
    }
    if (!image.pixels.empty()) {
        return true;
    }
    try {
        // Only capacity is set: pixels stays empty, so it must be appended to, not indexed, and a
        // later ProvidePixels still fills it.
        image.pixels.reserve(static_cast<size_t>(pixelCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ClearCoverage(Image& image) {
    try {
        // One zeroed entry per row; a negative height would otherwise turn into a huge size_t.
        image.coveredColumns.assign(static_cast<size_t>(std::max(image.height, 0)), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
