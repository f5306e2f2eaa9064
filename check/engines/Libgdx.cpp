// The rules of libGDX's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"
#include "check/rules/FontChecks.h"
#include "font/TextSlices.h"

namespace {

constexpr Engine kLibgdx = Engine::kLibgdx;

// libGDX reads the text form alone.
bool ReadsForm(const EngineInput& input) {
    return input.source.form == DescriptorForm::kText;
}

using Keyword = TextKeyword;

// The text split on runs of spaces and "=", as a StringTokenizer of " =" does.
std::vector<std::string_view> Tokens(std::string_view text) {
    // A run of separators gives no empty token, so "char id=65   x=0" becomes char, id, 65, x, 0.
    // A key without a value therefore moves all later tokens one place forward.
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(" =", at);
        if (at == std::string_view::npos) {
            break;
        }
        // At the last token the search gives npos, which the minimum turns into the end of the
        // text.
        const size_t end = std::min(text.find_first_of(" =", at), text.size());
        tokens.push_back(text.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// The text split on each single space, empty pieces kept, as String.split(" ") does.
std::vector<std::string_view> SplitOnSpaces(std::string_view text) {
    // The result holds at least one piece, even for an empty text, so callers may read the first
    // without a check. Two spaces in a row leave an empty piece between them, which moves the
    // later fields one place back.
    std::vector<std::string_view> tokens;
    size_t at = 0;
    for (;;) {
        const size_t space = text.find(' ', at);
        tokens.push_back(text.substr(at, space == std::string_view::npos ? space : space - at));
        if (space == std::string_view::npos) {
            return tokens;
        }
        at = space + 1;
    }
}

// Line 1 needs padding=a,b,c,d and a space after it.
void CheckLibgdxInfo(const HeadLine& line, Diagnostics& diagnostics) {
    const size_t padding = line.text.find("padding=");
    // A missing key is passed on as npos, so the one test of the space below covers both a missing
    // padding= and a missing space after it.
    const size_t space = padding == std::string_view::npos ? padding : line.text.find(' ', padding);
    bool good = space != std::string_view::npos;
    if (good) {
        // The 8 is the length of "padding=", so the value runs from behind the "=" up to the
        // space.
        const std::string_view value = line.text.substr(padding + 8, space - padding - 8);
        size_t count = 0;
        size_t at = 0;
        for (;;) {
            const size_t comma = value.find(',', at);
            // For the last piece comma is npos, and substr cuts the oversized length at the end of
            // the value. An empty piece is no integer, so "1,2,,4" fails here although it has four
            // pieces, while "1,2,3" passes here and fails on the count.
            good = good && IsStrictInteger(value.substr(at, comma - at));
            ++count;
            if (comma == std::string_view::npos) {
                break;
            }
            at = comma + 1;
        }
        good = good && count == 4;
    }
    if (!good) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxPadding, LineAt(line.number), [] {
            return std::string("refuses a first line without padding=a,b,c,d and a space after it");
        });
    }
}

// Line 2 as libGDX splits it; returns the pages it takes, or -1 when it refuses the line.
int64_t CheckLibgdxCommon(const HeadLine& line, const BitmapFont& font, Diagnostics& diagnostics) {
    const std::vector<std::string_view> tokens = SplitOnSpaces(line.text);
    // The size is tested first, as the tests after it read the second and third pieces.
    if (tokens.size() < 3 || !tokens[1].starts_with("lineHeight=") ||
        !tokens[2].starts_with("base=")) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxCommonLine, LineAt(line.number), [] {
            return std::string(
                "refuses a second line that does not go on, one space apart, "
                "lineHeight= base=");
        });
        // The caller takes -1 as "no page count known": its loop over page lines then does not
        // run, and the page numbers of glyphs are not checked.
        return -1;
    }
    // In "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=2" the pieces count from 0 at
    // "common", so pages= is piece 5. The same key one place further on is not found, and the line
    // counts as one without it.
    if (tokens.size() > 5 && tokens[5].starts_with("pages=") &&
        IsStrictInteger(tokens[5].substr(6))) {
        // A negative count becomes 0, which keeps it apart from the -1 of a refused line. With 0
        // pages, every glyph is then out of range.
        return std::max<int64_t>(ParseInteger(tokens[5].substr(6)), 0);
    }
    if (font.pages != 1) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxCommonLine, LineAt(line.number), [&] {
            return Joined({"takes 1 page, not ", Decimal(font.pages),
                           ", as the fifth field after common is no pages="});
        });
    }
    return 1;
}

