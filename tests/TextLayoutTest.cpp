// The layout of a user's text: UTF-8 decoding, lines by lineHeight, kerning that moves the pen,
// tabs, missing glyphs and the bounds of what is drawn.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/TextLayout.h"
#include "render/Utf8Text.h"

namespace {

std::u32string Decode(std::string_view text) {
    std::u32string codePoints;
    size_t index = 0;
    while (index < text.size()) {
        codePoints += NextCodePoint(text, index);
    }
    return codePoints;
}

TEST(NextCodePoint, DecodesUtf8AndGivesReplacementsForWhatIsNot) {
    const struct {
        const char* name;
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"ASCII", "AV", U"AV"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         U"\u00E9\u20AC\U0001F600"},
        {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"a stray continuation byte", "a\x80z", U"a\uFFFDz"},
        {"bytes that never start UTF-8", "\xC0\xC1\xF5\xFF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a sequence cut short is one", "\xE2\x82z", U"\uFFFDz"},
        {"a cut sequence at the end", "a\xF0\x9F\x98", U"a\uFFFD"},
        {"an overlong form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a zero byte", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Decode(testCase.bytes), testCase.expected) << testCase.name;
    }
}

// Glyphs for A, V, W, a, i, space, U+00E9 and U+4E2D; pairs (A, V) -3, (V, A) -2 and a later
// (A, V) +5 that replaces the first.
BitmapFont LayoutFont() {
    BitmapFont font;
    font.lineHeight = 20;
    font.base = 15;
    const auto add = [&font](int32_t id, int32_t width, int32_t height, int32_t xoffset,
                             int32_t yoffset, int32_t xadvance) {
        GrowTable(font.glyphs, std::max(id, UpperBound(font.glyphs)));
        font.glyphs[static_cast<size_t>(id)] =
            GlyphInfo{id, 0, 0, width, height, xoffset, yoffset, xadvance, 0, 15};
    };
    add('A', 10, 12, -1, 3, 9);
    add('V', 10, 12, 0, 3, 9);
    add('W', 14, 12, 1, 3, 13);
    add('a', 8, 9, 0, 6, 8);
    add('i', 3, 12, 1, 3, 4);
    add(' ', 0, 0, 0, 0, 5);
    add(0xE9, 8, 13, 0, 2, 8);
    add(0x4E2D, 16, 16, 0, 0, 17);
    font.kernings = {{'A', 'V', -3}, {'V', 'A', -2}, {'A', 'V', 5}};
    return font;
}

struct Recorder {
    std::vector<std::string> events;

    void Glyph(const PlacedGlyph& placed) {
        events.push_back("glyph " + std::to_string(placed.glyph->id) + " at " +
                         std::to_string(placed.left) + "," + std::to_string(placed.top));
    }
    void Line(const PlacedLine& line) {
        events.push_back("line at " + std::to_string(line.top) + " to " +
                         std::to_string(line.penEnd));
    }
    void Missing(char32_t codePoint) { events.push_back("missing " + std::to_string(codePoint)); }
};

std::vector<std::string> Layout(const std::string& text, bool kerning) {
    const BitmapFont font = LayoutFont();
    const KerningIndex index = MakeKerningIndex(font);
    Recorder recorder;
    LayOutText(font, kerning ? &index : nullptr, text, recorder);
    return recorder.events;
}

TEST(LayOutText, KerningMovesThePenAndSoEveryLaterGlyph) {
    // A at -1; V after the last (A, V) pair's +5: 9 + 5 = 14; A after (V, A) -2: 14 + 9 - 2 =
    // 21, at 20.
    EXPECT_EQ(Layout("AVA", true),
              (std::vector<std::string>{"glyph 65 at -1,3", "glyph 86 at 14,3", "glyph 65 at 20,3",
                                        "line at 0 to 30"}));
    EXPECT_EQ(Layout("AVA", false),
              (std::vector<std::string>{"glyph 65 at -1,3", "glyph 86 at 9,3", "glyph 65 at 17,3",
                                        "line at 0 to 27"}));
    // No pair for (W, A); the pair does not reach past the line's end.
    EXPECT_EQ(
        Layout("WA\nVA", true),
        (std::vector<std::string>{"glyph 87 at 1,3", "glyph 65 at 12,3", "line at 0 to 22",
                                  "glyph 86 at 0,23", "glyph 65 at 6,23", "line at 20 to 16"}));
}

TEST(LayOutText, EndsLinesAtLfCrLfAndCrAndStepsByTheLineHeight) {
    EXPECT_EQ(Layout("a\r\na\ra\n\na", false),
              (std::vector<std::string>{"glyph 97 at 0,6", "line at 0 to 8", "glyph 97 at 0,26",
                                        "line at 20 to 8", "glyph 97 at 0,46", "line at 40 to 8",
                                        "line at 60 to 0", "glyph 97 at 0,86", "line at 80 to 8"}));
    // A text that ends in a line end has no empty line after it; an empty text has no line.
    EXPECT_EQ(Layout("i\n", false),
              (std::vector<std::string>{"glyph 105 at 1,3", "line at 0 to 4"}));
    EXPECT_EQ(Layout("", false), std::vector<std::string>{});
    EXPECT_EQ(Layout("\n", false), std::vector<std::string>{"line at 0 to 0"});
}

