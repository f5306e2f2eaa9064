#pragma once

#include <string>
#include <string_view>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"

// Every field of a font record as text, one "name=value" per line, the tables entry by entry:
// two fonts read from twin descriptors must give the same text, and a test that compares
// them shows the first field that differs.
inline std::string FontFields(const BitmapFont& font) {
    using std::to_string;
    std::string text;
    const auto field = [&text](const char* name, const std::string& value) {
        text.append(name).append("=").append(value).append("\n");
    };
    field("pageId", to_string(font.pageId));
    field("pageFile", font.pageFile);
    for (size_t index = 0; index < font.pageFiles.size(); ++index) {
        field(("page " + to_string(index)).c_str(),
              font.pageFiles[index].named ? font.pageFiles[index].file : "(none)");
    }
    field("pagesCountReal", to_string(font.pagesCountReal));
    field("lineHeight", to_string(font.lineHeight));
    field("base", to_string(font.base));
    field("scaleW", to_string(font.scaleW));
    field("scaleH", to_string(font.scaleH));
    field("pages", to_string(font.pages));
    field("packed", to_string(font.packed));
    field("alphaChnl", to_string(font.alphaChnl));
    field("redChnl", to_string(font.redChnl));
    field("greenChnl", to_string(font.greenChnl));
    field("blueChnl", to_string(font.blueChnl));
    field("face", font.face);
    field("size", to_string(font.size));
    field("bold", to_string(font.bold));
    field("italic", to_string(font.italic));
    field("charset", font.charset);
    field("unicode", to_string(font.unicode));
    field("stretchH", to_string(font.stretchH));
    field("smooth", to_string(font.smooth));
    field("aa", to_string(font.aa));
    field("padding", font.padding);
    field("spacing", font.spacing);
    field("outline", to_string(font.outline));
    field("fieldType", font.fieldType);
    field("distanceRange", to_string(font.distanceRange));
    field("charsCount", to_string(font.charsCount));
    field("kerningsCount", to_string(font.kerningsCount));
    field("charsCountReal", to_string(font.charsCountReal));
    field("kerningsCountReal", to_string(font.kerningsCountReal));
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        const GlyphInfo& glyph = font.glyphs[index];
        if (glyph == GlyphInfo{} && index + 1 != font.glyphs.size()) {
            continue;  // Empty entries show in the table's size, given by its last entry.
        }
        field(("glyph " + to_string(index)).c_str(),
              to_string(glyph.id) + " " + to_string(glyph.x) + " " + to_string(glyph.y) + " " +
                  to_string(glyph.width) + " " + to_string(glyph.height) + " " +
                  to_string(glyph.xoffset) + " " + to_string(glyph.yoffset) + " " +
                  to_string(glyph.xadvance) + " " + to_string(glyph.page) + " " +
                  to_string(glyph.chnl));
    }
    for (size_t index = 0; index < font.kernings.size(); ++index) {
        const KerningPair& pair = font.kernings[index];
        field(("kerning " + to_string(index)).c_str(),
              to_string(pair.first) + " " + to_string(pair.second) + " " + to_string(pair.amount));
    }
    return text;
}

// The font that a text descriptor in memory gives.
inline BitmapFont ReadText(std::string_view text) {
    BitmapFont font;
    ReadDescriptorText(font, text);
    return font;
}
