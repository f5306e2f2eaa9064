#include "DumpReport.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "Console.h"

namespace {

// Builds one report line of numbers and short literals in a fixed buffer, so that a million
// kerning lines cost no allocation and no copy beyond the console's own. The longest line,
// eleven numbers of up to 11 characters and the literals, fits easily.
class NumberLine {
public:
    template <size_t kSize>
    NumberLine& operator<<(const char (&literal)[kSize]) {
        std::memcpy(end_, literal, kSize - 1);
        end_ += kSize - 1;
        return *this;
    }
    NumberLine& operator<<(int32_t value) {
        end_ = std::to_chars(end_, end_ + kNumberRoom, value).ptr;
        return *this;
    }
    // Writes the line and starts the next one.
    void Print() {
        PrintLine(std::string_view(bytes_, static_cast<size_t>(end_ - bytes_)));
        end_ = bytes_;
    }

private:
    static constexpr size_t kNumberRoom = 11;  // "-2147483648"
    char bytes_[256] = {};
    char* end_ = bytes_;
};

void PrintLabelled(std::string_view label, std::string_view text) {
    std::string line;
    line.reserve(label.size() + text.size());
    line.append(label).append(text);
    PrintLine(line);
}

void PrintLabelled(std::string_view label, int32_t value) {
    PrintLabelled(label, std::to_string(value));
}

}  // namespace

void DumpReport(const BitmapFont& font) {
    PrintLabelled("filename    = ", font.pageFile);
    PrintLabelled("face        = ", font.face);
    PrintLabelled("charset     = ", font.charset);
    PrintLabelled("unicode     = ", font.unicode);
    PrintLabelled("id          = ", font.pageId);
    PrintLabelled("size        = ", font.size);
    PrintLabelled("lineHeight  = ", font.lineHeight);
    PrintLabelled("base        = ", font.base);
    PrintLabelled("scaleW      = ", font.scaleW);
    PrintLabelled("scaleH      = ", font.scaleH);
    PrintLabelled("chars count           = ", font.charsCount);
    PrintLabelled("chars count (Real)    = ", font.charsCountReal);
    PrintLabelled("kernings count        = ", font.kerningsCount);
    PrintLabelled("kernings count (Real) = ", font.kerningsCountReal);

    NumberLine line;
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
