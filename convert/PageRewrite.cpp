/*
 * Tells the format of a page image from its first bytes or its name, and holds the steps that lead
 * from decoded pages to a PNG with alpha. Pixels are first made to carry their coverage in the top
 * byte; pages can then be copied into a larger canvas on a planned grid, and glyph colours spread
 * into the transparent texels. The functions share no state and work on what the caller passes.
 * Spreading looks at alpha, so it has to come after the conversion to alpha.
 */
#include "convert/PageRewrite.h"

#include <algorithm>
#include <new>

#include "render/PngWriter.h"

namespace {

bool EndsWithTga(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string ending(name.substr(name.size() - 4));
    for (char& byte : ending) {
        byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    }
    return ending == ".tga";
}

}  // namespace

// The bytes win over the name: PNG bytes in a file named page.tga give 1. A TGA file has no
// signature at its start, so the name decides.
uint8_t PageKindOf(std::string_view firstBytes, std::string_view name) {
    if (firstBytes.starts_with("\x89PNG\r\n\x1a\n")) {
        return 1;
    }
    if (firstBytes.starts_with("BM")) {
        return 2;
    }
    if (firstBytes.size() >= 12 && firstBytes.starts_with("RIFF") &&
        firstBytes.substr(8, 4) == "WEBP") {
        return 8;
    }
    return EndsWithTga(name) ? 4 : 0;
}

// Colour types 4 and 6 are grey and RGB with an alpha channel; a palette PNG gives false even if
// it has transparent entries. The width and height are set only when the result is true.
bool IsPngWithAlpha(std::string_view firstBytes, int32_t& width, int32_t& height) {
    // The signature, then IHDR: length, type, width, height, bit depth, colour type.
    if (firstBytes.size() < 26 || !firstBytes.starts_with("\x89PNG\r\n\x1a\n") ||
        firstBytes.substr(12, 4) != "IHDR") {
        return false;
    }
    const auto big32 = [&](size_t at) {
        uint32_t value = 0;
        for (size_t index = 0; index < 4; ++index) {
            value = value << 8 | static_cast<unsigned char>(firstBytes[at + index]);
        }
        return value;
    };
    const uint32_t wide = big32(16);
    const uint32_t high = big32(20);
    const auto colorType = static_cast<unsigned char>(firstBytes[25]);
    // PNG allows sides up to 2^31 - 1, so the casts to int32_t below lose nothing.
    if (wide == 0 || high == 0 || wide > 0x7FFFFFFFu || high > 0x7FFFFFFFu ||
        (colorType != 4 && colorType != 6)) {
        return false;
    }
    width = static_cast<int32_t>(wide);
    height = static_cast<int32_t>(high);
    return true;
}

void MakeAlphaPage(Image& image) {
    switch (image.rule) {
        case DrawRule::kMaskColor:
            for (uint32_t& pixel : image.pixels) {
                pixel = (pixel & 0x00FFFFFFu) == kMaskRgb ? 0u : (pixel | 0xFF000000u);
            }
            break;
        case DrawRule::kGreyCoverage:
            // The blue byte is the grey, as the drawing of a grey page takes it.
            for (uint32_t& pixel : image.pixels) {
                // 0x00808080 becomes 0x80FFFFFF, white at about half coverage.
                pixel = (pixel & 0xFFu) << 24 | 0x00FFFFFFu;
            }
            break;
        case DrawRule::kAlphaBlend:
        case DrawRule::kDistanceField:
            return;
    }
    // The new rule makes a second call do nothing. Without it, a grey page, by now all white,
    // would have its blue byte of 0xFF read as coverage and turn opaque.
    image.rule = DrawRule::kAlphaBlend;
}

