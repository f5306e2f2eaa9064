/*
 * Pins down how a font's tables behave: they start empty, grow to a given highest index and are
 * duplicated when the font is copied. GrowTable and UpperBound speak of the last valid index, not
 * of a count, and the tests rest on that difference. The page image is a bare pointer here,
 * compared but never followed.
 */
#include "font/BitmapFont.h"

#include <gtest/gtest.h>

namespace {

TEST(BitmapFont, NewFontIsEmpty) {
    const BitmapFont font;
    // The bound is the size less one, so an empty table gives -1, which keeps it apart from a
    // table whose only element is at 0.
    EXPECT_EQ(UpperBound(font.glyphs), -1);
    EXPECT_EQ(UpperBound(font.kernings), -1);
    EXPECT_EQ(font.pageImage, nullptr);
    EXPECT_TRUE(font.pageFile.empty() && font.face.empty() && font.charset.empty() &&
                font.padding.empty() && font.spacing.empty());
    const int32_t numbers[] = {font.pageId,         font.lineHeight,       font.base,
                               font.scaleW,         font.scaleH,           font.pages,
                               font.packed,         font.alphaChnl,        font.redChnl,
                               font.greenChnl,      font.blueChnl,         font.size,
                               font.bold,           font.italic,           font.unicode,
                               font.stretchH,       font.smooth,           font.aa,
                               font.outline,        font.charsCount,       font.kerningsCount,
                               font.charsCountReal, font.kerningsCountReal};
    for (int32_t number : numbers) {
        EXPECT_EQ(number, 0);
    }
}

TEST(BitmapFont, GrowingKeepsElementsAndZeroesNewOnes) {
    BitmapFont font;
    // The argument is the new last index: 65 makes 66 elements, 0 to 65.
    ASSERT_TRUE(GrowTable(font.glyphs, 65));
    ASSERT_EQ(font.glyphs.size(), 66u);
    EXPECT_EQ(UpperBound(font.glyphs), 65);
    for (const GlyphInfo& glyph : font.glyphs) {
        EXPECT_EQ(glyph, GlyphInfo{});
    }
    // The ten values all differ, so a field lost or swapped while the table grows shows in the
    // comparison.
    const GlyphInfo stored{65, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    font.glyphs[65] = stored;
    ASSERT_TRUE(GrowTable(font.glyphs, 70));
    EXPECT_EQ(UpperBound(font.glyphs), 70);
    EXPECT_EQ(font.glyphs[65], stored);
    for (int index = 66; index <= 70; ++index) {
        EXPECT_EQ(font.glyphs[static_cast<size_t>(index)], GlyphInfo{});
    }

    ASSERT_TRUE(GrowTable(font.kernings, 0));
    ASSERT_EQ(font.kernings.size(), 1u);
    EXPECT_EQ(font.kernings[0], KerningPair{});
}

TEST(BitmapFont, GrowingRefusesBoundsNotAboveTheCurrentOne) {
    std::vector<GlyphInfo> glyphs;
    // -1 is already the bound of an empty table, so this asks for no growth and is refused like a
    // lower bound.
    EXPECT_FALSE(GrowTable(glyphs, -1));
    EXPECT_FALSE(GrowTable(glyphs, -5));
    ASSERT_TRUE(GrowTable(glyphs, 3));
    glyphs[3].id = 3;
    EXPECT_FALSE(GrowTable(glyphs, 3));
    EXPECT_FALSE(GrowTable(glyphs, 1));
    EXPECT_EQ(UpperBound(glyphs), 3);
    EXPECT_EQ(glyphs[3].id, 3);
}

TEST(BitmapFont, CopyDuplicatesTablesAndSharesThePageImage) {
    BitmapFont source;
    source.face = "\"Vegur\"";
    source.size = 32;
    ASSERT_TRUE(GrowTable(source.glyphs, 2));
    source.glyphs[2] = GlyphInfo{2, 10, 20, 5, 7, -1, 3, 4, 0, 15};
    source.kernings.push_back(KerningPair{2, 0, -1});
    Image* const handle = reinterpret_cast<Image*>(&source);  // Any non-null handle will do.
    source.pageImage = handle;

    BitmapFont copy = source;
    EXPECT_EQ(copy.face, source.face);
    EXPECT_EQ(copy.size, 32);
    EXPECT_EQ(copy.glyphs, source.glyphs);
    EXPECT_EQ(copy.kernings, source.kernings);
    EXPECT_EQ(copy.pageImage, handle);

    // Writing through the copy would reach the source if the two shared table storage.
    copy.glyphs[2].x = 99;
    copy.kernings[0].amount = 5;
    EXPECT_EQ(source.glyphs[2].x, 10);
    EXPECT_EQ(source.kernings[0].amount, -1);
}

}  // namespace
