// DrawImageRegion: a page region drawn as a picture of its own, scaled, tinted and over any
// target; the window's 1:1 copy stays BlitImageRegion's.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "render/DistanceField.h"
#include "render/DrawRules.h"
#include "render/Image.h"
#include "render/PixelSpan.h"

namespace {

// What one page pixel gives under a way of drawing: a colour and its coverage.
struct Ink {
    // The form is 0x00RRGGBB: InkOf clears the top byte, so the pixel's own alpha can reach a
    // target only through coverage.
    uint32_t color = 0;
    // Ranges from 0, which leaves the target pixel as it is, to 255, which is full ink.
    uint32_t coverage = 0;
};

// The way is a template argument, so the choice is settled per instantiation and not per pixel.
// For example, 0x00408020 gives white with coverage 0x80 (128) under kWhiteByGreen, but coverage 0
// under kBlendByAlpha, as its top byte is 0.
template <DrawWay kWay>
inline Ink InkOf(uint32_t pixel) {
    switch (kWay) {
        case DrawWay::kCopyUnlessMask:
            // The page's alpha plays no part here: a pixel is either the mask colour, whatever its
            // top byte, or fully covered.
            return Ink{pixel & 0x00FFFFFFu, (pixel & 0x00FFFFFFu) == kMaskRgb ? 0u : 255u};
        case DrawWay::kBlendByAlpha:
            return Ink{pixel & 0x00FFFFFFu, pixel >> 24};
        case DrawWay::kWhiteByBlue:
            return Ink{0x00FFFFFFu, pixel & 0xFFu};
        case DrawWay::kWhiteByGreen:
            return Ink{0x00FFFFFFu, (pixel >> 8) & 0xFFu};
        case DrawWay::kWhiteByRed:
            return Ink{0x00FFFFFFu, (pixel >> 16) & 0xFFu};
        case DrawWay::kWhiteByAlpha:
        case DrawWay::kDistance:
            return Ink{0x00FFFFFFu, pixel >> 24};
    }
    return Ink{};
}

// Puts one page pixel's ink into a target pixel: over an opaque target by the window's rules
// (a copied pixel written as its colour, anything else blended), over a transparent one
// composited.
template <DrawWay kWay, bool kOverTransparent, bool kTinted>
inline void PutPixel(uint32_t pixel, uint32_t tint, uint32_t& destination) {
    Ink ink = InkOf<kWay>(pixel);
    // Returning before any write keeps the target pixel whole, its alpha byte included.
    if (ink.coverage == 0) {
        return;
    }
    // The tint changes the colour alone. Coverage was taken from the untinted pixel, so a tint
    // can't turn ink into a mask pixel or back.
    if (kTinted) {
        ink.color = TintColor(ink.color, tint);
    }
    if (kOverTransparent) {
        destination = CompositeOver(ink.color, ink.coverage, destination);
    } else if (kWay == DrawWay::kCopyUnlessMask) {
        // Coverage is 255 here, as 0 has returned above, so there is nothing to blend; the
        // target's top byte becomes 0.
        destination = ink.color;
    } else {
        destination = BlendPixel(ink.color, ink.coverage, destination);
    }
}

// At scale 1 from a whole position each target pixel takes the page pixel at the same offset:
// the rows are walked side by side, without a column map.
template <DrawWay kWay, bool kOverTransparent, bool kTinted>
void DrawUnscaledRows(PixelTarget target, int64_t x, int64_t y, const Image& image,
                      const ImageRegion& region, const TargetSpan& span, uint32_t tint) {
    // An empty list means that all rows are covered to their full width. Otherwise it holds one
    // entry per page row, which DrawImageRegion has checked, so sourceRow can index it.
    const bool everyPixelCovered = image.coveredColumns.empty();
    for (int64_t row = span.firstRow; row < span.endRow; ++row) {
        // With region.top 32 and y 100, target row 103 reads page row 35. Columns go the same way
        // through region.left and x.
        const int64_t sourceRow = region.top + (row - y);
        const int64_t firstColumn = region.left + (span.firstColumn - x);
        int64_t count = span.endColumn - span.firstColumn;
        if (!everyPixelCovered) {
            const int64_t covered = image.coveredColumns[static_cast<size_t>(sourceRow)];
            // Coverage counts from the page's left edge, not the region's, hence the subtraction.
            // It may go negative: covered 10 with firstColumn 14 gives -4, and the signed loops
            // below then run no times.
            count = std::min<int64_t>(count, covered - firstColumn);
        }
        const uint32_t* source = image.pixels.data() + sourceRow * image.width + firstColumn;
        uint32_t* destination = target.pixels + row * target.width + span.firstColumn;
        if constexpr (kWay == DrawWay::kCopyUnlessMask && kOverTransparent && !kTinted) {
            // A copy made opaque: a select the compiler turns into vector blends.
            for (int64_t index = 0; index < count; ++index) {
                // Each target pixel is written, a masked one with its own value, so the loop has
                // no early exit. 0x00123456 is stored as 0xFF123456.
                const uint32_t rgb = source[index] & 0x00FFFFFFu;
                destination[index] = rgb == kMaskRgb ? destination[index] : 0xFF000000u | rgb;
            }
            continue;
        }
        for (int64_t index = 0; index < count; ++index) {
            PutPixel<kWay, kOverTransparent, kTinted>(source[index], tint, destination[index]);
        }
    }
}

// Takes one page row for each target row and looks the columns up in the map, where columns[index]
// belongs to target column span.firstColumn + index. When enlarging, several target rows may read
// the same page row.
template <DrawWay kWay, bool kOverTransparent, bool kTinted>
void DrawScaledRows(PixelTarget target, const RegionPlacement& placement, const Image& image,
                    const ImageRegion& region, const TargetSpan& span, const int32_t* columns) {
    const bool everyPixelCovered = image.coveredColumns.empty();
    const size_t count = static_cast<size_t>(span.endColumn - span.firstColumn);
    const uint32_t tint = placement.tint & 0x00FFFFFFu;
    for (int64_t row = span.firstRow; row < span.endRow; ++row) {
        const int32_t sourceRow =
            SourceIndexAt(row, placement.y, placement.scale, region.top, region.bottom);
        // Without a coverage list the limit lies beyond region.right, so the test in the loop lets
        // each column up to that edge through.
        const int32_t covered = everyPixelCovered
                                    ? region.right + 1
                                    : image.coveredColumns[static_cast<size_t>(sourceRow)];
        const uint32_t* source = image.pixels.data() + static_cast<size_t>(sourceRow) * image.width;
        uint32_t* destination = target.pixels + row * target.width + span.firstColumn;
        for (size_t index = 0; index < count; ++index) {
            const int32_t column = columns[index];
            // Coverage is in page columns, so it is compared after mapping, not used to shorten
            // the target count. With covered 10 and mapped columns 9, 9, 10, 10, only the first
            // two are drawn.
            if (column < covered) {
                PutPixel<kWay, kOverTransparent, kTinted>(source[column], tint, destination[index]);
            }
        }
    }
}

// Draws the span by the way: at scale 1 from a whole position without a column map, otherwise
// with one, the page column of each target column, on the stack for a glyph's few columns.
template <DrawWay kWay, bool kOverTransparent, bool kTinted>
void DrawSpan(PixelTarget target, const RegionPlacement& placement, const Image& image,
              const ImageRegion& region, const TargetSpan& span) {
    // Only whole positions may take this path, as the casts below would drop a fraction: x 10.5 at
    // scale 1 goes through the column map instead.
    if (placement.scale == 1 && std::floor(placement.x) == placement.x &&
        std::floor(placement.y) == placement.y) {
        DrawUnscaledRows<kWay, kOverTransparent, kTinted>(
            target, static_cast<int64_t>(placement.x), static_cast<int64_t>(placement.y), image,
            region, span, placement.tint & 0x00FFFFFFu);
        return;
    }
    const size_t count = static_cast<size_t>(span.endColumn - span.firstColumn);
    // Left uninitialised on purpose of speed: just the first count entries are filled below, and
    // no others are read.
    std::array<int32_t, 512> nearby;
    std::vector<int32_t> far;
    int32_t* columns = nearby.data();
    if (count > nearby.size()) {
        // The map is allocated before any pixel is written, so when memory runs out the target
        // stays unchanged rather than half drawn.
        try {
            far.resize(count);
        } catch (const std::bad_alloc&) {
            return;
        }
        columns = far.data();
    }
    // A page column depends on the target column alone, so one map serves all rows of the span.
    for (size_t index = 0; index < count; ++index) {
        columns[index] = SourceIndexAt(span.firstColumn + static_cast<int64_t>(index), placement.x,
                                       placement.scale, region.left, region.right);
    }
    DrawScaledRows<kWay, kOverTransparent, kTinted>(target, placement, image, region, span,
                                                    columns);
}

// Turns the two run-time choices, target kind and tint, into template arguments, so that the pixel
// loops need not test them. White, 0x00FFFFFF, counts as no tint, and the tint's top byte is
// ignored.
template <DrawWay kWay>
void DrawWayOnSpan(PixelTarget target, const RegionPlacement& placement, const Image& image,
                   const ImageRegion& region, const TargetSpan& span) {
    const bool tinted = (placement.tint & 0x00FFFFFFu) != 0x00FFFFFFu;
    if (placement.overTransparent) {
        tinted ? DrawSpan<kWay, true, true>(target, placement, image, region, span)
               : DrawSpan<kWay, true, false>(target, placement, image, region, span);
    } else {
        tinted ? DrawSpan<kWay, false, true>(target, placement, image, region, span)
               : DrawSpan<kWay, false, false>(target, placement, image, region, span);
    }
}

// Whether the placement is the window's own: scale 1, no tint, an opaque target and a whole
// position that BlitImageRegion takes.
bool IsPlainCopy(const RegionPlacement& placement, int32_t& x, int32_t& y) {
    constexpr double kLimit = 1073741824.0;  // The bound RoundBlitPosition keeps.
    // The bound is 2 to the 30th, which an int32_t holds, so the casts below are exact. x and y
    // are set only when the result is true.
    const bool whole = std::floor(placement.x) == placement.x &&
                       std::floor(placement.y) == placement.y && std::abs(placement.x) <= kLimit &&
                       std::abs(placement.y) <= kLimit;
    if (!whole || placement.scale != 1 || placement.overTransparent ||
        (placement.tint & 0x00FFFFFFu) != 0x00FFFFFFu) {
        return false;
    }
    x = static_cast<int32_t>(placement.x);
    y = static_cast<int32_t>(placement.y);
    return true;
}

}  // namespace

