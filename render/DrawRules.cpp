#include "render/DrawRules.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "render/DistanceField.h"
#include "render/Image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

DrawWay DrawWayOf(DrawRule rule, BlitChannel channel) {
    if (rule == DrawRule::kDistanceField) {
        return DrawWay::kDistance;
    }
    switch (channel) {
        case BlitChannel::kBlue:
            return DrawWay::kWhiteByBlue;
        case BlitChannel::kGreen:
            return DrawWay::kWhiteByGreen;
        case BlitChannel::kRed:
            return DrawWay::kWhiteByRed;
        case BlitChannel::kAlpha:
            return DrawWay::kWhiteByAlpha;
        case BlitChannel::kImageRule:
            break;
    }
    switch (rule) {
        case DrawRule::kAlphaBlend:
            return DrawWay::kBlendByAlpha;
        case DrawRule::kGreyCoverage:
            return DrawWay::kWhiteByBlue;
        case DrawRule::kMaskColor:
        case DrawRule::kDistanceField:
            break;
    }
    return DrawWay::kCopyUnlessMask;
}

BlitChannel GlyphChannel(int32_t packed, int32_t chnl) {
    if (packed != 1) {
        return BlitChannel::kImageRule;
    }
    switch (chnl) {
        case 1:
            return BlitChannel::kBlue;
        case 2:
            return BlitChannel::kGreen;
        case 4:
            return BlitChannel::kRed;
        case 8:
            return BlitChannel::kAlpha;
        default:
            return BlitChannel::kImageRule;
    }
}

Canvas MakeCanvas(int32_t width, int32_t height, uint32_t color) {
    Canvas canvas;
    if (width < 1 || height < 1 || int64_t{width} * height > kMaxImagePixels) {
        return canvas;
    }
    try {
        canvas.pixels.assign(static_cast<size_t>(int64_t{width} * height), color);
    } catch (const std::bad_alloc&) {
        return canvas;
    }
    canvas.width = width;
    canvas.height = height;
    return canvas;
}

ImageRegion ClampRegion(const Image& image, int32_t sx, int32_t sy, int32_t dx, int32_t dy) {
    const int64_t cornerX = int64_t{sx} + dx;
    const int64_t cornerY = int64_t{sy} + dy;
    const auto clampInto = [](int64_t value, int32_t size) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, 0, size - 1));
    };
    return ImageRegion{clampInto(std::min<int64_t>(sx, cornerX), image.width),
                       clampInto(std::min<int64_t>(sy, cornerY), image.height),
                       clampInto(std::max<int64_t>(sx, cornerX), image.width),
                       clampInto(std::max<int64_t>(sy, cornerY), image.height)};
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

namespace {

// The row loops, one per way of drawing (DrawWay), each simple enough for the compiler to
// vectorise.
void CopyUnlessMask(const uint32_t* source, uint32_t* destination, size_t count) {
    for (size_t index = 0; index < count; ++index) {
        const uint32_t rgb = source[index] & 0x00FFFFFFu;
        // A select rather than a branch: the compiler turns it into vector blends.
        destination[index] = rgb == kMaskRgb ? destination[index] : rgb;
    }
}

// Blends a row: the colour is the source pixel's own, or white, and the coverage the source
// byte at kShift. SSE2, which every x86-64 processor has, blends four pixels at a time in 16-bit
// lanes: s * a + d * (255 - a) + 127 is at most 65152, so no lane overflows.
template <uint32_t kShift, bool kWhite>
void BlendRow(const uint32_t* source, uint32_t* destination, size_t count) {
    size_t index = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i rounding = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i white = _mm_set1_epi32(-1);
    const auto blendHalf = [&](__m128i color, __m128i screen, __m128i coverage) {
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(color, coverage),
                                        _mm_mullo_epi16(screen, _mm_sub_epi16(full, coverage))),
                          rounding);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, one), _mm_srli_epi16(sum, 8)), 8);
    };
    for (; index + 4 <= count; index += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + index));
        const __m128i screen =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + index));
        // The coverage byte copied into every byte of its pixel.
        __m128i coverage = _mm_and_si128(_mm_srli_epi32(pixels, kShift), lowByte);
        coverage = _mm_or_si128(coverage, _mm_slli_epi32(coverage, 8));
        coverage = _mm_or_si128(coverage, _mm_slli_epi32(coverage, 16));
        const __m128i color = kWhite ? white : pixels;
        const __m128i low =
            blendHalf(_mm_unpacklo_epi8(color, zero), _mm_unpacklo_epi8(screen, zero),
                      _mm_unpacklo_epi8(coverage, zero));
        const __m128i high =
            blendHalf(_mm_unpackhi_epi8(color, zero), _mm_unpackhi_epi8(screen, zero),
                      _mm_unpackhi_epi8(coverage, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + index),
                         _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
#endif
    for (; index < count; ++index) {
        const uint32_t color = kWhite ? 0x00FFFFFFu : source[index];
        destination[index] =
            BlendPixel(color, (source[index] >> kShift) & 0xFFu, destination[index]);
    }
}

}  // namespace

