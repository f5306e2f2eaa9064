#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "font/BitmapFont.h"
#include "render/Utf8Text.h"

// The layout of a user's text, as engines lay text out, in the font's units: line k has its top
// at k x lineHeight; LF, CR LF and CR end a line; the pen starts at 0 and, with kerning, moves
// by the amount of the pair (the line's previous code point, this one) before the glyph, so a
// kerning moves every later glyph too; the glyph's top left is (pen + xoffset, top + yoffset);
// the pen then moves by xadvance. A tab is the font's glyph 9 where it has one, else it moves by
// four times the space's xadvance. A code point without a glyph draws nothing and moves nothing.
// Positions are 64-bit: nothing wraps.

// The kerning pairs of a font by their two code points, each the last pair for them in file
// order (engines store pairs in a map, so a later pair replaces an earlier one), so that a long
// text is not scanned pair by pair. The window's demo lines keep their own first-pair lookup.
struct KerningIndex {
    std::unordered_map<uint64_t, int32_t> amounts;
};

// Indexes the font's kerning pairs. Throws std::bad_alloc when memory runs out.
KerningIndex MakeKerningIndex(const BitmapFont& font);

// The amount of the last pair for (first, second); 0 when there is none.
int32_t KerningAmountOf(const KerningIndex& index, char32_t first, char32_t second);

// Whether a char line gave the font a glyph for the code point: its entry of the glyph table
// holds it (an id of 0 counts where the entry is not all zeros).
bool HasGlyph(const BitmapFont& font, char32_t codePoint);

// A glyph the layout draws: one with a width and a height, and its top left in font units.
struct PlacedGlyph {
    const GlyphInfo* glyph = nullptr;
    int64_t left = 0;
    int64_t top = 0;
};

// A line the layout made: its top and where its pen ended, in font units.
struct PlacedLine {
    int64_t top = 0;
    int64_t penEnd = 0;
};

// Lays the UTF-8 text out with the font, kerning by the index when it is given (null: no
// kerning), and tells the visitor, in text order: visitor.Glyph(PlacedGlyph) for every glyph
// with a size, visitor.Missing(codePoint) for every code point without a glyph (a tab and the
// line ends are none: a tab without glyph 9 is spaces), and visitor.Line(PlacedLine) at the
// end of each line. A text ending in a line end has no empty line after it; an empty text has
// no line.
template <typename Visitor>
void LayOutText(const BitmapFont& font, const KerningIndex* kerning, std::string_view text,
                Visitor& visitor) {
    constexpr char32_t kNone = 0xFFFFFFFFu;
    const int64_t spaceAdvance = HasGlyph(font, U' ') ? font.glyphs[U' '].xadvance : 0;
    const bool tabIsSpaces = !HasGlyph(font, U'\t');
    int64_t top = 0;
    int64_t pen = 0;
    bool lineOpen = false;
    char32_t previous = kNone;
    size_t index = 0;
    while (index < text.size()) {
        const char32_t codePoint = NextCodePoint(text, index);
        if (codePoint == U'\r' || codePoint == U'\n') {
            if (codePoint == U'\r' && index < text.size() && text[index] == '\n') {
                ++index;
            }
            visitor.Line(PlacedLine{top, pen});
            top += font.lineHeight;
            pen = 0;
            lineOpen = false;
            previous = kNone;
            continue;
        }
        lineOpen = true;
        if (codePoint == U'\t' && tabIsSpaces) {
            pen += 4 * spaceAdvance;
        } else if (!HasGlyph(font, codePoint)) {
            visitor.Missing(codePoint);
        } else {
            const GlyphInfo& glyph = font.glyphs[codePoint];
            if (kerning != nullptr && previous != kNone) {
                pen += KerningAmountOf(*kerning, previous, codePoint);
            }
            if (glyph.width >= 1 && glyph.height >= 1) {
                visitor.Glyph(PlacedGlyph{&glyph, pen + glyph.xoffset, top + glyph.yoffset});
            }
            pen += glyph.xadvance;
        }
        previous = codePoint;
    }
    if (lineOpen) {
        visitor.Line(PlacedLine{top, pen});
    }
}

// A rectangle in font units, [left, right) x [top, bottom); empty until something is added.
struct LayoutBounds {
    bool empty = true;
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

// Widens the bounds to hold the rectangle [left, right) x [top, bottom), given in any order.
void AddToBounds(LayoutBounds& bounds, int64_t left, int64_t top, int64_t right, int64_t bottom);

// The bounds of a laid-out text: every glyph drawn, and for each line the band from x 0 to the
// pen's end and from its top to top + lineHeight.
struct TextBoundsVisitor {
    const BitmapFont* font = nullptr;
    LayoutBounds bounds;

    void Glyph(const PlacedGlyph& placed);
    void Line(const PlacedLine& line);
    void Missing(char32_t) {}
};
