// The rules of MonoGame.Extended's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"
#include "check/rules/FontChecks.h"
#include "font/TextSlices.h"

namespace {

// Reports where MonoGame.Extended would throw, crash, lose data or misplace pages.
// CheckMonoGameExtended tests the form, then rules for XML alone, then glyph ranges, page order,
// repeated keys and large ids for any form it reads. CheckMonoGameExtendedLine covers what shows
// only in the raw text lines: tabs, values holding "=" and numbers that are not whole. Number
// findings thus come from three places under one Finding: lenient XML numbers, glyph ranges and
// text fields.
constexpr Engine kMonoGame = Engine::kMonoGameExtended;

// MonoGame.Extended tells the form by the first byte after a byte-order mark: "B" for binary of
// version 3, "<" for XML, "i" for text.
bool ReadsForm(const EngineInput& input) {
    const std::string_view start = input.start;
    const std::string_view rest = start.starts_with(kTextByteOrderMark)
                                      ? start.substr(kTextByteOrderMark.size())
                                      : start;
    // The version is asked only of a file that starts with "B", so a binary file of another
    // version is refused. The first byte must match exactly: an XML file with a blank before its
    // "<" fails too.
    return (rest.starts_with('B') && BinaryVersion(input) == 3) || rest.starts_with('<') ||
           rest.starts_with('i');
}

using Keyword = TextKeyword;

// A value of a glyph and the range that .NET's Convert takes for it.
struct BoundedField {
    std::string_view name;
    int32_t value;
    // Both bounds are inclusive. INT32_MAX as the highest means that only a negative value can
    // fail, since the value itself is an int32_t.
    int32_t lowest;
    int32_t highest;
};

void CheckMonoGameExtended(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    if (!ReadsForm(input)) {
        Flag(diagnostics, kMonoGame, Finding::kMonoGameForm, DiagnosticPlace{}, [] {
            return std::string(
                "tells the form by the first byte after a byte-order mark, B for "
                "binary version 3, < for XML, i for text: it throws on this one");
        });
        // What follows assumes a form the loader reads; after a throw at the first byte no later
        // rule would be reached.
        return;
    }
    // These rules hold for XML only. The text form's numbers are tested field by field in
    // CheckMonoGameExtendedLine, so they are not looked at here.
    if (source.form == DescriptorForm::kXml) {
        FlagMissingHeaders(source, diagnostics, kMonoGame, Finding::kMonoGameMissingHeader,
                           "it crashes");
        // ReadsForm skips the mark and lets such a file through, so the XML case has to be caught
        // here.
        if (input.start.starts_with(kTextByteOrderMark)) {
            Flag(diagnostics, kMonoGame, Finding::kMonoGameXmlBom, DiagnosticPlace{1, -1},
                 [] { return std::string("5.3.0 stopped loading XML with a byte-order mark"); });
        }
        // The spacing is kept as text, so one search for a minus sign covers each of its numbers:
        // "1,-2" is caught as well as "-1,0".
        if (font.spacing.find('-') != std::string::npos) {
            Flag(diagnostics, kMonoGame, Finding::kMonoGameNegativeSpacing,
                 HeaderAt(source, RecordKind::kInfo), [&] {
                     return Joined({"5.3.0 stopped loading XML with a negative spacing (",
                                    ShownValue(font.spacing), ")"});
                 });
        }
        for (const LenientNumber& number : source.places.lenientNumbers) {
            Flag(diagnostics, kMonoGame, Finding::kMonoGameNumber, RecordAt(source, number.place),
                 [&] {
                     return Joined({ShownValue(number.key), "=", ShownValue(number.value),
                                    " is no whole number: Convert throws"});
                 });
        }
    }
    const int64_t pages = source.places.pages.count;
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // The fields are tested one by one, so a glyph with x=-1 and page=300 gets two findings.
        // Page and chnl must fit a byte: 255 passes, 256 does not.
        for (const BoundedField& field :
             {BoundedField{"x", glyph.x, 0, INT32_MAX}, BoundedField{"y", glyph.y, 0, INT32_MAX},
              BoundedField{"width", glyph.width, 0, INT32_MAX},
              BoundedField{"height", glyph.height, 0, INT32_MAX},
              BoundedField{"page", glyph.page, 0, 255}, BoundedField{"chnl", glyph.chnl, 0, 255}}) {
            const std::string_view name = field.name;
            const int32_t value = field.value;
            if (value < field.lowest || value > field.highest) {
                Flag(diagnostics, kMonoGame, Finding::kMonoGameNumber, GlyphAt(source, glyph.id),
                     [&] {
                         return Joined({CodePointName(glyph.id), " has ", name, "=", Decimal(value),
                                        ", out of range: Convert throws"});
                     });
            }
        }
        // Pages outside 0 to 255 are left to the range test above, so a glyph is not reported
        // twice for one page value. With 2 page records, page 1 passes, page 2 is flagged here and
        // page 300 only above.
        if (glyph.page >= pages && glyph.page <= 255) {
            Flag(diagnostics, kMonoGame, Finding::kMonoGameCharPage, GlyphAt(source, glyph.id),
                 [&] {
                     return Joined({"crashes: ", CodePointName(glyph.id), " is on page ",
                                    Decimal(glyph.page), " of the ", Decimal(pages),
                                    " page records"});
                 });
        }
    });
    const std::vector<int32_t>& pageIds = source.places.pageIds;
    for (size_t record = 0; record < pageIds.size(); ++record) {
        // The id must equal the record's position. Ids 0, 2 flag record 1 alone; ids 1, 0 flag
        // both records.
        if (pageIds[record] != static_cast<int32_t>(record)) {
            Flag(diagnostics, kMonoGame, Finding::kMonoGamePageOrder,
                 PageRecordAt(source, static_cast<int64_t>(record)), [&] {
                     return Joined({"keeps the pages in their order and takes page record ",
                                    Decimal(static_cast<int64_t>(record)), " as page ",
                                    Decimal(static_cast<int64_t>(record)), ", not ",
                                    Decimal(pageIds[record])});
                 });
        }
    }
    FlagRepeatedIds(source, diagnostics, kMonoGame, Finding::kMonoGameRepeated,
                    "Dictionary.Add throws");
    const std::vector<KerningPair>& pairs = font.kernings;
    for (const auto& repeat : RepeatedPairs(pairs, font_internal::ReadThreads(source.plan))) {
        // The first member is the index of the later pair, so the finding points at the repeat and
        // not at the pair it repeats.
        const size_t later = repeat.first;
        Flag(diagnostics, kMonoGame, Finding::kMonoGameRepeated, KerningAt(source, later), [&] {
            return Joined({"the kerning pair ", CodePointName(pairs[later].first), ", ",
                           CodePointName(pairs[later].second),
                           " is given again: Dictionary.Add throws"});
        });
    }
    // 0xFFFF itself still fits. An id such as 0x1F600 would lose its high bits and become 0xF600,
    // another character.
    FlagIdsAbove(source, diagnostics, kMonoGame, Finding::kMonoGameIdAboveFfff, 0xFFFF,
                 "is cut to a 16-bit char by the content pipeline");
}

void CheckMonoGameExtendedLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    if (line.tab != std::string_view::npos) {
        FlagRepeating(diagnostics, kMonoGame, Finding::kMonoGameTab, LineType(line), line, [] {
            return std::string("splits on spaces only: the keys after a tab are lost");
        });
    }
    // The tab test above runs for any line; the field tests need a line whose keyword is known.
    if (line.keyword == Keyword::kNone) {
        return;
    }
    for (const TextField& field : line.fields) {
        // A tab does not end a field here, so "x=1", a tab and "y=2" come as one field of more
        // than two pieces. Its second "=" belongs to the next key, not to the value, and must not
        // be reported as a value holding "=".
        if (field.pieces > 2 && field.piece.find('\t') != std::string_view::npos) {
            continue;  // Fields run together by a tab: monogame-extended-tab says so.
        }
        if (field.pieces > 2) {
            FlagRepeating(
                diagnostics, kMonoGame, Finding::kMonoGameValueEquals, field.key, line, [&] {
                    return Joined({"skips ", ShownValue(field.piece), ": its value holds \"=\""});
                });
        } else if (field.pieces == 2 && IsNumberKey(field.key) &&
                   !IsStrictInteger(Unquoted(field.value))) {
            FlagRepeating(diagnostics, kMonoGame, Finding::kMonoGameNumber, field.key, line, [&] {
                return Joined({ShownValue(field.key), "=", ShownValue(field.value),
                               " is no whole number: Convert throws"});
            });
        }
    }
}

}  // namespace

// A const at namespace scope is local to its source file by default; extern lets other files link
// to this table.
extern const EngineRules kMonoGameExtendedRules = {Engine::kMonoGameExtended, "monogame-extended",
                                                   ReadsForm, CheckMonoGameExtended,
                                                   CheckMonoGameExtendedLine};
