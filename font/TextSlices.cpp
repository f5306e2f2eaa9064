// Reading a large text descriptor in slices on several threads. A text descriptor of many
// megabytes is nearly all char and kerning lines, whose parsing is most of the time a report
// takes; slices of whole lines are read and parsed side by side, and what the file's order
// decides (the last char line for an id, the order of the pairs, the header lines) is put
// together in that order afterwards, so the font is the one the plain reader makes. A file is
// read more than once, and another program may change it in between: every pass checks that it
// finds the lines the first one counted, and where it does not, the file is read again in order.

#include "TextSlices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ReadingFaults.h"
#include "TextReader.h"

namespace font_internal {
namespace {

// A line's place in the input: its first byte and its length.
struct TextSpan {
    int64_t offset = 0;
    int64_t length = 0;
};

// The reader of one slice of a large text descriptor read in parallel. The lines of one slice
// touch nothing that another slice's lines touch: kerning pairs go straight into the file's
// list at the places that the pairs before them leave (counted beforehand), char records are
// kept in file order, and the lines that set the font's own fields (info, common, page, chars,
// kernings) are kept by their place, to be applied in file order once every slice is read.
struct SliceReader {
    std::vector<KerningPair>& kernings;  // The file's pairs, apart from any the font holds.
    size_t kerningNext = 0;              // Where this slice's next pair goes.
    size_t kerningEnd = 0;               // The end of this slice's pairs, as counted beforehand.
    int32_t kerningLines = 0;
    std::vector<GlyphInfo> glyphs = {};
    std::vector<TextSpan> headerLines = {};
    int64_t lineOffset = 0;  // Where the line being applied starts in the input.
    bool firstLine = false;  // True only for the slice at the start of the input.
};

void StoreGlyph(SliceReader& reader, const GlyphInfo& glyph) {
    reader.glyphs.push_back(glyph);
}

void StoreKerning(SliceReader& reader, const KerningPair& pair) {
    CountRecord(reader.kerningLines);
    // Only a file that changed since its lines were counted holds more: the extra pairs are
    // counted and not stored, and the count tells that the slice was not what it was.
    if (reader.kerningNext < reader.kerningEnd) {
        reader.kernings[reader.kerningNext++] = pair;
    }
}

void StorePage(SliceReader&) {}  // Page lines are header lines: they never get here.

// Keeps a header line by its place; line is what is left of whole (the line as delivered, whose
// first byte lies at reader.lineOffset) once a byte-order mark is dropped.
bool DeferHeaderLine(SliceReader& reader, std::string_view whole, std::string_view line) {
    reader.headerLines.push_back(TextSpan{reader.lineOffset + (line.data() - whole.data()),
                                          static_cast<int64_t>(line.size())});
    return true;
}

// The buffers one thread reads its slices with.
struct SliceBuffers {
    std::unique_ptr<char[]> chunk;
    size_t chunkSize = 0;
    std::string partial;  // A line that runs past the chunk it started in.
};

// How a reading of one slice ended.
struct SliceEnd {
    int64_t lines = 0;          // The lines handed over.
    bool changed = false;       // The file ended early, or a line ran past the slice's end.
    bool longLine = false;      // Stopped before a line longer than the limit...
    int64_t longLineStart = 0;  // ...which starts here.
};

// The bytes of the input that one reading of a slice covers: the lines that start in
// [begin, end), of which the bytes up to required (end, or the input's size for the last
// slice) must be there.
struct SliceRange {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t required = 0;
};

// Calls onLine(line, offset) for every line that starts in the range of the source, without
// its line end, with the offset of its first byte, up to the first line of more than limit
// bytes, which is never held. A line that starts in the range is read to its end, past the range
// if need be; in a file, one that ends past the range's end (other than at the input's end)
// means the file changed since the slices were cut, as does the file ending before required.
template <typename OnLine>
SliceEnd ForEachSliceLine(const PositionalInput& source, const SliceRange& range, int64_t limit,
                          SliceBuffers& buffers, OnLine&& onLine) {
    SliceEnd result;
    const auto stopAtLongLine = [&](int64_t lineStart) {
        result.longLine = true;
        result.longLineStart = lineStart;
        return result;
    };
    if (source.file < 0) {
        const std::string_view text = source.memory;
        int64_t start = range.begin;
        while (start < range.end && start < static_cast<int64_t>(text.size())) {
            const size_t from = static_cast<size_t>(start);
            const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
            const size_t stop =
                found != nullptr
                    ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                    : text.size();
            if (static_cast<int64_t>(stop - from) > limit) {
                return stopAtLongLine(start);
            }
            onLine(DropLineEnd(text.substr(from, stop - from)), start);
            ++result.lines;
            start = static_cast<int64_t>(stop) + 1;
        }
        return result;
    }
    std::string& partial = buffers.partial;
    partial.clear();
    int64_t position = range.begin;  // The next byte to read.
    int64_t lineStart = range.begin;
    while (lineStart < range.end) {
        const size_t got = ReadAt(source, position, buffers.chunk.get(), buffers.chunkSize);
        if (got < buffers.chunkSize && position + static_cast<int64_t>(got) < range.required) {
            result.changed = true;  // The file ended before the bytes it had.
            return result;
        }
        if (got == 0) {
            // Only the last slice meets the end of the file: the others end at a line start.
            if (range.end != std::numeric_limits<int64_t>::max()) {
                result.changed = true;
            } else if (!partial.empty()) {
                onLine(DropLineEnd(partial), lineStart);
                ++result.lines;
            }
            return result;
        }
        const std::string_view data(buffers.chunk.get(), got);
        size_t cursor = 0;
        while (lineStart < range.end) {
            const void* found = std::memchr(data.data() + cursor, '\n', data.size() - cursor);
            const size_t stop =
                found != nullptr
                    ? static_cast<size_t>(static_cast<const char*>(found) - data.data())
                    : data.size();
            if (static_cast<int64_t>(partial.size() + (stop - cursor)) > limit) {
                return stopAtLongLine(lineStart);
            }
            if (found == nullptr) {
                AppendToLine(partial, data.substr(cursor), limit);
                break;
            }
            if (partial.empty()) {
                onLine(DropLineEnd(data.substr(cursor, stop - cursor)), lineStart);
            } else {
                AppendToLine(partial, data.substr(cursor, stop - cursor), limit);
                onLine(DropLineEnd(partial), lineStart);
                partial.clear();
            }
            ++result.lines;
            cursor = stop + 1;
            lineStart = position + static_cast<int64_t>(cursor);
        }
        position += static_cast<int64_t>(got);
    }
    // The slices were cut at line starts: a line that now runs past one was not there then.
    result.changed = lineStart != range.end;
    return result;
}

// The start of the first line that begins at or after position (which is above 0): one past
// the first LF at or after position - 1. end when there is none, or when none comes within the
// limit's bytes: the line there is too long to hold, which the slice it starts in finds. -1 when
// the input ends before size: a file that was cut short since it was opened.
int64_t NextLineStart(const PositionalInput& source, int64_t position, int64_t end, int64_t size,
                      int64_t limit, SliceBuffers& buffers) {
    const int64_t scanEnd = end - (position - 1) > limit + 1 ? position + limit : end;
    for (int64_t at = position - 1; at < scanEnd;) {
        const size_t wanted = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(buffers.chunkSize), scanEnd - at));
        const size_t got = ReadAt(source, at, buffers.chunk.get(), wanted);
        if (got < wanted && at + static_cast<int64_t>(got) < size) {
            return -1;
        }
        const void* found = std::memchr(buffers.chunk.get(), '\n', got);
        if (found != nullptr) {
            return at + (static_cast<const char*>(found) - buffers.chunk.get()) + 1;
        }
        if (got == 0) {
            break;
        }
        at += static_cast<int64_t>(got);
    }
    return end;
}

