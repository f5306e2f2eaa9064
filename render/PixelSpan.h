#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/DrawRules.h"

// The target pixels a placed region covers, for the drawings of DrawRules.h that scale: used by
// nothing outside render/.

// A rectangle of target pixels, clipped to the target: columns [firstColumn, endColumn), rows
// [firstRow, endRow). Empty when the ends are not above the starts.
struct TargetSpan {
    int64_t firstColumn = 0;
    int64_t endColumn = 0;
    int64_t firstRow = 0;
    int64_t endRow = 0;
};

// The target pixels whose centres lie in [start, start + extent), clipped to [0, size).
inline void CentresWithin(double start, double extent, int32_t size, int64_t& first, int64_t& end) {
    // Clamped as doubles first, so that no value far off the target is converted to an integer.
    const double limit = static_cast<double>(size);
    first = static_cast<int64_t>(std::clamp(std::ceil(start - 0.5), 0.0, limit));
    end = static_cast<int64_t>(std::clamp(std::ceil(start + extent - 0.5), 0.0, limit));
}

// The target pixels whose centres lie in the region's rectangle scaled by the placement and put
// at its position; empty for a scale that is not a positive number or a position that is not
// finite.
inline TargetSpan SpanOf(PixelTarget target, const RegionPlacement& placement,
                         const ImageRegion& region) {
    TargetSpan span;
    if (!(placement.scale > 0) || !std::isfinite(placement.scale) || !std::isfinite(placement.x) ||
        !std::isfinite(placement.y)) {
        return span;
    }
    const double width = (static_cast<double>(region.right) - region.left + 1) * placement.scale;
    const double height = (static_cast<double>(region.bottom) - region.top + 1) * placement.scale;
    CentresWithin(placement.x, width, target.width, span.firstColumn, span.endColumn);
    CentresWithin(placement.y, height, target.height, span.firstRow, span.endRow);
    return span;
}

// The region's column (or row) that a target column's centre falls in: low plus the whole page
// pixels between the region's start and that centre, kept within [low, high].
inline int32_t SourceIndexAt(int64_t targetIndex, double origin, double scale, int32_t low,
                             int32_t high) {
    const double offset = std::floor((static_cast<double>(targetIndex) + 0.5 - origin) / scale);
    const double index = std::clamp(static_cast<double>(low) + offset, static_cast<double>(low),
                                    static_cast<double>(high));
    return static_cast<int32_t>(index);
}
