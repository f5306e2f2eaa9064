// The parts of --convert --target on plain memory: the code pages against ICU's own converters,
// pages made straight RGBA, transparent texels bled, merged pages laid out, and the table of what
// each engine's loader needs.

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

#include "convert/CodePages.h"
#include "convert/PageRewrite.h"
#include "check/engines/Engines.h"
#include "check/engines/LoaderNeeds.h"

namespace {

// Every id 128 to 255 of every charset goes where ICU's converter of the code page takes it, and
// where ICU finds no character the id has none.
TEST(ConvertTargetCodePages, TakeEveryByteWhereIcuTakesIt) {
    const char* const charsets[] = {"ANSI",    "",         "EASTEUROPE", "RUSSIAN", "GREEK",
                                    "TURKISH", "HEBREW",   "ARABIC",     "BALTIC",  "VIETNAMESE",
                                    "THAI",    "SHIFTJIS", "GB2312",     "HANGUL",  "CHINESEBIG5",
                                    "OEM",     "MAC"};
    for (const char* charset : charsets) {
        SCOPED_TRACE(charset);
        // The name goes in wrapped in double quotes, the way a descriptor's charset attribute is
        // written. The checks after the loop show that a bare or lower-case name is taken as well.
        const std::string converter = ConverterOfCharset(std::string("\"") + charset + "\"");
        ASSERT_FALSE(converter.empty());
        UErrorCode status = U_ZERO_ERROR;
        UConverter* icu = ucnv_open(converter.c_str(), &status);
        ASSERT_TRUE(U_SUCCESS(status)) << converter;
        // By default ICU puts a substitute character in place of a byte it cannot convert and
        // reports success. The stop callback turns such a byte into a failing status, which the
        // loop reads as "no character".
        ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        int64_t mapped = 0;
        for (int32_t id = 0x80; id <= 0xFF; ++id) {
            const char byte = static_cast<char>(id);
            UChar units[4];
            // ICU functions return at once when they are handed a failed status. Without this line
            // one unmapped byte would make every later id of the charset look unmapped too.
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(icu);
            const int32_t got = ucnv_toUChars(icu, units, 4, &byte, 1, &status);
            int32_t expected = -1;
            // A lone lead byte of a double-byte page, such as 0x82 in windows-932, is an
            // incomplete character and leaves expected at -1. The substitutes U+FFFD and U+001A
            // count as no character either.
            if (U_SUCCESS(status) && got == 1 && units[0] != 0xFFFD && units[0] != 0x1A) {
                expected = units[0];
            }
            std::string error;
            EXPECT_EQ(CodePageToUnicode(converter, id, error), expected) << id;
            mapped += expected >= 0 ? 1 : 0;
        }
        // If both sides found nothing for any id, all the comparisons above would pass at -1. At
        // least one mapped id proves that the converter was really used.
        EXPECT_GT(mapped, 0);
        ucnv_close(icu);
    }
    std::string error;
    EXPECT_EQ(CodePageToUnicode("windows-1251", 0xC0, error), 0x410);
    EXPECT_EQ(CodePageToUnicode("windows-932", 0x82A0, error), 0x3042);  // Hiragana A.
    EXPECT_EQ(CodePageToUnicode("windows-1252", 0x100, error), -1);      // One byte only.
    // A code page ICU's data lacks cannot be had, with ICU's reason.
    error.clear();
    // -2 keeps a converter that cannot be opened apart from -1, which means that the page is there
    // but has no character for the id.
    EXPECT_EQ(CodePageToUnicode("windows-1361", 0x88, error), -2);
    EXPECT_NE(error, "");
    EXPECT_EQ(ConverterOfCharset("SYMBOL"), "");
    EXPECT_EQ(ConverterOfCharset("\"\""), "windows-1252");
    EXPECT_EQ(ConverterOfCharset("russian"), "windows-1251");
}

TEST(ConvertTargetPages, MaskColourAndGreyPagesBecomeStraightAlpha) {
    Image mask;
    mask.width = 4;
    mask.height = 1;
    mask.rule = DrawRule::kMaskColor;
    // The alpha byte plays no part in a mask page: magenta is masked with alpha 0xFF and with
    // alpha 0, and 0x00ABCDEF comes out opaque. A masked texel loses its colour too and becomes
    // plain 0.
    mask.pixels = {0xFFFF00FFu, 0x00FF00FFu, 0xFF123456u, 0x00ABCDEFu};
    MakeAlphaPage(mask);
    EXPECT_EQ(mask.rule, DrawRule::kAlphaBlend);
    EXPECT_EQ(mask.pixels, (std::vector<uint32_t>{0, 0, 0xFF123456u, 0xFFABCDEFu}));
    Image grey = mask;
    // The copy was taken after MakeAlphaPage had changed the rule to kAlphaBlend, so the rule has
    // to be set again.
    grey.rule = DrawRule::kGreyCoverage;
    // The grey level becomes the alpha and the colour becomes white: 0xFF808080 gives 0x80FFFFFF,
    // and black gives a transparent white rather than 0.
    grey.pixels = {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu, 0xFF010101u};
    MakeAlphaPage(grey);
    EXPECT_EQ(grey.pixels,
              (std::vector<uint32_t>{0x00FFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu, 0x01FFFFFFu}));
    Image alpha = mask;
    alpha.rule = DrawRule::kAlphaBlend;
    // Magenta is an ordinary colour on a page that already blends by alpha, so it must come
    // through untouched.
    alpha.pixels = {0x80FF00FFu, 0};
    MakeAlphaPage(alpha);
    EXPECT_EQ(alpha.pixels, (std::vector<uint32_t>{0x80FF00FFu, 0}));
}

TEST(ConvertTargetPages, BleedColoursTransparentTexelsFromTheNearestGlyphTexels) {
    // Row: red glyph texel, three transparent, blue glyph texel; a second row all transparent.
    std::vector<uint32_t> pixels = {0xFFFF0000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x800000FFu,
                                    0,           0,           0,           0,           0};
    ASSERT_TRUE(BleedTransparentTexels(pixels, 5, 2));
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // The bled texel takes the colour at full strength but keeps alpha 0. Texel 3 beside the
    // half-transparent blue gets 0x0000FF, not a blue darkened by that alpha.
    EXPECT_EQ(pixels[1], 0x00FF0000u);
    EXPECT_EQ(pixels[3], 0x000000FFu);
    EXPECT_EQ(pixels[4], 0x800000FFu);
    EXPECT_EQ(pixels[5], 0x00FF0000u);
    EXPECT_EQ(pixels[9], 0x000000FFu);
    for (const uint32_t pixel : {pixels[1], pixels[2], pixels[3], pixels[5], pixels[9]}) {
        EXPECT_EQ(pixel >> 24, 0u);
    }
    // Between a red texel and a blue one, a texel takes the mean by alpha of both.
    std::vector<uint32_t> between = {0xFFFF0000u, 0, 0xFF0000FFu};
    ASSERT_TRUE(BleedTransparentTexels(between, 3, 1));
    // Both neighbours are opaque, so red and blue each come to 255 / 2 = 127.5, rounded up to
    // 0x80.
    EXPECT_EQ(between[1], 0x00800080u);
    // With no glyph texel to take a colour from, the pixels stay as they are, and the call still
    // succeeds.
    std::vector<uint32_t> empty(6, 0x00123456u);
    ASSERT_TRUE(BleedTransparentTexels(empty, 3, 2));
    EXPECT_EQ(empty, std::vector<uint32_t>(6, 0x00123456u));
}

TEST(ConvertTargetPages, MergedPagesTakeTheSmallestGridThatFits) {
    // The fewest cells win: three pages take 1x3, not 2x2. Among equal counts the squarer grid
    // wins, so four pages take 2x2. Five pages of 100x1000 cannot stack to 5000 under a side of
    // 4096, so they lie in one row.
    const struct {
        int32_t count, width, height, side;
        bool fits;
        int32_t columns, rows;
    } cases[] = {
        {2, 256, 256, 4096, true, 1, 2},     {4, 256, 256, 4096, true, 2, 2},
        {3, 256, 256, 4096, true, 1, 3},     {2, 4096, 2048, 4096, true, 1, 2},
        {2, 4096, 2049, 4096, false, 0, 0},  {16, 1024, 1024, 4096, true, 4, 4},
        {17, 1024, 1024, 4096, false, 0, 0}, {5, 100, 1000, 4096, true, 5, 1},
    };
    for (const auto& testCase : cases) {
        const MergeLayout layout =
            PlanMerge(testCase.count, testCase.width, testCase.height, testCase.side);
        EXPECT_EQ(layout.fits, testCase.fits) << testCase.count << " " << testCase.width;
        // When nothing fits, only the flag is checked; the other fields of the layout are left
        // open.
        if (testCase.fits) {
            EXPECT_EQ(layout.columns, testCase.columns) << testCase.count;
            EXPECT_EQ(layout.rows, testCase.rows) << testCase.count;
            EXPECT_EQ(layout.width, testCase.columns * testCase.width);
            EXPECT_EQ(layout.height, testCase.rows * testCase.height);
        }
    }
}

TEST(ConvertTargetPages, TellsThePageKindByItsFirstBytes) {
    // The bytes win over the name: a PNG signature in a file called a.bmp is still a PNG.
    EXPECT_EQ(PageKindOf("\x89PNG\r\n\x1a\nrest", "a.bmp"), kPagePng);
    EXPECT_EQ(PageKindOf("BMxxxx", "a.png"), kPageBmp);
    // The length is given because the bytes contain zeros; a view made from the bare literal would
    // end at the first one.
    EXPECT_EQ(PageKindOf(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16), "a.png"), kPageWebp);
    EXPECT_EQ(PageKindOf(std::string_view("\0\0\2\0", 4), "page.TGA"), kPageTga);
    // 0 stands for no known kind. The kinds are bit flags, which the engine table combines in
    // pageKinds.
    EXPECT_EQ(PageKindOf("GIF89a", "page.gif"), 0);
}

// Every engine --target names has its loader's facts, and each engine reads some form.
TEST(ConvertTargetNeeds, EveryEngineHasItsLoadersFacts) {
    // The position of a name in EngineNames() is used as the Engine value, so the list and the
    // enumeration must keep the same order.
    for (size_t index = 0; index < EngineNames().size(); ++index) {
        const auto engine = static_cast<Engine>(index);
        const LoaderNeeds* needs = NeedsOf(engine);
        ASSERT_NE(needs, nullptr) << EngineName(engine) << " has no LoaderNeeds row";
        EXPECT_EQ(needs->engine, engine);
        EXPECT_NE(needs->forms, 0) << EngineName(engine);
        // Pages that are written again come out as PNG, so an engine without PNG could not load
        // them.
        EXPECT_NE(needs->pageKinds & kPagePng, 0) << EngineName(engine);
        // An engine that takes one page makes a merge necessary, and a merge can only be planned
        // against a largest side.
        EXPECT_TRUE(!needs->onePage || needs->largestPageSide > 0) << EngineName(engine);
    }
}

}  // namespace
