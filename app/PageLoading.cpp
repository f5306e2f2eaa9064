#include "app/PageLoading.h"

#include <sched.h>

#include <system_error>
#include <utility>
#include <vector>

namespace {

// Keeps the calling thread, and the threads it starts, off the CPU the window's start runs on:
// the scheduler puts a new thread beside the one that started it, where the two then share one
// CPU for milliseconds (measured: SDL's start took 7 ms longer). Nothing changes where no other
// CPU is allowed.
void KeepOffCpu(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (cpu < 0 || cpu >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        !CPU_ISSET(cpu, &allowed) || CPU_COUNT(&allowed) < 2) {
        return;
    }
    CPU_CLR(cpu, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace

PageLoading::~PageLoading() {
    FinishPageLoading(*this, true);
}

PageLoadingWay ChoosePageLoadingWay(const BitmapFont& font) {
    if (!PageSizeCause(font).empty()) {
        return PageLoadingWay::kInSeries;  // No page can be made.
    }
    const int64_t pages =
        font.pagesCountReal >= 2 ? static_cast<int64_t>(PageIdsToMake(font).size()) : 1;
    return pages * font.scaleW * font.scaleH <= kInSeriesPixels ? PageLoadingWay::kInSeries
                                                                : PageLoadingWay::kThread;
}

void StartPageLoading(PageLoading& loading, const BitmapFont& font, const std::string& path,
                      PageLoadingWay way) {
    loading.font = &font;
    loading.path = path;
    loading.way = PageLoadingWay::kInSeries;
    if (way != PageLoadingWay::kThread) {
        return;
    }
    try {
        loading.thread = std::jthread([&loading, startCpu = sched_getcpu()] {
            KeepOffCpu(startCpu);
            loading.pages = DecodePageImages(*loading.font, loading.path, &loading.giveUp);
        });
        loading.way = PageLoadingWay::kThread;
    } catch (const std::system_error&) {
        // No thread to be had: the pages wait for FinishPageLoading.
    }
}

DecodedPages FinishPageLoading(PageLoading& loading, bool giveUp) {
    if (loading.finished || loading.font == nullptr) {
        return {};
    }
    loading.finished = true;
    if (loading.way == PageLoadingWay::kThread) {
        if (giveUp) {
            loading.giveUp.store(true, std::memory_order_relaxed);
        }
        loading.thread.join();
        return giveUp ? DecodedPages{} : std::move(loading.pages);
    }
    return giveUp ? DecodedPages{} : DecodePageImages(*loading.font, loading.path);
}
