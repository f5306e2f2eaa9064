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

// The lines are read a chunk of at most this many bytes at a time, each thread with a chunk of
// its own: the checks' threads run beside others, so a chunk a quarter of the reader's costs a
// few more reads but less memory.
constexpr size_t kLargestChunk = size_t{32} << 10;

size_t ChunkBytes(const TextReadPlan& plan) {
    return std::clamp<size_t>(plan.chunkBytes, 64, kLargestChunk);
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
            if (offset == 0 && line.text.starts_with(kTextByteOrderMark)) {
                line.byteOrderMark = true;
                line.text.remove_prefix(kTextByteOrderMark.size());
            }
            SplitTextLine(line, fields, splitEveryLine);
            TextLineTally& tally = slice.tally;
            ++tally.lines;
            if (line.crlf && tally.crlfLines++ == 0) {
                tally.firstCrlfLine = line.number;
            }
            tally.charLines += line.keyword == TextKeyword::kChar;
            tally.kerningLines += line.keyword == TextKeyword::kKerning;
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

std::string_view LineNoun(TextKeyword keyword) {
    switch (keyword) {
        case TextKeyword::kInfo:
            return "info line";
        case TextKeyword::kCommon:
            return "common line";
        case TextKeyword::kPage:
            return "page line";
        case TextKeyword::kChars:
            return "chars line";
        case TextKeyword::kChar:
            return "char line";
        case TextKeyword::kKernings:
            return "kernings line";
        case TextKeyword::kKerning:
            return "kerning line";
        case TextKeyword::kDistanceField:
            return "distanceField line";
        case TextKeyword::kNone:
            break;
    }
    return "line";
}
