/*
 * Turns a font's tables into the glyph and page records the writers emit, and logs each value that
 * a form cannot hold. The checks here do not stop a writing: they pass through NoteProblem, and
 * the caller goes on with the substitute and finds the outcome in the log. Both page lists start
 * from NamesById, which logs as it goes, so building two lists with one log counts a mismatch
 * twice. Page records view the font's own strings, so the font must stay alive and unchanged while
 * they are used. The count checks come last, since they need the number of records already
 * written.
 */
#include "WriterCommon.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "TextFields.h"

namespace font_internal {
namespace {

// How many bytes of a text a problem shows: enough to recognise it, and a long face stays one
// readable line.
constexpr size_t kShownBytes = 48;

// The place and the value are left out of the comparison, so a reason with a number or name built
// into it forms a kind of its own for each different text.
bool SamePlaceKind(const DescriptorProblem& problem, std::string_view field,
                   std::string_view reason) {
    return problem.field == field && problem.reason == reason;
}

// Whether the record holds pages at all: a page record read, or a page named.
bool HasPages(const BitmapFont& font) {
    if (font.pagesCountReal > 0 || font.pageId != 0 || !font.pageFile.empty()) {
        return true;
    }
    return std::any_of(font.pageFiles.begin(), font.pageFiles.end(),
                       [](const PageFile& page) { return page.named; });
}

// Must hold before a page id is cast to size_t: -1 would become a huge index and a resize to
// match.
bool PageIdInTable(int32_t pageId) {
    return pageId >= 0 && pageId <= kMaxPageId;
}

// The name of every page id, null where none: pageFiles, with the page read last (pageId and
// pageFile) in its place, as a reader leaves them. A record whose pageFiles says otherwise at
// pageId was not made by a reader; pageFile, which the report shows, is the one written.
std::vector<const std::string*> NamesById(const BitmapFont& font, ProblemLog& log) {
    // The pointers go to strings inside the font, not to copies.
    std::vector<const std::string*> names(font.pageFiles.size(), nullptr);
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        if (font.pageFiles[id].named) {
            names[id] = &font.pageFiles[id].file;
        }
    }
    if (HasPages(font) && PageIdInTable(font.pageId)) {
        const auto id = static_cast<size_t>(font.pageId);
        // With two entries in pageFiles and pageId 5, the list grows to six, and ids 2 to 4 stay
        // null as gaps.
        if (id >= names.size()) {
            names.resize(id + 1, nullptr);
        }
        if (names[id] == nullptr || *names[id] != font.pageFile) {
            NoteProblem(log, "pageFiles", PagePlace(font.pageId),
                        names[id] == nullptr ? std::string("(no name)") : ShownText(*names[id]),
                        "is not pageFile " + ShownText(font.pageFile) +
                            ", the page read last, which pageId names",
                        "written as pageFile");
        }
        names[id] = &font.pageFile;
    }
    return names;
}

}  // namespace

void NoteProblem(ProblemLog& log, std::string_view field, ProblemPlace place, std::string value,
                 std::string_view reason, std::string_view instead) {
    // Counted before either early return, so count also covers values that get no entry: a strict
    // log stops listing at kListedProblems but goes on counting.
    ++log.count;
    if (log.mode == WriteMode::kLossy) {
        // A later value of the same kind only raises that entry's count, so the entry keeps the
        // place and value of the first one.
        for (DescriptorProblem& problem : log.problems) {
            if (SamePlaceKind(problem, field, reason)) {
                ++problem.count;
                return;
            }
        }
    } else if (log.problems.size() >= kListedProblems) {
        return;
    }
    DescriptorProblem problem;
    problem.field = field;
    problem.glyph = place.glyph;
    problem.pair = place.pair;
    problem.page = place.page;
    problem.value = std::move(value);
    problem.reason = reason;
    problem.instead = instead;
    log.problems.push_back(std::move(problem));
}

std::string ShownNumber(int64_t value) {
    return std::to_string(value);
}

