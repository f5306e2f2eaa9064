/*
 * Turns real coordinates into pixel ranges and paints one-pixel marks over a picture, replacing
 * the pixels without blending. Ranges are half-open and may reach past the picture, because
 * PaintSpan and PaintColumn cut them to the target before writing. The row, outline and box
 * painters all end in those two.
 */
#include "app/picture/Guides.h"

#include <algorithm>
#include <cmath>

namespace {

// The first pixel whose centre lies at or after the coordinate, held within a pixel or two of
// [0, size] so that no far value is converted to an integer.
int64_t FirstCentreFrom(double coordinate, int32_t size) {
    // Pixel n has its centre at n + 0.5, so 3.5 gives pixel 3 and 3.6 gives pixel 4.
    const double first = std::ceil(coordinate - 0.5);
    // NaN is caught first, as clamp would let it through to an undefined conversion. The slack of
    // 2 keeps far edges off the picture: at size 100 a right edge of 500 becomes 102, whose line
    // at column 101 is not painted; a limit of 100 would draw it at column 99.
    const double bounded = std::isnan(first) ? 0.0 : std::clamp(first, -2.0, size + 2.0);
    return static_cast<int64_t>(bounded);
}

void PaintSpan(PixelTarget target, int64_t row, int64_t left, int64_t right, uint32_t color) {
    if (row < 0 || row >= target.height) {
        return;
    }
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, target.width);
    for (int64_t column = left; column < right; ++column) {
        target.pixels[row * target.width + column] = color;
    }
}

void PaintColumn(PixelTarget target, int64_t column, int64_t top, int64_t bottom, uint32_t color) {
    // Without this test a column past the width would land in the next row, since rows are stored
    // end to end.
    if (column < 0 || column >= target.width) {
        return;
    }
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, target.height);
    for (int64_t row = top; row < bottom; ++row) {
        target.pixels[row * target.width + column] = color;
    }
}

}  // namespace

PixelRect PixelsCovered(PixelTarget target, double x, double y, double width, double height) {
    // Both ends use the same rounding, so rectangles that touch share no pixel. x 10 and width 2.4
    // cover pixels 10 and 11; x 10.6 and width 0.3 cover none.
    return PixelRect{FirstCentreFrom(x, target.width), FirstCentreFrom(y, target.height),
                     FirstCentreFrom(x + width, target.width),
                     FirstCentreFrom(y + height, target.height)};
}

int64_t RowAt(PixelTarget target, double y) {
    return FirstCentreFrom(y, target.height);
}

void PaintRow(PixelTarget target, int64_t row, uint32_t color) {
    PaintSpan(target, row, 0, target.width, color);
}

void PaintOutline(PixelTarget target, const PixelRect& rect, const PixelRect& clip,
                  uint32_t color) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        return;
    }
    const int64_t left = std::max(rect.left, clip.left);
    const int64_t right = std::min(rect.right, clip.right);
    const int64_t top = std::max(rect.top, clip.top);
    const int64_t bottom = std::min(rect.bottom, clip.bottom);
    if (left >= right || top >= bottom) {
        return;
    }
    // A side is drawn only where the rectangle's own edge lies within the clip, never along the
    // cut. With columns [5, 20) and a clip ending at 15, top and bottom run from 5 to 14 and the
    // right side is left out.
    if (rect.top >= clip.top) {
        PaintSpan(target, rect.top, left, right, color);
    }
    if (rect.bottom <= clip.bottom) {
        PaintSpan(target, rect.bottom - 1, left, right, color);
    }
    if (rect.left >= clip.left) {
        PaintColumn(target, rect.left, top, bottom, color);
    }
    if (rect.right <= clip.right) {
        PaintColumn(target, rect.right - 1, top, bottom, color);
    }
}

void PaintBoxAround(PixelTarget target, const PixelRect& rect, uint32_t color) {
    // An empty rectangle still gets a box: left and right both 5 grow to [4, 6).
    const PixelRect box{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
    const PixelRect everywhere{box.left, box.top, box.right, box.bottom};
    PaintOutline(target, box, everywhere, color);
}
