// Reading the records arrays of a large JSON descriptor in slices on several threads. Where a
// slice's first element starts can only be guessed from its bytes (a "{" after "}," may lie in
// a string), so each slice reads from its guess on until it reaches the next slice's guess, and
// the slices are put together from the first one on: a slice reached at its own start began at
// an element, since the reading before it stopped there; one that is passed over began amiss
// and is dropped. What no slice could read for certain is left to the reading in order, which
// finds the same records and tells any fault as it would have anyway.

#include "JsonSlices.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "JsonReader.h"
#include "RecordStore.h"

namespace font_internal {
namespace {

bool IsJsonBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Whether the "{" at index of bytes follows a "," that follows a "}", blanks allowed between
// them: what the start of an element after an object looks like.
bool FollowsAnObject(std::string_view bytes, size_t index) {
    size_t at = index;
    const auto previous = [&]() {
        while (at > 0 && IsJsonBlank(bytes[at - 1])) {
            --at;
        }
        return at > 0 ? bytes[--at] : '\0';
    };
    return previous() == ',' && previous() == '}';
}

// The first "{" in [from, to) of the source that looks like the start of an element, or -1.
int64_t GuessElementStart(const PositionalInput& source, int64_t from, int64_t to,
                          std::vector<char>& chunk) {
    // Blanks between "}", "," and "{" beyond this many bytes hide a start; another one follows.
    const int64_t lookBack = std::min<int64_t>(256, static_cast<int64_t>(chunk.size()) / 2);
    for (int64_t window = from; window < to;) {
        const int64_t begin = std::max<int64_t>(0, window - lookBack);
        const size_t wanted =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), to - begin));
        const size_t got = ReadAt(source, begin, chunk.data(), wanted);
        if (static_cast<int64_t>(got) <= window - begin) {
            return -1;
        }
        const std::string_view bytes(chunk.data(), got);
        for (size_t at = bytes.find('{', static_cast<size_t>(window - begin));
             at != std::string_view::npos; at = bytes.find('{', at + 1)) {
            if (FollowsAnObject(bytes, at)) {
                return begin + static_cast<int64_t>(at);
            }
        }
        window = begin + static_cast<int64_t>(got);
    }
    return -1;
}

// Runs work(index, buffers) for every index below count on up to threads threads, in rising
// order of index, this thread included, each thread with buffers of its own.
template <typename Work>
void ForEachInParallel(size_t count, unsigned threads, size_t blockSize, Work&& work) {
    std::atomic<size_t> next = 0;
    const auto run = [&] {
        JsonSliceBuffers buffers;
        try {
            buffers.block = std::make_unique_for_overwrite<char[]>(blockSize);
            buffers.blockSize = blockSize;
        } catch (const std::exception&) {
            // The slices are left to the reading in order.
        }
        for (size_t index = next++; index < count; index = next++) {
            work(index, buffers);
        }
    };
    std::vector<std::jthread> workers;
    try {
        for (unsigned index = 1; index < std::min<size_t>(threads, count); ++index) {
            workers.emplace_back(run);
        }
    } catch (const std::exception&) {
        // Fewer threads than asked for: those there are read every slice.
    }
    run();
}

