// PNG and TGA pages of glyphbake, written through the libraries glyphview reads them with.

#include <png.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bake/GlyphBake.h"

namespace {

// R, G, B, A bytes of 0xAARRGGBB pixels, as both libraries take them.
std::vector<uint8_t> RgbaBytes(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 4);
    for (const uint32_t pixel : pixels) {
        bytes.push_back(static_cast<uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<uint8_t>(pixel));
        bytes.push_back(static_cast<uint8_t>(pixel >> 24));
    }
    return bytes;
}

void AppendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
}

}  // namespace

std::string EncodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    const std::vector<uint8_t> rgba = RgbaBytes(pixels);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // The samples are coverage, not colour to be managed: no sRGB chunk.
    image.flags = PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB;
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr) == 0) {
        return {};
    }
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr) == 0) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

std::string EncodeTga(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    const std::vector<uint8_t> rgba = RgbaBytes(pixels);
    std::string bytes;
    // Run-length encoded (stb_image_write's default), bottom row first.
    if (stbi_write_tga_to_func(AppendToString, &bytes, width, height, 4, rgba.data()) == 0) {
        return {};
    }
    return bytes;
}
