// Packing glyph rectangles onto the page and painting their pixels.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "bake/GlyphBake.h"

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

uint32_t OutlinedBmpPixel(uint32_t foreground, uint32_t outlineColour, uint32_t backdrop,
                          uint8_t coverage, uint8_t outline) {
    if (coverage == 0 && outline == 0) {
        return 0xFF000000u | kMaskColour;
    }
    // The outline over the backdrop, then the glyph over that.
    const uint32_t under = CoveragePixel(outlineColour, backdrop, outline) & 0xFFFFFFu;
    const uint32_t base = outline == 0 ? backdrop : under;
    uint32_t rgb = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        rgb |= BlendChannel((foreground >> shift) & 0xFF, (base >> shift) & 0xFF, coverage)
               << shift;
    }
    if (rgb == kMaskColour) {
        rgb -= 1;
    }
    return 0xFF000000u | rgb;
}

uint32_t OutlinedAlphaPixel(uint32_t foreground, uint32_t outlineColour, uint8_t coverage,
                            uint8_t outline) {
    // The glyph over the outline: alpha g + o (1 - g), colour their mix by those weights.
    const uint32_t glyphWeight = uint32_t{coverage} * 255;
    const uint32_t outlineWeight = uint32_t{outline} * (255 - uint32_t{coverage});
    const uint32_t total = glyphWeight + outlineWeight;
    if (total == 0) {
        return outlineColour & 0xFFFFFFu;
    }
    uint32_t rgb = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const uint32_t channel = (((foreground >> shift) & 0xFF) * glyphWeight +
                                  ((outlineColour >> shift) & 0xFF) * outlineWeight + total / 2) /
                                 total;
        rgb |= channel << shift;
    }
    const uint32_t alpha = (total + 127) / 255;
    return alpha << 24 | rgb;
}

namespace {

// The places of the rectangles, tallest first, then widest; the index breaks ties so that a
// layout never depends on the sort's stability.
std::vector<size_t> TallestFirst(const std::vector<PackRect>& rects) {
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
    return order;
}

}  // namespace

int32_t PackPages(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                  int32_t spacing, int32_t maxPages) {
    // Tallest first keeps each shelf's wasted strip small.
    const std::vector<size_t> order = TallestFirst(rects);
    // The pixel at (0, 0) of every page stays mask: glyphview draws a glyph of width or height
    // 0 as the one or two pixels at and before its corner, so the empty glyphs (and every id
    // without a char line) point there and draw nothing.
    if (pageWidth < 1 || pageHeight < 1 || maxPages < 1) {
        return 0;
    }
    int32_t page = 0;
    int64_t shelfY = 0;
    int64_t shelfHeight = 1;
    int64_t penX = 1 + static_cast<int64_t>(spacing);
    for (const size_t index : order) {
        PackRect& rect = rects[index];
        if (rect.width == 0 || rect.height == 0) {
            rect.x = 0;
            rect.y = 0;
            rect.page = 0;
            continue;
        }
        if (rect.width > pageWidth || rect.height > pageHeight) {
            return 0;  // Larger than any page.
        }
        if (penX + rect.width > pageWidth) {
            shelfY += shelfHeight + spacing;
            shelfHeight = 0;
            penX = 0;
        }
        if (shelfY + rect.height > pageHeight) {
            // The next page, shelved afresh from its top left.
            if (++page >= maxPages) {
                return 0;
            }
            shelfY = 0;
            shelfHeight = 1;
            penX = 1 + static_cast<int64_t>(spacing);
            if (penX + rect.width > pageWidth) {
                shelfY += shelfHeight + spacing;
                shelfHeight = 0;
                penX = 0;
            }
            if (shelfY + rect.height > pageHeight) {
                return 0;  // Not even on a page of its own, below the kept first pixel.
            }
        }
        rect.x = static_cast<int32_t>(penX);
        rect.y = static_cast<int32_t>(shelfY);
        rect.page = page;
        penX += static_cast<int64_t>(rect.width) + spacing;
        shelfHeight = std::max<int64_t>(shelfHeight, rect.height);
    }
    return page + 1;
}

