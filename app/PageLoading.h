#pragma once

// The demo's page images decoded on a thread of their own while the window starts, so that the
// first picture waits for the longer of the two rather than for both. Pages of few pixels are
// decoded in series instead: a thread costs the window's start more than they take.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "font/BitmapFont.h"
#include "render/PageImage.h"

// Pages of up to this many pixels in all (one page of 256 x 256) are decoded in series.
constexpr int64_t kInSeriesPixels = int64_t{1} << 16;

// How the pages are decoded.
enum class PageLoadingWay : uint8_t {
    kThread,    // On a thread beside this one, from StartPageLoading on.
    kInSeries,  // Here, once FinishPageLoading asks for them.
};

// Pages being decoded, from StartPageLoading to FinishPageLoading (which its end calls, giving
// the pages up, where nothing else did).
struct PageLoading {
    const BitmapFont* font = nullptr;
    std::string path;
    PageLoadingWay way = PageLoadingWay::kInSeries;
    bool finished = false;
    std::atomic<bool> giveUp{false};  // Stops the thread's decoding at its next read.
    DecodedPages pages;               // What the thread made.
    std::jthread thread;              // Last, so that it is joined before anything it uses goes.

    PageLoading() = default;
    PageLoading(const PageLoading&) = delete;
    PageLoading& operator=(const PageLoading&) = delete;
    ~PageLoading();
};

// The way suited to the font: in series for pages of up to kInSeriesPixels pixels in all (or
// none), on a thread for more.
PageLoadingWay ChoosePageLoadingWay(const BitmapFont& font);

// Starts decoding the font's pages as DecodePageImages does for the descriptor at path, the way
// given; where no thread can be had they wait for FinishPageLoading. The font must stay unchanged
// until then.
void StartPageLoading(PageLoading& loading, const BitmapFont& font, const std::string& path,
                      PageLoadingWay way);

// Waits for the pages and hands them over as DecodePageImages makes them; with giveUp the
// decoding stops at once and nothing is handed over. The thread has ended when this returns.
DecodedPages FinishPageLoading(PageLoading& loading, bool giveUp);
