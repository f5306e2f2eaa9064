// The look for a distance field that a font does not declare: pages made here of each kind (a
// multi-channel field, a single-channel one in the grey of the colours or in the alpha of white,
// each also stored inverted) are told apart from anti-aliased bitmaps, with the range their
// edges measure; and an inverted field is drawn as meant once turned round.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/DistanceField.h"
#include "render/FieldLook.h"
#include "render/Image.h"

namespace {

constexpr int32_t kCell = 40;  // Each glyph rectangle; the page holds 4 x 3 of them.
constexpr int32_t kColumns = 4;
constexpr int32_t kRows = 3;

enum class PageKind { kMultiChannel, kGreySingle, kAlphaSingle, kBitmap, kBitmapGrey };

// A font of one page line whose glyphs each take one cell of the page.
BitmapFont CellFont() {
    BitmapFont font;
    font.scaleW = kCell * kColumns;
    font.scaleH = kCell * kRows;
    font.pagesCountReal = 1;
    GrowTable(font.glyphs, 33 + kColumns * kRows);
    for (int32_t index = 0; index < kColumns * kRows; ++index) {
        const int32_t id = 33 + index;
        font.glyphs[static_cast<size_t>(id)] = GlyphInfo{id,
                                                         (index % kColumns) * kCell,
                                                         (index / kColumns) * kCell,
                                                         kCell,
                                                         kCell,
                                                         0,
                                                         0,
                                                         kCell,
                                                         0,
                                                         15};
    }
    return font;
}

// The signed distances, in pixels, from the point to the three edges of a triangle that differs
// from cell to cell (inside positive).
struct Edges {
    double a, b, c;
};

Edges EdgesAt(double x, double y, int32_t cellIndex) {
    const double size = 10 + cellIndex % 4 * 2;
    // A triangle around the cell's middle: its base below, its two sides rising to the top.
    const double middle = kCell / 2.0;
    const double base = middle + size * 0.6 - y;
    const double slope = std::sqrt(5.0);
    const double left = ((x - middle) * 2 + (y - (middle - size))) / slope;
    const double right = (-(x - middle) * 2 + (y - (middle - size))) / slope;
    return Edges{base, left, right};
}

uint32_t Encode(double distance, double range) {
    return static_cast<uint32_t>(
        std::clamp(std::lround(127.5 + distance * 255.0 / range), 0L, 255L));
}

// A page of the kind whose field has the range, inverted if asked; a bitmap's edge is one pixel.
std::unique_ptr<Image> MakeFieldPage(PageKind kind, double range, bool inverted) {
    std::unique_ptr<Image> page = MakeImage(kCell * kColumns, kCell * kRows);
    for (int32_t y = 0; y < page->height; ++y) {
        for (int32_t x = 0; x < page->width; ++x) {
            const int32_t cell = (y / kCell) * kColumns + x / kCell;
            const Edges edges = EdgesAt(x % kCell + 0.5, y % kCell + 0.5, cell);
            const double inside = std::min({edges.a, edges.b, edges.c});
            uint32_t red = 0;
            uint32_t green = 0;
            uint32_t blue = 0;
            uint32_t alpha = 255;
            switch (kind) {
                case PageKind::kMultiChannel:
                    // Each edge in two of the three channels: the median is the distance near
                    // every edge, and the channels differ away from them.
                    red = Encode(std::min(edges.a, edges.c), range);
                    green = Encode(std::min(edges.a, edges.b), range);
                    blue = Encode(std::min(edges.b, edges.c), range);
                    break;
                case PageKind::kGreySingle:
                    red = green = blue = Encode(inside, range);
                    break;
                case PageKind::kAlphaSingle:
                    red = green = blue = 255;
                    alpha = Encode(inside, range);
                    break;
                case PageKind::kBitmap:
                    red = green = blue = 255;
                    alpha = Encode(inside, 1);
                    break;
                case PageKind::kBitmapGrey:
                    red = green = blue = Encode(inside, 1);
                    break;
            }
            if (inverted) {
                if (kind == PageKind::kAlphaSingle) {
                    alpha = 255 - alpha;
                } else {
                    red = 255 - red;
                    green = 255 - green;
                    blue = 255 - blue;
                }
            }
            page->pixels[static_cast<size_t>(y * page->width + x)] =
                alpha << 24 | red << 16 | green << 8 | blue;
        }
    }
    page->rule = kind == PageKind::kAlphaSingle || kind == PageKind::kBitmap ? DrawRule::kAlphaBlend
                                                                             : DrawRule::kMaskColor;
    return page;
}

TEST(FieldLook, TellsEachKindOfFieldFromABitmapWithItsRange) {
    const struct {
        const char* name;
        PageKind kind;
        double range;
        bool inverted;
        FieldKind expected;
        const char* option;
    } cases[] = {
        {"multi-channel of range 4", PageKind::kMultiChannel, 4, false, FieldKind::kMultiChannel,
         "--msdf 4"},
        {"multi-channel of range 6, inverted", PageKind::kMultiChannel, 6, true,
         FieldKind::kMultiChannel, "--msdf 6 --invert-field"},
        {"grey single-channel of range 8", PageKind::kGreySingle, 8, false, FieldKind::kSingle,
         "--sdf 8"},
        {"grey single-channel of range 4, inverted", PageKind::kGreySingle, 4, true,
         FieldKind::kSingle, "--sdf 4 --invert-field"},
        {"single-channel in the alpha of range 5", PageKind::kAlphaSingle, 5, false,
         FieldKind::kSingle, "--sdf 5"},
        {"single-channel in the alpha of range 3, inverted", PageKind::kAlphaSingle, 3, true,
         FieldKind::kSingle, "--sdf 3 --invert-field"},
        {"an anti-aliased bitmap in the alpha", PageKind::kBitmap, 1, false, FieldKind::kNone, ""},
        {"an anti-aliased grey bitmap", PageKind::kBitmapGrey, 1, false, FieldKind::kNone, ""},
    };
    const BitmapFont font = CellFont();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::unique_ptr<Image> page =
            MakeFieldPage(testCase.kind, testCase.range, testCase.inverted);
        const FieldLook look = LookAtField(font, 0, *page);
        EXPECT_EQ(look.kind, testCase.expected);
        EXPECT_EQ(FieldOption(look), testCase.option);
        if (testCase.expected != FieldKind::kNone) {
            EXPECT_EQ(look.range, static_cast<int32_t>(testCase.range));
            EXPECT_EQ(look.inverted, testCase.inverted);
        }
    }
}

