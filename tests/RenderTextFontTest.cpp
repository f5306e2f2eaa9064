#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "render/TextFont.h"

namespace {

std::string GlyphShape(unsigned char code) {
    std::string shape;
    for (int32_t row = 0; row < kTextGlyphHeight; ++row) {
        for (int32_t column = 0; column < kTextGlyphWidth; ++column) {
            shape += TextGlyphPixel(code, column, row) ? '#' : '.';
        }
    }
    return shape;
}

// Every printable character has a shape of its own, only the blank is empty, and every other
// byte shows the same box, so no byte draws as a different printable character.
TEST(TextFont, PrintableCharactersHaveDistinctShapes) {
    std::set<std::string> shapes;
    for (int code = 0x21; code <= 0x7E; ++code) {
        const std::string shape = GlyphShape(static_cast<unsigned char>(code));
        EXPECT_NE(shape.find('#'), std::string::npos) << "'" << static_cast<char>(code) << "'";
        EXPECT_TRUE(shapes.insert(shape).second) << "'" << static_cast<char>(code) << "'";
    }
    EXPECT_EQ(GlyphShape(' ').find('#'), std::string::npos);
    const std::string box = GlyphShape(0x7F);
    EXPECT_EQ(shapes.count(box), 0u);
    for (int code : {0x00, 0x09, 0x1F, 0x80, 0xE9, 0xFF}) {
        EXPECT_EQ(GlyphShape(static_cast<unsigned char>(code)), box) << code;
    }
    EXPECT_FALSE(TextGlyphPixel('A', -1, 0));
    EXPECT_FALSE(TextGlyphPixel('A', kTextGlyphWidth, 0));
    EXPECT_FALSE(TextGlyphPixel('A', 0, kTextGlyphHeight));
}

// Cells hanging over any edge are cut to the target: each target pixel shows exactly the part of
// the cell that lies on it, and nothing outside the text's cells changes.
TEST(TextFont, DrawTextLineClipsCellsAtEveryEdge) {
    constexpr uint32_t kForeground = 0xF0F0F0F0u;
    constexpr uint32_t kBackground = 0x0B0B0B0Bu;
    constexpr uint32_t kUntouched = 0x77777777u;
    const std::string text = "AgZ";
    struct Placement {
        int32_t x;
        int32_t y;
    };
    for (Placement place : {Placement{-4, -3}, Placement{5, 4}, Placement{-20, 0}, Placement{-7, 8},
                            Placement{14, -10}}) {
        SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
        constexpr int32_t kWidth = 16;
        constexpr int32_t kHeight = 12;
        std::vector<uint32_t> pixels(kWidth * kHeight, kUntouched);
        DrawTextLine(PixelTarget{pixels.data(), kWidth, kHeight}, place.x, place.y, text,
                     kForeground, kBackground);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t column = x - place.x;
                const int32_t row = y - place.y;
                uint32_t expected = kUntouched;
                if (column >= 0 && column < kTextCellWidth * 3 && row >= 0 &&
                    row < kTextCellHeight) {
                    const char code = text[static_cast<size_t>(column / kTextCellWidth)];
                    expected = TextGlyphPixel(static_cast<unsigned char>(code),
                                              column % kTextCellWidth, row - 1)
                                   ? kForeground
                                   : kBackground;
                }
                ASSERT_EQ(pixels[static_cast<size_t>(y * kWidth + x)], expected)
                    << "at (" << x << ", " << y << ")";
            }
        }
    }
}

}  // namespace
