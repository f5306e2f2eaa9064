#include "LineSlices.h"

namespace font_internal {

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

bool CutIntoSlices(const PositionalInput& source, int64_t size, int64_t sliceBytes, int64_t limit,
                   size_t chunkSize, std::vector<SliceBounds>& bounds) {
    bounds.clear();
    // The end of the last slice: memory has its size, a file is read to its end.
    const int64_t inputEnd = source.file < 0 ? static_cast<int64_t>(source.memory.size())
                                             : std::numeric_limits<int64_t>::max();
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
                bounds.clear();  // Cut short since it was opened.
                return;
            }
            bounds.push_back(SliceBounds{begin, end});
            begin = end;
        }
        if (!bounds.empty()) {
            bounds.back().end = inputEnd;
        }
    });
    if (!cut) {
        bounds.clear();
    }
    return cut && (!bounds.empty() || size == 0);
}

std::vector<int64_t> CountLineFeeds(const PositionalInput& source, int64_t size,
                                    const std::vector<SliceBounds>& bounds, unsigned threads,
                                    size_t chunkSize) {
    struct Counted {
        SliceBounds bounds;
        int64_t lineFeeds = 0;
    };
    std::vector<Counted> slices;
    std::vector<int64_t> counts;
    const bool counted = WithinMemory([&] {
        for (const SliceBounds& slice : bounds) {
            slices.push_back(Counted{slice, 0});
        }
        counts.resize(bounds.size());
    });
    if (!counted || !ForEachSliceInParallel(
                        slices, threads, chunkSize, [&](Counted& slice, SliceBuffers& buffers) {
                            const int64_t end = std::min(slice.bounds.end, size);
                            for (int64_t at = slice.bounds.begin; at < end;) {
                                const size_t wanted = static_cast<size_t>(std::min<int64_t>(
                                    static_cast<int64_t>(buffers.chunkSize), end - at));
                                const size_t got = ReadAt(source, at, buffers.chunk.get(), wanted);
                                slice.lineFeeds += std::count(buffers.chunk.get(),
                                                              buffers.chunk.get() + got, '\n');
                                if (got < wanted) {
                                    break;
                                }
                                at += static_cast<int64_t>(got);
                            }
                        })) {
        return {};
    }
    for (size_t index = 0; index < slices.size(); ++index) {
        counts[index] = slices[index].lineFeeds;
    }
    return counts;
}

}  // namespace font_internal
