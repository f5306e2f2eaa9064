// The rules of load-bmfont's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

// Tells what load-bmfont, its parsers and the text layout and drawing built on it make of a font.
// CheckLoadBmfont looks at the whole font, first at the binary version, since a wrong one ends the
// reading, then at what each form loses, and last at the glyph ids. CheckLoadBmfontLine looks at
// one text line at a time: its tabs and spaces for every line, and the id and file for page lines.
// The two share no state and meet only in the rules record at the end.
constexpr Engine kLoadBmfont = Engine::kLoadBmfont;

// load-bmfont reads every form but JSON, which it tries as text.
bool ReadsForm(const EngineInput& /*input*/) {
    // No form is turned away here, so what goes wrong within a form is left to the checks below.
    return true;
}

using Keyword = TextKeyword;

void CheckLoadBmfont(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    const int version = BinaryVersion(input);
    // The version byte follows the three letters, hence offset 3. The return matters: the checks
    // after it describe a font that was read, and this one is not.
    if (input.start.starts_with("BMF") && version != 3) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontBinaryVersion, DiagnosticPlace{0, 3},
             [&] {
                 return Joined({"takes BMF and version 3 as binary, not version ", Decimal(version),
                                ": it reads the file as text and fails"});
             });
        return;
    }
    if (source.form == DescriptorForm::kBinary) {
        const std::vector<BlockPlace>& blocks = source.places.blocks;
        // The size test makes the sixth block, at index 5, exist; it is the first one that is not
        // read, so the finding points at its offset.
        if (blocks.size() > 5) {
            Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontBinaryBlocks,
                 DiagnosticPlace{0, blocks[5].offset}, [&] {
                     return Joined({"reads at most 5 blocks, not ", Decimal(blocks.size())});
                 });
        }
        // Each name is read as long as the first.
        const std::vector<int32_t>& ids = source.places.pageIds;
        // Goes from the page's record to its id and from there to its file name, as the records
        // need not be in the order of the ids. A negative id turns into a huge index on the cast,
        // fails the bounds test and counts as length 0.
        const auto lengthOf = [&](size_t record) {
            const auto id = static_cast<size_t>(ids[record]);
            return id < font.pageFiles.size() ? font.pageFiles[id].file.size() : 0;
        };
        // Starts at the second record, so a font with no page records or a single one is never
        // compared. "font_9.png" and "font_10.png" have 10 and 11 bytes, so the second is flagged;
        // the loop stops at the first such name.
        for (size_t record = 1; record < ids.size(); ++record) {
            if (lengthOf(record) != lengthOf(0)) {
                Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontPageNames,
                     PageRecordAt(source, static_cast<int64_t>(record)), [&] {
                         return Joined({"takes every page name to be as long as the first (",
                                        Decimal(static_cast<int64_t>(lengthOf(0))),
                                        " bytes): this one is ",
                                        Decimal(static_cast<int64_t>(lengthOf(record)))});
                     });
                break;
            }
        }
    }
    FlagPageSizes(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontPageSize,
                  "three-bmfont-text takes the UVs from scaleW and scaleH");
    // One of three cases is told: XML without a page, XML with more than one, and the rest, which
    // includes XML with exactly one page. The remark on several pages is not made for XML with
    // more than one, as just the first is kept there.
    if (source.form == DescriptorForm::kXml && source.places.pages.count == 0) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontXmlPages, DiagnosticPlace{},
             [] { return std::string("throws on an XML font without a <page>"); });
    } else if (source.form == DescriptorForm::kXml && source.places.pages.count > 1) {
        // parse-bmfont-xml walks the <pages> elements, and takes the first <page> of each.
        const int64_t lost = source.places.pages.count - 1;
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontXmlPages, PageRecordAt(source, 1), [&] {
            return Joined({"keeps only the first <page> of an XML font: ",
                           Counted(lost, "page is", "pages are"), " lost, with their glyphs"});
        });
    } else {
        FlagSeveralPages(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontPages,
                         "three-bmfont-text draws several pages only with its multipage option");
    }
    // A character above 0xFFFF is two 16-bit units in a JavaScript string: U+1F600 is looked up as
    // 0xD83D and 0xDE00, and neither equals the id.
    FlagIdsAbove(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontIdAboveFfff, 0xFFFF,
                 "is never matched by layout-bmfont-text, which looks up charCodeAt");
    FlagRepeatedIds(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontRepeated,
                    "layout-bmfont-text draws the first, not this one");
}

void CheckLoadBmfontLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    const DiagnosticPlace place = LineAt(line.number);
    const std::string_view text = line.text;
    if (line.tab != std::string_view::npos) {
        FlagRepeating(diagnostics, kLoadBmfont, Finding::kLoadBmfontTab, LineType(line), line, [] {
            return std::string(
                "reads a tab as a space: it holds the keys after it, which glyphview and most "
                "engines do not");
        });
    }
    // The CR is among the blanks so that an empty line ending in CR LF counts as empty and is not
    // flagged. A line such as "chars" with nothing behind it is flagged, while a tab is enough to
    // pass, as it is read as a space.
    const bool blank = text.find_first_not_of(" \t\r") == std::string_view::npos;
    if (!blank && text.find_first_of(" \t") == std::string_view::npos) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontLineSpace, place,
             [] { return std::string("throws on a line without a space"); });
    }
    if (line.keyword != Keyword::kPage) {
        return;
    }
    const TextField* id = FieldOf(line, "id");
    const TextField* file = FieldOf(line, "file");
    // parse-bmfont-ascii takes the file between double or single quotes.
    const auto quotedIn = [&](char quote) {
        // The least size of 2 keeps a value that is one lone quote from matching as both the
        // opening and the closing one.
        return file != nullptr && file->value.size() >= 2 && file->value.front() == quote &&
               file->value.back() == quote;
    };
    const bool quotedFile = quotedIn('"') || quotedIn('\'');
    // A quoted id="0" and a list such as id=0,1 both fail here, as neither is read as one number.
    const bool idThrows = id == nullptr || id->value.starts_with('"') ||
                          id->value.find(',') != std::string_view::npos;
    if (idThrows || !quotedFile) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontPageLine, place, [] {
            return std::string(
                "throws on a page line without an unquoted id of one number and a file in "
                "quotes");
        });
        // Code below this reads through the id pointer, which may be null up to here.
        return;
    }
    // parseInt: blanks, a sign, then a digit; anything else is NaN, and the page is stored
    // under "NaN", where no char finds it.
    const std::string_view value = id->value;
    size_t at = value.find_first_not_of(" \t");
    // Steps over one sign at most. npos is kept as it is, since adding 1 to it would give 0 and
    // hide that the value is blank.
    at = at != std::string_view::npos && (value[at] == '+' || value[at] == '-') ? at + 1 : at;
    // A lone "-" leaves the position at the end of the value, so the size is tested before the
    // digit is read. "+2" passes, and so does "12abc", because parseInt stops after the digits;
    // "abc" is flagged.
    if (at == std::string_view::npos || at >= value.size() || value[at] < '0' || value[at] > '9') {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontPageLine, place, [&] {
            return Joined(
                {"reads id=", ShownValue(value), " as NaN: the font loads without this page"});
        });
    }
}

}  // namespace

extern const EngineRules kLoadBmfontRules = {Engine::kLoadBmfont, "load-bmfont", ReadsForm,
                                             CheckLoadBmfont, CheckLoadBmfontLine};