bool PackShelves(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                 int32_t spacing) {
    return PackPages(rects, pageWidth, pageHeight, spacing, 1) == 1;
}

namespace {

// The top edge of what one page holds so far, from left to right: each piece starts at x and
// reaches to the next one's start (the last to the page's right edge), its top at y.
struct SkylinePiece {
    int64_t x = 0;
    int64_t y = 0;
};

// Where a rectangle of the size goes on the page: the lowest place along the skyline, the
// leftmost of equal ones. The spacing to its right lies above the skyline too, so that it keeps
// apart from what was placed there before. False when it fits nowhere.
bool FindSkylinePlace(const std::vector<SkylinePiece>& skyline, int64_t pageWidth,
                      int64_t pageHeight, int64_t width, int64_t height, int64_t spacing,
                      int64_t& bestX, int64_t& bestY) {
    bool found = false;
    for (size_t start = 0; start < skyline.size(); ++start) {
        const int64_t x = skyline[start].x;
        if (x + width > pageWidth) {
            break;
        }
        const int64_t end = std::min(x + width + spacing, pageWidth);
        int64_t y = 0;
        for (size_t piece = start; piece < skyline.size() && skyline[piece].x < end; ++piece) {
            y = std::max(y, skyline[piece].y);
        }
        if (y + height <= pageHeight && (!found || y < bestY)) {
            found = true;
            bestX = x;
            bestY = y;
        }
    }
    return found;
}

// Raises the skyline over [x, x + width) to top.
void RaiseSkyline(std::vector<SkylinePiece>& skyline, int64_t x, int64_t width, int64_t top) {
    const int64_t end = x + width;
    // The height the skyline has at end, which the piece after the new one keeps.
    int64_t after = 0;
    for (const SkylinePiece& piece : skyline) {
        if (piece.x <= end) {
            after = piece.y;
        }
    }
    std::vector<SkylinePiece> raised;
    raised.reserve(skyline.size() + 2);
    for (const SkylinePiece& piece : skyline) {
        if (piece.x < x) {
            raised.push_back(piece);
        }
    }
    raised.push_back({x, top});
    raised.push_back({end, after});
    for (const SkylinePiece& piece : skyline) {
        if (piece.x > end) {
            raised.push_back(piece);
        }
    }
    // Neighbours of one height are one piece.
    skyline.clear();
    for (const SkylinePiece& piece : raised) {
        if (skyline.empty() || skyline.back().y != piece.y) {
            skyline.push_back(piece);
        }
    }
}

// A fresh page's skyline: the pixel at (0, 0) and the spacing after it taken.
std::vector<SkylinePiece> FreshSkyline(int64_t spacing) {
    return {{0, 1 + spacing}, {1 + spacing, 0}};
}

}  // namespace

int32_t PackSkylinePages(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                         int32_t spacing, int32_t maxPages) {
    if (pageWidth < 1 || pageHeight < 1 || maxPages < 1) {
        return 0;
    }
    // Largest first, as the rows are filled; each rectangle then goes on the first page where
    // it fits, at the lowest place of that page's skyline.
    const std::vector<size_t> order = TallestFirst(rects);
    std::vector<std::vector<SkylinePiece>> pages;
    for (const size_t index : order) {
        PackRect& rect = rects[index];
        if (rect.width == 0 || rect.height == 0) {
            rect.x = 0;
            rect.y = 0;
            rect.page = 0;
            continue;
        }
        bool placed = false;
        for (size_t page = 0; page <= pages.size() && !placed; ++page) {
            const bool fresh = page == pages.size();
            if (fresh) {
                if (static_cast<int32_t>(pages.size()) >= maxPages) {
                    return 0;
                }
                pages.push_back(FreshSkyline(spacing));
            }
            int64_t x = 0;
            int64_t y = 0;
            if (!FindSkylinePlace(pages[page], pageWidth, pageHeight, rect.width, rect.height,
                                  spacing, x, y)) {
                if (fresh) {
                    return 0;  // Not even on a page of its own.
                }
                continue;
            }
            // The spacing after the rectangle is taken with it, within the page.
            const int64_t takenWidth =
                std::min<int64_t>(rect.width + int64_t{spacing}, pageWidth - x);
            RaiseSkyline(pages[page], x, takenWidth, y + rect.height + spacing);
            rect.x = static_cast<int32_t>(x);
            rect.y = static_cast<int32_t>(y);
            rect.page = static_cast<int32_t>(page);
            placed = true;
        }
    }
    return std::max<int32_t>(1, static_cast<int32_t>(pages.size()));
}

