#pragma once

// What the descriptor writers share, used by nothing outside font/: the log of values a form
// cannot hold, the glyph records and page records that every form writes from the tables and
// the checks of the counts they give, and the pieces of text and numbers the writers append.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"
#include "DescriptorWriter.h"

namespace font_internal {

// Where a problem lies: a glyph table entry, a kerning pair or a page; -1 where none.
struct ProblemPlace {
    int32_t glyph = -1;
    int32_t pair = -1;
    int32_t page = -1;
};

inline ProblemPlace GlyphPlace(size_t index) {
    return ProblemPlace{static_cast<int32_t>(index), -1, -1};
}
inline ProblemPlace PairPlace(size_t index) {
    return ProblemPlace{-1, static_cast<int32_t>(index), -1};
}
inline ProblemPlace PagePlace(int32_t id) {
    return ProblemPlace{-1, -1, id};
}

// The problems of one writing. A strict writing lists each value up to kListedProblems; a
// lossy one keeps one entry per kind (field and reason) and counts its values.
struct ProblemLog {
    WriteMode mode = WriteMode::kStrict;
    std::vector<DescriptorProblem> problems;
    int64_t count = 0;
};

// Notes a value that the form cannot hold: value as the record holds it (ShownNumber,
// ShownText), reason why the form cannot hold it, instead what the lossy writer writes.
void NoteProblem(ProblemLog& log, std::string_view field, ProblemPlace place, std::string value,
                 std::string_view reason, std::string_view instead);

// A value for a problem's text: a number in decimal; a text in double quotes (its own, where it
// stands in a pair of them), its bytes outside printable ASCII (and quotes and backslashes)
// escaped, cut after its first bytes.
std::string ShownNumber(int64_t value);
std::string ShownText(std::string_view text);

// The text without one double quote at each end, where both are there: face and charset as
// the forms that hold them in quotes write them.
std::string_view Unquoted(std::string_view text);

// Appends the number in decimal.
inline void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

// Calls write(glyph, index) for each glyph table entry that a form writes as a record, in table
// order: every entry that is not all zero, and the last, so that the table reads back at its
// size. An entry 0 all zero is either no record or one that named id 0 and nothing else; it is
// written where the count of records read says so. A record is stored at its id, so an entry
// whose id is not its index cannot be written as it is (a lossy writing gives it its index),
// and ids above U+10FFFF are not stored (a lossy writing leaves them out). Returns the number
// of records written.
template <typename Write>
int64_t ForEachWrittenGlyph(const BitmapFont& font, ProblemLog& log, Write&& write);

// Checks that the counts (Real) are what the records written give: charRecords glyphs,
// pageRecords pages, and the kerning list's pairs.
void CheckRecordCounts(const BitmapFont& font, int64_t charRecords, int64_t pageRecords,
                       ProblemLog& log);

// One page record: its id and file name, and whether the record names it (a page that the
// record leaves without a name, in a form that cannot skip it, is written with the empty one).
struct PageRecord {
    int32_t id = 0;
    std::string_view file;
    bool named = true;
};

// The page records of a form that names each page by its id (text, XML), in the order they are
// written: every page of pageFiles by id, the page read last (pageId) last, so that it is the
// one pageId and pageFile hold after reading.
std::vector<PageRecord> PagesById(const BitmapFont& font, ProblemLog& log);

// The page names of a form that lists them in id order, numbering them 0, 1, 2, ... (binary,
// JSON). Pages without a name are gaps the form cannot hold (a lossy writing gives them the
// empty name), and the last page must be the one read last.
std::vector<PageRecord> PagesInOrder(const BitmapFont& font, ProblemLog& log,
                                     std::string_view formName);

// The count numbers a list of them separated by commas holds for a form that writes them as
// numbers (padding and spacing): each item read as ParseInteger reads it and brought within
// low to high, 0 for a missing one. Sets exact when the text is just those numbers in decimal,
// which is the text a reader makes of them again.
std::vector<int32_t> NumberList(std::string_view text, size_t count, int32_t low, int32_t high,
                                bool& exact);

// Whether the distance field is set: a type or a range.
inline bool HasDistanceField(const BitmapFont& font) {
    return !font.fieldType.empty() || font.distanceRange != 0;
}

// The length of the UTF-8 sequence at the start of text and its code point; 0 when it is no
// UTF-8 (a bad lead or continuation byte, a sequence cut off, an overlong form, a surrogate or a
// code point past U+10FFFF).
size_t Utf8Sequence(std::string_view text, uint32_t& codePoint);

// U+FFFD, which a lossy writing puts where a form cannot hold a character.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// ---- ForEachWrittenGlyph ---------------------------------------------------------------------

void NoteGlyphIdProblem(const BitmapFont& font, size_t index, ProblemLog& log);

// Whether the table's entry 0, all zero, stands for a record read: the only entry, or the one
// record that the count of records read holds beyond the others.
bool EmptyFirstEntryIsRecord(const BitmapFont& font);

template <typename Write>
int64_t ForEachWrittenGlyph(const BitmapFont& font, ProblemLog& log, Write&& write) {
    int64_t written = 0;
    const size_t count = font.glyphs.size();
    const bool emptyFirstIsRecord = EmptyFirstEntryIsRecord(font);
    for (size_t index = 0; index < count; ++index) {
        const GlyphInfo& glyph = font.glyphs[index];
        if (glyph == GlyphInfo{} && index + 1 != count && !(index == 0 && emptyFirstIsRecord)) {
            continue;  // An entry no record named reads back all zero by itself.
        }
        if (index > static_cast<size_t>(kMaxGlyphId) || glyph.id != static_cast<int32_t>(index)) {
            NoteGlyphIdProblem(font, index, log);
            if (index > static_cast<size_t>(kMaxGlyphId)) {
                continue;
            }
            GlyphInfo atItsIndex = glyph;
            atItsIndex.id = static_cast<int32_t>(index);
            write(atItsIndex, index);
        } else {
            write(glyph, index);
        }
        ++written;
    }
    return written;
}

}  // namespace font_internal
