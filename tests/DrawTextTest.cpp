/*
 * Draws short strings with a small font built in memory and checks which pixels come out. The
 * fixture opens a 640 x 480 screen on SDL's dummy driver and paints a block of its own colour for
 * each glyph, so a glyph's place is found by searching the screen for that colour. The tests
 * change the shared font, clear the screen where an earlier drawing would disturb the search, and
 * draw again. The last test keeps copies of the screen, closes it and expects the same pixels in a
 * canvas.
 */
#include "render/DrawText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "render/GraphicsScreen.h"

namespace {

// Black, which none of the block colours equals, so a search on a cleared screen finds nothing.
constexpr uint32_t kBackground = 0xFF000000u;

// A page of 8x4 blocks, one solid colour each, and glyphs that cut them out.
class DrawTextTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the screen is opened, because SDL reads the variable when it starts its video
        // part. The 1 replaces a value that is already set.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
            GTEST_SKIP() << "SDL's dummy video driver is not available";
        }
        // The colours come before the clearing, which fills the screen with the second of them.
        SetColors(0xFFFFFFFFu, kBackground);
        ClearScreen();
        font_.pageImage = CreateImage(64, 8);
        ASSERT_NE(font_.pageImage, nullptr);
        // The table has to reach index 233, the highest code given a glyph below.
        ASSERT_TRUE(GrowTable(font_.glyphs, 233));
        AddGlyph('A', 0, 0x110000u);
        AddGlyph('V', 1, 0x220000u);
        AddGlyph('B', 2, 0x330000u);
        AddGlyph(233, 3, 0x440000u);
    }
    void TearDown() override {
        DestroyImage(font_.pageImage);
        CloseScreen();
    }

    // Glyph code cut from block `block` of the page (4 x 3 pixels of colour), drawn 1 right
    // and 2 down from the pen, advancing 10.
    void AddGlyph(int code, int block, uint32_t color) {
        GlyphInfo& glyph = font_.glyphs[static_cast<size_t>(code)];
        // The block number gives the x on the page: block 2 starts at x 16. The page is 0 and chnl
        // is 15, which selects no single byte in a packed font.
        glyph = GlyphInfo{code, block * 8, 0, 4, 3, 1, 2, 10, 0, 15};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The page is 64 pixels wide, so row 2, column 3 of block 1 is pixel 2 * 64 + 8 +
                // 3 = 139.
                font_.pageImage->pixels[static_cast<size_t>(row * 64 + block * 8 + column)] =
                    0xFF000000u | color;
            }
        }
    }

    // The top-left screen position where the colour is seen, or (-1, -1).
    static std::pair<int, int> Find(uint32_t color) {
        // Rows are searched from the top and each from the left, so for a solid rectangle the
        // first hit is its top-left corner.
        for (int y = 0; y < ScreenHeight(); ++y) {
            for (int x = 0; x < ScreenWidth(); ++x) {
                // The alpha byte is left out of the comparison on both sides.
                if ((ScreenPixels()[y * ScreenWidth() + x] & 0xFFFFFFu) == color) {
                    return {x, y};
                }
            }
        }
        return {-1, -1};
    }

    // googletest makes a new fixture object for each test, so changes to the font do not reach the
    // next one. TearDown destroys whatever pageImage points to at the end, so a test that swaps it
    // has to put the page back.
    BitmapFont font_;
};

