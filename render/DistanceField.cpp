/*
 * Turns decoded font pages into distance fields and draws regions of them at any scale by
 * sampling. A page goes through MakeDistanceFieldPage first, which brings its pixels into one
 * form, with the distance as the smaller of the colours' median and the alpha. DrawDistanceRegion
 * then works out the column samples once, and DrawRows mixes page rows and columns and hands each
 * sample to DistanceAlpha for its coverage. The range stored on the image links the two stages.
 */
#include "render/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "render/PixelSpan.h"

bool IsDistanceFieldFont(const BitmapFont& font) {
    const bool named =
        font.fieldType == "sdf" || font.fieldType == "psdf" || font.fieldType == "msdf";
    return named && font.distanceRange >= 1;
}

namespace {

// Whether any pixel's colours lie between far outside and far inside: then they carry the
// distance, and not only the alpha.
bool ColoursCarryDistance(const Image& image, size_t width, size_t height, bool coverageKnown) {
    for (size_t row = 0; row < height; ++row) {
        const uint32_t* pixels = image.pixels.data() + row * width;
        // The count is clamped to the row, so a negative or too large one cannot lead the scan
        // outside it.
        const size_t covered = coverageKnown
                                   ? static_cast<size_t>(std::clamp<int64_t>(
                                         image.coveredColumns[row], 0, static_cast<int64_t>(width)))
                                   : width;
        for (size_t column = 0; column < covered; ++column) {
            const uint32_t red = (pixels[column] >> 16) & 0xFFu;
            const uint32_t green = (pixels[column] >> 8) & 0xFFu;
            const uint32_t blue = pixels[column] & 0xFFu;
            const uint32_t median =
                std::max(std::min(red, green), std::min(std::max(red, green), blue));
            // Plain black or white gives a median of 0 or 255, and the margin of 16 at each end
            // lets nearly plain colours pass as plain too. One pixel in between, such as 0x808080
            // with median 128, settles it.
            if (median > 16 && median < 239) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Meant to run once per decoded page: a second run would find kDistanceField as the rule, take the
// file as having no alpha and make every pixel opaque.
void MakeDistanceFieldPage(Image& image, float range, bool inverted) {
    const size_t width = static_cast<size_t>(std::max(image.width, 0));
    const size_t height = static_cast<size_t>(std::max(image.height, 0));
    // Too few pixels for the size leaves the image as it was, its rule included.
    if (image.pixels.size() < width * height) {
        return;
    }
    const bool fileHasAlpha = image.rule == DrawRule::kAlphaBlend;
    const bool coverageKnown = image.coveredColumns.size() == height;
    // Without alpha in the file the colours are the one place the distance can be, so they are
    // inverted without a scan.
    const bool invertColours =
        inverted && (!fileHasAlpha || ColoursCarryDistance(image, width, height, coverageKnown));
    const bool invertAlpha = inverted && !invertColours;
    for (size_t row = 0; row < height; ++row) {
        uint32_t* pixels = image.pixels.data() + row * width;
        const size_t covered = coverageKnown
                                   ? static_cast<size_t>(std::clamp<int64_t>(
                                         image.coveredColumns[row], 0, static_cast<int64_t>(width)))
                                   : width;
        for (size_t column = 0; column < covered; ++column) {
            uint32_t& pixel = pixels[column];
            if (!fileHasAlpha) {
                // With alpha at 255, the smaller of median and alpha is the median.
                pixel |= 0xFF000000u;
            }
            if (invertColours) {
                // Inverting all three channels inverts their median as well, and the alpha stays
                // as it is.
                pixel ^= 0x00FFFFFFu;
            } else if (invertAlpha) {
                // White has a median of 255, so the inverted alpha alone decides the distance:
                // 0xFF000000 becomes 0x00FFFFFF, far outside.
                pixel = (~pixel & 0xFF000000u) | 0x00FFFFFFu;
            }
        }
        std::fill(pixels + covered, pixels + width, 0u);
    }
    // An empty list means that the picture covers every pixel. It is cleared only now because the
    // loop above reads it.
    image.coveredColumns.clear();
    image.rule = DrawRule::kDistanceField;
    image.distanceRange = range;
}

uint32_t DistanceAlpha(float red, float green, float blue, float alpha, float targetRange) {
    // The middle of the three values: for 200, 90 and 140 it is max(90, min(200, 140)) = 140.
    const float median = std::max(std::min(red, green), std::min(std::max(red, green), blue));
    const float distance = std::min(median, alpha) * (1.0f / 255.0f);
    // The edge lies at distance 0.5 and gets half coverage. With all channels at 153 and a range
    // of 3, the distance is 0.6, the coverage 0.1 x 3 + 0.5 = 0.8 and the result 204.
    const float coverage = std::clamp((distance - 0.5f) * targetRange + 0.5f, 0.0f, 1.0f);
    return static_cast<uint32_t>(coverage * 255.0f + 0.5f);
}

namespace {

// Where one target column or row samples the page: the two texels around its centre's point,
// each clamped into the region, and the weight of the second.
struct SampleAxis {
    int32_t first = 0;
    int32_t second = 0;
    float weight = 0;
};

// With origin 10, scale 2 and low 4, target index 11 gives texel 4 + 0.75 - 0.5 = 4.25: texels 4
// and 5, the second weighing 0.25. Index 10 gives 3.75, and both texels clamp to 4, so the weight
// no longer matters.
SampleAxis AxisAt(int64_t targetIndex, double origin, double scale, int32_t low, int32_t high) {
    // The centre's point in page pixels, then in texel space (texel centres at +0.5).
    const double texel = low + (static_cast<double>(targetIndex) + 0.5 - origin) / scale - 0.5;
    const double floor = std::floor(texel);
    // Clamped as doubles, so that no far value is converted to an integer.
    const auto clamped = [low, high](double value) {
        return static_cast<int32_t>(
            std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
    };
    return SampleAxis{clamped(floor), clamped(floor + 1), static_cast<float>(texel - floor)};
}

// The four channels of a pixel as floats, red first.
struct Channels {
    float red, green, blue, alpha;
};

inline Channels ChannelsOf(uint32_t pixel) {
    return Channels{static_cast<float>((pixel >> 16) & 0xFFu),
                    static_cast<float>((pixel >> 8) & 0xFFu), static_cast<float>(pixel & 0xFFu),
                    static_cast<float>(pixel >> 24)};
}

inline Channels Mix(const Channels& a, const Channels& b, float weight) {
    return Channels{a.red + (b.red - a.red) * weight, a.green + (b.green - a.green) * weight,
                    a.blue + (b.blue - a.blue) * weight, a.alpha + (b.alpha - a.alpha) * weight};
}

// Draws the span row by row. Each row first mixes the two page rows it samples, column by
// column of the region, so that each target pixel mixes only the two columns around it: at a
// scale above 1 several target pixels share each page column.
template <bool kOverTransparent>
void DrawRows(PixelTarget target, const RegionPlacement& placement, const Image& image,
              const ImageRegion& region, const TargetSpan& span,
              const std::vector<SampleAxis>& columns, std::vector<Channels>& mixedRow) {
    // A range of 4 page pixels at scale 2.5 spans 10 target pixels, so the edge's ramp keeps its
    // width in target pixels as the distances stretch.
    const auto targetRange = static_cast<float>(image.distanceRange * placement.scale);
    const uint32_t tint = placement.tint & 0x00FFFFFFu;
    const size_t stride = static_cast<size_t>(image.width);
    const size_t regionWidth = mixedRow.size();
    for (int64_t row = span.firstRow; row < span.endRow; ++row) {
        const SampleAxis vertical =
            AxisAt(row, placement.y, placement.scale, region.top, region.bottom);
        // Both row pointers start at the region's left column, which is why the column samples are
        // offsets from it.
        const uint32_t* upper =
            image.pixels.data() + static_cast<size_t>(vertical.first) * stride + region.left;
        const uint32_t* lower =
            image.pixels.data() + static_cast<size_t>(vertical.second) * stride + region.left;
        for (size_t column = 0; column < regionWidth; ++column) {
            mixedRow[column] =
                Mix(ChannelsOf(upper[column]), ChannelsOf(lower[column]), vertical.weight);
        }
        // The span indexes the target directly, so its rows and columns must already lie inside
        // it.
        uint32_t* destination = target.pixels + row * target.width + span.firstColumn;
        for (const SampleAxis& horizontal : columns) {
            const Channels sample =
                Mix(mixedRow[static_cast<size_t>(horizontal.first)],
                    mixedRow[static_cast<size_t>(horizontal.second)], horizontal.weight);
            // The median is taken after mixing, since mixing medians would round off the corners
            // that a multi-channel field keeps sharp.
            const uint32_t alpha =
                DistanceAlpha(sample.red, sample.green, sample.blue, sample.alpha, targetRange);
            if (alpha != 0) {
                *destination = kOverTransparent ? CompositeOver(tint, alpha, *destination)
                                                : BlendPixel(tint, alpha, *destination);
            }
            // Moves on for skipped pixels too, to stay in step with the column samples.
            ++destination;
        }
    }
}

}  // namespace

// The region's corners must be in order and inside the image, as ClampRegion leaves them; they are
// not checked again here.
void DrawDistanceRegion(PixelTarget target, const RegionPlacement& placement, const Image& image,
                        const ImageRegion& region) {
    if (target.pixels == nullptr || image.width < 1 || image.height < 1 ||
        image.pixels.size() < static_cast<size_t>(int64_t{image.width} * image.height)) {
        return;
    }
    const TargetSpan span = SpanOf(target, placement, region);
    if (span.firstColumn >= span.endColumn || span.firstRow >= span.endRow) {
        return;
    }
    std::vector<SampleAxis> columns;
    std::vector<Channels> mixedRow;
    // Both buffers are allocated before any pixel is drawn, so running out of memory leaves the
    // target untouched.
    try {
        columns.reserve(static_cast<size_t>(span.endColumn - span.firstColumn));
        // Both corners are inclusive, hence the 1: left 4 and right 11 make 8 columns.
        mixedRow.resize(static_cast<size_t>(region.right - region.left) + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Columns as offsets into the region's row.
    for (int64_t column = span.firstColumn; column < span.endColumn; ++column) {
        // A column's sample is the same in every row, so it is worked out once here.
        SampleAxis axis = AxisAt(column, placement.x, placement.scale, region.left, region.right);
        axis.first -= region.left;
        axis.second -= region.left;
        columns.push_back(axis);
    }
    // Chosen once as a template argument, so the pixel loop does not test it again.
    if (placement.overTransparent) {
        DrawRows<true>(target, placement, image, region, span, columns, mixedRow);
    } else {
        DrawRows<false>(target, placement, image, region, span, columns, mixedRow);
    }
}