// Reads the elements of the records array whose "[" ends at offset in slices, hands the
// records that are certain to the store and returns where the reading in order goes on.
int64_t ReadArrayInSlices(const PositionalInput& source, int64_t size, const TextReadPlan& plan,
                          unsigned threads, JsonRecordKind kind, int64_t offset,
                          RecordStore& store) {
    const size_t chunkBytes = std::max<size_t>(plan.chunkBytes, 64);
    const int64_t sliceBytes =
        plan.sliceBytes > 0
            ? plan.sliceBytes
            : std::max<int64_t>(int64_t{1} << 20, (size - offset) / (int64_t{threads} * 4) + 1);
    std::vector<int64_t> starts = {offset};
    std::vector<JsonSliceRecords> records;
    std::vector<JsonSliceEnd> ends;
    try {
        std::vector<char> chunk(chunkBytes);
        for (int64_t nominal = offset + sliceBytes; nominal < size; nominal += sliceBytes) {
            const int64_t guess =
                GuessElementStart(source, nominal, std::min(size, nominal + sliceBytes), chunk);
            if (guess > starts.back()) {
                starts.push_back(guess);
            }
        }
        records.resize(starts.size());
        for (const int64_t start : starts) {
            ends.push_back(JsonSliceEnd{JsonSliceEnd::Kind::kUncertain, start});
        }
    } catch (const std::exception&) {
        return offset;  // The reading in order needs no more memory than its records.
    }
    if (starts.size() < 2) {
        return offset;
    }
    JsonSliceShared shared;
    shared.keptBudget =
        plan.keptLimit > 0 ? plan.keptLimit : std::max<int64_t>(int64_t{16} << 20, size / 2);
    // The chain of slices that follow each other from the first one, followed as far as the
    // slices in it are read, so that its end is known as soon as it can be. A slice starts only
    // when it lies within a slice a thread of the chain's last: past the end of the array (the
    // chars array before the kernings) slices would read in vain, and keep records.
    std::mutex chainLock;
    std::condition_variable chainGrew;
    std::vector<bool> done(starts.size(), false);
    std::vector<size_t> chain = {0};
    ForEachInParallel(
        starts.size(), threads, chunkBytes, [&](size_t index, JsonSliceBuffers& buffers) {
            {
                std::unique_lock<std::mutex> lock(chainLock);
                chainGrew.wait(lock, [&] {
                    return index <= chain.back() + threads || shared.chainEnd != INT64_MAX;
                });
            }
            try {
                if (buffers.block != nullptr) {
                    ends[index] = ReadJsonSlice(source, buffers, kind, starts[index], index == 0,
                                                starts, index + 1, shared, records[index]);
                }
            } catch (const std::exception&) {
                records[index] =
                    JsonSliceRecords{};  // Out of memory: left to the reading in order.
            }
            {
                const std::lock_guard<std::mutex> lock(chainLock);
                done[index] = true;
                while (done[chain.back()] && shared.chainEnd == INT64_MAX) {
                    const JsonSliceEnd& end = ends[chain.back()];
                    if (end.kind == JsonSliceEnd::Kind::kHandOver) {
                        chain.push_back(end.nextSlice);
                    } else {
                        shared.chainEnd = end.offset;
                    }
                }
            }
            chainGrew.notify_all();
        });

    // The sizes of the chain's records, so that the tables grow once.
    int64_t pairs = store.kerningRecords;
    int32_t largestId = -1;
    for (const size_t index : chain) {
        pairs += static_cast<int64_t>(records[index].kernings.size());
        for (const GlyphInfo& glyph : records[index].glyphs) {
            if (glyph.id <= kMaxGlyphId) {
                largestId = std::max(largestId, glyph.id);
            }
        }
    }
    ReserveKernings(store.font, pairs);
    if (largestId >= 0 && store.font.glyphs.capacity() <= static_cast<size_t>(largestId)) {
        try {
            store.font.glyphs.reserve(static_cast<size_t>(largestId) + 1);
            AdviseLargePages(store.font.glyphs.data(),
                             store.font.glyphs.capacity() * sizeof(GlyphInfo));
        } catch (const std::exception&) {
            // StoreGlyph grows it as far as memory allows.
        }
    }
    for (const size_t index : chain) {
        StoreJsonSlice(store, kind, records[index]);
        records[index] = JsonSliceRecords{};
    }
    return ends[chain.back()].offset;
}

}  // namespace

DescriptorFault ReadJsonInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                                 const TextReadPlan& plan, unsigned threads) {
    const JsonArrayReader readArray = [&](JsonRecordKind kind, int64_t offset, RecordStore& store) {
        return ReadArrayInSlices(source, size, plan, threads, kind, offset, store);
    };
    return ReadJsonAt(font, source, readArray);
}

}  // namespace font_internal

DescriptorFault ReadDescriptorJsonInSlices(BitmapFont& font, std::string_view text,
                                           const TextReadPlan& plan) {
    return font_internal::ReadJsonInSlices(font, font_internal::PositionalInput{text, -1},
                                           static_cast<int64_t>(text.size()), plan,
                                           font_internal::ReadThreads(plan));
}