TEST(LayOutText, TabsSpacesMissingAndWideCodePoints) {
    // A tab is four spaces of 5; the space draws nothing; U+00E9 and U+4E2D have glyphs, 'x'
    // and U+00FF none and move nothing; an invalid byte is U+FFFD, also missing.
    EXPECT_EQ(Layout("\ti x\xC3\xA9\xC3\xBF\xE4\xB8\xAD\xFF", false),
              (std::vector<std::string>{"glyph 105 at 21,3", "missing 120", "glyph 233 at 29,2",
                                        "missing 255", "glyph 20013 at 37,0", "missing 65533",
                                        "line at 0 to 54"}));
}

// A tab is the font's glyph 9 where there is one: drawn, advanced by and kerned as any glyph.
TEST(LayOutText, ATabIsGlyphNineWhereTheFontHasOne) {
    BitmapFont font = LayoutFont();
    font.glyphs[9] = GlyphInfo{9, 0, 0, 2, 3, 1, 4, 11, 0, 15};
    font.kernings.push_back({'i', 9, -2});
    const KerningIndex index = MakeKerningIndex(font);
    Recorder recorder;
    LayOutText(font, &index, "i\ti", recorder);
    // i at 1 (advance 4); the tab after (i, tab) -2 at 4 - 2 + 1 = 3, advance 11; i at 13 + 1.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"glyph 105 at 1,3", "glyph 9 at 3,4",
                                                         "glyph 105 at 14,3", "line at 0 to 17"}));
    // A glyph 9 without a size moves by its own advance and draws nothing.
    font.glyphs[9] = GlyphInfo{9, 0, 0, 0, 0, 0, 0, 7, 0, 15};
    Recorder empty;
    LayOutText(font, nullptr, "\ti", empty);
    EXPECT_EQ(empty.events, (std::vector<std::string>{"glyph 105 at 8,3", "line at 0 to 11"}));
}

TEST(MakeKerningIndex, TheLastPairForTwoCodePointsWins) {
    const BitmapFont font = LayoutFont();
    const KerningIndex index = MakeKerningIndex(font);
    EXPECT_EQ(KerningAmountOf(index, 'A', 'V'), 5);
    EXPECT_EQ(KerningAmountOf(index, 'V', 'A'), -2);
    EXPECT_EQ(KerningAmountOf(index, 'A', 'A'), 0);
}

TEST(HasGlyph, CountsEntriesACharLineNamed) {
    BitmapFont font = LayoutFont();
    EXPECT_TRUE(HasGlyph(font, 'A'));
    EXPECT_FALSE(HasGlyph(font, 'B'));  // In the table, but no line named it.
    EXPECT_FALSE(HasGlyph(font, 0x4E2E));
    EXPECT_FALSE(HasGlyph(font, 0x110000));
    EXPECT_FALSE(HasGlyph(font, 0));
    font.glyphs[0].xadvance = 4;  // A char line for id 0.
    EXPECT_TRUE(HasGlyph(font, 0));
}

// The bounds hold every glyph and each line's band from x 0 to its pen's end, lineHeight high.
TEST(TextBoundsVisitor, HoldsTheGlyphsAndTheLineBands) {
    const BitmapFont font = LayoutFont();
    const struct {
        const char* text;
        LayoutBounds expected;
    } cases[] = {
        {"A", {false, -1, 0, 9, 20}},      // The glyph starts left of 0; the band ends at 9.
        {"W", {false, 0, 0, 15, 20}},      // The glyph reaches past the pen's end.
        {"a\n\ni", {false, 0, 0, 8, 60}},  // Three lines, the middle one empty.
        {"   ", {false, 0, 0, 15, 20}},    // Spaces draw nothing but make their band.
        {"", {true, 0, 0, 0, 0}},
    };
    for (const auto& testCase : cases) {
        TextBoundsVisitor visitor;
        visitor.font = &font;
        LayOutText(font, nullptr, testCase.text, visitor);
        const LayoutBounds& bounds = visitor.bounds;
        EXPECT_EQ(bounds.empty, testCase.expected.empty) << testCase.text;
        if (!bounds.empty) {
            EXPECT_EQ(bounds.left, testCase.expected.left) << testCase.text;
            EXPECT_EQ(bounds.top, testCase.expected.top) << testCase.text;
            EXPECT_EQ(bounds.right, testCase.expected.right) << testCase.text;
            EXPECT_EQ(bounds.bottom, testCase.expected.bottom) << testCase.text;
        }
    }
}

}  // namespace