enum class LineKind { kOther, kChar, kKerning, kHeader };

// What a line adds, told by its keyword alone, as ApplyLine tells it.
LineKind KindOfLine(std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return LineKind::kOther;
    }
    line.remove_prefix(start);
    const size_t space = line.find(' ');
    const std::string_view first = line.substr(0, space);
    if (first.find('"') != std::string_view::npos) {
        return LineKind::kOther;  // A quote joins the keyword to what follows it.
    }
    const Keyword keyword = ClassifyKeyword(first);
    if (keyword == Keyword::kChar) {
        return LineKind::kChar;
    }
    if (keyword == Keyword::kKerning) {
        return LineKind::kKerning;
    }
    return IsHeaderKeyword(keyword) ? LineKind::kHeader : LineKind::kOther;
}

struct TextSlice {
    int64_t begin = 0;
    int64_t end = 0;
    // What the first pass found: the lines of each kind, and where a line too long to hold
    // stopped the slice.
    int64_t lines = 0;
    int64_t kerningLines = 0;
    int64_t charLines = 0;
    int64_t headerLines = 0;
    bool longLine = false;
    int64_t longLineStart = 0;
    bool changed = false;
    size_t kerningBase = 0;
    std::unique_ptr<SliceReader> reader = nullptr;
};