// Checks the inputs, clamps the region and picks the way, then hands over to one of three routes:
// DrawDistanceRegion, the 1:1 BlitImageRegion, or the span drawing above. Input that fails a check
// draws nothing.
void DrawImageRegion(PixelTarget target, const RegionPlacement& placement, const Image& image,
                     int32_t sx, int32_t sy, int32_t dx, int32_t dy, BlitChannel channel) {
    // The row loops index pixels by width and height without checks of their own, so a page with
    // too few pixels is refused here: 256 x 256 needs 65536. The product is taken in 64 bits,
    // after both sizes are known to be positive.
    if (target.pixels == nullptr || target.width < 1 || target.height < 1 || image.width < 1 ||
        image.height < 1 ||
        image.pixels.size() < static_cast<size_t>(int64_t{image.width} * image.height)) {
        return;
    }
    if (!image.coveredColumns.empty() &&
        image.coveredColumns.size() != static_cast<size_t>(image.height)) {
        return;  // A coverage list of the wrong length covers nothing, as for the 1:1 copy.
    }
    const ImageRegion region = ClampRegion(image, sx, sy, dx, dy);
    // A distance-field page drawn as a picture shows its stored colours blended by alpha, whatever
    // the channel; otherwise the page's rule and the channel decide.
    const DrawWay way = placement.asPicture && image.rule == DrawRule::kDistanceField
                            ? DrawWay::kBlendByAlpha
                            : DrawWayOf(image.rule, channel);
    if (way == DrawWay::kDistance) {
        DrawDistanceRegion(target, placement, image, region);
        return;
    }
    int32_t x = 0;
    int32_t y = 0;
    // BlitImageRegion is given neither the way nor asPicture, so a distance-field page shown as a
    // picture can't be handed to it and stays on the span route even at scale 1.
    if (image.rule != DrawRule::kDistanceField && IsPlainCopy(placement, x, y)) {
        BlitImageRegion(target, x, y, image, region.left, region.top, region.right - region.left,
                        region.bottom - region.top, channel);
        return;
    }
    const TargetSpan span = SpanOf(target, placement, region);
    // This must come before DrawSpan, which casts the column count to size_t: a negative count
    // would become a huge one.
    if (span.firstColumn >= span.endColumn || span.firstRow >= span.endRow) {
        return;
    }
    switch (way) {
        case DrawWay::kCopyUnlessMask:
            return DrawWayOnSpan<DrawWay::kCopyUnlessMask>(target, placement, image, region, span);
        case DrawWay::kBlendByAlpha:
            return DrawWayOnSpan<DrawWay::kBlendByAlpha>(target, placement, image, region, span);
        case DrawWay::kWhiteByBlue:
            return DrawWayOnSpan<DrawWay::kWhiteByBlue>(target, placement, image, region, span);
        case DrawWay::kWhiteByGreen:
            return DrawWayOnSpan<DrawWay::kWhiteByGreen>(target, placement, image, region, span);
        case DrawWay::kWhiteByRed:
            return DrawWayOnSpan<DrawWay::kWhiteByRed>(target, placement, image, region, span);
        // kDistance has already returned above, so its label only completes the switch and shares
        // an instantiation.
        case DrawWay::kWhiteByAlpha:
        case DrawWay::kDistance:
            return DrawWayOnSpan<DrawWay::kWhiteByAlpha>(target, placement, image, region, span);
    }
}
