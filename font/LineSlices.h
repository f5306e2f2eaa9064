#pragma once

// A large text input cut into slices of whole lines that threads read side by side, used by
// nothing outside font/ but the reader in slices (TextSlices) and the checks of glyphview
// --check, which read the lines of the same inputs: where the slices are cut, how the lines of
// one slice are read from memory or from a file, and the threads that read the slices.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DescriptorInput.h"
#include "ReadingFaults.h"
#include "TextFields.h"

namespace font_internal {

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
// its LF but with a CR before it (DropLineEnd drops that), with the offset of its first byte, up to
// the first line of more than limit bytes, which is never held. A line that starts in the range is
// read to its end, past the range if need be; in a file, one that ends past the range's end (other
// than at the input's end) means the file changed since the slices were cut, as does the file
// ending before required.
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
            onLine(text.substr(from, stop - from), start);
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
                onLine(std::string_view(partial), lineStart);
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
                onLine(data.substr(cursor, stop - cursor), lineStart);
            } else {
                AppendToLine(partial, data.substr(cursor, stop - cursor), limit);
                onLine(std::string_view(partial), lineStart);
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
                      int64_t limit, SliceBuffers& buffers);

// Where a slice lies: the lines that start in [begin, end); the last slice's end is the input's
// (the largest offset for a file, which is read to its end).
struct SliceBounds {
    int64_t begin = 0;
    int64_t end = 0;
};

// Cuts the input of size bytes into slices of whole lines of about sliceBytes each, with the
// buffers for reading. Returns false when the input ends before size (a file cut short since
// it was opened) or memory runs out; bounds then holds nothing.
bool CutIntoSlices(const PositionalInput& source, int64_t size, int64_t sliceBytes, int64_t limit,
                   size_t chunkSize, std::vector<SliceBounds>& bounds);

// The range that one reading of the slice covers, in an input of size bytes.
inline SliceRange RangeOf(const SliceBounds& slice, int64_t size) {
    return SliceRange{slice.begin, slice.end, std::min(slice.end, size)};
}

// Runs work(index, state) for every index below count on up to threads threads, this one
// among them, each thread with a state of its own made by makeState(). Returns false when memory
// ran out in makeState or in work, which then left indexes undone.
template <typename MakeState, typename Work>
bool ForEachInParallel(size_t count, unsigned threads, MakeState&& makeState, Work&& work) {
    std::atomic<size_t> next = 0;
    std::atomic<bool> withinMemory = true;
    const auto run = [&] {
        const bool done = WithinMemory([&] {
            auto state = makeState();
            for (size_t index = next++; index < count; index = next++) {
                work(index, state);
            }
        });
        if (!done) {
            withinMemory = false;
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            for (unsigned index = 1; index < std::min<size_t>(threads, count); ++index) {
                workers.emplace_back(run);
            }
        } catch (const std::exception&) {
            // Fewer threads than asked for: those there are, this one included, do every index.
        }
        run();
    }
    return withinMemory;
}

// Runs work(slice, buffers) for every slice on up to threads threads, each with its own buffers.
// Returns false when memory ran out for buffers or in work, which then left slices undone.
template <typename Slice, typename Work>
bool ForEachSliceInParallel(std::vector<Slice>& slices, unsigned threads, size_t chunkSize,
                            Work&& work) {
    return ForEachInParallel(
        slices.size(), threads,
        [&] {
            SliceBuffers buffers;
            buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
            buffers.chunkSize = chunkSize;
            return buffers;
        },
        [&](size_t index, SliceBuffers& buffers) { work(slices[index], buffers); });
}

// The LFs that each slice of the input of size bytes holds, counted side by side on up to
// threads threads: the lines before a slice are those of the slices before it. Empty when
// memory runs out.
std::vector<int64_t> CountLineFeeds(const PositionalInput& source, int64_t size,
                                    const std::vector<SliceBounds>& bounds, unsigned threads,
                                    size_t chunkSize);

}  // namespace font_internal
