#include "check/TextLines.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "font/LineSlices.h"
#include "font/RecordStore.h"
#include "font/TextFastPath.h"
#include "font/TextSlices.h"

namespace {

using font_internal::SliceBounds;

// A slice as the checks read it: where it lies, and what its lines gave, numbered from its own
// first line.
struct CheckedSlice {
    SliceBounds bounds;
    std::unique_ptr<Diagnostics> diagnostics;
    TextLineTally tally;
    bool longLine = false;
};

// Adds a piece of a field split on "=", as SplitField takes them: the first is the key, the
// second the value; empty ones are dropped.
void AddPart(TextField& field, std::string_view part) {
    if (part.empty()) {
        return;
    }
    if (field.pieces == 0) {
        field.key = part;
    } else if (field.pieces == 1) {
        field.value = part;
    }
    ++field.pieces;
}

// The lines are read a chunk of at most this many bytes at a time, each thread with a chunk of
// its own: the checks' threads run beside others, so a chunk a quarter of the reader's costs a
// few more reads but less memory.
constexpr size_t kLargestChunk = size_t{32} << 10;

size_t ChunkBytes(const TextReadPlan& plan) {
    return std::clamp<size_t>(plan.chunkBytes, 64, kLargestChunk);
}

// Hands the piece to the line as its keyword, or as its next field.
void AddPiece(TextLine& line, TextField& field, std::vector<TextField>& fields) {
    if (line.keywordPiece.data() == nullptr) {
        line.keywordPiece = field.piece;
        line.keyword = font_internal::ClassifyKeyword(field.piece);
    } else {
        fields.push_back(field);
    }
}

// Whether the text from at on holds the keys of the table in its order, each once as
// key=NUMBER (digits after a minus sign at most), apart by spaces: a record line as BMFont writes
// it, in which a reader tolerates nothing. One look at each byte, as nearly every line of a large
// font is one.
template <typename Record, size_t kKeyCount>
bool HoldsPlainFields(std::string_view text, size_t at,
                      const font_internal::IntegerKey<Record> (&keys)[kKeyCount]) {
    const size_t size = text.size();
    for (size_t key = 0;; ++key) {
        while (at < size && text[at] == ' ') {
            ++at;
        }
        if (at == size) {
            return true;
        }
        const std::string_view name = keys[key < kKeyCount ? key : 0].name;
        if (key == kKeyCount || size - at <= name.size() ||
            text.compare(at, name.size(), name) != 0 || text[at + name.size()] != '=') {
            return false;
        }
        at += name.size() + 1;
        at += at < size && text[at] == '-' ? 1 : 0;
        const size_t digits = at;
        while (at < size && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == digits || (at < size && text[at] != ' ')) {
            return false;
        }
    }
}

// Whether the line is a plain char or kerning line (HoldsPlainFields) shorter than the reader's
// fast path takes, most lines of a large font; its keyword is then set, and no field is split.
bool IsPlainRecordLine(TextLine& line) {
    const std::string_view text = line.text;
    if (text.size() >= font_internal::kShortLine) {
        return false;
    }
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    size_t end = start;
    while (end < text.size() && text[end] != ' ') {
        ++end;
    }
    const std::string_view keyword = text.substr(start, end - start);
    bool plain = false;
    if (keyword == "kerning") {
        plain = HoldsPlainFields(text, end, font_internal::kKerningKeys);
    } else if (keyword == "char") {
        plain = HoldsPlainFields(text, end, font_internal::kCharKeys);
    }
    if (plain) {
        line.keywordPiece = keyword;
        line.keyword = font_internal::ClassifyKeyword(keyword);
        line.plain = true;
    }
    return plain;
}

using font_internal::kMaskWords;
using font_internal::NextBit;

// Splits a short line without quotes or tabs, nearly every line of a large font, by the bit
// masks of its spaces and "=" signs that the reader's fast path makes 16 bytes at a time; false
// for any other line.
bool SplitPlainLine(TextLine& line, std::vector<TextField>& fields, bool splitEveryLine) {
    if (!splitEveryLine && IsPlainRecordLine(line)) {
        return true;
    }
    const std::string_view text = line.text;
    font_internal::LineMasks masks;
    if (text.size() >= font_internal::kShortLine || text.find('\t') != std::string_view::npos ||
        !font_internal::MaskLine(text, masks)) {
        return false;
    }
    for (size_t position = 0;;) {
        const size_t start = NextBit<kMaskWords>(masks.spaces, position, false);
        if (start >= text.size()) {
            break;
        }
        // Past its end the line counts as spaces: every piece ends within it.
        const size_t end = NextBit<kMaskWords>(masks.spaces, start, true);
        TextField field;
        field.column = start;
        field.piece = text.substr(start, end - start);
        for (size_t partStart = start;;) {
            const size_t separator =
                std::min(NextBit<kMaskWords>(masks.separators, partStart, true), end);
            AddPart(field, text.substr(partStart, separator - partStart));
            if (separator >= end) {
                break;
            }
            partStart = separator + 1;
        }
        AddPiece(line, field, fields);
        position = end;
    }
    line.fields = fields;
    return true;
}

// Splits a line into its keyword and fields as ApplyLine does (ForEachPiece on spaces, then on
// "=", quotes flipping the state), in one pass over its bytes, which also finds its first tab
// outside quotes and the quote it leaves open.
void SplitLine(TextLine& line, std::vector<TextField>& fields, bool splitEveryLine) {
    fields.clear();
    if (SplitPlainLine(line, fields, splitEveryLine)) {
        return;
    }
    const std::string_view text = line.text;
    const size_t size = text.size();
    bool inQuotes = false;
    size_t openedAt = std::string_view::npos;
    size_t at = 0;
    while (at < size) {
        while (at < size && text[at] == ' ') {
            ++at;  // A piece ends only outside quotes: here they are closed.
        }
        if (at == size) {
            break;
        }
        TextField field;
        field.column = at;
        size_t partStart = at;
        for (; at < size; ++at) {
            const char byte = text[at];
            if (byte == '"') {
                inQuotes = !inQuotes;
                openedAt = at;
            } else if (!inQuotes) {
                if (byte == ' ') {
                    break;
                }
                if (byte == '=') {
                    AddPart(field, text.substr(partStart, at - partStart));
                    partStart = at + 1;
                } else if (byte == '\t' && line.tab == std::string_view::npos) {
                    line.tab = at;
                }
            }
        }
        AddPart(field, text.substr(partStart, at - partStart));
        field.piece = text.substr(field.column, at - field.column);
        AddPiece(line, field, fields);
    }
    line.unclosedQuote = inQuotes ? openedAt : std::string_view::npos;
    line.fields = fields;
}

// Reads the slice's lines and hands each to the checks.
void CheckSlice(const FontSource& source, std::span<const TextLineCheck> checks,
                CheckedSlice& slice, font_internal::SliceBuffers& buffers, bool splitEveryLine) {
    std::vector<TextField> fields;
    LineFindings findings{*slice.diagnostics, slice.tally};
    int64_t number = 0;
    const font_internal::SliceEnd end = font_internal::ForEachSliceLine(
        source.bytes, font_internal::RangeOf(slice.bounds, source.size), source.plan.lineLimit,
        buffers, [&](std::string_view raw, int64_t offset) {
            TextLine line;
            line.number = ++number;
            line.text = font_internal::DropLineEnd(raw);
            line.crlf = line.text.size() != raw.size();
            line.lineFeed = offset + static_cast<int64_t>(raw.size()) < source.size;
            if (offset == 0 && line.text.starts_with(font_internal::kByteOrderMark)) {
                line.byteOrderMark = true;
                line.text.remove_prefix(font_internal::kByteOrderMark.size());
            }
            SplitLine(line, fields, splitEveryLine);
            TextLineTally& tally = slice.tally;
            ++tally.lines;
            if (line.crlf && tally.crlfLines++ == 0) {
                tally.firstCrlfLine = line.number;
            }
            tally.charLines += line.keyword == font_internal::Keyword::kChar;
            tally.kerningLines += line.keyword == font_internal::Keyword::kKerning;
            for (const TextLineCheck check : checks) {
                check(line, findings);
            }
        });
    slice.longLine = end.longLine;
    slice.tally.changed = end.changed;
}

}  // namespace