// Runs work(slice, buffers) for every slice on up to threads threads, each with its own buffers.
// Returns false when memory ran out for buffers or in work, which then left slices undone.
template <typename Work>
bool ForEachSliceInParallel(std::vector<TextSlice>& slices, unsigned threads, size_t chunkSize,
                            Work&& work) {
    std::atomic<size_t> next = 0;
    std::atomic<bool> withinMemory = true;
    const auto run = [&] {
        const bool done = WithinMemory([&] {
            SliceBuffers buffers;
            buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
            buffers.chunkSize = chunkSize;
            for (size_t index = next++; index < slices.size(); index = next++) {
                work(slices[index], buffers);
            }
        });
        if (!done) {
            withinMemory = false;
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            for (unsigned index = 1; index < std::min<size_t>(threads, slices.size()); ++index) {
                workers.emplace_back(run);
            }
        } catch (const std::exception&) {
            // Fewer threads than asked for: those there are, this one included, read every slice.
        }
        run();
    }
    return withinMemory;
}

// The range that one reading of the slice covers, in an input of size bytes.
SliceRange RangeOf(const TextSlice& slice, int64_t size) {
    return SliceRange{slice.begin, slice.end, std::min(slice.end, size)};
}

// Places the file's pairs, read into a list of their own, in the font's list: the pairs are
// written from index 0 on, and those the font held beyond them stay.
void PlacePairs(BitmapFont& font, std::vector<KerningPair>& pairs) {
    if (pairs.size() >= font.kernings.size()) {
        font.kernings = std::move(pairs);
    } else {
        std::copy(pairs.begin(), pairs.end(), font.kernings.begin());
    }
}

}  // namespace

