#pragma once

#include <cstdint>
#include <string_view>

#include "render/DrawRules.h"

// The screen's own small fixed-width font for PrintLine: 5x9 glyph shapes (7 rows above the
// baseline, 2 below) in a 6x11 cell, for printable ASCII. Other bytes show as a hollow box.

constexpr int32_t kTextGlyphWidth = 5;
constexpr int32_t kTextGlyphHeight = 9;
constexpr int32_t kTextCellWidth = 6;
constexpr int32_t kTextCellHeight = 11;

// Whether the glyph for the byte has its pixel (column, row) set; false outside the glyph.
bool TextGlyphPixel(unsigned char code, int32_t column, int32_t row);

// Draws the text with its first cell's top left at (x, y): each cell is filled with background,
// then the glyph's pixels with foreground. Cells outside the target are clipped.
void DrawTextLine(PixelTarget target, int32_t x, int32_t y, std::string_view text,
                  uint32_t foreground, uint32_t background);