void CheckTextLines(const FontSource& source, std::span<const TextLineCheck> checks,
                    Diagnostics& diagnostics, TextLineTally& tally, bool splitEveryLine) {
    const TextReadPlan& plan = source.plan;
    const unsigned threads = font_internal::ReadThreads(plan);
    std::vector<SliceBounds> bounds;
    if (source.size > plan.wholeFileLimit && threads >= 2) {
        // Slices as the reader in slices cuts them.
        const int64_t sliceBytes =
            plan.sliceBytes > 0
                ? plan.sliceBytes
                : std::max<int64_t>(int64_t{1} << 20, source.size / (int64_t{threads} * 4) + 1);
        font_internal::CutIntoSlices(source.bytes, source.size, sliceBytes, plan.lineLimit,
                                     ChunkBytes(plan), bounds);
    }
    if (bounds.empty()) {
        // One slice: a small input, or one whose slices could not be had.
        bounds.assign(1, SliceBounds{0, source.bytes.file < 0 ? source.size : INT64_MAX});
    }
    // Each slice numbers its lines from 1; the lines of the slices before it are added when
    // they are put together, which spares a pass that counts them first.
    std::vector<CheckedSlice> slices(bounds.size());
    for (size_t index = 0; index < slices.size(); ++index) {
        slices[index].bounds = bounds[index];
        slices[index].diagnostics =
            std::make_unique<Diagnostics>(MakeDiagnostics(diagnostics.filter));
    }
    if (!font_internal::ForEachSliceInParallel(
            slices, threads, ChunkBytes(plan),
            [&](CheckedSlice& slice, font_internal::SliceBuffers& buffers) {
                CheckSlice(source, checks, slice, buffers, splitEveryLine);
            })) {
        throw std::bad_alloc();  // Slices were left unread: the font's check says so.
    }
    int64_t linesBefore = source.foldedLineFeeds;
    for (CheckedSlice& slice : slices) {
        for (Diagnostic& diagnostic : slice.diagnostics->shown) {
            diagnostic.place.line += diagnostic.place.line > 0 ? linesBefore : 0;
        }
        MergeDiagnostics(diagnostics, *slice.diagnostics);
        const TextLineTally& part = slice.tally;
        tally.lines += part.lines;
        tally.crlfLines += part.crlfLines;
        if (tally.firstCrlfLine == 0 && part.firstCrlfLine > 0) {
            tally.firstCrlfLine = part.firstCrlfLine + linesBefore;
        }
        linesBefore += part.lines;
        tally.charLines += part.charLines;
        tally.kerningLines += part.kerningLines;
        for (const int64_t line : part.fractionZeroAmounts) {
            if (tally.fractionZeroAmounts.size() < kKeptFractionZeros) {
                tally.fractionZeroAmounts.push_back(line + linesBefore - part.lines);
            }
        }
        tally.fractionZeroCount += part.fractionZeroCount;
        tally.changed = tally.changed || part.changed;
        if (slice.longLine) {
            break;  // The readers stop before a line they cannot hold: so do the checks.
        }
    }
}

std::string_view LineNoun(font_internal::Keyword keyword) {
    switch (keyword) {
        case font_internal::Keyword::kInfo:
            return "info line";
        case font_internal::Keyword::kCommon:
            return "common line";
        case font_internal::Keyword::kPage:
            return "page line";
        case font_internal::Keyword::kChars:
            return "chars line";
        case font_internal::Keyword::kChar:
            return "char line";
        case font_internal::Keyword::kKernings:
            return "kernings line";
        case font_internal::Keyword::kKerning:
            return "kerning line";
        case font_internal::Keyword::kDistanceField:
            return "distanceField line";
        case font_internal::Keyword::kNone:
            break;
    }
    return "line";
}
