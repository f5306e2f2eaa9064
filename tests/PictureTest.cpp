// The pictures of --render and --show, made in memory: their size from the text's bounds, the
// margin and the scale; the guides; the atlas; and the demo screen as the window draws it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "app/DemoScreen.h"
#include "render/DrawText.h"
#include "app/picture/Guides.h"
#include "render/Image.h"
#include "app/picture/Picture.h"

namespace {

constexpr uint32_t kInk = 0x00C08040u;  // The colour of every glyph pixel on the test page.

// A font of one 32 x 16 page: 'A' a 4 x 6 block of ink at (1, 1), 'B' a 3 x 5 block at (8, 2)
// with a mask hole in its last column, kerning (A, B) -2; lineHeight 10, base 8.
struct TestFont {
    BitmapFont font;
    std::unique_ptr<Image> page;
};

TestFont MakeTestFont() {
    TestFont test;
    BitmapFont& font = test.font;
    font.lineHeight = 10;
    font.base = 8;
    font.scaleW = 32;
    font.scaleH = 16;
    font.pagesCountReal = 1;
    GrowTable(font.glyphs, 'B');
    font.glyphs['A'] = GlyphInfo{'A', 1, 1, 4, 6, 1, 2, 6, 0, 15};
    font.glyphs['B'] = GlyphInfo{'B', 8, 2, 3, 5, -1, 3, 4, 0, 15};
    font.kernings = {{'A', 'B', -2}};
    test.page = MakeImage(32, 16);
    for (int32_t y = 1; y < 7; ++y) {
        for (int32_t x = 1; x < 5; ++x) {
            test.page->pixels[static_cast<size_t>(y * 32 + x)] = 0xFF000000u | kInk;
        }
    }
    for (int32_t y = 2; y < 7; ++y) {
        for (int32_t x = 8; x < 11; ++x) {
            test.page->pixels[static_cast<size_t>(y * 32 + x)] =
                x == 10 && y == 4 ? kMaskColor : 0xFF000000u | kInk;
        }
    }
    font.pageImage = test.page.get();
    return test;
}

PictureRequest TextRequest(const std::string& text) {
    PictureRequest request;
    request.content = PictureContent::kText;
    request.text = text;
    return request;
}

uint32_t PixelAt(const Picture& picture, int32_t x, int32_t y) {
    return picture.canvas.pixels[static_cast<size_t>(y * picture.canvas.width + x)];
}

// The ink pixels of a picture as a set of rows, '#' ink and '.' anything else.
std::vector<std::string> InkRows(const Picture& picture) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < picture.canvas.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < picture.canvas.width; ++x) {
            row += (PixelAt(picture, x, y) & 0xFFFFFF) == kInk ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(MakePicture, HoldsTheTextsBoundsAndTheMargin) {
    const TestFont test = MakeTestFont();
    PictureRequest request = TextRequest("AB");
    request.margin = 2;
    Picture picture;
    std::string error;
    // A at (1, 2), 4 x 6; the pen moves 6, then -2 for the pair: B at (4 - 1, 3), 3 x 5, over
    // A but for its last column, where its hole is; the pen ends at 8. The band is 8 x 10 from (0,
    // 0): the bounds are 8 x 10, plus 2 all round.
    ASSERT_TRUE(MakePicture(test.font, "f.fnt", request, 0, picture, error)) << error;
    EXPECT_EQ(picture.canvas.width, 12);
    EXPECT_EQ(picture.canvas.height, 14);
    EXPECT_TRUE(picture.withAlpha);
    EXPECT_EQ(PixelAt(picture, 0, 0), 0u);  // Transparent, as asked.
    EXPECT_EQ(InkRows(picture), (std::vector<std::string>{
                                    "............",
                                    "............",
                                    "............",
                                    "............",
                                    "...####.....",
                                    "...#####....",
                                    "...#####....",
                                    "...####.....",
                                    "...#####....",
                                    "...#####....",
                                    "............",
                                    "............",
                                    "............",
                                    "............",
                                }));
    // Over a transparent background a glyph pixel is opaque.
    EXPECT_EQ(PixelAt(picture, 3, 4), 0xFF000000u | kInk);
}

TEST(MakePicture, FixesTheSizeWithTheOriginAtTheMarginAndScalesByWholePixels) {
    const TestFont test = MakeTestFont();
    PictureRequest request = TextRequest("A");
    request.margin = 1;
    request.fixedWidth = 7;
    request.fixedHeight = 9;
    request.scale = 2;
    Picture picture;
    std::string error;
    ASSERT_TRUE(MakePicture(test.font, "f.fnt", request, 0xFF2850A0u, picture, error)) << error;
    EXPECT_EQ(picture.canvas.width, 7);
    EXPECT_EQ(picture.canvas.height, 9);
    EXPECT_FALSE(picture.withAlpha);
    // A at (1, 2) in units is (1 + 2, 1 + 4) in pixels, each page pixel 2 x 2; cut at 7 x 9.
    EXPECT_EQ(InkRows(picture), (std::vector<std::string>{
                                    ".......",
                                    ".......",
                                    ".......",
                                    ".......",
                                    ".......",
                                    "...####",
                                    "...####",
                                    "...####",
                                    "...####",
                                }));
    EXPECT_EQ(PixelAt(picture, 0, 0), 0xFF2850A0u);
}

TEST(MakePicture, MarksLinesAndGlyphBoxesWithGuides) {
    const TestFont test = MakeTestFont();
    PictureRequest request = TextRequest("A\nA");
    request.margin = 3;
    request.guides = true;
    Picture picture;
    std::string error;
    ASSERT_TRUE(MakePicture(test.font, "f.fnt", request, 0xFF000000u, picture, error)) << error;
    ASSERT_EQ(picture.canvas.height, 26);  // Two lines of 10, and 3 above and below.
    // Line tops at 3 and 13, bottoms at 13 and 23 in green; bases at 11 and 21 in red.
    for (const int32_t row : {3, 13, 23}) {
        EXPECT_EQ(PixelAt(picture, 0, row), kLineGuideColor) << row;
    }
    for (const int32_t row : {11, 21}) {
        EXPECT_EQ(PixelAt(picture, picture.canvas.width - 1, row), kBaseGuideColor) << row;
    }
    // The first A covers x 4 to 7, y 5 to 10: its box runs at x 3 and 8, y 4 and 11, where the
    // base line lies under it.
    EXPECT_EQ(PixelAt(picture, 3, 6), kGlyphGuideColor);
    EXPECT_EQ(PixelAt(picture, 8, 6), kGlyphGuideColor);
    EXPECT_EQ(PixelAt(picture, 5, 4), kGlyphGuideColor);
    EXPECT_EQ(PixelAt(picture, 5, 11), kGlyphGuideColor);
    EXPECT_EQ(PixelAt(picture, 5, 6), kInk);
    EXPECT_EQ(PixelAt(picture, 10, 11), kBaseGuideColor);
}

TEST(MakePicture, NamesTwentyMissingCodePointsAndCountsTheRest) {
    const TestFont test = MakeTestFont();
    std::string text = "AxA";
    for (char32_t codePoint = 0x100; codePoint < 0x119; ++codePoint) {
        text += "\xC4";
        text += static_cast<char>(0x80 + (codePoint - 0x100));
    }
    Picture picture;
    std::string error;
    ASSERT_TRUE(MakePicture(test.font, "f.fnt", TextRequest(text + "x"), 0, picture, error));
    EXPECT_EQ(picture.missingCount, 26);  // 'x' once, and 25 others.
    ASSERT_EQ(picture.missing.size(), kMissingNamed);
    EXPECT_EQ(picture.missing[0], U'x');
    EXPECT_EQ(picture.missing[1], U'\u0100');
    const std::string line = MissingGlyphsText(picture);
    EXPECT_EQ(line.substr(0, 34), "no glyph for U+0078, U+0100, U+010");
    EXPECT_TRUE(line.ends_with("U+0112 and 6 more")) << line;
}

TEST(MakePicture, RefusesPicturesOfMoreThanTwoToTheTwentyEight) {
    TestFont test = MakeTestFont();
    test.font.glyphs['A'].xadvance = 1 << 30;
    Picture picture;
    std::string error;
    PictureRequest request = TextRequest("AAAA");
    EXPECT_FALSE(MakePicture(test.font, "f.fnt", request, 0, picture, error));
    EXPECT_EQ(error, "the picture would be 4294967316x30 pixels; it must have 1 to 2^28 of them");
    EXPECT_TRUE(picture.canvas.pixels.empty());
}

// Without a text: the window's demo screen, made by the window's own drawing into memory.
TEST(MakePicture, DrawsTheDemoScreenAsTheWindowDoes) {
    const TestFont test = MakeTestFont();
    BitmapFont font = test.font;
    font.size = 12;
    for (int32_t code = 'C'; code <= 'Z'; ++code) {
        GrowTable(font.glyphs, code);
        font.glyphs[static_cast<size_t>(code)] = GlyphInfo{
            code,         code % 20, code % 9, 2 + code % 3, 3 + code % 4, code % 3 - 1, code % 5,
            3 + code % 4, 0,         15};
    }
    Picture picture;
    std::string error;
    ASSERT_TRUE(MakePicture(font, "ABCD.fnt", PictureRequest{}, kDemoBackground, picture, error));
    Canvas expected = MakeCanvas(640, 480, kDemoBackground);
    const std::array<std::string, kDemoLineCount> lines = DemoLines("ABCD.fnt");
    for (int32_t index = 0; index < kDemoLineCount; ++index) {
        DrawTextOn(TargetOf(expected), font, 10, DemoLineTop(font, index),
                   lines[static_cast<size_t>(index)], false);
    }
    EXPECT_EQ(picture.canvas.pixels, expected.pixels);
    EXPECT_NE(std::count(expected.pixels.begin(), expected.pixels.end(), kInk), 0);
}

// The rows of an atlas: 'c' a rectangle on its page, 'r' one that reaches off it, '#' ink.
std::vector<std::string> AtlasRows(const Picture& picture) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < picture.canvas.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < picture.canvas.width; ++x) {
            const uint32_t pixel = PixelAt(picture, x, y);
            row += pixel == kGlyphGuideColor    ? 'c'
                   : pixel == kOutsidePageColor ? 'r'
                   : (pixel & 0xFFFFFF) == kInk ? '#'
                                                : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// The pages side by side, 10 apart; rectangles outlined on their edge pixels, one reaching off
// its page in red and cut where the page ends.
TEST(MakeAtlasPicture, ShowsThePagesAndOutlinesEveryRectangle) {
    TestFont test = MakeTestFont();
    BitmapFont& font = test.font;
    font.scaleW = 8;
    font.scaleH = 6;
    font.pagesCountReal = 2;
    font.pageFiles = {{true, "a.png"}, {false, ""}, {true, "c.png"}};
    std::unique_ptr<Image> first = MakeImage(8, 6);
    std::unique_ptr<Image> third = MakeImage(8, 6);
    for (uint32_t& pixel : third->pixels) {
        pixel = 0xFF000000u | kInk;
    }
    font.pageImages = {first.get(), nullptr, third.get()};
    font.glyphs['A'] = GlyphInfo{'A', 1, 1, 3, 2, 0, 0, 4, 0, 15};
    font.glyphs['B'] = GlyphInfo{'B', 6, 4, 4, 4, 0, 0, 4, 2, 15};
    PictureRequest request;
    request.content = PictureContent::kAtlas;
    request.margin = 1;
    Picture picture;
    std::string error;
    ASSERT_TRUE(MakeAtlasPicture(font, request, 0xFF000000u, picture, error)) << error;
    EXPECT_EQ(picture.canvas.width, 1 + 8 + 10 + 8 + 1);
    EXPECT_EQ(picture.canvas.height, 1 + 6 + 1);
    const std::vector<std::string> rows = AtlasRows(picture);
    // Page 0's mask pixels draw nothing; page 2 is all ink, its rectangle cut at its corner.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "............................",
                        "...................########.",
                        "..ccc..............########.",
                        "..ccc..............########.",
                        "...................########.",
                        "...................######rr.",
                        "...................######r#.",
                        "............................",
                    }));
}