// Changes only the colour of texels with alpha 0; no alpha changes. A size that does not match the
// buffer leaves it untouched and still gives true; false means that memory ran out, before any
// pixel was changed.
bool BleedTransparentTexels(std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (width < 1 || height < 1 || pixels.size() != count) {
        return true;
    }
    std::vector<uint32_t> queue;
    std::vector<uint8_t> reached;
    try {
        // No texel is queued twice, so this reserve covers every later push.
        queue.reserve(count);
        reached.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t index = 0; index < count; ++index) {
        if ((pixels[index] >> 24) != 0) {
            reached[index] = 1;
            queue.push_back(static_cast<uint32_t>(index));
        }
    }
    // A transparent texel beside glyph texels (left, right, above, below) takes their colours'
    // mean by alpha, so that it stays near each of them under filtering.
    const size_t glyphTexels = queue.size();
    for (size_t index = 0; index < count; ++index) {
        if (reached[index] != 0) {
            continue;
        }
        const size_t x = index % static_cast<size_t>(width);
        const size_t y = index / static_cast<size_t>(width);
        uint64_t sums[3] = {0, 0, 0};
        uint64_t weight = 0;
        const auto take = [&](size_t at) {
            const uint64_t alpha = pixels[at] >> 24;
            if (alpha == 0 || reached[at] == 0) {
                return;
            }
            for (int channel = 0; channel < 3; ++channel) {
                sums[channel] += ((pixels[at] >> (16 - 8 * channel)) & 0xFFu) * alpha;
            }
            weight += alpha;
        };
        if (x > 0) {
            take(index - 1);
        }
        if (x + 1 < static_cast<size_t>(width)) {
            take(index + 1);
        }
        if (y > 0) {
            take(index - static_cast<size_t>(width));
        }
        if (y + 1 < static_cast<size_t>(height)) {
            take(index + static_cast<size_t>(width));
        }
        if (weight == 0) {
            continue;
        }
        uint32_t color = 0;
        for (int channel = 0; channel < 3; ++channel) {
            // Half the weight is added to round to the nearest: 200 at alpha 255 and 100 at alpha
            // 85 give (51000 + 8500 + 170) / 340 = 175.
            color |= static_cast<uint32_t>((sums[channel] + weight / 2) / weight)
                     << (16 - 8 * channel);
        }
        pixels[index] = color;
        queue.push_back(static_cast<uint32_t>(index));
    }
    // The texels just averaged follow the glyph texels in the queue. Unmarked, they would be
    // queued again below and lose their mean to a single neighbour's colour.
    for (size_t index = glyphTexels; index < queue.size(); ++index) {
        reached[queue[index]] = 1;
    }
    // Then breadth first from all of those at once: each texel further out takes the colour of
    // the first texel that reaches it, which is one of the nearest.
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t at = queue[head];
        const int32_t x = static_cast<int32_t>(at % static_cast<uint32_t>(width));
        const int32_t y = static_cast<int32_t>(at / static_cast<uint32_t>(width));
        // The alpha is dropped, so a texel that takes a glyph's colour stays transparent.
        const uint32_t color = pixels[at] & 0x00FFFFFFu;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx;
                const int32_t ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
                    continue;
                }
                const size_t next =
                    static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx);
                if (reached[next] == 0) {
                    reached[next] = 1;
                    pixels[next] = color;
                    queue.push_back(static_cast<uint32_t>(next));
                }
            }
        }
    }
    return true;
}

// Tries every number of columns and keeps the smallest area, then the squarest shape, then the
// fewest columns. Five pages of 256 x 256 with a limit of 1024 give 2 columns and 3 rows (512 x
// 768); 3 by 2 ties and does not replace it.
MergeLayout PlanMerge(int32_t count, int32_t pageWidth, int32_t pageHeight, int32_t largestSide) {
    MergeLayout best;
    if (count < 1 || pageWidth < 1 || pageHeight < 1) {
        return best;
    }
    int64_t bestArea = 0;
    int64_t bestSkew = 0;
    for (int32_t columns = 1; columns <= count; ++columns) {
        const int32_t rows = (count + columns - 1) / columns;
        const int64_t width = int64_t{columns} * pageWidth;
        const int64_t height = int64_t{rows} * pageHeight;
        // Comes before the area: sides within the limit fit int32_t, so their product fits
        // int64_t.
        if (width > largestSide || height > largestSide) {
            continue;
        }
        const int64_t area = width * height;
        const int64_t skew = width > height ? width - height : height - width;
        if (!best.fits || area < bestArea || (area == bestArea && skew < bestSkew)) {
            best = MergeLayout{true, columns, rows, static_cast<int32_t>(width),
                               static_cast<int32_t>(height)};
            bestArea = area;
            bestSkew = skew;
        }
    }
    return best;
}

// Overwrites without blending and cuts off what passes the right or bottom edge. The caller keeps
// left between 0 and the merged width, and top from going negative.
void CopyPageInto(Canvas& merged, const Image& page, int32_t left, int32_t top) {
    const int32_t width = std::min(page.width, merged.width - left);
    const int32_t height = std::min(page.height, merged.height - top);
    for (int32_t row = 0; row < height; ++row) {
        const uint32_t* from = page.pixels.data() + static_cast<size_t>(row) * page.width;
        uint32_t* to = merged.pixels.data() +
                       (static_cast<size_t>(top) + static_cast<size_t>(row)) * merged.width +
                       static_cast<size_t>(left);
        std::copy(from, from + width, to);
    }
}

// Nothing is converted or spread here, so the page has to hold its final pixels already; the error
// text comes from the PNG writer.
std::string EncodeAlphaPage(Canvas& page, std::string& error) {
    return EncodePngToMemory(page, true, error);
}
