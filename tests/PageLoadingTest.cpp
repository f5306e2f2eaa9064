// The demo's pages decoded beside the window's start: each way hands over what DecodePageImages
// makes, and no thread is left once the pages are handed over or given up.

#include "app/PageLoading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "ProcessRunner.h"
#include "RenderPageWriters.h"

namespace {

size_t ThreadsOfThisProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// A font of four page lines in a folder of its own: a BMP, a PNG, a TGA and a file that is not
// there, at a scale that the demo decodes on a thread.
struct FourPages {
    TempDir dir;
    BitmapFont font;
    std::string descriptor;

    FourPages() {
        dir.Write("p0.bmp", SolidBmp(0x102030));
        dir.Write("p1.png", SolidPng(0x405060, 6));
        dir.Write("p2.tga", SolidTga(0x80708090u));
        std::string text = "common scaleW=200 scaleH=100 pages=4\n";
        for (const char* file : {"p0.png", "p1.png", "p2.tga", "p3.png"}) {
            text += "page id=" + std::to_string(file[1] - '0') + " file=\"" +
                    (dir.path() / file).string() + "\"\n";
        }
        ReadDescriptorText(font, text);
        descriptor = (dir.path() / "four.fnt").string();
    }
};

void ExpectSamePages(const DecodedPages& shown, const DecodedPages& expected) {
    EXPECT_EQ(shown.messages, expected.messages);
    EXPECT_EQ(shown.anyPage, expected.anyPage);
    EXPECT_EQ(shown.page == nullptr, expected.page == nullptr);
    ASSERT_EQ(shown.pages.size(), expected.pages.size());
    for (size_t id = 0; id < expected.pages.size(); ++id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(shown.pages[id] == nullptr, expected.pages[id] == nullptr);
        if (expected.pages[id] != nullptr) {
            EXPECT_EQ(shown.pages[id]->pixels, expected.pages[id]->pixels);
            EXPECT_EQ(shown.pages[id]->coveredColumns, expected.pages[id]->coveredColumns);
            EXPECT_EQ(shown.pages[id]->rule, expected.pages[id]->rule);
        }
    }
}

TEST(PageLoading, PagesOfFewPixelsAreDecodedInSeriesAndMoreOnAThread) {
    const struct {
        int32_t scaleW;
        int32_t scaleH;
        std::vector<int32_t> pageIds;
        PageLoadingWay way;
    } cases[] = {
        {256, 256, {0}, PageLoadingWay::kInSeries},
        {257, 256, {0}, PageLoadingWay::kThread},
        {4096, 4096, {0}, PageLoadingWay::kThread},
        {128, 128, {0, 1, 2, 3}, PageLoadingWay::kInSeries},
        {128, 128, {0, 1, 2, 3, 9}, PageLoadingWay::kThread},
        {16384, 16384, {0, 1}, PageLoadingWay::kThread},  // One of them is made.
        {0, 16, {0}, PageLoadingWay::kInSeries},          // No page can be made.
        {16385, 16384, {0}, PageLoadingWay::kInSeries},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.scaleW) + "x" + std::to_string(testCase.scaleH) +
                     ", " + std::to_string(testCase.pageIds.size()) + " page lines");
        std::string text = "common scaleW=" + std::to_string(testCase.scaleW) +
                           " scaleH=" + std::to_string(testCase.scaleH) + "\n";
        for (const int32_t id : testCase.pageIds) {
            text += "page id=" + std::to_string(id) + " file=\"p.png\"\n";
        }
        BitmapFont font;
        ReadDescriptorText(font, text);
        EXPECT_EQ(ChoosePageLoadingWay(font), testCase.way);
    }
}

TEST(PageLoading, EveryWayHandsOverWhatDecodePageImagesMakes) {
    const FourPages four;
    const DecodedPages expected = DecodePageImages(four.font, four.descriptor);
    ASSERT_NE(expected.messages, "") << "the missing page has its line";
    for (const PageLoadingWay way : {PageLoadingWay::kThread, PageLoadingWay::kInSeries}) {
        SCOPED_TRACE(way == PageLoadingWay::kThread ? "thread" : "in series");
        PageLoading loading;
        StartPageLoading(loading, four.font, four.descriptor, way);
        EXPECT_EQ(loading.way, way);
        ExpectSamePages(FinishPageLoading(loading, false), expected);
        EXPECT_TRUE(FinishPageLoading(loading, false).pages.empty()) << "handed over once";
    }
}

// Pages given up are not handed over, and neither giving them up nor the loading's end leaves
// a thread behind.
TEST(PageLoading, NoThreadOutlivesTheLoading) {
    const FourPages four;
    // A thread first, so that any thread a sanitizer's runtime keeps once threads exist is
    // counted before.
    std::thread([] {}).join();
    const size_t before = ThreadsOfThisProcess();
    {
        PageLoading loading;
        StartPageLoading(loading, four.font, four.descriptor, PageLoadingWay::kThread);
        const DecodedPages givenUp = FinishPageLoading(loading, true);
        EXPECT_TRUE(givenUp.pages.empty());
        EXPECT_EQ(givenUp.messages, "");
        EXPECT_EQ(ThreadsOfThisProcess(), before);
    }
    {
        PageLoading unfinished;
        StartPageLoading(unfinished, four.font, four.descriptor, PageLoadingWay::kThread);
    }
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    PageLoading inSeries;
    StartPageLoading(inSeries, four.font, four.descriptor, PageLoadingWay::kInSeries);
    EXPECT_TRUE(FinishPageLoading(inSeries, true).pages.empty()) << "nothing is decoded";
}

}  // namespace
