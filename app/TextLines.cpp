/*
 * Runs the given checks over the lines of a text source, in parallel slices where it is large.
 * CheckTextLines cuts the source, counts line feeds so that each slice knows its first line
 * number, and has CheckSlice read each slice into diagnostics and a tally of its own. The results
 * are merged in slice order afterwards, so they do not depend on which thread ends first. With
 * several slices the checks run on several threads at once, so any state they share needs its own
 * guarding.
 */
#include "TextLines.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "LineSlices.h"
#include "TextSlices.h"

namespace {

using font_internal::SliceBounds;

// A slice as the checks read it: where it lies, the number of the line before its first, and
// what its lines gave.
struct CheckedSlice {
    SliceBounds bounds;
    int64_t lineBase = 0;
    std::unique_ptr<Diagnostics> diagnostics;
    TextLineTally tally;
    // Set when reading stopped at a line too long to hold; the merge ends after such a slice.
    bool longLine = false;
};

// Splits a line into its keyword and fields as ApplyLine does.
void SplitLine(TextLine& line, std::vector<TextField>& fields) {
    // The caller passes the same vector for every line, so its storage is reused rather than
    // allocated each time.
    fields.clear();
    bool atKeyword = true;
    font_internal::ForEachPiece(line.text, ' ', [&](std::string_view piece) {
        if (atKeyword) {
            atKeyword = false;
            line.keywordPiece = piece;
            line.keyword = font_internal::ClassifyKeyword(piece);
            return true;
        }
        TextField field;
        field.piece = piece;
        // The column is a zero-based byte offset, found by pointer distance because the piece is a
        // view into line.text: in "char id=65" the field "id=65" has column 5.
        field.column = static_cast<size_t>(piece.data() - line.text.data());
        font_internal::ForEachPiece(piece, '=', [&](std::string_view part) {
            // "id=65" gives key "id", value "65" and 2 pieces. In "a=b=c" the third piece is only
            // counted, so a check can tell the malformed field by its count of 3.
            if (field.pieces == 0) {
                field.key = part;
            } else if (field.pieces == 1) {
                field.value = part;
            }
            ++field.pieces;
            return true;
        });
        fields.push_back(field);
        return true;
    });
    line.fields = fields;
}

// Reads the slice's lines and hands each to the checks.
void CheckSlice(const FontSource& source, std::span<const TextLineCheck> checks,
                CheckedSlice& slice, font_internal::SliceBuffers& buffers) {
    std::vector<TextField> fields;
    LineFindings findings{*slice.diagnostics, slice.tally};
    // Holds the number of the line before, and is raised before use: a base of 0 makes the first
    // line number 1.
    int64_t number = slice.lineBase;
    const font_internal::SliceEnd end = font_internal::ForEachSliceLine(
        source.bytes, font_internal::RangeOf(slice.bounds, source.size),
        font_internal::kLongestLine, buffers, [&](std::string_view raw, int64_t offset) {
            TextLine line;
            line.number = ++number;
            line.text = font_internal::DropLineEnd(raw);
            // Compared before the byte order mark is removed, since that also shortens the text
            // and would pass for a carriage return.
            line.crlf = line.text.size() != raw.size();
            // raw excludes its line feed, so one follows only if bytes remain: a line ending at
            // byte 15 has one when the size is 16, and none when it is 15.
            line.lineFeed = offset + static_cast<int64_t>(raw.size()) < source.size;
            // Only the very start of the source can hold the mark. It is removed before SplitLine,
            // or it would become part of the first keyword.
            if (offset == 0 && line.text.starts_with(font_internal::kByteOrderMark)) {
                line.byteOrderMark = true;
                line.text.remove_prefix(font_internal::kByteOrderMark.size());
            }
            SplitLine(line, fields);
            TextLineTally& tally = slice.tally;
            ++tally.lines;
            // The count is tested before it is raised, so just the slice's first such line is
            // recorded.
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
                    Diagnostics& diagnostics, TextLineTally& tally) {
    const TextReadPlan plan;
    const unsigned threads = font_internal::ReadThreads(plan);
    std::vector<SliceBounds> bounds;
    if (source.size > plan.wholeFileLimit && threads >= 2) {
        // Aims at four slices per thread, but none planned under 1 MiB. With 8 threads, 64 MiB
        // gives 67108864 / 32 + 1 = 2097153 bytes, while 16 MiB would give 524289 and is raised to
        // 1048576.
        const int64_t sliceBytes =
            std::max<int64_t>(int64_t{1} << 20, source.size / (int64_t{threads} * 4) + 1);
        font_internal::CutIntoSlices(source.bytes, source.size, sliceBytes,
                                     font_internal::kLongestLine, plan.chunkBytes, bounds);
    }
    // Also covers a cut that yielded nothing: one slice then spans the source. Its end is left
    // open as INT64_MAX when there is a file, and is source.size otherwise.
    if (bounds.empty()) {
        bounds.push_back(SliceBounds{0, source.bytes.file < 0 ? source.size : INT64_MAX});
    }
    std::vector<CheckedSlice> slices(bounds.size());
    // Only the slices after the first need the lines before them.
    std::vector<int64_t> lineFeeds(bounds.size(), 0);
    if (bounds.size() > 1) {
        lineFeeds = font_internal::CountLineFeeds(source.bytes, source.size, bounds, threads,
                                                  plan.chunkBytes);
        if (lineFeeds.size() != bounds.size()) {
            tally.changed = true;  // Out of memory: no line is numbered rather than wrongly.
            return;
        }
    }
    int64_t lineBase = source.foldedLineFeeds;
    for (size_t index = 0; index < slices.size(); ++index) {
        slices[index].bounds = bounds[index];
        slices[index].lineBase = lineBase;
        // Each slice gets its own diagnostics under the caller's filter, so the threads never
        // write to a shared one.
        slices[index].diagnostics =
            std::make_unique<Diagnostics>(MakeDiagnostics(diagnostics.filter));
        lineBase += lineFeeds[index];
    }
    font_internal::ForEachSliceInParallel(
        slices, threads, plan.chunkBytes,
        [&](CheckedSlice& slice, font_internal::SliceBuffers& buffers) {
            CheckSlice(source, checks, slice, buffers);
        });
    for (const CheckedSlice& slice : slices) {
        MergeDiagnostics(diagnostics, *slice.diagnostics);
        const TextLineTally& part = slice.tally;
        tally.lines += part.lines;
        tally.crlfLines += part.crlfLines;
        // Zero means none seen yet. Slices come in file order and their numbers already count from
        // the start of the source, so the first nonzero one is the earliest.
        if (tally.firstCrlfLine == 0) {
            tally.firstCrlfLine = part.firstCrlfLine;
        }
        tally.charLines += part.charLines;
        tally.kerningLines += part.kerningLines;
        tally.changed = tally.changed || part.changed;
        // Tested after the slice's own results are merged, so the lines before the long one still
        // count; later slices were checked too, but their results are dropped.
        if (slice.longLine) {
            break;  // The readers stop before a line they cannot hold: so do the checks.
        }
    }
}
