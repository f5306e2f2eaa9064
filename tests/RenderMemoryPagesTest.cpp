#include "render/MemoryPages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Anonymous memory of a number of whole pages, unmapped when it goes.
struct MappedPages {
    uint8_t* start = nullptr;
    size_t length = 0;

    explicit MappedPages(size_t pages) : length(pages * kPage) {
        void* mapped =
            mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        start = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    }
    MappedPages(const MappedPages&) = delete;
    MappedPages& operator=(const MappedPages&) = delete;
    ~MappedPages() {
        if (start != nullptr) {
            munmap(start, length);
        }
    }
};

// Forks and reports, one byte each, which of the pages the child has (1) or lacks (0), and
// whether the bytes it has are still the marks the parent wrote (each page's first byte is its
// number plus 1). Empty when the fork fails.
std::vector<int> PagesTheChildHas(const MappedPages& memory, size_t pages) {
    int results[2] = {-1, -1};
    if (pipe(results) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        close(results[0]);
        close(results[1]);
        return {};
    }
    if (child == 0) {
        // Only calls that are safe in the child of a process with threads.
        close(results[0]);
        for (size_t page = 0; page < pages; ++page) {
            unsigned char resident = 0;
            char answer = 0;
            if (mincore(memory.start + page * kPage, kPage, &resident) == 0) {
                answer = memory.start[page * kPage] == static_cast<uint8_t>(page + 1) ? 1 : 2;
            } else if (errno == ENOMEM) {
                answer = 0;  // Not mapped in the child.
            } else {
                answer = 3;
            }
            if (write(results[1], &answer, 1) != 1) {
                _exit(1);
            }
        }
        _exit(0);
    }
    close(results[1]);
    std::vector<int> has;
    char answer = 0;
    while (read(results[0], &answer, 1) == 1) {
        has.push_back(answer);
    }
    close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    return has;
}

void MarkPages(const MappedPages& memory, size_t pages) {
    for (size_t page = 0; page < pages; ++page) {
        memory.start[page * kPage] = static_cast<uint8_t>(page + 1);
    }
}

TEST(MemoryPages, AForkWhileMemoryIsExcludedLeavesItsWholePagesOutOfTheChild) {
    MappedPages memory(5);
    ASSERT_NE(memory.start, nullptr);
    MarkPages(memory, 5);
    {
        // From the middle of page 0 to the middle of page 4: pages 1 to 3 lie wholly within.
        const ForkExclusion exclusion(memory.start + 100, 4 * kPage);
        EXPECT_GE(exclusion.slot, 0);
        EXPECT_EQ(PagesTheChildHas(memory, 5), (std::vector<int>{1, 0, 0, 0, 1}));
        // The parent keeps them, writable, with what they held.
        for (size_t page = 0; page < 5; ++page) {
            EXPECT_EQ(memory.start[page * kPage], page + 1);
        }
        memory.start[2 * kPage + 7] = 42;
        EXPECT_EQ(memory.start[2 * kPage + 7], 42);
    }
    // Once the exclusion has gone, children have every page again.
    EXPECT_EQ(PagesTheChildHas(memory, 5), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST(MemoryPages, MemoryWithinOnePageOrNoneIsNotExcluded) {
    MappedPages memory(2);
    ASSERT_NE(memory.start, nullptr);
    MarkPages(memory, 2);
    const ForkExclusion withinOnePage(memory.start + 1, kPage);
    EXPECT_EQ(withinOnePage.slot, -1);
    const ForkExclusion none(nullptr, 4 * kPage);
    EXPECT_EQ(none.slot, -1);
    const ForkExclusion empty(memory.start, 0);
    EXPECT_EQ(empty.slot, -1);
    EXPECT_EQ(PagesTheChildHas(memory, 2), (std::vector<int>{1, 1}));
}

// The handlers walk a list of fixed length: memory past it is simply not excluded, and the
// places of exclusions that went are taken again.
TEST(MemoryPages, ExclusionsBeyondTheListAreNotKeptAndPlacesAreReused) {
    MappedPages memory(2);
    ASSERT_NE(memory.start, nullptr);
    MarkPages(memory, 2);
    std::vector<std::unique_ptr<ForkExclusion>> held;
    for (;;) {
        held.push_back(std::make_unique<ForkExclusion>(memory.start, kPage));
        if (held.back()->slot < 0) {
            break;
        }
        ASSERT_LT(held.size(), 10000u);
    }
    EXPECT_GT(held.size(), 16u);  // One for each page decoded side by side, at the least.
    EXPECT_EQ(PagesTheChildHas(memory, 2), (std::vector<int>{0, 1}));
    const int freed = held.front()->slot;
    held.front().reset();
    const ForkExclusion again(memory.start + kPage, kPage);
    EXPECT_EQ(again.slot, freed);
    held.clear();
    EXPECT_EQ(PagesTheChildHas(memory, 2), (std::vector<int>{1, 0}));
}

TEST(MemoryPages, PopulatingMapsTheWholePagesAndKeepsTheirContents) {
    MappedPages memory(4);
    ASSERT_NE(memory.start, nullptr);
    memory.start[kPage + 5] = 7;  // Page 1 is mapped by this write; the others are not yet.
    std::vector<unsigned char> resident(4, 0);
    ASSERT_EQ(mincore(memory.start, memory.length, resident.data()), 0);
    ASSERT_EQ(resident[0] & 1, 0) << "the system maps untouched memory already";
    PopulateMemory(memory.start + 1, 3 * kPage - 1);  // Pages 1 and 2 lie wholly within.
    ASSERT_EQ(mincore(memory.start, memory.length, resident.data()), 0);
    if ((resident[2] & 1) == 0) {
        GTEST_SKIP() << "this system does not populate memory in one call";
    }
    EXPECT_EQ(resident[0] & 1, 0);
    EXPECT_EQ(resident[3] & 1, 0);
    EXPECT_EQ(memory.start[kPage + 5], 7);
    EXPECT_EQ(memory.start[2 * kPage], 0);
}

}  // namespace
