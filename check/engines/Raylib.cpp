// The rules of raylib's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

// Reports where raylib's text reader would crash, fall back to its default font or lose glyphs.
// That reader goes by line position and fixed field order, so CheckRaylibLines replays it over the
// first lines, from the common values through the page lines to the count and the char lines.
// CheckRaylib tests the extension and form, runs that replay, then checks pages and glyph
// rectangles against the atlas. CheckRaylibLine adds what one line shows by itself: its length,
// octal numbers and the order of a char line's fields.
constexpr Engine kRaylib = Engine::kRaylib;

// raylib reads the text form alone.
bool ReadsForm(const EngineInput& input) {
    return input.source.form == DescriptorForm::kText;
}

using Keyword = TextKeyword;

// The lines raylib reads in its order: line 2's common values, the page lines, the count
// line and the char lines after it.
void CheckRaylibLines(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const std::vector<HeadLine>& head = input.head;
    std::vector<int64_t> values;
    // Line 1 is skipped; line 2 gives the common values, in their order.
    const HeadLine* second = head.size() > 1 ? &head[1] : nullptr;
    const size_t lineHeight =
        second == nullptr ? std::string_view::npos : second->text.find("lineHeight");
    if (lineHeight == std::string_view::npos) {
        // Without a second line this is reported only when the head holds the whole file;
        // otherwise the line may simply lie past the lines at hand. The finding then has no line
        // to point at.
        if (second != nullptr || input.headIsWhole) {
            Flag(diagnostics, kRaylib, Finding::kRaylibCommonLine,
                 second == nullptr ? DiagnosticPlace{} : LineAt(second->number),
                 [] { return std::string("crashes: line 2 has no lineHeight"); });
        }
        return;
    }
    constexpr std::string_view kCommonPattern =
        "lineHeight=%i base=%i scaleW=%i scaleH=%i pages=%i";
    // The scan starts at lineHeight, so whatever precedes it on the line is ignored. It stops at
    // the first key out of order: with packed=0 between scaleH and pages it reads 4 values and not
    // 5.
    const int common = ScanIntegers(second->text.substr(lineHeight), kCommonPattern, values);
    if (common < 4) {
        Flag(diagnostics, kRaylib, Finding::kRaylibCommonLine, LineAt(second->number), [&] {
            return Joined({"reads ", Decimal(common),
                           " of lineHeight, base, scaleW, scaleH, pages in that order on line 2: "
                           "it loads its default font instead"});
        });
        return;
    }
    // Four values are enough to go on, but then pages counts as 0 and the line right after the
    // common line is taken for the count line. The clamp keeps a negative or huge value from
    // driving the loop.
    const int64_t pages = common == 5 ? std::clamp<int64_t>(values[4], 0, 256) : 0;
    // Index 2 is the third line. The loop moves it on by one for each page, so it ends at the
    // count line: with pages=2 the page lines are at 2 and 3 and the count line at 4.
    size_t index = 2;
    for (int64_t page = 0; page < pages; ++page, ++index) {
        if (index >= head.size()) {
            return;  // Past the lines at hand.
        }
        const HeadLine& line = head[index];
        const size_t file = line.text.find("file=");
        std::string problem;
        if (file == std::string_view::npos) {
            problem = "has no file=: it crashes";
        } else if (file + 5 >= line.text.size() || line.text[file + 5] != '"' ||
                   line.text.find('"', file + 6) == std::string_view::npos) {
            problem = "has a file= that is not in double quotes: the page is refused";
        } else if (line.text.find('"', file + 6) - (file + 6) > 128) {
            problem = "names a file of more than 128 characters: it crashes";
        }
        // The loop goes on after a bad page line, so each one gets its own finding.
        if (!problem.empty()) {
            Flag(diagnostics, kRaylib, Finding::kRaylibPageLine, LineAt(line.number), [&] {
                return Joined({"reads line ", Decimal(line.number), " as page ", Decimal(page),
                               ", which ", problem});
            });
        }
    }
    // The page lines used up the lines at hand, so there is no count line to judge.
    if (index >= head.size()) {
        return;
    }
    const HeadLine& countLine = head[index];
    const size_t countAt = countLine.text.find("count");
    if (countAt == std::string_view::npos) {
        Flag(diagnostics, kRaylib, Finding::kRaylibCountLine, LineAt(countLine.number), [&] {
            return Joined({"crashes: line ", Decimal(countLine.number),
                           ", after the page lines, has no count"});
        });
        return;
    }
    ScanIntegers(countLine.text.substr(countAt), "count=%i", values);
    // A count that cannot be read, or a negative one, becomes 0, which makes any char lines that
    // follow count as lost.
    const int64_t count = values.empty() ? 0 : std::max<int64_t>(values[0], 0);
    const int64_t charLines = source.places.chars.count;
    if (count < charLines) {
        // The char lines after the count are never read: their glyphs are lost.
        Flag(diagnostics, kRaylib, Finding::kRaylibCharCount, LineAt(countLine.number), [&] {
            const std::vector<int32_t>& ids = source.places.charIds;
            // Records before position count are read, so the one at that position is the first
            // lost. With count=95 and 97 char lines, records 95 and 96 are lost and the message
            // names record 95.
            const int32_t firstLost =
                static_cast<size_t>(count) < ids.size() ? ids[static_cast<size_t>(count)] : -1;
            return Joined({"reads exactly count=", Decimal(count), " char lines, and ",
                           Decimal(charLines), " follow: ",
                           charLines - count == 1
                               ? std::string("the last glyph is")
                               : Joined({"the last ", Decimal(charLines - count), " glyphs are"}),
                           " lost, from ", CodePointName(firstLost), " at line ",
                           Decimal(PlaceOf(source.places.chars, count))});
        });
    }
    // The count lines after it are read as char lines, whatever they are.
    int64_t expected = countLine.number + 1;
    int64_t covered = 0;
    for (const PlaceRun& run : source.places.chars.runs) {
        if (covered >= count || run.firstPlace != expected || (run.count > 1 && run.step != 1)) {
            break;
        }
        covered += run.count;
        expected += run.count;
    }
    // A run longer than the count is fine here; the lines beyond it were reported above as lost.
    if (covered >= count) {
        return;
    }
    // A file that ends before the count lines: the count line is the one to mend. (In a file
    // larger than the lines at hand, past its last char record is taken as past its end.)
    const int64_t lastLine = input.headIsWhole && !head.empty()
                                 ? head.back().number
                                 : PlaceOf(source.places.chars, source.places.chars.count - 1);
    if (expected > lastLine) {
        Flag(diagnostics, kRaylib, Finding::kRaylibCharLine, LineAt(countLine.number), [&] {
            return Joined({"reads the ", Decimal(count), " lines after line ",
                           Decimal(countLine.number), " as char lines, and the file ends after ",
                           Decimal(expected - countLine.number - 1),
                           ": black glyphs with unset rectangles"});
        });
        return;
    }
    Flag(diagnostics, kRaylib, Finding::kRaylibCharLine, LineAt(expected), [&] {
        return Joined({"reads the ", Decimal(count), " lines after line ",
                       Decimal(countLine.number), " as char lines, and line ", Decimal(expected),
                       " is none: a black glyph with an unset rectangle"});
    });
}

