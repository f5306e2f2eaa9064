// The rules of Godot 3's loader (BitmapFont::create_from_fnt), which is not Godot 4's: it reads
// the text form alone, in any order of lines, and none of unicode, charset, packed or the
// channels, so that fonts Godot 4 refuses for those load here.

#include <string>

#include "check/engines/EngineInput.h"

namespace {

constexpr Engine kGodot3 = Engine::kGodot3;

// Godot 3 reads every file as text, with no look at "BMF" or "<": only the text form gives
// glyphs.
bool ReadsForm(const EngineInput& input) {
    return input.source.form == DescriptorForm::kText;
}

using Keyword = TextKeyword;

// The number keys Godot 3 reads, by the keyword of their line.
bool ReadsNumber(Keyword keyword, std::string_view key) {
    switch (keyword) {
        case Keyword::kCommon:
            return key == "lineHeight" || key == "base";
        case Keyword::kPage:
            return key == "id";
        case Keyword::kChar:
            return key == "id" || key == "x" || key == "y" || key == "width" || key == "height" ||
                   key == "xoffset" || key == "yoffset" || key == "xadvance" || key == "page";
        case Keyword::kKerning:
            return key == "first" || key == "second" || key == "amount";
        default:
            return false;
    }
}

void CheckGodot3(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    if (!ReadsForm(input)) {
        if (source.places.chars.count == 0) {
            return;  // No glyph to lose.
        }
        Flag(diagnostics, kGodot3, Finding::kGodot3Form, DiagnosticPlace{}, [&] {
            return Joined({"Godot 3 reads every file as the text form: ", FormPhrase(source.form),
                           " opens as an empty font, with no glyphs"});
        });
        return;
    }
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        if (glyph.xadvance < 0) {
            Flag(diagnostics, kGodot3, Finding::kGodot3NegativeAdvance, GlyphAt(source, glyph.id),
                 [&] {
                     return Joined({CodePointName(glyph.id),
                                    " has xadvance=", Decimal(glyph.xadvance),
                                    ", which Godot 3 takes as its width ", Decimal(glyph.width)});
                 });
        }
    });
    for (const PageSource& page : source.pages) {
        if (!page.found || !page.decoded) {
            Flag(diagnostics, kGodot3, Finding::kGodot3PageImage, PageAt(source, page.id), [&] {
                return Joined({"\"Can't load font texture!\": page ", Decimal(page.id), " (",
                               ShownValue(page.file), ") ",
                               page.found ? "does not decode" : "is not found",
                               ", and its glyphs draw nothing"});
            });
        }
    }
}

void CheckGodot3Line(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    // A tab in the line's type word makes the line one Godot 3 skips, as glyphview does; one
    // among the fields joins two of them into one whose number takes every digit of both.
    const size_t keywordEnd =
        static_cast<size_t>(line.keywordPiece.data() - line.text.data()) + line.keywordPiece.size();
    if (line.tab != std::string_view::npos && line.tab >= keywordEnd) {
        FlagRepeating(diagnostics, kGodot3, Finding::kGodot3Tab, LineType(line), line, [] {
            return std::string(
                "splits keys on spaces only: the fields around a tab are read as one, its "
                "number taking the digits of both (id=66<tab>x=10 reads 6610)");
        });
    }
    if (line.keyword == Keyword::kChar && FieldOf(line, "xadvance") == nullptr) {
        FlagRepeating(diagnostics, kGodot3, Finding::kGodot3NegativeAdvance, "", line, [] {
            return std::string("a char line without xadvance: Godot 3 takes the glyph's width");
        });
    }
    for (const TextField& field : line.fields) {
        if (!ReadsNumber(line.keyword, field.key)) {
            continue;
        }
        const int64_t reading = GodotDigitsReading(Unquoted(field.value));
        if (reading >= 0) {
            FlagRepeating(diagnostics, kGodot3, Finding::kGodot3Number, field.key, line, [&] {
                return Joined({ShownValue(field.key), "=", ShownValue(field.value), " reads ",
                               Decimal(reading), ": every digit counts, up to a \".\""});
            });
        }
    }
}

}  // namespace

extern const EngineRules kGodot3Rules = {Engine::kGodot3, "godot3", ReadsForm, CheckGodot3,
                                         CheckGodot3Line};