std::string ShownText(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    // A value that stands in its own double quotes (face and charset as the forms hold them) is
    // shown in those quotes, not in another pair with its own escaped: charset "" as "".
    const std::string_view inner = Unquoted(text);
    // Unquoted returns the text unchanged where it takes nothing off, so the sizes differ by two
    // only for a quoted text. One with a further quote inside, such as "a"b", is shown whole with
    // all its quotes escaped, as the bare inner part would be ambiguous.
    const bool ownQuotes =
        inner.size() + 2 == text.size() && inner.find('"') == std::string_view::npos;
    const std::string_view shownBytes = ownQuotes ? inner : text;
    std::string shown = "\"";
    for (size_t index = 0; index < std::min(shownBytes.size(), kShownBytes); ++index) {
        // Unsigned, because a byte such as 0xE9 may be negative as a char, and the shift below
        // would then index before the digits.
        const auto byte = static_cast<unsigned char>(shownBytes[index]);
        if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
        } else {
            shown += "\\x";
            shown += kHexDigits[byte >> 4];
            shown += kHexDigits[byte & 0x0F];
        }
    }
    shown += '"';
    if (shownBytes.size() > kShownBytes) {
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return shown;
}

std::string_view Unquoted(std::string_view text) {
    // The size check keeps a lone double quote, which is both front and back, from being taken for
    // a pair.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

void NoteGlyphIdProblem(const BitmapFont& font, size_t index, ProblemLog& log) {
    const int32_t id = font.glyphs[index].id;
    // The index is tested first, so an entry past the limit is reported as left out even where its
    // id equals its index. ForEachWrittenGlyph makes the same split when it skips or renumbers the
    // entry, and the two must agree.
    if (index > static_cast<size_t>(kMaxGlyphId)) {
        NoteProblem(log, "id", GlyphPlace(index), ShownNumber(id),
                    "lies beyond U+10FFFF, past the glyphs a reader stores", "left out");
    } else {
        NoteProblem(log, "id", GlyphPlace(index), ShownNumber(id),
                    "is not the glyph's index in the table, where its record is stored",
                    "written as its index");
    }
}

// Four entries with only entry 2 filled give two others, entry 2 and the last. A charsCountReal of
// 3 then makes entry 0 a record, while 2 or 4 does not.
bool EmptyFirstEntryIsRecord(const BitmapFont& font) {
    const std::vector<GlyphInfo>& glyphs = font.glyphs;
    if (glyphs.empty() || glyphs[0] != GlyphInfo{}) {
        return false;
    }
    int64_t others = 0;
    for (size_t index = 1; index < glyphs.size(); ++index) {
        // Counts the entries that ForEachWrittenGlyph writes after entry 0; a change to its rule
        // for skipping must be made here too.
        others += glyphs[index] != GlyphInfo{} || index + 1 == glyphs.size();
    }
    return glyphs.size() == 1 || font.charsCountReal == others + 1;
}

// charRecords is what ForEachWrittenGlyph returned, so this runs after the glyphs are written.
// Only the Real counts are compared, not the counts a header line states.
void CheckRecordCounts(const BitmapFont& font, int64_t charRecords, int64_t pageRecords,
                       ProblemLog& log) {
    if (font.charsCountReal != charRecords) {
        NoteProblem(log, "charsCountReal", {}, ShownNumber(font.charsCountReal),
                    "is not " + std::to_string(charRecords) +
                        ", the number of glyph records the table gives (repeated ids, and ids "
                        "below 0 or above U+10FFFF, were counted but not kept)",
                    "the table's records written");
    }
    const auto pairs = static_cast<int64_t>(font.kernings.size());
    if (font.kerningsCountReal != pairs) {
        NoteProblem(log, "kerningsCountReal", {}, ShownNumber(font.kerningsCountReal),
                    "is not " + std::to_string(pairs) + ", the number of pairs in the kerning list",
                    "the list's pairs written");
    }
    if (font.pagesCountReal != pageRecords) {
        NoteProblem(log, "pagesCountReal", {}, ShownNumber(font.pagesCountReal),
                    "is not " + std::to_string(pageRecords) +
                        ", the number of page records the pages give (a page named more than "
                        "once is written once)",
                    "each page written once");
    }
}

std::vector<PageRecord> PagesById(const BitmapFont& font, ProblemLog& log) {
    const std::vector<const std::string*> names = NamesById(font, log);
    std::vector<PageRecord> records;
    const bool hasPages = HasPages(font);
    for (size_t id = 0; id < names.size(); ++id) {
        // Pages 0, 1 and 2 with pageId 1 come out as 0, 2, 1: the page read last is skipped here
        // and appended below. Ids without a name are passed over without a problem, since each
        // record carries its id.
        if (names[id] != nullptr && !(hasPages && static_cast<int32_t>(id) == font.pageId)) {
            records.push_back({static_cast<int32_t>(id), *names[id]});
        }
    }
    // The page read last goes last, also one whose id no table keeps.
    if (hasPages) {
        records.push_back({font.pageId, font.pageFile});
    }
    return records;
}

std::vector<PageRecord> PagesInOrder(const BitmapFont& font, ProblemLog& log,
                                     std::string_view formName) {
    const std::vector<const std::string*> names = NamesById(font, log);
    std::vector<PageRecord> files;
    for (size_t id = 0; id < names.size(); ++id) {
        if (names[id] == nullptr) {
            NoteProblem(log, "pageFiles", PagePlace(static_cast<int32_t>(id)), "",
                        "has no name for it, but the " + std::string(formName) +
                            " form numbers its pages 0, 1, 2, ... by their places",
                        "written as the empty name");
            // A gap still takes its place, so that a record's position stays equal to its id.
            files.push_back({static_cast<int32_t>(id), {}, false});
        } else {
            files.push_back({static_cast<int32_t>(id), *names[id], true});
        }
    }
    // Reading gives pageId and pageFile the last page, or leaves them as a new font has them.
    const int32_t lastId = files.empty() ? 0 : files.back().id;
    const std::string_view lastFile = files.empty() ? std::string_view() : files.back().file;
    // NamesById has put pageFile at pageId, so these two checks find a difference when pageId is
    // not the highest page, as with pageId 1 of three pages, or lies outside the table.
    if (font.pageId != lastId) {
        NoteProblem(log, "pageId", {}, ShownNumber(font.pageId),
                    "is not " + std::to_string(lastId) + ", the last page, which the " +
                        std::string(formName) + " form's pages end with",
                    "reads back as the last page");
    }
    if (font.pageFile != lastFile) {
        NoteProblem(log, "pageFile", {}, ShownText(font.pageFile),
                    "is not " + ShownText(lastFile) + ", the last page's file, which the " +
                        std::string(formName) + " form's pages end with",
                    "reads back as the last page's file");
    }
    return files;
}

// low must not exceed high, as std::clamp requires. With a count of 4, "1,2" gives 1, 2, 0, 0 and
// "1,2,3,4,5" gives the first four numbers; neither is exact.
std::vector<int32_t> NumberList(std::string_view text, size_t count, int32_t low, int32_t high,
                                bool& exact) {
    std::vector<int32_t> values;
    std::string canonical;
    size_t start = 0;
    while (values.size() < count) {
        // Without a further comma, find gives npos, which min turns into the end of the text; that
        // marks the last item.
        const size_t comma = std::min(text.find(',', start), text.size());
        values.push_back(std::clamp(ReadInteger(text.substr(start, comma - start)), low, high));
        if (!canonical.empty()) {
            canonical += ',';
        }
        // Built from the clamped value, so a number out of range or with a leading zero, such as
        // 01, makes the two texts differ.
        canonical += std::to_string(values.back());
        if (comma == text.size()) {
            break;
        }
        start = comma + 1;
    }
    // Decided before the resize: "1,2" equals its canonical text, and only the size still shows
    // that numbers are missing.
    exact = values.size() == count && canonical == text;
    values.resize(count, 0);
    return values;
}

// The bytes C3 A9 give 2 and U+00E9. A zero byte is a sequence of length 1, so 0 stands only for
// empty or malformed text, and codePoint is then left as it was.
size_t Utf8Sequence(std::string_view text, uint32_t& codePoint) {
    // U8_NEXT reads the first byte without checking the length, so an empty text must not reach
    // it.
    if (text.empty()) {
        return 0;
    }
    // No sequence is longer than four bytes, so the length fits U8_NEXT's int32_t.
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), 4));
    int32_t index = 0;
    UChar32 value = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, length, value);
    if (value < 0) {
        return 0;
    }
    codePoint = static_cast<uint32_t>(value);
    return static_cast<size_t>(index);
}

}  // namespace font_internal