TEST_F(DrawTextTest, PlacesGlyphsPenWiseWithAndWithoutKerning) {
    using Position = std::pair<int, int>;
    constexpr Position kNowhere = {-1, -1};
    const struct {
        const char* name;
        std::string text;
        bool useKerning;
        // Searched in order: with {65, 86, -2} before {65, 86, -5} the V lands at 21 - 2 = 19, not
        // at 16. A pair starting with 0 must not fire on the first letter, which has no byte
        // before it.
        std::vector<KerningPair> pairs;
        // With the pen at (10, 20) and offsets 1 and 2 the first glyph lands at (11, 22), and each
        // later one 10 further right. The B stays at 31 when the V is kerned, since the pen itself
        // is not moved.
        Position a, v, b;
    } cases[] = {
        {"no kerning", "AVB", false, {}, {11, 22}, {21, 22}, {31, 22}},
        {"kerning off ignores pairs", "AVB", false, {{65, 86, -2}}, {11, 22}, {21, 22}, {31, 22}},
        {"pair shifts the glyph, not the pen",
         "AVB",
         true,
         {{65, 86, -2}},
         {11, 22},
         {19, 22},
         {31, 22}},
        {"first matching pair wins",
         "AVB",
         true,
         {{86, 65, 7}, {65, 86, -2}, {65, 86, -5}},
         {11, 22},
         {19, 22},
         {31, 22}},
        {"first byte never kerned",
         "AVB",
         true,
         {{0, 65, 5}, {66, 65, 5}},
         {11, 22},
         {21, 22},
         {31, 22}},
        {"pair of the byte before only", "ABV", true, {{65, 86, 4}}, {11, 22}, {31, 22}, {21, 22}},
        {"byte above the table keeps the pen", "A\xF0V", true, {}, {11, 22}, {21, 22}, kNowhere},
        {"empty text", "", true, {{65, 86, 4}}, kNowhere, kNowhere, kNowhere},
    };
    for (const auto& testCase : cases) {
        ClearScreen();
        font_.kernings = testCase.pairs;
        DrawText(font_, 10, 20, testCase.text, testCase.useKerning);
        EXPECT_EQ(Find(0x110000u), testCase.a) << testCase.name;
        EXPECT_EQ(Find(0x220000u), testCase.v) << testCase.name;
        EXPECT_EQ(Find(0x330000u), testCase.b) << testCase.name;
    }
}

TEST_F(DrawTextTest, HighBytesIndexTheTableUnsigned) {
    // Byte E9 is 233 as an unsigned value. Where char is signed it would be -23 and miss the
    // table.
    DrawText(font_, 100, 50, "\xE9", false);
    EXPECT_EQ(Find(0x440000u), std::make_pair(101, 52));
}

TEST_F(DrawTextTest, ZeroSizedGlyphsDrawNothingButAdvance) {
    font_.glyphs['A'].width = 0;
    font_.glyphs['V'].height = 0;
    font_.glyphs[' '] = GlyphInfo{32, 0, 0, 0, 0, 0, 0, 5, 0, 0};
    DrawText(font_, 10, 20, " AVB", false);
    EXPECT_EQ(Find(0x110000u), std::make_pair(-1, -1));
    EXPECT_EQ(Find(0x220000u), std::make_pair(-1, -1));
    // The pen passes the space (5), A (10) and V (10): 10 + 25 + 1 = 36.
    EXPECT_EQ(Find(0x330000u), std::make_pair(36, 22));
    // Nothing else was drawn: the block colours are the only non-background pixels.
    for (int index = 0; index < ScreenWidth() * ScreenHeight(); ++index) {
        const uint32_t pixel = ScreenPixels()[index] & 0xFFFFFFu;
        ASSERT_TRUE(pixel == (kBackground & 0xFFFFFFu) || pixel == 0x330000u) << index;
    }
}

TEST_F(DrawTextTest, ExtremePositionsWrapWithoutFault) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    font_.glyphs['A'].xadvance = kMax;
    font_.glyphs['A'].xoffset = kMax;
    font_.glyphs['A'].yoffset = kMin;
    font_.glyphs['B'].x = kMax;
    font_.glyphs['B'].width = kMax;
    font_.kernings = {{65, 65, kMin}};
    // These two calls pass by returning; no pixel is checked after them.
    DrawText(font_, kMax, kMax, "AAAB", true);
    DrawText(font_, kMin, kMin, "BBAA", true);
    // Two advances of 2^31 - 1 from 10 wrap to 8, so the V lands two pixels left of 10.
    font_.glyphs['A'].xoffset = 0;
    font_.glyphs['A'].yoffset = 0;
    font_.kernings.clear();
    ClearScreen();
    DrawText(font_, 10, 0, "AAV", false);
    // The wrapped pen of 8 plus the V's xoffset of 1. The first A covers x 10 to 13, but the V is
    // drawn last and so is seen whole.
    EXPECT_EQ(Find(0x220000u), std::make_pair(9, 2));
}

TEST_F(DrawTextTest, NoPageImageDrawsNothing) {
    Image* const page = font_.pageImage;
    font_.pageImage = nullptr;
    DrawText(font_, 10, 20, "AVB", true);
    // Put back so that TearDown destroys the page.
    font_.pageImage = page;
    EXPECT_EQ(Find(0x110000u), std::make_pair(-1, -1));
}

