#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "font/BitmapFont.h"
#include "render/DrawRules.h"

// Draws text with the font on the screen: each byte's glyph is cut from the page image and
// blitted at (pen + xoffset, y + yoffset), then the pen moves by xadvance. With useKerning the
// first pair in the kerning list for (previous byte, byte) shifts the glyph, not the pen. Bytes
// above the glyph table's upper bound draw nothing and do not move the pen; glyphs of zero width
// or height draw nothing. A font of two or more page lines cuts each glyph from the image of
// its page, and a glyph whose page has none draws nothing; in a packed font a glyph whose chnl
// is 1, 2, 4 or 8 is white with the blue, green, red or alpha byte as coverage. Draws nothing
// without a screen or page image.
void DrawText(const BitmapFont& font, int32_t x, int32_t y, std::string_view text, bool useKerning);

// Draws the text with the font into the target, by the same layout and rules as DrawText: into
// a canvas or any other pixel buffer, with or without a window. Pages are the font's page images
// as LoadPageImage left them.
void DrawTextOn(PixelTarget target, const BitmapFont& font, int32_t x, int32_t y,
                std::string_view text, bool useKerning);

// The image a glyph is cut from: the one page of a font of at most one page line, whatever the
// glyph's page says; otherwise the image of its page, null when that page was not made.
Image* GlyphPage(const BitmapFont& font, const GlyphInfo& glyph);

// Calls place(glyph, left, top) for every glyph that DrawText draws for the text, with the top
// left it draws it at, by the same layout: for drawing the same lines another way.
void ForEachDrawnGlyph(const BitmapFont& font, int32_t x, int32_t y, std::string_view text,
                       bool useKerning,
                       const std::function<void(const GlyphInfo&, int32_t, int32_t)>& place);

// Draws the glyph from its page (GlyphPage) and by its channel into the target at the
// placement, scaled, tinted and over any target (DrawImageRegion); nothing where it has no page.
void DrawGlyphAt(PixelTarget target, const BitmapFont& font, const GlyphInfo& glyph,
                 const RegionPlacement& placement);
