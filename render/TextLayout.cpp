/*
 * Answers what LayOutText asks about a font, whether it has a glyph and how far a pair is kerned,
 * and measures the text laid out. MakeKerningIndex prepares the pairs that KerningAmountOf then
 * looks up. TextBoundsVisitor passes glyph boxes and line bands to AddToBounds, and needs its font
 * set before the first line ends.
 */
#include "render/TextLayout.h"

#include <algorithm>

namespace {

// The order counts: (0x41, 0x56) gives 0x0000004100000056, and the reverse pair another key.
uint64_t PairKey(char32_t first, char32_t second) {
    return uint64_t{first} << 32 | second;
}

}  // namespace

KerningIndex MakeKerningIndex(const BitmapFont& font) {
    KerningIndex index;
    index.amounts.reserve(font.kernings.size());
    for (const KerningPair& pair : font.kernings) {
        // A later pair for the same two code points replaces the earlier one, as in engines.
        index.amounts.insert_or_assign(
            PairKey(static_cast<uint32_t>(pair.first), static_cast<uint32_t>(pair.second)),
            pair.amount);
    }
    return index;
}

int32_t KerningAmountOf(const KerningIndex& index, char32_t first, char32_t second) {
    const auto found = index.amounts.find(PairKey(first, second));
    return found == index.amounts.end() ? 0 : found->second;
}

bool HasGlyph(const BitmapFont& font, char32_t codePoint) {
    // The table is indexed by code point, so one past its end has no entry to read.
    if (codePoint >= font.glyphs.size()) {
        return false;
    }
    const GlyphInfo& glyph = font.glyphs[codePoint];
    // The table stores each char line under its id, and an entry no line named is all zeros.
    return codePoint != 0 ? glyph.id == static_cast<int32_t>(codePoint) : glyph != GlyphInfo{};
}

void AddToBounds(LayoutBounds& bounds, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // A pen that ended at -5 arrives as left 0, right -5, and is stored as -5 to 0.
    const int64_t low = std::min(left, right);
    const int64_t high = std::max(left, right);
    const int64_t upper = std::min(top, bottom);
    const int64_t lower = std::max(top, bottom);
    // The first rectangle replaces the initial zeros; merged with them, a lone box from 10 to 15
    // would become 0 to 15.
    if (bounds.empty) {
        bounds = LayoutBounds{false, low, upper, high, lower};
        return;
    }
    bounds.left = std::min(bounds.left, low);
    bounds.top = std::min(bounds.top, upper);
    bounds.right = std::max(bounds.right, high);
    bounds.bottom = std::max(bounds.bottom, lower);
}

void TextBoundsVisitor::Glyph(const PlacedGlyph& placed) {
    AddToBounds(bounds, placed.left, placed.top, placed.left + placed.glyph->width,
                placed.top + placed.glyph->height);
}

void TextBoundsVisitor::Line(const PlacedLine& line) {
    AddToBounds(bounds, 0, line.top, line.penEnd, line.top + font->lineHeight);
}