// The page counts from 0 and is both the place of the line among the page lines and the id it must
// carry. A line of another type is told as a fault of order, and its fields are not looked at.
void CheckLibgdxPageLine(const HeadLine& line, int64_t page, Diagnostics& diagnostics) {
    const std::vector<std::string_view> tokens = SplitOnSpaces(line.text);
    if (tokens[0] != "page") {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxLineOrder, LineAt(line.number), [&] {
            return Joined({"refuses the font: line ", Decimal(line.number), " is to be page ",
                           Decimal(page)});
        });
        return;
    }
    // The tests run from the shape of the line to its details, and the first that fails gives the
    // one problem told.
    std::string problem;
    if (tokens.size() < 3 || !tokens[2].starts_with("file=")) {
        problem = "its third field is not file=";
    } else if (tokens[1] != Joined({"id=", Decimal(page)})) {
        problem = Joined({"its id is not ", Decimal(page), ", its place among the page lines"});
    } else if (tokens[2].starts_with("file=\"") &&
               (tokens[2].size() < 7 || !tokens[2].ends_with('"'))) {
        // Splitting on spaces cuts file="my font.png" after "my", so the piece lacks its closing
        // quote. The least size of 7 is for a piece that is just file=" with 6 characters, whose
        // opening quote would otherwise pass as the closing one.
        problem = "its quoted file name holds a space";
    }
    if (!problem.empty()) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxPageLine, LineAt(line.number), [&] {
            return Joined({"refuses the page line: ", problem});
        });
    }
}

// Char lines come before the kerning lines, which follow a kernings line one after the other.
void CheckLibgdxOrder(const FontSource& source, Diagnostics& diagnostics) {
    const RecordPlaces& places = source.places;
    const int64_t kernings = FirstHeaderPlace(source, RecordKind::kKernings);
    const int64_t firstPair = PlaceOf(places.kernings, 0);
    int64_t firstKerning = firstPair;
    // The kerning part begins at the header or at the first pair, whichever comes first. A
    // negative place means there is none.
    if (kernings >= 0 && (firstKerning < 0 || kernings < firstKerning)) {
        firstKerning = kernings;
    }
    if (firstKerning >= 0) {
        for (const PlaceRun& run : places.chars.runs) {
            // Records are held as runs of evenly spaced places, so the last place of a run tells
            // whether any of its chars lies behind the kerning start, with no walk over the chars.
            const int64_t last = run.firstPlace + (run.count - 1) * run.step;
            if (last > firstKerning) {
                // Counts the chars of the run that come before the kerning start, to point at the
                // first one behind it. With a first place of 10, a step of 2 and the kerning start
                // at 13, skip is 3 / 2 + 1 = 2, which gives place 14. The division is reached only
                // when the run begins at or before the start and ends after it, so its step is
                // above 0.
                const int64_t skip = run.firstPlace > firstKerning
                                         ? 0
                                         : (firstKerning - run.firstPlace) / run.step + 1;
                Flag(diagnostics, kLibgdx, Finding::kLibgdxLineOrder,
                     RecordAt(source, run.firstPlace + skip * run.step),
                     [] { return std::string("reads no char line after the kerning lines"); });
                break;
            }
        }
    }
    if (firstPair < 0) {
        return;
    }
    if (kernings < 0 || firstPair < kernings) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxLineOrder, RecordAt(source, firstPair), [] {
            return std::string("reads kerning lines only after a kernings line: they are lost");
        });
        return;
    }
    // The pairs must fill the places right after the header without a gap. With the header at 20,
    // a run of 3 pairs at 21 moves the expected place to 24, and a next run at 26 is flagged. A
    // run of one pair has no step to test.
    int64_t expected = kernings + 1;
    for (const PlaceRun& run : places.kernings.runs) {
        if (run.firstPlace != expected || (run.count > 1 && run.step != 1)) {
            const int64_t at = run.firstPlace != expected ? run.firstPlace : run.firstPlace + 1;
            Flag(diagnostics, kLibgdx, Finding::kLibgdxLineOrder, RecordAt(source, at), [] {
                return std::string(
                    "stops reading kerning lines at the first other line: the rest are lost");
            });
            return;
        }
        expected += run.count;
    }
}

