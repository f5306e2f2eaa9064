/*
 * Advises the kernel to back the whole 2 MiB pages inside a table with huge pages.
 */
#include "RecordStore.h"

#include <sys/mman.h>

#include <cstdint>

namespace font_internal {

void AdviseLargePages(void* data, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    // Rounding inwards keeps neighbouring memory out: 3 MiB starting at 1 MiB leaves 2 to 4 MiB.
    const uintptr_t begin =
        (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(data);
    static_cast<void>(bytes);
#endif
}

}  // namespace font_internal
