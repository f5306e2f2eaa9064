// Reading the records arrays of a large JSON descriptor in slices on several threads. Where a
// slice's first element starts can only be guessed from its bytes (a "{" after "}," may lie in
// a string), so each slice reads from its guess on until it reaches the next slice's guess, and
// the slices are put together from the first one on: a slice reached at its own start began at
// an element, since the reading before it stopped there; one that is passed over began amiss
// and is dropped. What no slice could read for certain is left to the reading in order, which
// finds the same records and tells any fault as it would have anyway.

#include "JsonSlices.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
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

// Threads that wait for work, started once for a document and used for each of its records
// arrays and the tables they fill. Starting a thread costs a fraction of a millisecond here, so
// they are started by a thread of their own while the document is read, and each joins the work
// under way when it is there.
struct WorkerPool {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable finished;
    const std::function<void()>* job = nullptr;  // The work under way, if any.
    uint64_t generation = 0;                     // Counts the jobs given.
    size_t running = 0;                          // Workers at the job.
    bool stop = false;
    std::vector<std::jthread> workers;
    std::jthread starter;

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        wake.notify_all();
        if (starter.joinable()) {
            starter.join();
        }
        workers.clear();  // Joins them.
    }
};

void RunWorker(WorkerPool& pool) {
    uint64_t done = 0;
    for (;;) {
        const std::function<void()>* job = nullptr;
        {
            std::unique_lock<std::mutex> guard(pool.lock);
            pool.wake.wait(guard, [&] {
                return pool.stop || (pool.job != nullptr && pool.generation != done);
            });
            if (pool.stop) {
                return;
            }
            done = pool.generation;
            job = pool.job;
            ++pool.running;
        }
        (*job)();
        const std::lock_guard<std::mutex> guard(pool.lock);
        if (--pool.running == 0) {
            pool.finished.notify_all();
        }
    }
}

// Starts up to count workers in the background; fewer where threads cannot be had.
void StartWorkers(WorkerPool& pool, unsigned count) {
    if (count == 0) {
        return;
    }
    const auto start = [&pool, count] {
        for (unsigned index = 0; index < count; ++index) {
            const std::lock_guard<std::mutex> guard(pool.lock);
            if (pool.stop) {
                return;
            }
            try {
                pool.workers.emplace_back(RunWorker, std::ref(pool));
            } catch (const std::exception&) {
                return;  // Those there are do the work.
            }
        }
    };
    try {
        pool.starter = std::jthread(start);
    } catch (const std::exception&) {
        // This thread does the work alone.
    }
}

// Runs job on this thread and on every worker of the pool that is or comes free meanwhile, and
// returns once all are done. job shares out its work so that any number of threads may help.
void RunOnAll(WorkerPool& pool, const std::function<void()>& job) {
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        pool.job = &job;
        ++pool.generation;
    }
    pool.wake.notify_all();
    job();
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.job = nullptr;  // No one joins from here on.
    pool.finished.wait(guard, [&] { return pool.running == 0; });
}

// Runs work(index, buffers) for every index below count on the pool's threads and this one, in
// rising order of index, each thread with buffers of its own.
template <typename Work>
void ForEachInParallel(WorkerPool& pool, size_t count, size_t blockSize, Work&& work) {
    std::atomic<size_t> next = 0;
    RunOnAll(pool, [&] {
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
    });
}

// Has the system give the pages of [data, data + bytes) at once, on the pool's threads. Fresh
// memory is otherwise given a page at a time at its first write, each page a trap that costs
// more than the copy into it, and the lists are filled on one thread. Only advice: where the
// system cannot, the pages come as they are written.
void PrefaultInParallel(WorkerPool& pool, void* data, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t kPage = 4096;
    constexpr uintptr_t kPart = uintptr_t{1} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (end <= begin || end - begin < kPart) {
        return;
    }
    std::atomic<uintptr_t> next = begin;
    RunOnAll(pool, [&] {
        for (uintptr_t from = next.fetch_add(kPart); from < end; from = next.fetch_add(kPart)) {
            madvise(reinterpret_cast<void*>(from), std::min(kPart, end - from),
                    MADV_POPULATE_WRITE);
        }
    });
#else
    static_cast<void>(pool);
    static_cast<void>(data);
    static_cast<void>(bytes);
#endif
}

// Reads the elements of the records array whose "[" ends at offset in slices, hands the
// records that are certain to the store and returns where the reading in order goes on.
int64_t ReadArrayInSlices(const PositionalInput& source, int64_t size, const TextReadPlan& plan,
                          unsigned threads, WorkerPool& pool, JsonRecordKind kind, int64_t offset,
                          RecordStore& store) {
    const size_t chunkBytes = std::max<size_t>(plan.chunkBytes, 64);
    const int64_t sliceBytes =
        plan.sliceBytes > 0
            ? plan.sliceBytes
            : std::max<int64_t>(int64_t{256} << 10, (size - offset) / (int64_t{threads} * 16) + 1);
    std::vector<int64_t> starts = {offset};
    std::vector<JsonSliceRecords> records;
    std::vector<JsonSliceEnd> ends;
    try {
        // A start is nearly always in a slice's first few records: little is read to find it.
        std::vector<char> chunk(std::min<size_t>(chunkBytes, 4096));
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
    // when it lies within four slices a thread of the chain's last: past the end of the array
    // (the chars array before the kernings) slices would read in vain, and keep records.
    std::mutex chainLock;
    std::condition_variable chainGrew;
    std::vector<bool> done(starts.size(), false);
    std::vector<size_t> chain = {0};
    ForEachInParallel(
        pool, starts.size(), chunkBytes, [&](size_t index, JsonSliceBuffers& buffers) {
            {
                std::unique_lock<std::mutex> lock(chainLock);
                chainGrew.wait(lock, [&] {
                    return index <= chain.back() + 4 * threads || shared.chainEnd != INT64_MAX;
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
    std::vector<KerningPair>& kernings = store.font.kernings;
    std::vector<GlyphInfo>& glyphs = store.font.glyphs;
    if (pairs > static_cast<int64_t>(kernings.size()) && pairs < INT32_MAX &&
        ReserveTable(kernings, static_cast<size_t>(pairs))) {
        PrefaultInParallel(pool, kernings.data() + kernings.size(),
                           (static_cast<size_t>(pairs) - kernings.size()) * sizeof(KerningPair));
    }
    const size_t glyphsNeeded = static_cast<size_t>(largestId + 1);
    if (glyphsNeeded > glyphs.size() && ReserveTable(glyphs, glyphsNeeded)) {
        PrefaultInParallel(pool, glyphs.data() + glyphs.size(),
                           (glyphsNeeded - glyphs.size()) * sizeof(GlyphInfo));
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
    WorkerPool pool;
    StartWorkers(pool, threads - 1);
    const JsonArrayReader readArray = [&](JsonRecordKind kind, int64_t offset, RecordStore& store) {
        return ReadArrayInSlices(source, size, plan, threads, pool, kind, offset, store);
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