void BlitImageRegion(PixelTarget target, int32_t x, int32_t y, const Image& image, int32_t sx,
                     int32_t sy, int32_t dx, int32_t dy, BlitChannel channel) {
    if (target.pixels == nullptr || target.width < 1 || target.height < 1 || image.width < 1 ||
        image.height < 1 ||
        image.pixels.size() < static_cast<size_t>(int64_t{image.width} * image.height)) {
        return;
    }
    const ImageRegion region = ClampRegion(image, sx, sy, dx, dy);
    if (image.rule == DrawRule::kDistanceField) {
        // Sampled, not copied: the distance field's own drawing, at scale 1.
        RegionPlacement placement;
        placement.x = x;
        placement.y = y;
        DrawDistanceRegion(target, placement, image, region);
        return;
    }
    const int64_t left = region.left;
    const int64_t right = region.right;
    const int64_t top = region.top;
    const int64_t bottom = region.bottom;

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
    // A coverage list of the wrong length counts as covering nothing, so it is never read past.
    const bool everyPixelCovered = image.coveredColumns.empty();
    if (!everyPixelCovered && image.coveredColumns.size() != static_cast<size_t>(image.height)) {
        return;
    }
    // The way of drawing is chosen once for the region, and each way gets its own copy of the
    // row loop with the row function inlined: a glyph is only a few pixels wide, so a choice or a
    // call per row cost as much as the pixels.
    const auto drawRows = [&](auto drawRow) {
        for (int64_t row = firstRow; row < endRow; ++row) {
            int64_t rowEnd = endColumn;
            if (!everyPixelCovered) {
                // Region columns from left + firstColumn on; the picture ends at coveredColumns.
                const int64_t covered = image.coveredColumns[static_cast<size_t>(top + row)];
                rowEnd = std::min<int64_t>(rowEnd, covered - left);
                if (rowEnd <= firstColumn) {
                    continue;
                }
            }
            drawRow(image.pixels.data() + (top + row) * image.width + left + firstColumn,
                    target.pixels + (y + row) * target.width + x + firstColumn,
                    static_cast<size_t>(rowEnd - firstColumn));
        }
    };
    const auto blendWhiteBy = [&](auto shift) {
        drawRows([](const uint32_t* source, uint32_t* destination, size_t count) {
            BlendRow<decltype(shift)::value, true>(source, destination, count);
        });
    };
    switch (DrawWayOf(image.rule, channel)) {
        case DrawWay::kCopyUnlessMask:
            return drawRows([](const uint32_t* source, uint32_t* destination, size_t count) {
                CopyUnlessMask(source, destination, count);
            });
        case DrawWay::kBlendByAlpha:
            return drawRows([](const uint32_t* source, uint32_t* destination, size_t count) {
                BlendRow<24, false>(source, destination, count);
            });
        case DrawWay::kWhiteByBlue:
            return blendWhiteBy(std::integral_constant<uint32_t, 0>{});
        case DrawWay::kWhiteByGreen:
            return blendWhiteBy(std::integral_constant<uint32_t, 8>{});
        case DrawWay::kWhiteByRed:
            return blendWhiteBy(std::integral_constant<uint32_t, 16>{});
        case DrawWay::kWhiteByAlpha:
            return blendWhiteBy(std::integral_constant<uint32_t, 24>{});
        case DrawWay::kDistance:
            return;  // Drawn above.
    }
}