TEST_F(DrawTextTest, FontsOfOnePageLineIgnoreTheGlyphsPage) {
    font_.glyphs['A'].page = 5;
    font_.glyphs['V'].page = -1;
    // With a count of 0 or 1 pageImage is used and the glyph's page is not looked at, so 5 and -1
    // do no harm.
    for (const int32_t lines : {0, 1}) {
        ClearScreen();
        font_.pagesCountReal = lines;
        DrawText(font_, 10, 20, "AV", false);
        EXPECT_EQ(Find(0x110000u), std::make_pair(11, 22)) << lines;
        EXPECT_EQ(Find(0x220000u), std::make_pair(21, 22)) << lines;
    }
}

// Pages 0 and 2 hold the blocks in other colours; page 1 was never made, page 3 lies past the
// list. Glyphs on missing pages draw nothing, and the pen moves on all the same.
TEST_F(DrawTextTest, FontsOfSeveralPagesDrawEachGlyphFromItsOwnPage) {
    Image* const pages[2] = {CreateImage(64, 8), CreateImage(64, 8)};
    ASSERT_NE(pages[0], nullptr);
    ASSERT_NE(pages[1], nullptr);
    for (int32_t page = 0; page < 2; ++page) {
        for (size_t index = 0; index < pages[page]->pixels.size(); ++index) {
            const uint32_t rgb = font_.pageImage->pixels[index] & 0xFFFFFFu;
            // The added green tells the pages apart: A's 0x110000 becomes 0x110100 in the first
            // copy, and V's 0x220000 becomes 0x220200 in the second. Mask pixels stay as they are,
            // or the tint would make them visible.
            pages[page]->pixels[index] =
                rgb == kMaskRgb ? kMaskColor : 0xFF000000u | (rgb + 0x0100u * (page + 1));
        }
    }
    font_.pagesCountReal = 3;
    // The second copy stands at index 2, so its number in the font is 2 and not 1.
    font_.pageImages = {pages[0], nullptr, pages[1]};
    font_.glyphs['A'].page = 0;
    font_.glyphs['V'].page = 2;
    font_.glyphs['B'].page = 1;
    font_.glyphs[233].page = 3;
    // B and E9 come first, so their missing pages show in the pen: A starts at 30 and V at 40. The
    // literal is split because A after \xE9 would be read as one more hex digit.
    DrawText(font_, 10, 20,
             "B\xE9"
             "AV",
             false);
    EXPECT_EQ(Find(0x330000u), std::make_pair(-1, -1));
    EXPECT_EQ(Find(0x330100u), std::make_pair(-1, -1));
    EXPECT_EQ(Find(0x440100u), std::make_pair(-1, -1));
    EXPECT_EQ(Find(0x110100u), std::make_pair(31, 22)) << "A from page 0, after two advances";
    EXPECT_EQ(Find(0x220200u), std::make_pair(41, 22)) << "V from page 2";
    EXPECT_EQ(Find(0x110000u), std::make_pair(-1, -1)) << "pageImage is not drawn from";
    font_.glyphs['A'].page = -1;
    ClearScreen();
    DrawText(font_, 10, 20, "A", false);
    EXPECT_EQ(Find(0x110100u), std::make_pair(-1, -1));
    DestroyImage(pages[0]);
    DestroyImage(pages[1]);
    // This test destroyed its own pages, so the list must not keep pointers to them.
    font_.pageImages.clear();
}