int32_t PackPagesWith(BakePacker packer, std::vector<PackRect>& rects, int32_t pageWidth,
                      int32_t pageHeight, int32_t spacing, int32_t maxPages) {
    return packer == BakePacker::kSkyline
               ? PackSkylinePages(rects, pageWidth, pageHeight, spacing, maxPages)
               : PackPages(rects, pageWidth, pageHeight, spacing, maxPages);
}

bool ChoosePageSize(std::vector<PackRect>& rects, int32_t spacing, int32_t& pageWidth,
                    int32_t& pageHeight, BakePacker packer) {
    // No page smaller than the rectangles' own area can hold them: those are not tried.
    int64_t area = 0;
    for (const PackRect& rect : rects) {
        area += int64_t{rect.width} * rect.height;
    }
    // Areas double from one candidate to the next: 1x1, 2x1, 2x2, 4x2, ... 4096x4096.
    for (int32_t widthLog = 0, heightLog = 0; widthLog <= 12 && heightLog <= 12;) {
        const int32_t width = int32_t{1} << widthLog;
        const int32_t height = int32_t{1} << heightLog;
        if (int64_t{width} * height >= area &&
            PackPagesWith(packer, rects, width, height, spacing, 1) == 1) {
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

int32_t MaxPageCount(int32_t pageWidth, int32_t pageHeight) {
    if (pageWidth < 1 || pageHeight < 1) {
        return 0;
    }
    return static_cast<int32_t>(
        std::min<int64_t>(kBakeMaxPages, kBakeMaxPagePixels / (int64_t{pageWidth} * pageHeight)));
}

int64_t PageAreaLimit(const BakeOptions& options) {
    if (options.pageWidth > 0 && options.pageHeight > 0) {
        return int64_t{MaxPageCount(options.pageWidth, options.pageHeight)} * options.pageWidth *
               options.pageHeight;
    }
    return int64_t{kBakeMaxPageSide} * kBakeMaxPageSide;
}

std::string OutgrownPagesError(const BakeOptions& options) {
    const std::string atSize = " at size " + std::to_string(options.size);
    if (options.pageWidth > 0 && options.pageHeight > 0) {
        return "the glyphs do not fit " +
               std::to_string(MaxPageCount(options.pageWidth, options.pageHeight)) + " pages of " +
               std::to_string(options.pageWidth) + "x" + std::to_string(options.pageHeight) +
               atSize;
    }
    return "the glyphs do not fit the largest page (" + std::to_string(kBakeMaxPageSide) + "x" +
           std::to_string(kBakeMaxPageSide) + ")" + atSize;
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
    int32_t pages = 1;
    if (width > 0 && height > 0) {
        pages = PackPagesWith(options.packer, rects, width, height, options.spacing,
                              MaxPageCount(width, height));
        if (pages == 0) {
            // Either one glyph is too large for any page, or all need more pages than allowed.
            std::vector<PackRect> alone(1);
            bool eachFits = true;
            for (const PackRect& rect : rects) {
                alone[0] = PackRect{rect.width, rect.height, 0, 0, 0};
                eachFits = eachFits && PackPages(alone, width, height, options.spacing, 1) == 1;
            }
            error = eachFits ? OutgrownPagesError(options)
                             : "the glyphs do not fit a " + std::to_string(width) + "x" +
                                   std::to_string(height) + " page at size " +
                                   std::to_string(options.size);
            return false;
        }
    } else if (!ChoosePageSize(rects, options.spacing, width, height, options.packer)) {
        error = OutgrownPagesError(options);
        return false;
    }
    font.scaleW = width;
    font.scaleH = height;
    font.pageCount = pages;
    font.padding = options.padding;
    font.spacing = options.spacing;
    for (size_t index = 0; index < rects.size(); ++index) {
        BakedGlyph& glyph = font.glyphs[index];
        glyph.x = rects[index].x;
        glyph.y = rects[index].y;
        glyph.width = rects[index].width;
        glyph.height = rects[index].height;
        glyph.page = rects[index].page;
        if (glyph.width > 0) {
            glyph.xoffset -= options.padding;
            glyph.yoffset -= options.padding;
        }
    }
    return true;
}

namespace {

// Calls paint(pixel index, coverage, outline coverage) for every bitmap pixel of the glyphs on
// the page; the outline's coverage is 0 without an outline.
template <typename Paint>
void ForEachCoveragePixel(const BakedFont& font, int32_t page, Paint&& paint) {
    const size_t width = static_cast<size_t>(font.scaleW);
    for (const BakedGlyph& glyph : font.glyphs) {
        if (glyph.width == 0 || glyph.height == 0 || glyph.page != page) {
            continue;
        }
        // The bitmap sits inside the rectangle, inset by the padding on each side.
        const size_t left = static_cast<size_t>(glyph.x) + static_cast<size_t>(font.padding);
        const size_t top = static_cast<size_t>(glyph.y) + static_cast<size_t>(font.padding);
        const size_t bitmapWidth = static_cast<size_t>(glyph.bitmapWidth);
        for (size_t row = 0; row < static_cast<size_t>(glyph.bitmapHeight); ++row) {
            for (size_t column = 0; column < bitmapWidth; ++column) {
                const size_t at = row * bitmapWidth + column;
                paint((top + row) * width + left + column, glyph.coverage[at],
                      glyph.outlineCoverage.empty() ? uint8_t{0} : glyph.outlineCoverage[at]);
            }
        }
    }
}

}  // namespace

std::vector<uint32_t> PaintPage(const BakedFont& font, uint32_t foreground, uint32_t backdrop,
                                int32_t page) {
    const size_t width = static_cast<size_t>(font.scaleW);
    const size_t height = static_cast<size_t>(font.scaleH);
    std::vector<uint32_t> pixels(width * height, 0xFF000000u | kMaskColour);
    ForEachCoveragePixel(font, page, [&](size_t index, uint8_t coverage, uint8_t outline) {
        pixels[index] = outline == 0 ? CoveragePixel(foreground, backdrop, coverage)
                                     : OutlinedBmpPixel(foreground, font.outlineColour, backdrop,
                                                        coverage, outline);
    });
    return pixels;
}

std::vector<uint32_t> PaintAlphaPage(const BakedFont& font, uint32_t foreground, int32_t page) {
    const size_t width = static_cast<size_t>(font.scaleW);
    const size_t height = static_cast<size_t>(font.scaleH);
    // Around an outlined glyph the empty pixels take the outline's colour, which is what a
    // filtering sampler blends the outline's edge with.
    const uint32_t empty = (font.outline > 0 ? font.outlineColour : foreground) & 0xFFFFFFu;
    std::vector<uint32_t> pixels(width * height, empty);
    ForEachCoveragePixel(font, page, [&](size_t index, uint8_t coverage, uint8_t outline) {
        pixels[index] = font.outline > 0
                            ? OutlinedAlphaPixel(foreground, font.outlineColour, coverage, outline)
                            : uint32_t{coverage} << 24 | (foreground & 0xFFFFFFu);
    });
    return pixels;
}

std::vector<uint32_t> PaintDistancePage(const BakedFont& font, int32_t page) {
    const size_t width = static_cast<size_t>(font.scaleW);
    const size_t height = static_cast<size_t>(font.scaleH);
    std::vector<uint32_t> pixels(width * height, 0xFF000000u);
    ForEachCoveragePixel(font, page, [&](size_t index, uint8_t distance, uint8_t) {
        pixels[index] = 0xFF000000u | uint32_t{distance} * 0x010101u;
    });
    return pixels;
}
