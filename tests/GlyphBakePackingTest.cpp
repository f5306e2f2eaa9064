// Tests of the skyline packer: rectangles apart on every page, the first pixel free, first fit
// across pages, and pages at least as full as the rows fill them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bake/GlyphBake.h"

namespace {

// Random glyph-like rectangles, a few of them empty.
std::vector<PackRect> GlyphLikeRectangles(int count, uint32_t seed, int32_t largest) {
    std::vector<PackRect> rects;
    for (int index = 0; index < count; ++index) {
        seed = seed * 1103515245u + 12345u;
        const auto width = static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(largest));
        seed = seed * 1103515245u + 12345u;
        const auto height = static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(largest));
        rects.push_back({width, height, -1, -1, -1});
    }
    return rects;
}

// Every rectangle on a page, inside it, off the pixel at (0, 0), spacing apart from the others
// of its page; the empty ones at (0, 0) of page 0.
void ExpectApart(const std::vector<PackRect>& rects, int32_t width, int32_t height, int32_t spacing,
                 int32_t pages) {
    for (size_t first = 0; first < rects.size(); ++first) {
        const PackRect& a = rects[first];
        if (a.width == 0 || a.height == 0) {
            EXPECT_TRUE(a.x == 0 && a.y == 0 && a.page == 0) << first;
            continue;
        }
        ASSERT_TRUE(a.page >= 0 && a.page < pages) << first;
        ASSERT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= width && a.y + a.height <= height)
            << first;
        EXPECT_FALSE(a.x == 0 && a.y == 0) << first;
        for (size_t second = first + 1; second < rects.size(); ++second) {
            const PackRect& b = rects[second];
            if (b.width == 0 || b.height == 0 || b.page != a.page) {
                continue;
            }
            ASSERT_TRUE(a.x + a.width + spacing <= b.x || b.x + b.width + spacing <= a.x ||
                        a.y + a.height + spacing <= b.y || b.y + b.height + spacing <= a.y)
                << first << " and " << second;
        }
    }
}

TEST(GlyphBakeSkyline, PlacesRectanglesApartOnEveryPage) {
    for (const int32_t spacing : {0, 1, 3}) {
        for (const uint32_t seed : {1u, 77u, 4242u}) {
            SCOPED_TRACE(testing::Message() << "spacing " << spacing << ", seed " << seed);
            std::vector<PackRect> rects = GlyphLikeRectangles(400, seed, 40);
            const int32_t pages = PackSkylinePages(rects, 128, 96, spacing, 256);
            ASSERT_GT(pages, 1);
            ExpectApart(rects, 128, 96, spacing, pages);
            // One page fewer is too few.
            std::vector<PackRect> again = rects;
            EXPECT_EQ(PackSkylinePages(again, 128, 96, spacing, pages - 1), 0);
        }
    }
}

TEST(GlyphBakeSkyline, FillsPagesAtLeastAsCloselyAsRows) {
    for (const uint32_t seed : {3u, 99u, 2027u}) {
        SCOPED_TRACE(seed);
        const std::vector<PackRect> rects = GlyphLikeRectangles(600, seed, 48);
        std::vector<PackRect> rows = rects;
        std::vector<PackRect> skyline = rects;
        int32_t rowsWidth = 0;
        int32_t rowsHeight = 0;
        int32_t skylineWidth = 0;
        int32_t skylineHeight = 0;
        ASSERT_TRUE(ChoosePageSize(rows, 1, rowsWidth, rowsHeight, BakePacker::kRows));
        ASSERT_TRUE(ChoosePageSize(skyline, 1, skylineWidth, skylineHeight, BakePacker::kSkyline));
        EXPECT_LE(int64_t{skylineWidth} * skylineHeight, int64_t{rowsWidth} * rowsHeight);
        ExpectApart(skyline, skylineWidth, skylineHeight, 1, 1);
        const int32_t rowPages = PackPages(rows, 256, 256, 1, 256);
        const int32_t skylinePages = PackSkylinePages(skyline, 256, 256, 1, 256);
        ASSERT_GT(rowPages, 0);
        EXPECT_LE(skylinePages, rowPages);
    }
}

TEST(GlyphBakeSkyline, TakesLaterSmallRectanglesBackToEarlierPages) {
    // Two tall ones fill a page each but for a strip; the small ones go into the first strip.
    std::vector<PackRect> rects = {
        {30, 30, 0, 0, 0}, {30, 30, 0, 0, 0}, {8, 8, 0, 0, 0}, {8, 8, 0, 0, 0}};
    ASSERT_EQ(PackSkylinePages(rects, 48, 32, 1, 4), 2);
    EXPECT_EQ(rects[0].page, 0);
    EXPECT_EQ(rects[1].page, 1);
    EXPECT_EQ(rects[2].page, 0);
    EXPECT_EQ(rects[3].page, 0);
    ExpectApart(rects, 48, 32, 1, 2);
    // The rows go on from the last page only, and need a third.
    std::vector<PackRect> rows = {{30, 30, 0, 0, 0}, {30, 30, 0, 0, 0}, {8, 8, 0, 0, 0},
                                  {8, 8, 0, 0, 0}};
    EXPECT_EQ(PackPages(rows, 48, 32, 1, 4), 3);
    // Larger than the page, or than a page less its first pixel: no layout.
    std::vector<PackRect> wide = {{49, 1, 0, 0, 0}};
    EXPECT_EQ(PackSkylinePages(wide, 48, 32, 1, 4), 0);
    std::vector<PackRect> whole = {{48, 32, 0, 0, 0}};
    EXPECT_EQ(PackSkylinePages(whole, 48, 32, 0, 4), 0);
    std::vector<PackRect> empties = {{0, 5, 9, 9, 9}, {7, 0, 9, 9, 9}};
    EXPECT_EQ(PackSkylinePages(empties, 40, 32, 1, 4), 1);
    ExpectApart(empties, 40, 32, 1, 1);
}

}  // namespace
