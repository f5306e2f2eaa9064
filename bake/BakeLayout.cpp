// Packing glyph rectangles onto the page and painting their pixels.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "GlyphBake.h"

namespace {

// Blends one 8-bit channel, rounding to nearest.
uint32_t BlendChannel(uint32_t foreground, uint32_t backdrop, uint32_t coverage) {
    return (foreground * coverage + backdrop * (255 - coverage) + 127) / 255;
}

}  // namespace

uint32_t CoveragePixel(uint32_t foreground, uint32_t backdrop, uint8_t coverage) {
    if (coverage == 0) {
        return 0xFF000000u | kMaskColour;
    }
    uint32_t rgb = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t channel =
            BlendChannel((foreground >> shift) & 0xFF, (backdrop >> shift) & 0xFF, coverage);
        rgb |= channel << shift;
    }
    // A covered pixel must never read as the mask colour, or glyphview would skip it.
    if (rgb == kMaskColour) {
        rgb -= 1;
    }
    return 0xFF000000u | rgb;
}

bool PackShelves(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                 int32_t spacing) {
    // Tallest first keeps each shelf's wasted strip small; the index breaks ties so the layout
    // never depends on the sort's stability.
    std::vector<size_t> order(rects.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&rects](size_t left, size_t right) {
        if (rects[left].height != rects[right].height) {
            return rects[left].height > rects[right].height;
        }
        if (rects[left].width != rects[right].width) {
            return rects[left].width > rects[right].width;
        }
        return left < right;
    });
    // The pixel at (0, 0) stays mask: glyphview draws a glyph of width or height 0 as the one
    // or two pixels at and before its corner, so the empty glyphs (and every id without a char
    // line) point there and draw nothing.
    if (pageWidth < 1 || pageHeight < 1) {
        return false;
    }
    int64_t shelfY = 0;
    int64_t shelfHeight = 1;
    int64_t penX = 1 + static_cast<int64_t>(spacing);
    for (const size_t index : order) {
        PackRect& rect = rects[index];
        if (rect.width == 0 || rect.height == 0) {
            rect.x = 0;
            rect.y = 0;
            continue;
        }
        if (penX + rect.width > pageWidth) {
            shelfY += shelfHeight + spacing;
            shelfHeight = 0;
            penX = 0;
        }
        if (penX + rect.width > pageWidth || shelfY + rect.height > pageHeight) {
            return false;
        }
        rect.x = static_cast<int32_t>(penX);
        rect.y = static_cast<int32_t>(shelfY);
        penX += static_cast<int64_t>(rect.width) + spacing;
        shelfHeight = std::max<int64_t>(shelfHeight, rect.height);
    }
    return true;
}

bool ChoosePageSize(std::vector<PackRect>& rects, int32_t spacing, int32_t& pageWidth,
                    int32_t& pageHeight) {
    // Areas double from one candidate to the next: 1x1, 2x1, 2x2, 4x2, ... 4096x4096.
    for (int32_t widthLog = 0, heightLog = 0; widthLog <= 12 && heightLog <= 12;) {
        const int32_t width = int32_t{1} << widthLog;
        const int32_t height = int32_t{1} << heightLog;
        if (PackShelves(rects, width, height, spacing)) {
            pageWidth = width;
            pageHeight = height;
            return true;
        }
        if (widthLog == heightLog) {
            ++widthLog;
        } else {
            ++heightLog;
        }
    }
    return false;
}

std::string LargestPageError(int32_t size) {
    return "the glyphs do not fit the largest page (" + std::to_string(kBakeMaxPageSide) + "x" +
           std::to_string(kBakeMaxPageSide) + ") at size " + std::to_string(size);
}

bool LayOutPage(BakedFont& font, const BakeOptions& options, std::string& error) {
    std::vector<PackRect> rects;
    rects.reserve(font.glyphs.size());
    for (const BakedGlyph& glyph : font.glyphs) {
        PackRect rect;
        // An empty bitmap gets no padding: there is nothing to keep apart.
        if (glyph.bitmapWidth > 0 && glyph.bitmapHeight > 0) {
            rect.width = glyph.bitmapWidth + 2 * options.padding;
            rect.height = glyph.bitmapHeight + 2 * options.padding;
        }
        rects.push_back(rect);
    }
    int32_t width = options.pageWidth;
    int32_t height = options.pageHeight;
    if (width > 0 && height > 0) {
        if (!PackShelves(rects, width, height, options.spacing)) {
            error = "the glyphs do not fit a " + std::to_string(width) + "x" +
                    std::to_string(height) + " page at size " + std::to_string(options.size);
            return false;
        }
    } else if (!ChoosePageSize(rects, options.spacing, width, height)) {
        error = LargestPageError(options.size);
        return false;
    }
    font.scaleW = width;
    font.scaleH = height;
    font.padding = options.padding;
    font.spacing = options.spacing;
    for (size_t index = 0; index < rects.size(); ++index) {
        BakedGlyph& glyph = font.glyphs[index];
        glyph.x = rects[index].x;
        glyph.y = rects[index].y;
        glyph.width = rects[index].width;
        glyph.height = rects[index].height;
        if (glyph.width > 0) {
            glyph.xoffset -= options.padding;
            glyph.yoffset -= options.padding;
        }
    }
    return true;
}

std::vector<uint32_t> PaintPage(const BakedFont& font, uint32_t foreground, uint32_t backdrop) {
    const size_t width = static_cast<size_t>(font.scaleW);
    const size_t height = static_cast<size_t>(font.scaleH);
    std::vector<uint32_t> pixels(width * height, 0xFF000000u | kMaskColour);
    for (const BakedGlyph& glyph : font.glyphs) {
        if (glyph.width == 0 || glyph.height == 0) {
            continue;
        }
        // The bitmap sits inside the rectangle, inset by the padding on each side.
        const size_t left = static_cast<size_t>(glyph.x) + static_cast<size_t>(font.padding);
        const size_t top = static_cast<size_t>(glyph.y) + static_cast<size_t>(font.padding);
        const size_t bitmapWidth = static_cast<size_t>(glyph.bitmapWidth);
        for (size_t row = 0; row < static_cast<size_t>(glyph.bitmapHeight); ++row) {
            for (size_t column = 0; column < bitmapWidth; ++column) {
                pixels[(top + row) * width + left + column] =
                    CoveragePixel(foreground, backdrop, glyph.coverage[row * bitmapWidth + column]);
            }
        }
    }
    return pixels;
}