// Too few glyphs on the page, or none at all: nothing to tell by.
TEST(FieldLook, APageWithoutGlyphRectanglesTellsNothing) {
    BitmapFont font = CellFont();
    const std::unique_ptr<Image> page = MakeFieldPage(PageKind::kGreySingle, 8, false);
    font.pagesCountReal = 2;  // The glyphs are on page 0; page 1 has none.
    EXPECT_EQ(LookAtField(font, 1, *page).kind, FieldKind::kNone);
    font.glyphs.clear();
    EXPECT_EQ(LookAtField(font, 0, *page).kind, FieldKind::kNone);
}

// An inverted field, turned round, is the field as it was meant: each kind's page ends up as the
// page made upright.
TEST(FieldLook, AnInvertedFieldTurnedRoundIsTheUprightOne) {
    for (const PageKind kind :
         {PageKind::kMultiChannel, PageKind::kGreySingle, PageKind::kAlphaSingle}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::unique_ptr<Image> upright = MakeFieldPage(kind, 4, false);
        std::unique_ptr<Image> inverted = MakeFieldPage(kind, 4, true);
        MakeDistanceFieldPage(*upright, 4);
        MakeDistanceFieldPage(*inverted, 4, true);
        EXPECT_EQ(inverted->rule, DrawRule::kDistanceField);
        // The alpha field's colour is white either way; each pixel's distance is the same.
        for (size_t index = 0; index < upright->pixels.size(); ++index) {
            const uint32_t one = upright->pixels[index];
            const uint32_t other = inverted->pixels[index];
            ASSERT_EQ(
                DistanceAlpha((one >> 16) & 0xFF, (one >> 8) & 0xFF, one & 0xFF, one >> 24, 4),
                DistanceAlpha((other >> 16) & 0xFF, (other >> 8) & 0xFF, other & 0xFF, other >> 24,
                              4))
                << index;
        }
        EXPECT_TRUE(LookAtField(CellFont(), 0, *inverted).kind != FieldKind::kNone);
        EXPECT_FALSE(LookAtField(CellFont(), 0, *inverted).inverted);
    }
}

}  // namespace
