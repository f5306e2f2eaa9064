#include "render/MemoryPages.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace {

struct MemoryRange {
    void* start = nullptr;
    size_t length = 0;
};

// One range for each page being decoded at once, with room to spare; the handlers below walk
// it with the lock held, so it is never changed while a fork is made.
constexpr size_t kMostRanges = 64;

struct ExcludedRanges {
    std::mutex lock;
    std::array<MemoryRange, kMostRanges> ranges = {};
};

ExcludedRanges& Excluded() {
    static ExcludedRanges excluded;
    return excluded;
}

// Before the fork, in the forking thread: the ranges are taken out of the child.
void BeforeFork() {
    ExcludedRanges& excluded = Excluded();
    excluded.lock.lock();
    for (const MemoryRange& range : excluded.ranges) {
        if (range.length != 0) {
            madvise(range.start, range.length, MADV_DONTFORK);
        }
    }
}

// After the fork, in the parent: the ranges are as before.
void AfterForkInParent() {
    ExcludedRanges& excluded = Excluded();
    for (const MemoryRange& range : excluded.ranges) {
        if (range.length != 0) {
            madvise(range.start, range.length, MADV_DOFORK);
        }
    }
    excluded.lock.unlock();
}

// In the child, which has the forking thread alone: its lock is let go.
void AfterForkInChild() {
    Excluded().lock.unlock();
}

// Installs the fork handlers once, with no lock of ours held (the C library takes its own to
// register them). Returns whether they are installed.
bool InstallForkHandlers() {
    static const bool installed = [] {
        Excluded();  // Made before any handler can ask for it.
        return pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
    }();
    return installed;
}

// The whole memory pages within the size bytes from data; none where there are none, or where
// the system gives no page size. Only whole pages: their neighbours hold other data.
MemoryRange WholePagesWithin(const void* data, size_t size) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (data == nullptr || pageSize <= 0) {
        return {};
    }
    const uintptr_t page = static_cast<uintptr_t>(pageSize);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (size > UINTPTR_MAX - begin || begin > UINTPTR_MAX - (page - 1)) {
        return {};
    }
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t end = (begin + size) / page * page;
    if (first >= end) {
        return {};
    }
    return MemoryRange{reinterpret_cast<void*>(first), static_cast<size_t>(end - first)};
}

}  // namespace

ForkExclusion::ForkExclusion(const void* data, size_t size) {
    const MemoryRange pages = WholePagesWithin(data, size);
    if (pages.length == 0 || !InstallForkHandlers()) {
        return;
    }
    ExcludedRanges& excluded = Excluded();
    const std::lock_guard<std::mutex> held(excluded.lock);
    for (size_t index = 0; index < excluded.ranges.size(); ++index) {
        if (excluded.ranges[index].length == 0) {
            excluded.ranges[index] = pages;
            slot = static_cast<int>(index);
            return;
        }
    }
}

ForkExclusion::~ForkExclusion() {
    if (slot < 0) {
        return;
    }
    ExcludedRanges& excluded = Excluded();
    const std::lock_guard<std::mutex> held(excluded.lock);
    excluded.ranges[static_cast<size_t>(slot)] = MemoryRange{};
}

void PopulateMemory(void* data, size_t size) {
#if defined(MADV_POPULATE_WRITE)
    const MemoryRange pages = WholePagesWithin(data, size);
    if (pages.length != 0) {
        madvise(pages.start, pages.length, MADV_POPULATE_WRITE);
    }
#else
    static_cast<void>(data);
    static_cast<void>(size);
#endif
}