void CheckRaylib(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    if (source.path != "-" && !source.path.ends_with(".fnt")) {
        Flag(diagnostics, kRaylib, Finding::kRaylibExtension, DiagnosticPlace{},
             [] { return std::string("loads a BMFont only from a file named *.fnt"); });
    }
    if (!ReadsForm(input)) {
        Flag(diagnostics, kRaylib, Finding::kRaylibForm, DiagnosticPlace{}, [&] {
            return Joined({"reads only the text form, not ", FormPhrase(source.form)});
        });
        return;
    }
    // Only text gets this far, which the replay of lines needs.
    CheckRaylibLines(input, diagnostics);
    // The larger of the declared number and the page records, so a font is treated as having
    // several pages if either says so.
    const int64_t pages = std::max<int64_t>(font.pages, source.places.pages.count);
    if (pages > 1) {
        // Each page after the first is freed before it is drawn into the atlas.
        Flag(
            diagnostics, kRaylib, Finding::kRaylibPages, HeaderAt(source, RecordKind::kCommon),
            [&] {
                return Joined({"crashes on a font of ", Decimal(pages),
                               " pages: raylib 5.5 to 6.1 free each page after the first before "
                               "they draw it into the font's atlas",
                               pages > 8 ? "; at most 8 are loaded, the others' glyphs lost" : ""});
            });
        FlagPageSizes(source, diagnostics, kRaylib, Finding::kRaylibPageSize,
                      "the pages are stacked into one image of scaleW x (scaleH x pages)");
    }
    // One page is used as it is; several are stacked, scaleW x scaleH each.
    const int64_t stacked = std::clamp<int64_t>(font.pages, 1, 8);
    const PageSource* only = pages <= 1 ? PageOf(source, 0) : nullptr;
    // A single decoded page gives its real size. In any other case the declared scale is used:
    // with scaleH=256 and pages=3 the atlas is 768 high.
    const bool asDecoded = only != nullptr && only->decoded;
    const int64_t atlasWidth = asDecoded ? only->width : font.scaleW;
    const int64_t atlasHeight = asDecoded ? only->height : stacked * font.scaleH;
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        GlyphInfo inAtlas = glyph;
        // Moves the glyph down by the pages above it: y=10 on page 2 with scaleH=256 gives 522.
        // The sum is made in 64 bits and then clamped, so an extreme page number lands far outside
        // the atlas and does not wrap round to a place inside it.
        const int64_t top = int64_t{glyph.y} + int64_t{glyph.page} * font.scaleH;
        inAtlas.y = static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX));
        FlagGlyphsOutside(
            source, diagnostics, kRaylib, Finding::kRaylibGlyphOutside, inAtlas, atlasWidth,
            atlasHeight,
            pages <= 1 ? "an empty glyph" : "the pages are stacked into it: an empty glyph");
    });
}

void CheckRaylibLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    if (line.keyword == Keyword::kKerning || line.keyword == Keyword::kKernings) {
        return;  // Not read.
    }
    // Holds for any line but the kerning ones, left out above, because a split line moves every
    // position that CheckRaylibLines counts on.
    if (RawLength(line) > 255) {
        Flag(diagnostics, kRaylib, Finding::kRaylibLongLine, LineAt(line.number), [&] {
            return Joined({"reads lines of up to 255 bytes: this one of ", Decimal(RawLength(line)),
                           " is split, and every later line shifts"});
        });
    }
    if (line.keyword == Keyword::kChar || line.keyword == Keyword::kCommon) {
        // %i takes a leading 0 for octal, in the values raylib reads.
        constexpr std::string_view kRead[] = {
            "id",       "x",    "y",          "width", "height", "xoffset", "yoffset",
            "xadvance", "page", "lineHeight", "base",  "scaleW", "scaleH",  "pages"};
        for (const TextField& field : line.fields) {
            // Keys that raylib does not read are passed over, as an octal reading of them changes
            // nothing.
            if (std::find(std::begin(kRead), std::end(kRead), field.key) == std::end(kRead)) {
                continue;
            }
            const std::string_view digits =
                field.value.starts_with('-') ? field.value.substr(1) : field.value;
            // A single "0" is the same in both bases and passes. "010" is flagged and read as 8,
            // "-010" as -8; "08" is not flagged, since 8 is no octal digit.
            if (digits.size() > 1 && digits[0] == '0' &&
                digits.find_first_not_of("01234567") == std::string_view::npos) {
                std::vector<int64_t> octal;
                ScanIntegers(field.value, "%i", octal);
                FlagRepeating(diagnostics, kRaylib, Finding::kRaylibOctal, field.key, line, [&] {
                    return Joined({ShownValue(field.key), "=", ShownValue(field.value),
                                   " is read as octal: ", Decimal(octal.empty() ? 0 : octal[0])});
                });
            }
        }
    }
    if (line.keyword == Keyword::kChar) {
        std::vector<int64_t> values;
        const int read = ScanIntegers(
            line.text,
            "char id=%i x=%i y=%i width=%i height=%i xoffset=%i yoffset=%i xadvance=%i page=%i",
            values);
        // All nine values must come in this order. A line that goes from x straight to width stops
        // with 2 read, however complete the rest is. The number read is passed as the key, in the
        // place where other findings pass the field's name.
        if (read < 9) {
            FlagRepeating(diagnostics, kRaylib, Finding::kRaylibCharLine, Decimal(read), line, [&] {
                return Joined({"reads ", Decimal(read),
                               " of id, x, y, width, height, xoffset, yoffset, xadvance, page in "
                               "that order: a black glyph with an unset rectangle"});
            });
        }
    }
}

}  // namespace

// The last entry is run per text line and the one before it per font; extern makes the table
// visible to other source files.
extern const EngineRules kRaylibRules = {Engine::kRaylib, "raylib", ReadsForm, CheckRaylib,
                                         CheckRaylibLine};
