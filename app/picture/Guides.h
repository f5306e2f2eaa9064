#pragma once

// The marks drawn over a picture: guides for the lines and glyphs of a text, the outlines of an
// atlas. Each is opaque and one pixel wide.

#include <cstdint>

#include "render/DrawRules.h"

constexpr uint32_t kLineGuideColor = 0xFF00FF00u;    // A line's top and bottom.
constexpr uint32_t kBaseGuideColor = 0xFFFF0000u;    // A line's base.
constexpr uint32_t kGlyphGuideColor = 0xFF00FFFFu;   // A box around each glyph drawn.
constexpr uint32_t kOutsidePageColor = 0xFFFF0000u;  // An atlas rectangle reaching off its page.

// A rectangle of picture pixels, [left, right) x [top, bottom). It may reach past the picture.
struct PixelRect {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

// The picture pixels whose centres lie in the rectangle of the given top left and size, as
// glyphs are drawn (DrawImageRegion); far values are held a little beyond the picture.
PixelRect PixelsCovered(PixelTarget target, double x, double y, double width, double height);

// The picture row whose pixels start at y, as a glyph's first row would.
int64_t RowAt(PixelTarget target, double y);

// Paints the whole row, where it lies in the picture.
void PaintRow(PixelTarget target, int64_t row, uint32_t color);

// Paints the outline of the rectangle, its outermost pixels, only where they lie in clip (and
// in the picture).
void PaintOutline(PixelTarget target, const PixelRect& rect, const PixelRect& clip, uint32_t color);

// Paints a one-pixel box around the rectangle: just outside it, on every side.
void PaintBoxAround(PixelTarget target, const PixelRect& rect, uint32_t color);
