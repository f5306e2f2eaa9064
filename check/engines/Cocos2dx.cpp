// The rules of cocos2d-x's loader.

#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

constexpr Engine kCocos = Engine::kCocos2dx;

// cocos2d-x tells the binary form by "BMF" and reads anything else as text.
bool ReadsForm(const EngineInput& input) {
    return input.source.form == DescriptorForm::kText ||
           input.source.form == DescriptorForm::kBinary;
}

using Keyword = TextKeyword;

// Judges the font as a whole, from the values already read, while CheckCocos2dxLine judges the
// text form's raw lines. Findings are independent of each other, except that a form or version the
// loader does not take ends the check at once.
void CheckCocos2dx(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    const int version = BinaryVersion(input);
    if (!ReadsForm(input) || (source.form == DescriptorForm::kBinary && version != 3)) {
        Flag(diagnostics, kCocos, Finding::kCocosForm, DiagnosticPlace{}, [&] {
            return source.form == DescriptorForm::kBinary
                       ? Joined({"asserts version 3 of the binary form, not ", Decimal(version)})
                       : Joined({"reads only the text and binary forms: ", FormPhrase(source.form),
                                 " gives no glyphs"});
        });
        return;
    }
    // Both findings below are placed at the common record, so they are made only when the font has
    // one.
    if (HasHeader(source, RecordKind::kCommon)) {
        const DiagnosticPlace common = HeaderAt(source, RecordKind::kCommon);
        if (font.pages != 1) {
            Flag(diagnostics, kCocos, Finding::kCocosPages, common, [&] {
                return Joined({"asserts pages=1, not ", Decimal(font.pages)});
            });
        }
        if (font.lineHeight == 0) {
            Flag(diagnostics, kCocos, Finding::kCocosLineHeight, common,
                 [] { return std::string("refuses lineHeight=0"); });
        }
    }
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // std::pair deduces const char* for the names, so names of different lengths still fit in
        // one list. A glyph can give up to three findings, one for each value out of range.
        for (const auto& field :
             {std::pair{"xoffset", glyph.xoffset}, std::pair{"yoffset", glyph.yoffset},
              std::pair{"xadvance", glyph.xadvance}}) {
            const std::string_view name = field.first;
            const int32_t value = field.second;
            // The range is -32768 to 32767: an xadvance of 40000 is flagged, as its low 16 bits
            // read as signed give -25536.
            if (value < INT16_MIN || value > INT16_MAX) {
                Flag(diagnostics, kCocos, Finding::kCocos16Bit, GlyphAt(source, glyph.id), [&] {
                    return Joined({CodePointName(glyph.id), " has ", name, "=", Decimal(value),
                                   ", which is kept in 16 bits"});
                });
            }
        }
    });
    const std::vector<KerningPair>& pairs = font.kernings;
    for (size_t index = 0; index < pairs.size(); ++index) {
        // One id above 0xFFFF is enough to spoil the key: 0x1F600 cut to 16 bits is 0xF600, so the
        // amount would go to that character's pair.
        if (pairs[index].first > 0xFFFF || pairs[index].second > 0xFFFF) {
            Flag(diagnostics, kCocos, Finding::kCocosKerningPlane, KerningAt(source, index), [&] {
                return Joined({"keys the pair ", CodePointName(pairs[index].first), ", ",
                               CodePointName(pairs[index].second),
                               " on 16 bits of each: it kerns another pair"});
            });
        }
    }
    // A pair takes 10 bytes in the binary form, so dividing the block's size by 20 halves the
    // count, rounding down: 7 pairs fill 70 bytes and 3 are read, and a single pair is not read at
    // all.
    if (source.form == DescriptorForm::kBinary && source.places.kernings.count > 0) {
        const int64_t pairCount = source.places.kernings.count;
        Flag(diagnostics, kCocos, Finding::kCocosBinaryKerning,
             HeaderAt(source, RecordKind::kKernings), [&] {
                 return Joined({"counts the kerning pairs as the block's size / 20: it reads ",
                                Decimal(pairCount / 2), " of ", Decimal(pairCount)});
             });
    }
}

// Whether sscanf's conversion reads a number at the start of the text, after white space: an
// integer (%u, %hd) or a float (%f).
bool ScansNumber(std::string_view text, bool fraction) {
    // Only the start of a number is looked at, since sscanf stops by itself at the first character
    // that does not fit. " -12" passes and "-" does not, while "+.5" passes only when fraction is
    // set.
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos) {
        return false;
    }
    if (text[at] == '+' || text[at] == '-') {
        ++at;
    }
    if (fraction && at < text.size() && text[at] == '.') {
        ++at;
    }
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// A char line as cocos2d-x reads it: each key found with strstr from the value of the one
// before, its value read with sscanf, so that any run of blanks between fields reads fine.
void CheckCharLine(const TextLine& line, Diagnostics& diagnostics) {
    struct Key {
        std::string_view name;
        bool fraction;  // Read with %f; the others with %u or %hd.
    };
    // The order is the loader's order of search and must stay as it is, because each search begins
    // where the one before ended.
    constexpr Key kKeys[] = {{"id=", false},      {"x=", true},        {"y=", true},
                             {"width=", true},    {"height=", true},   {"xoffset=", false},
                             {"yoffset=", false}, {"xadvance=", false}};
    const std::string_view text = line.text;
    size_t at = 0;
    std::string_view previous;
    for (const Key& key : kKeys) {
        // This is a plain substring search, not a field lookup, so a key that comes too early is
        // missed: in "char id=65 y=2 x=1 width=8", x= is found and then y= is reported as missing
        // after it.
        const size_t found = text.find(key.name, at);
        if (found == std::string_view::npos) {
            FlagRepeating(diagnostics, kCocos, Finding::kCocosCharLine, key.name, line, [&] {
                return Joined(
                    {"crashes: it looks for \"", key.name, "\"",
                     previous.empty() ? std::string() : Joined({" after \"", previous, "\""}),
                     " with strstr, and this char line has none"});
            });
            // Ends at the first failure, since the later searches depend on this position; a line
            // gives at most one finding here.
            return;
        }
        at = found + key.name.size();
        if (!ScansNumber(text.substr(at), key.fraction)) {
            // The "value " prefix keeps this case apart from a missing key of the same name, which
            // is passed above as the bare key.
            FlagRepeating(diagnostics, kCocos, Finding::kCocosCharLine,
                          Joined({"value ", key.name}), line, [&] {
                              return Joined({"reads no number after \"", key.name,
                                             "\" with sscanf: the glyph's value is left unset"});
                          });
            return;
        }
        previous = key.name;
    }
}