// In a packed font chnl 1, 2, 4 and 8 take the coverage of white from the blue, green, red and
// alpha byte of the page pixel; any other chnl, or a font that is not packed with 1, draws by the
// page's rule (here the mask rule, which copies the pixel).
TEST_F(DrawTextTest, PackedFontsTakeEachGlyphsCoverageFromTheByteItsChnlNames) {
    // Four different bytes, so that taking the wrong one gives another colour.
    constexpr uint32_t kPagePixel = 0x40C08020u;  // Alpha 0x40, red 0xC0, green 0x80, blue 0x20.
    constexpr uint32_t kScreen = 0x2850A0u;
    const auto blendWhite = [](uint32_t coverage) {
        uint32_t result = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t d = (kScreen >> shift) & 0xFFu;
            // A blend of white over the screen, where adding 127 rounds to the nearest value.
            // Coverage 0x20 over blue 0xA0 is (8160 + 35680 + 127) / 255 = 172; all three channels
            // give 0x4366AC.
            result |= (255 * coverage + d * (255 - coverage) + 127) / 255 << shift;
        }
        return result;
    };
    for (uint32_t& pixel : font_.pageImage->pixels) {
        pixel = kPagePixel;
    }
    struct Case {
        int32_t packed;
        int32_t chnl;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 1, blendWhite(0x20)},        {1, 2, blendWhite(0x80)},
        {1, 4, blendWhite(0xC0)},        {1, 8, blendWhite(0x40)},
        {1, 15, kPagePixel & 0xFFFFFFu}, {1, 3, kPagePixel & 0xFFFFFFu},
        {1, 0, kPagePixel & 0xFFFFFFu},  {0, 1, kPagePixel & 0xFFFFFFu},
        {2, 4, kPagePixel & 0xFFFFFFu},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE("packed " + std::to_string(testCase.packed) + ", chnl " +
                     std::to_string(testCase.chnl));
        SetColors(0xFFFFFFFFu, 0xFF000000u | kScreen);
        ClearScreen();
        font_.packed = testCase.packed;
        font_.glyphs['A'].chnl = testCase.chnl;
        DrawText(font_, 10, 20, "A", false);
        EXPECT_EQ(Find(testCase.expected), std::make_pair(11, 22));
        // The whole 4 x 3 glyph, and nothing else.
        int32_t drawn = 0;
        for (int32_t index = 0; index < ScreenWidth() * ScreenHeight(); ++index) {
            drawn += (ScreenPixels()[index] & 0xFFFFFFu) != kScreen;
        }
        EXPECT_EQ(drawn, 12);
    }
}

// Text drawn into a canvas is the text drawn on the screen, pixel for pixel, cut to the canvas,
// and needs no screen at all.
TEST_F(DrawTextTest, DrawsIntoAnyTargetAsOnTheScreenWithoutOne) {
    for (uint32_t& pixel : font_.pageImage->pixels) {
        if ((pixel & 0xFFFFFFu) == kMaskRgb) {
            pixel = 0x80204060u;  // Half-covered pixels between the blocks, for the blends.
        }
    }
    font_.kernings = {{'A', 'V', -3}, {'V', 'B', 2}};
    const struct {
        const char* name;
        DrawRule rule;
        int32_t packed;
        int32_t chnl;
    } cases[] = {
        {"mask rule", DrawRule::kMaskColor, 0, 0},
        {"alpha blend", DrawRule::kAlphaBlend, 0, 0},
        {"grey", DrawRule::kGreyCoverage, 0, 0},
        {"packed red", DrawRule::kMaskColor, 1, 4},
    };
    const std::string text = "AVB\xE9VA";
    std::vector<std::vector<uint32_t>> onScreen;
    for (const auto& testCase : cases) {
        font_.pageImage->rule = testCase.rule;
        font_.packed = testCase.packed;
        // V alone gets the case's chnl; the other glyphs keep 15 and follow the page's rule even
        // in the packed case.
        font_.glyphs['V'].chnl = testCase.chnl;
        SetColors(0xFFFFFFFFu, 0xFF2850A0u);
        ClearScreen();
        DrawText(font_, 5, 7, text, true);
        // The first A starts at x -2, so its two left columns are cut off.
        DrawText(font_, -3, 470, text, false);
        // A copy of the pixels, because the screen is closed before they are compared.
        onScreen.emplace_back(ScreenPixels(), ScreenPixels() + 640 * 480);
    }
    CloseScreen();
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        font_.pageImage->rule = cases[index].rule;
        font_.packed = cases[index].packed;
        font_.glyphs['V'].chnl = cases[index].chnl;
        Canvas canvas = MakeCanvas(640, 480, 0xFF2850A0u);
        DrawTextOn(TargetOf(canvas), font_, 5, 7, text, true);
        DrawTextOn(TargetOf(canvas), font_, -3, 470, text, false);
        EXPECT_EQ(canvas.pixels, onScreen[index]);
        // A smaller target holds the top left of the same picture.
        Canvas corner = MakeCanvas(30, 12, 0xFF2850A0u);
        // The glyphs fill rows 9 to 11, the last ones of this canvas. B starts at 25 + 1 + 2 = 28,
        // so the right edge cuts it after two columns.
        DrawTextOn(TargetOf(corner), font_, 5, 7, text, true);
        for (int32_t y = 0; y < 12; ++y) {
            for (int32_t x = 0; x < 30; ++x) {
                ASSERT_EQ(corner.pixels[static_cast<size_t>(y * 30 + x)],
                          onScreen[index][static_cast<size_t>(y * 640 + x)])
                    << x << "," << y;
            }
        }
    }
}

}  // namespace