// A rectangle is held against the picture its page file holds, as --check holds it: one that
// lies inside scaleW x scaleH but outside a smaller picture is red. A font without a page size
// lays its pages out at their own sizes.
TEST(MakeAtlasPicture, HoldsRectanglesAgainstThePictureOfEachPage) {
    const struct {
        const char* name;
        int32_t scaleW;
        int32_t scaleH;
        std::vector<std::string> rows;
    } cases[] = {
        {"a picture of 4x3 on a page of 8x5",
         8,
         5,
         {
             "..........",
             ".####.....",
             ".#cc#.....",
             ".####.....",
             "......rr..",
             "......rr..",
             "..........",
         }},
        {"no page size: the page is its image's 6x4",
         0,
         0,
         {
             "........",
             ".####...",
             ".#cc#...",
             ".####...",
             "......r.",
             "........",
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestFont test = MakeTestFont();
        BitmapFont& font = test.font;
        font.scaleW = testCase.scaleW;
        font.scaleH = testCase.scaleH;
        font.pageFiles = {{true, "a.png"}};
        // The image as a decoder leaves it: its picture of 4 x 3 at the top left.
        const int32_t imageWidth = testCase.scaleW > 0 ? testCase.scaleW : 6;
        const int32_t imageHeight = testCase.scaleH > 0 ? testCase.scaleH : 4;
        std::unique_ptr<Image> page = MakeImage(imageWidth, imageHeight);
        page->coveredColumns.assign(static_cast<size_t>(imageHeight), 0);
        for (int32_t y = 0; y < 3; ++y) {
            page->coveredColumns[static_cast<size_t>(y)] = 4;
            for (int32_t x = 0; x < 4; ++x) {
                page->pixels[static_cast<size_t>(y * imageWidth + x)] = 0xFF000000u | kInk;
            }
        }
        font.pageImage = page.get();
        font.glyphs['A'] = GlyphInfo{'A', 1, 1, 2, 1, 0, 0, 4, 0, 15};
        font.glyphs['B'] = GlyphInfo{'B', 5, 3, 2, 2, 0, 0, 4, 0, 15};
        PictureRequest request;
        request.content = PictureContent::kAtlas;
        request.margin = 1;
        Picture picture;
        std::string error;
        ASSERT_TRUE(MakeAtlasPicture(font, request, 0xFF000000u, picture, error)) << error;
        EXPECT_EQ(AtlasRows(picture), testCase.rows);
    }
}

}  // namespace