// Applies the loader's line rules to one line, which may run at the same time for lines of other
// slices, so it writes only to the findings it is given. Plain char and kerning lines can arrive
// unsplit, which is why their rules search line.text, while info, common and page lines may be
// looked up with FieldOf.
void CheckCocos2dxLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    const DiagnosticPlace place = LineAt(line.number);
    // 511 bytes and the closing null character just fill the 512-byte buffer.
    if (RawLength(line) > 511) {
        Flag(diagnostics, kCocos, Finding::kCocosLongLine, place, [&] {
            return Joined({"crashes: a line of ", Decimal(RawLength(line)),
                           " bytes overflows its 512-byte buffer"});
        });
    }
    // An empty last line holds nothing to lose, so it is passed over.
    if (!line.lineFeed && !line.text.empty()) {
        Flag(diagnostics, kCocos, Finding::kCocosLastLine, place,
             [] { return std::string("does not read a last line without a line feed"); });
    }
    // Stays empty for the other keywords, which skips the prefix test for them; char lines have
    // their own rules in CheckCharLine.
    std::string_view prefix;
    switch (line.keyword) {
        case Keyword::kInfo:
            prefix = "info face";
            break;
        case Keyword::kCommon:
            prefix = "common lineHeight";
            break;
        case Keyword::kPage:
            prefix = "page id";
            break;
        case Keyword::kKerning:
            prefix = "kerning first";
            break;
        default:
            break;
    }
    // The match is exact, so two blanks after "info" or a page line that begins with file= fail
    // it. The byte-order mark has to be asked for separately, because CheckSlice has already
    // removed it from line.text.
    if (!prefix.empty() && (line.byteOrderMark || !line.text.starts_with(prefix))) {
        Flag(diagnostics, kCocos, Finding::kCocosLinePrefix, place, [&] {
            return Joined({"skips a line that does not start with \"", prefix, "\"",
                           line.byteOrderMark ? " (a byte-order mark comes first)" : ""});
        });
    }
    if (line.keyword == Keyword::kInfo && FieldOf(line, "padding") == nullptr) {
        Flag(diagnostics, kCocos, Finding::kCocosPadding, place,
             [] { return std::string("crashes on an info line without padding"); });
    }
    if (line.keyword == Keyword::kCommon) {
        size_t at = 0;
        for (const std::string_view key : {"lineHeight=", "scaleW=", "scaleH=", "pages="}) {
            // Once a key is missing, npos is carried through the remaining rounds. Other fields
            // may lie between the keys, so base= after lineHeight= does no harm, but pages= before
            // scaleW= fails.
            at = at == std::string_view::npos ? at : line.text.find(key, at);
        }
        if (at == std::string_view::npos) {
            Flag(diagnostics, kCocos, Finding::kCocosCommonLine, place, [] {
                return std::string(
                    "crashes unless lineHeight, scaleW, scaleH and pages come in "
                    "that order");
            });
        }
    }
    if (line.keyword == Keyword::kPage) {
        const TextField* id = FieldOf(line, "id");
        const TextField* file = FieldOf(line, "file");
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one, and keeps the subtraction of 2 below from wrapping around.
        const bool quoted = file != nullptr && file->value.size() >= 2 &&
                            file->value.front() == '"' && file->value.back() == '"';
        // The value still has its quotes, so 2 is taken off: 256 characters leave a name of 254
        // and pass, 257 leave 255 and are flagged. The id is compared as text, so "00" is flagged
        // too.
        if (id == nullptr || id->value != "0" || !quoted || file->value.size() - 2 >= 255) {
            Flag(diagnostics, kCocos, Finding::kCocosPageLine, place, [] {
                return std::string(
                    "crashes unless the page line has id=0 and a file in double "
                    "quotes of under 255 bytes");
            });
        }
    }
    if (line.keyword == Keyword::kChar) {
        CheckCharLine(line, diagnostics);
    }
    if (line.keyword == Keyword::kKerning) {
        // After "kerning first", second= and amount= are found with strstr in their order.
        size_t at = line.text.find("first=");
        for (const std::string_view key : {"second=", "amount="}) {
            // With "first=65 amount=-1 second=86", second= is found but no amount= follows it, so
            // amount= is reported. A line without first= starts at npos and is reported for
            // second=.
            at = at == std::string_view::npos ? at : line.text.find(key, at);
            if (at == std::string_view::npos) {
                FlagRepeating(diagnostics, kCocos, Finding::kCocosKerningLine, key, line, [&] {
                    return Joined({"crashes: it looks for \"", key,
                                   "\" with strstr, and this kerning line has none in its place"});
                });
                break;
            }
        }
    }
}

}  // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to this table, through which the functions above are reached.
extern const EngineRules kCocos2dxRules = {Engine::kCocos2dx, "cocos2d-x", ReadsForm, CheckCocos2dx,
                                           CheckCocos2dxLine};
