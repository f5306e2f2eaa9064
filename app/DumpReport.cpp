#include "DumpReport.h"

#include <charconv>
#include <string>
#include <string_view>

#include "Console.h"

namespace {

// Builds one report line in a buffer that keeps its capacity from line to line, so that a
// million kerning lines cost no allocation each.
struct LineBuilder {
    std::string text;

    LineBuilder& operator<<(std::string_view piece) {
        text.append(piece);
        return *this;
    }
    LineBuilder& operator<<(int32_t value) {
        char digits[16];
        const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
        text.append(digits, result.ptr);
        return *this;
    }
    // Writes the line and starts the next one.
    void Print() {
        PrintLine(text);
        text.clear();
    }
};

}  // namespace

void DumpReport(const BitmapFont& font) {
    LineBuilder line;
    (line << "filename    = " << font.pageFile).Print();
    (line << "face        = " << font.face).Print();
    (line << "charset     = " << font.charset).Print();
    (line << "unicode     = " << font.unicode).Print();
    (line << "id          = " << font.pageId).Print();
    (line << "size        = " << font.size).Print();
    (line << "lineHeight  = " << font.lineHeight).Print();
    (line << "base        = " << font.base).Print();
    (line << "scaleW      = " << font.scaleW).Print();
    (line << "scaleH      = " << font.scaleH).Print();
    (line << "chars count           = " << font.charsCount).Print();
    (line << "chars count (Real)    = " << font.charsCountReal).Print();
    (line << "kernings count        = " << font.kerningsCount).Print();
    (line << "kernings count (Real) = " << font.kerningsCountReal).Print();

    const int32_t glyphBound = UpperBound(font.glyphs);
    for (int32_t index = 0; index <= glyphBound; ++index) {
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(index)];
        (line << index << ": id=" << glyph.id << ",xy(" << glyph.x << "," << glyph.y << "),wh("
              << glyph.width << "," << glyph.height << "),ofs(" << glyph.xoffset << ","
              << glyph.yoffset << "),xadd=" << glyph.xadvance << ",page=" << glyph.page
              << ",chnl=" << glyph.chnl)
            .Print();
    }
    const int32_t kerningBound = UpperBound(font.kernings);
    for (int32_t index = 0; index <= kerningBound; ++index) {
        const KerningPair& pair = font.kernings[static_cast<size_t>(index)];
        (line << index << ": kerning " << pair.first << "," << pair.second
              << " amount=" << pair.amount)
            .Print();
    }
}