bool ReadTextInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                      const TextReadPlan& plan, unsigned threads, DescriptorFault& fault) {
    const size_t chunkSize = std::max<size_t>(plan.chunkBytes, 64);
    const int64_t limit = plan.lineLimit;
    const int64_t sliceBytes =
        plan.sliceBytes > 0
            ? plan.sliceBytes
            : std::max<int64_t>(int64_t{1} << 20, size / (int64_t{threads} * 4) + 1);
    // The end of the last slice: memory has its size, a file is read to its end.
    const int64_t inputEnd = source.file < 0 ? static_cast<int64_t>(source.memory.size())
                                             : std::numeric_limits<int64_t>::max();
    std::vector<TextSlice> slices;
    const bool cut = WithinMemory([&] {
        SliceBuffers buffers;
        buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
        buffers.chunkSize = chunkSize;
        int64_t begin = 0;
        while (begin < size) {
            const int64_t nominal = begin + sliceBytes;
            const int64_t end =
                nominal >= size ? inputEnd
                                : NextLineStart(source, nominal, inputEnd, size, limit, buffers);
            if (end < 0) {
                slices.clear();  // Cut short since it was opened: read again, in order.
                return;
            }
            slices.push_back(TextSlice{begin, end});
            begin = end;
        }
        if (!slices.empty()) {
            slices.back().end = inputEnd;
        }
    });
    if (!cut || (slices.empty() && size > 0)) {
        return false;
    }

    // First the lines of each kind in each slice, so that every slice knows where its pairs go.
    // The counts are kept on the thread's own stack while it reads: slices that lie side by side
    // in memory are read by different threads.
    if (!ForEachSliceInParallel(
            slices, threads, chunkSize, [&](TextSlice& slice, SliceBuffers& buffers) {
                int64_t counts[4] = {};
                const SliceEnd end =
                    ForEachSliceLine(source, RangeOf(slice, size), limit, buffers,
                                     [&](std::string_view line, int64_t offset) {
                                         if (offset == 0 && line.starts_with(kByteOrderMark)) {
                                             line.remove_prefix(kByteOrderMark.size());
                                         }
                                         ++counts[static_cast<size_t>(KindOfLine(line))];
                                     });
                slice.lines = end.lines;
                slice.changed = end.changed;
                slice.longLine = end.longLine;
                slice.longLineStart = end.longLineStart;
                slice.charLines = counts[static_cast<size_t>(LineKind::kChar)];
                slice.kerningLines = counts[static_cast<size_t>(LineKind::kKerning)];
                slice.headerLines = counts[static_cast<size_t>(LineKind::kHeader)];
            })) {
        return false;
    }
    // A line too long to hold ends the reading there: the slices after it are not read.
    int64_t linesBefore = 0;
    for (size_t index = 0; index < slices.size(); ++index) {
        TextSlice& slice = slices[index];
        if (slice.changed) {
            return false;
        }
        if (slice.longLine) {
            fault = FaultOf(DescriptorForm::kText, LongLineReason(limit),
                            linesBefore + slice.lines + 1);
            slice.end = slice.longLineStart;
            slice.longLine = false;
            slices.resize(index + 1);
            break;
        }
        linesBefore += slice.lines;
    }
    int64_t pairs = 0;
    int64_t kept = 0;  // Bytes the slices keep until the end.
    for (TextSlice& slice : slices) {
        slice.kerningBase = static_cast<size_t>(pairs);
        pairs += slice.kerningLines;
        kept += slice.charLines * static_cast<int64_t>(sizeof(GlyphInfo)) +
                slice.headerLines * static_cast<int64_t>(sizeof(TextSpan));
    }
    const int64_t keptLimit =
        plan.keptLimit > 0 ? plan.keptLimit : std::max<int64_t>(int64_t{16} << 20, size / 8);
    if (pairs >= std::numeric_limits<int32_t>::max() || kept > keptLimit) {
        fault = DescriptorFault{};
        return false;
    }
    // The pairs go into a list of their own, so that a reading given up leaves the font as it
    // was.
    std::vector<KerningPair> filePairs;
    if (!WithinMemory([&] {
            ReserveTable(filePairs, static_cast<size_t>(pairs));
            AdviseLargePages(filePairs.data(), filePairs.capacity() * sizeof(KerningPair));
            filePairs.resize(static_cast<size_t>(pairs));
        })) {
        fault = DescriptorFault{};
        return false;  // The plain reader does what memory allows.
    }

    // Then every slice's lines, side by side, each on a reader of the thread's own, whose
    // records are handed to the slice once it is read. A slice that does not find the lines the
    // first pass counted was read from a file that changed in between.
    std::atomic<bool> changed = false;
    if (!ForEachSliceInParallel(
            slices, threads, chunkSize,
            [&](TextSlice& slice, SliceBuffers& buffers) {
                SliceReader reader{filePairs};
                reader.kerningNext = slice.kerningBase;
                reader.kerningEnd = slice.kerningBase + static_cast<size_t>(slice.kerningLines);
                reader.firstLine = slice.begin == 0;
                reader.glyphs.reserve(static_cast<size_t>(slice.charLines));
                reader.headerLines.reserve(static_cast<size_t>(slice.headerLines));
                const SliceEnd end = ForEachSliceLine(source, RangeOf(slice, size), limit, buffers,
                                                      [&](std::string_view line, int64_t offset) {
                                                          reader.lineOffset = offset;
                                                          ApplyLine(reader, line);
                                                      });
                if (end.changed || end.longLine || end.lines != slice.lines ||
                    reader.kerningLines != slice.kerningLines ||
                    static_cast<int64_t>(reader.glyphs.size()) != slice.charLines ||
                    static_cast<int64_t>(reader.headerLines.size()) != slice.headerLines) {
                    changed = true;
                }
                slice.reader = std::make_unique<SliceReader>(std::move(reader));
            }) ||
        changed) {
        fault = DescriptorFault{};
        return false;  // Nothing of the font was touched, and the plain reader reads anew.
    }

    // Last, in file order, what the order decides.
    // The glyph table is grown once to the largest id stored, instead of doubling as ids rise.
    int32_t largestId = -1;
    for (const TextSlice& slice : slices) {
        for (const GlyphInfo& glyph : slice.reader->glyphs) {
            if (glyph.id <= kMaxGlyphId) {
                largestId = std::max(largestId, glyph.id);
            }
        }
    }
    if (largestId > UpperBound(font.glyphs) &&
        font.glyphs.capacity() <= static_cast<size_t>(largestId)) {
        try {
            font.glyphs.reserve(static_cast<size_t>(largestId) + 1);
            AdviseLargePages(font.glyphs.data(), font.glyphs.capacity() * sizeof(GlyphInfo));
        } catch (const std::exception&) {
            // StoreGlyph grows it as far as memory allows.
        }
    }
    TextReader reader{{font}};
    reader.firstLine = false;  // A byte-order mark was left out of the first line's place.
    // The header lines are read again by their places: a place that no longer holds its line
    // means the file changed, too late to read it again, and what was put together stays.
    size_t merged = 0;
    bool whole = true;
    const bool withinMemory = WithinMemory([&] {
        std::string header;
        for (; merged < slices.size() && whole; ++merged) {
            TextSlice& slice = slices[merged];
            for (const TextSpan& span : slice.reader->headerLines) {
                header.resize(static_cast<size_t>(span.length));
                if (ReadAt(source, span.offset, header.data(), header.size()) != header.size()) {
                    whole = false;
                    break;
                }
                ApplyLine(reader, header);
            }
            if (!whole) {
                break;
            }
            for (const GlyphInfo& glyph : slice.reader->glyphs) {
                StoreGlyph(reader, glyph);
            }
            const int64_t sum = int64_t{reader.store.kerningRecords} + slice.reader->kerningLines;
            reader.store.kerningRecords =
                static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
            slice.reader.reset();
        }
    });
    if (!withinMemory || !whole) {
        // Only the pairs of the slices put together stay, as the counts say.
        filePairs.resize(merged < slices.size() ? slices[merged].kerningBase : filePairs.size());
        fault = FaultOf(DescriptorForm::kText, withinMemory ? kChangedWhileRead : kOutOfMemory,
                        kWholeFile);
    }
    PlacePairs(font, filePairs);
    FinishReading(reader);
    return true;
}

unsigned ReadThreads(const TextReadPlan& plan) {
    if (plan.threads != 0) {
        return plan.threads;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace font_internal

bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan,
                                DescriptorFault& fault) {
    fault = DescriptorFault{};
    return font_internal::ReadTextInSlices(font, font_internal::PositionalInput{text, -1},
                                           static_cast<int64_t>(text.size()), plan,
                                           font_internal::ReadThreads(plan), fault);
}

bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan) {
    DescriptorFault fault;
    return ReadDescriptorTextInSlices(font, text, plan, fault);
}

DescriptorFault ReadDescriptorTextInOrder(BitmapFont& font, std::string_view text,
                                          const TextReadPlan& plan) {
    return font_internal::ReadTextInMemory(font, text, plan.lineLimit, 0);
}
