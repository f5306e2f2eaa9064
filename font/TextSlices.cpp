// Reading a large text descriptor in slices on several threads. A text descriptor of many
// megabytes is nearly all char and kerning lines, whose parsing is most of the time a report
// takes; slices of whole lines are read and parsed side by side, and what the file's order
// decides (the last char line for an id, the order of the pairs, the header lines) is put
// together in that order afterwards, so the font is the one the plain reader makes.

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

#include "TextReader.h"

namespace font_internal {
namespace {

// A line's place in the input: its first byte and its length.
struct TextSpan {
    int64_t offset = 0;
    int64_t length = 0;
};

// The reader of one slice of a large text descriptor read in parallel. The lines of one slice
// touch nothing that another slice's lines touch: kerning pairs go straight into the font's
// list at the places that the pairs before them leave (counted beforehand), char records are
// kept in file order, and the lines that set the font's own fields (info, common, page, chars,
// kernings) are kept by their place, to be applied in file order once every slice is read.
struct SliceReader {
    std::vector<KerningPair>& kernings;
    size_t kerningNext = 0;  // Where this slice's next pair goes.
    size_t kerningEnd = 0;   // The end of this slice's pairs, as counted beforehand.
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
    // counted and not stored, as when memory runs out.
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

// Calls onLine(line, offset) for every line that starts in [begin, end) of the source, without
// its line end, with the offset of its first byte. A line that starts in the range is read to
// its end, past the range if need be.
template <typename OnLine>
void ForEachSliceLine(const PositionalInput& source, int64_t begin, int64_t end,
                      SliceBuffers& buffers, OnLine&& onLine) {
    if (source.file < 0) {
        const std::string_view text = source.memory;
        int64_t start = begin;
        while (start < end && start < static_cast<int64_t>(text.size())) {
            const size_t from = static_cast<size_t>(start);
            const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
            const size_t stop =
                found != nullptr
                    ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                    : text.size();
            onLine(DropLineEnd(text.substr(from, stop - from)), start);
            start = static_cast<int64_t>(stop) + 1;
        }
        return;
    }
    std::string& partial = buffers.partial;
    partial.clear();
    int64_t position = begin;  // The next byte to read.
    int64_t lineStart = begin;
    while (lineStart < end) {
        const size_t got = ReadAt(source, position, buffers.chunk.get(), buffers.chunkSize);
        if (got == 0) {
            if (!partial.empty()) {
                onLine(DropLineEnd(partial), lineStart);
            }
            return;
        }
        const std::string_view data(buffers.chunk.get(), got);
        size_t cursor = 0;
        while (lineStart < end) {
            const void* found = std::memchr(data.data() + cursor, '\n', data.size() - cursor);
            if (found == nullptr) {
                partial.append(data.substr(cursor));
                break;
            }
            const size_t stop = static_cast<size_t>(static_cast<const char*>(found) - data.data());
            if (partial.empty()) {
                onLine(DropLineEnd(data.substr(cursor, stop - cursor)), lineStart);
            } else {
                partial.append(data.substr(cursor, stop - cursor));
                onLine(DropLineEnd(partial), lineStart);
                partial.clear();
            }
            cursor = stop + 1;
            lineStart = position + static_cast<int64_t>(cursor);
        }
        position += static_cast<int64_t>(got);
    }
}

// The start of the first line that begins at or after position (which is above 0): one past
// the first LF at or after position - 1; end when there is none.
int64_t NextLineStart(const PositionalInput& source, int64_t position, int64_t end,
                      SliceBuffers& buffers) {
    for (int64_t at = position - 1; at < end;) {
        const size_t got = ReadAt(source, at, buffers.chunk.get(),
                                  static_cast<size_t>(std::min<int64_t>(
                                      static_cast<int64_t>(buffers.chunkSize), end - at)));
        if (got == 0) {
            break;
        }
        const void* found = std::memchr(buffers.chunk.get(), '\n', got);
        if (found != nullptr) {
            return at + (static_cast<const char*>(found) - buffers.chunk.get()) + 1;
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
    int64_t kerningLines = 0;
    int64_t charLines = 0;
    int64_t headerLines = 0;
    size_t kerningBase = 0;
    std::unique_ptr<SliceReader> reader = nullptr;
};

// Runs work(slice, buffers) for every slice on up to threads threads, each with its own buffers.
template <typename Work>
void ForEachSliceInParallel(std::vector<TextSlice>& slices, unsigned threads, size_t chunkSize,
                            Work&& work) {
    std::atomic<size_t> next = 0;
    const auto run = [&] {
        SliceBuffers buffers;
        buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
        buffers.chunkSize = chunkSize;
        for (size_t index = next++; index < slices.size(); index = next++) {
            work(slices[index], buffers);
        }
    };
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

}  // namespace

bool ReadTextInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                      const TextReadPlan& plan, unsigned threads) {
    const size_t chunkSize = std::max<size_t>(plan.chunkBytes, 64);
    const int64_t sliceBytes =
        plan.sliceBytes > 0
            ? plan.sliceBytes
            : std::max<int64_t>(int64_t{1} << 20, size / (int64_t{threads} * 4) + 1);
    // The end of the last slice: memory has its size, a file is read to its end.
    const int64_t inputEnd = source.file < 0 ? static_cast<int64_t>(source.memory.size())
                                             : std::numeric_limits<int64_t>::max();
    std::vector<TextSlice> slices;
    {
        SliceBuffers buffers;
        buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
        buffers.chunkSize = chunkSize;
        int64_t begin = 0;
        while (begin < size) {
            const int64_t nominal = begin + sliceBytes;
            const int64_t end =
                nominal >= size ? inputEnd : NextLineStart(source, nominal, inputEnd, buffers);
            slices.push_back(TextSlice{begin, end});
            begin = end;
        }
        if (!slices.empty()) {
            slices.back().end = inputEnd;
        }
    }

    // First the lines of each kind in each slice, so that every slice knows where its pairs go.
    // The counts are kept on the thread's own stack while it reads: slices that lie side by side
    // in memory are read by different threads.
    std::atomic<bool> outOfMemory = false;
    ForEachSliceInParallel(
        slices, threads, chunkSize, [&](TextSlice& slice, SliceBuffers& buffers) {
            int64_t counts[4] = {};
            try {
                ForEachSliceLine(source, slice.begin, slice.end, buffers,
                                 [&](std::string_view line, int64_t offset) {
                                     if (offset == 0 && line.starts_with(kByteOrderMark)) {
                                         line.remove_prefix(kByteOrderMark.size());
                                     }
                                     ++counts[static_cast<size_t>(KindOfLine(line))];
                                 });
            } catch (const std::exception&) {
                outOfMemory = true;  // A line too long to hold.
            }
            slice.charLines = counts[static_cast<size_t>(LineKind::kChar)];
            slice.kerningLines = counts[static_cast<size_t>(LineKind::kKerning)];
            slice.headerLines = counts[static_cast<size_t>(LineKind::kHeader)];
        });
    if (outOfMemory) {
        return false;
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
        return false;
    }
    try {
        if (static_cast<size_t>(pairs) > font.kernings.size()) {
            ReserveKernings(font, pairs);
            font.kernings.resize(static_cast<size_t>(pairs));
        }
    } catch (const std::exception&) {
        return false;  // The plain reader does what memory allows.
    }

    // Then every slice's lines, side by side, each on a reader of the thread's own, whose
    // records are handed to the slice once it is read.
    ForEachSliceInParallel(
        slices, threads, chunkSize, [&](TextSlice& slice, SliceBuffers& buffers) {
            try {
                SliceReader reader{font.kernings};
                reader.kerningNext = slice.kerningBase;
                reader.kerningEnd = slice.kerningBase + static_cast<size_t>(slice.kerningLines);
                reader.firstLine = slice.begin == 0;
                reader.glyphs.reserve(static_cast<size_t>(slice.charLines));
                reader.headerLines.reserve(static_cast<size_t>(slice.headerLines));
                ForEachSliceLine(source, slice.begin, slice.end, buffers,
                                 [&](std::string_view line, int64_t offset) {
                                     reader.lineOffset = offset;
                                     ApplyLine(reader, line);
                                 });
                slice.reader = std::make_unique<SliceReader>(std::move(reader));
            } catch (const std::exception&) {
                outOfMemory = true;
            }
        });
    if (outOfMemory) {
        return false;  // Nothing but the pairs was written, and the plain reader writes them anew.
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
    std::string header;
    for (TextSlice& slice : slices) {
        for (const TextSpan& span : slice.reader->headerLines) {
            header.resize(static_cast<size_t>(span.length));
            header.resize(ReadAt(source, span.offset, header.data(), header.size()));
            ApplyLine(reader, header);
        }
        for (const GlyphInfo& glyph : slice.reader->glyphs) {
            StoreGlyph(reader, glyph);
        }
        const int64_t sum = int64_t{reader.store.kerningRecords} + slice.reader->kerningLines;
        reader.store.kerningRecords =
            static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
        slice.reader.reset();
    }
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

bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan) {
    return font_internal::ReadTextInSlices(font, font_internal::PositionalInput{text, -1},
                                           static_cast<int64_t>(text.size()), plan,
                                           font_internal::ReadThreads(plan));
}