void CheckLibgdx(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    if (!ReadsForm(input)) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxForm, DiagnosticPlace{}, [&] {
            return Joined({"reads only the text form, not ", FormPhrase(source.form)});
        });
        return;
    }
    // Java's readLine takes a CR before the LF off.
    std::vector<HeadLine> head = input.head;
    for (HeadLine& line : head) {
        if (line.text.ends_with('\r')) {
            // This shortens the view in the copied list, not the font's text. With the CR left on,
            // a quoted file name at the end of a page line would not end in its quote and would be
            // flagged.
            line.text.remove_suffix(1);
        }
    }
    // The font's own count, at least 1, stands in when there is no second line or it is not the
    // common line, so that page lines and glyph pages are still checked.
    int64_t pages = std::max(font.pages, 1);
    if (!head.empty()) {
        CheckLibgdxInfo(head[0], diagnostics);
    }
    if (head.size() > 1) {
        if (!head[1].text.starts_with("common ")) {
            Flag(diagnostics, kLibgdx, Finding::kLibgdxLineOrder, LineAt(head[1].number),
                 [] { return std::string("refuses the font: line 2 is to be the common line"); });
        } else {
            pages = CheckLibgdxCommon(head[1], font, diagnostics);
        }
    }
    // The limit of 256 bounds the loop, as the count comes from the file and may be as high as
    // 2147483647. Page 0 is the third head line, and pages past the end of the head lines are
    // passed over.
    for (int64_t page = 0; page < std::min<int64_t>(pages, 256); ++page) {
        const size_t index = 2 + static_cast<size_t>(page);
        if (index < head.size()) {
            CheckLibgdxPageLine(head[index], page, diagnostics);
        }
    }
    CheckLibgdxOrder(source, diagnostics);
    // Gathered in the same pass as the glyph checks. A font with no glyphs leaves it false and is
    // flagged below too.
    bool pixels = false;
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        pixels = pixels || (glyph.width > 0 && glyph.height > 0);
        if (glyph.id > 0xFFFF) {
            Flag(diagnostics, kLibgdx, Finding::kLibgdxIdAboveFfff, GlyphAt(source, glyph.id), [&] {
                return Joined({CodePointName(glyph.id), " is skipped"});
            });
        }
        // Pages count from 0, so with 2 pages a glyph on page 2 is already out of range.
        if (pages >= 0 && (glyph.page < 0 || glyph.page >= pages)) {
            Flag(diagnostics, kLibgdx, Finding::kLibgdxCharPage, GlyphAt(source, glyph.id), [&] {
                return Joined({"crashes: ", CodePointName(glyph.id), " is on page ",
                               Decimal(glyph.page), " of ", Decimal(pages)});
            });
        }
    });
    if (!pixels) {
        Flag(diagnostics, kLibgdx, Finding::kLibgdxNoGlyph, DiagnosticPlace{},
             [] { return std::string("refuses a font without a glyph of pixels"); });
    }
    const std::vector<KerningPair>& pairs = font.kernings;
    for (size_t index = 0; index < pairs.size(); ++index) {
        const KerningPair& pair = pairs[index];
        // Comes before the amount, so that a skipped pair is not also said to kern by a wrong
        // amount.
        if (pair.first > 0xFFFF || pair.second > 0xFFFF) {
            Flag(diagnostics, kLibgdx, Finding::kLibgdxIdAboveFfff, KerningAt(source, index), [&] {
                return Joined({"the kerning pair ", CodePointName(pair.first), ", ",
                               CodePointName(pair.second), " is skipped"});
            });
        } else if (pair.amount < -128 || pair.amount > 127) {
            Flag(diagnostics, kLibgdx, Finding::kLibgdxKerningAmount, KerningAt(source, index),
                 [&] {
                     // The low 8 bits are read as a signed byte: an amount of 200 gives -56, and
                     // -130 gives 126.
                     return Joined({"keeps amount=", Decimal(pair.amount),
                                    " in a byte: it kerns by ",
                                    Decimal(static_cast<int8_t>(pair.amount & 0xFF))});
                 });
        }
    }
}

void CheckLibgdxLine(const TextLine& line, LineFindings& findings) {
    if (line.keyword != Keyword::kChar) {
        return;
    }
    // By position: "char", then a name and a value for each of the nine.
    const std::vector<std::string_view> tokens = Tokens(line.text);
    // 17 tokens are "char" and eight pairs of name and value. The ninth pair may be missing, and
    // is checked when it is there.
    bool good = tokens.size() >= 17;
    // The values sit at the even places 2 to 18, and the names between them are not looked at.
    // Fields after the ninth do not count. In "x= y=3" the missing value puts the name y at a
    // value's place, and the line is refused.
    for (size_t index = 2; good && index < std::min<size_t>(tokens.size(), 19); index += 2) {
        good = IsStrictInteger(tokens[index]);
    }
    if (!good) {
        FlagRepeating(findings.diagnostics, kLibgdx, Finding::kLibgdxCharLine, "", line, [] {
            return std::string(
                "reads the values of a char line by their place, each a whole "
                "decimal number: it refuses this one");
        });
    }
}

}  // namespace

// The extern is needed because a const at namespace scope is otherwise visible in its own source
// file alone.
extern const EngineRules kLibgdxRules = {Engine::kLibgdx, "libgdx", ReadsForm, CheckLibgdx,
                                         CheckLibgdxLine};
