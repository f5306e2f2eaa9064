// Regions drawn as pictures of their own: scaled page pixel by page pixel, tinted, and over
// opaque or transparent targets, against a model that draws each target pixel from its page
// pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/DrawRules.h"
#include "render/Image.h"

namespace {

// A 5 x 4 page of varied colours and alphas, the mask colour at two places.
Image VariedPage(DrawRule rule) {
    Image page;
    page.width = 5;
    page.height = 4;
    page.rule = rule;
    for (uint32_t index = 0; index < 20; ++index) {
        // The product wraps modulo 2^32 and the shift by 8 leaves its top byte empty, which makes
        // room for the alpha. Alphas step by 53 modulo 256: index 0 gets 0, index 4 gets 212,
        // index 5 gets 265 - 256 = 9.
        const uint32_t value = (index + 3) * 2654435761u;
        // On a page five pixels wide, indices 7 and 12 are column 2 of rows 1 and 2, so they fall
        // inside the region from column 1 that the scaled cases draw.
        page.pixels.push_back(index == 7 || index == 12 ? 0xFFFF00FFu
                                                        : (index * 53 % 256) << 24 | (value >> 8));
    }
    return page;
}

uint32_t Byte(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFFu;
}

// The colour and coverage a page pixel gives under the rule or the channel.
void InkOf(const Image& page, BlitChannel channel, uint32_t pixel, uint32_t& color,
           uint32_t& coverage) {
    // The channel's numeric value picks the entry, so this table has to follow the order of the
    // BlitChannel enumerators. An entry of -1 leaves the pixel to the page's rule; the others are
    // the bit position of the byte used as coverage.
    const int shifts[] = {-1, 0, 8, 16, 24};
    const int shift = shifts[static_cast<int>(channel)];
    // White stays in place for channel and grey coverage, and since 255 x t / 255 = t, such ink
    // takes exactly the tint's colour.
    color = 0xFFFFFF;
    if (shift >= 0) {
        coverage = Byte(pixel, shift);
    } else if (page.rule == DrawRule::kAlphaBlend) {
        color = pixel & 0xFFFFFF;
        coverage = pixel >> 24;
    } else if (page.rule == DrawRule::kGreyCoverage) {
        coverage = Byte(pixel, 0);
    } else {
        color = pixel & 0xFFFFFF;
        // The comparison uses the colour without its alpha byte, so a mask pixel is recognised
        // whatever its alpha.
        coverage = color == 0xFF00FF ? 0 : 255;
    }
}

// Over a target pixel, by the rules in plain arithmetic: tint rounded, the window's integer
// blend over an opaque pixel, "over" rounded to nearest into a transparent one.
uint32_t ModelPut(uint32_t color, uint32_t coverage, uint32_t tint, uint32_t destination,
                  bool overTransparent, bool copies) {
    uint32_t tinted = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        tinted |= static_cast<uint32_t>(std::lround(Byte(color, shift) * Byte(tint, shift) / 255.0))
                  << shift;
    }
    // Besides leaving the target untouched, this return keeps the divisor below from being zero:
    // with coverage 0 over a target alpha of 0, alphaSum would be 0.
    if (coverage == 0) {
        return destination;
    }
    if (!overTransparent) {
        // A copied pixel keeps a zero alpha byte, as the tint loop fills only the three colour
        // bytes. The blended result below sets that byte to 255 instead.
        if (copies) {
            return tinted;
        }
        uint32_t result = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            // Adding 127 before the division rounds to nearest; 255 is odd, so no exact half can
            // occur. Colour 200 at coverage 2 over 100 gives 400 + 25300 = 25700, and (25700 +
            // 127) / 255 = 101, where plain division would give 100.
            result |= (Byte(tinted, shift) * coverage +
                       Byte(destination, shift) * (255 - coverage) + 127) /
                          255
                      << shift;
        }
        return result;
    }
    // In exact integers, scaled by 255 x 255, so that a half rounds up wherever it falls.
    const auto rounded = [](uint64_t numerator, uint64_t denominator) {
        return static_cast<uint32_t>(numerator / denominator +
                                     (numerator % denominator * 2 >= denominator ? 1 : 0));
    };
    const uint64_t sa = coverage;
    const uint64_t da = destination >> 24;
    // This is the resulting alpha times 255. Coverage 128 over alpha 64 gives 32640 + 64 x 127 =
    // 40768, which rounds to alpha 160.
    const uint64_t alphaSum = sa * 255 + da * (255 - sa);
    uint32_t result = rounded(alphaSum, 255) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Each colour is weighted by its share of alphaSum, so dividing by that sum undoes the
        // alpha weighting. In the same example, 200 over 100 gives 7340800 / 40768, rounded to
        // 180. Over a target alpha of 0 the result is the tinted colour exactly.
        const uint64_t weighted =
            Byte(tinted, shift) * sa * 255 + Byte(destination, shift) * da * (255 - sa);
        result |= rounded(weighted, alphaSum) << shift;
    }
    return result;
}

// One placement to compare with the model. The position is where the region's top left corner
// lands on the target, and it may be fractional or negative.
struct ScaledCase {
    const char* name;
    DrawRule rule;
    BlitChannel channel;
    double x, y, scale;
    uint32_t tint;
    bool overTransparent;
};

TEST(DrawImageRegion, DrawsEachPagePixelOverTheTargetPixelsOfItsScaledSquare) {
    const ScaledCase cases[] = {
        {"mask rule at 3", DrawRule::kMaskColor, BlitChannel::kImageRule, 2, 1, 3, 0xFFFFFF, false},
        {"alpha rule at 2, tinted", DrawRule::kAlphaBlend, BlitChannel::kImageRule, 1, 3, 2,
         0x80C040, false},
        {"grey rule at 4 over transparent", DrawRule::kGreyCoverage, BlitChannel::kImageRule, 0, 0,
         4, 0xFFFFFF, true},
        {"red byte of a packed page at 2", DrawRule::kAlphaBlend, BlitChannel::kRed, 3, 2, 2,
         0x2040FF, true},
        {"mask rule at 1 over transparent", DrawRule::kMaskColor, BlitChannel::kImageRule, 4, 4, 1,
         0xFFFFFF, true},
        {"alpha rule at 1, tinted", DrawRule::kAlphaBlend, BlitChannel::kImageRule, 4, 4, 1,
         0x102030, false},
        {"mask rule at 2.5 from half a pixel", DrawRule::kMaskColor, BlitChannel::kImageRule, 1.5,
         0.5, 2.5, 0xFFFFFF, false},
        {"cut by the target's edges", DrawRule::kAlphaBlend, BlitChannel::kImageRule, -5, -3, 4,
         0xFFFFFF, false},
    };
    constexpr int32_t kWidth = 24;
    constexpr int32_t kHeight = 20;
    for (const ScaledCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Image page = VariedPage(testCase.rule);
        std::vector<uint32_t> background(kWidth * kHeight);
        for (size_t index = 0; index < background.size(); ++index) {
            // Because 37 is odd, the first 256 target pixels take every alpha from 0 to 255 once,
            // fully transparent and fully opaque included.
            const uint32_t alpha =
                testCase.overTransparent ? (index * 37 % 256) << 24 : 0xFF000000u;
            background[index] = alpha | static_cast<uint32_t>(index * 2246822519u) >> 8;
        }
        // The untouched background stays available as the destination for the model and as the
        // expected value outside the region.
        std::vector<uint32_t> target = background;
        RegionPlacement placement;
        placement.x = testCase.x;
        placement.y = testCase.y;
        placement.scale = testCase.scale;
        placement.tint = testCase.tint;
        placement.overTransparent = testCase.overTransparent;
        // The region from (1, 0), 4 x 4 page pixels.
        DrawImageRegion(PixelTarget{target.data(), kWidth, kHeight}, placement, page, 1, 0, 3, 3,
                        testCase.channel);
        for (int32_t py = 0; py < kHeight; ++py) {
            for (int32_t px = 0; px < kWidth; ++px) {
                const size_t index = static_cast<size_t>(py * kWidth + px);
                // The model goes backwards from the centre of a target pixel to the page. At x 1.5
                // and scale 2.5, pixel 3 maps to (3.5 - 1.5) / 2.5 = 0.8, column 0 of the region,
                // and pixel 4 maps to 1.2, column 1.
                const double u = (px + 0.5 - testCase.x) / testCase.scale;
                const double v = (py + 0.5 - testCase.y) / testCase.scale;
                uint32_t expected = background[index];
                // The range is half open, which decides centres that fall exactly on an edge. In
                // the 2.5 case pixel 1 maps to 0 and is drawn, while pixel 11 maps to 4 and keeps
                // its background.
                if (u >= 0 && u < 4 && v >= 0 && v < 4) {
                    const uint32_t pixel =
                        page.pixels[static_cast<size_t>(std::floor(v) * 5 + 1 + std::floor(u))];
                    uint32_t color = 0;
                    uint32_t coverage = 0;
                    InkOf(page, testCase.channel, pixel, color, coverage);
                    // Copying applies only over an opaque target; ModelPut ignores this flag when
                    // overTransparent is set, and a mask rule pixel then ends with alpha 255.
                    const bool copies = testCase.rule == DrawRule::kMaskColor &&
                                        testCase.channel == BlitChannel::kImageRule;
                    expected = ModelPut(color, coverage, testCase.tint, background[index],
                                        testCase.overTransparent, copies);
                }
                // The assertion ends the whole test at the first wrong pixel, so later cases do
                // not run after a failure.
                ASSERT_EQ(target[index], expected) << "at (" << px << ", " << py << ")";
            }
        }
    }
}

// Scale 1, no tint, a whole position and an opaque target: the window's own blit, pixel for
// pixel, alpha byte included.
TEST(DrawImageRegion, IsTheWindowsBlitAtScaleOne) {
    for (DrawRule rule : {DrawRule::kMaskColor, DrawRule::kAlphaBlend, DrawRule::kGreyCoverage}) {
        const Image page = VariedPage(rule);
        std::vector<uint32_t> blitted(64, 0xFF336699u);
        std::vector<uint32_t> drawn = blitted;
        // The last two arguments are one less than the region's size, so 4 and 3 take the whole 5
        // x 4 page. Placed at (2, 1), it fits inside the 8 x 8 target without clipping.
        BlitImageRegion(PixelTarget{blitted.data(), 8, 8}, 2, 1, page, 0, 0, 4, 3);
        // Only the position is set, so the comparison also depends on the default scale, tint and
        // target kind of RegionPlacement.
        RegionPlacement placement;
        placement.x = 2;
        placement.y = 1;
        DrawImageRegion(PixelTarget{drawn.data(), 8, 8}, placement, page, 0, 0, 4, 3);
        EXPECT_EQ(drawn, blitted) << static_cast<int>(rule);
    }
}

// A picture that covers only part of its page draws nothing beyond it, scaled too.
TEST(DrawImageRegion, DrawsNothingWhereThePictureDoesNotCoverThePage) {
    Image page = VariedPage(DrawRule::kAlphaBlend);
    // Drawing is detected below as a change from opaque black. A covered pixel with alpha 0, such
    // as index 0 of this page, would otherwise look as if it had not been drawn.
    for (uint32_t& pixel : page.pixels) {
        pixel |= 0xFF000000u;
    }
    // One entry per page row gives the number of columns covered from the left: row 0 is whole,
    // row 1 stops after two, row 2 is empty. At scale 2, target pixels 0 to 3 of row 1 are covered
    // and pixel 4 is not.
    page.coveredColumns = {5, 2, 0, 5};
    std::vector<uint32_t> target(10 * 8, 0xFF000000u);
    RegionPlacement placement;
    placement.scale = 2;
    placement.tint = 0xFEFEFE;
    DrawImageRegion(PixelTarget{target.data(), 10, 8}, placement, page, 0, 0, 4, 3);
    for (int32_t py = 0; py < 8; ++py) {
        for (int32_t px = 0; px < 10; ++px) {
            const bool covered = px / 2 < page.coveredColumns[static_cast<size_t>(py / 2)];
            EXPECT_EQ(target[static_cast<size_t>(py * 10 + px)] != 0xFF000000u, covered)
                << px << ", " << py;
        }
    }
}

// Scales that are not a positive number, and positions that are not finite, draw nothing.
TEST(DrawImageRegion, RefusesPlacementsThatAreNoNumbers) {
    const Image page = VariedPage(DrawRule::kAlphaBlend);
    for (const double value : {0.0, -1.0, double{NAN}, double{INFINITY}}) {
        std::vector<uint32_t> target(16, 0xFF000000u);
        RegionPlacement scaled;
        scaled.scale = value;
        DrawImageRegion(PixelTarget{target.data(), 4, 4}, scaled, page, 0, 0, 4, 3);
        RegionPlacement placed;
        // Zero is replaced by NaN because 0 x 1e300 would be an ordinary position. NaN and
        // infinity pass through unchanged, while -1 becomes -1e300, a finite position far left of
        // the target.
        placed.x = value == 0 ? NAN : value * 1e300;
        placed.tint = 0x808080;
        DrawImageRegion(PixelTarget{target.data(), 4, 4}, placed, page, 0, 0, 4, 3);
        EXPECT_EQ(target, std::vector<uint32_t>(16, 0xFF000000u)) << value;
    }
}

// Both formulas on every coverage against many colour pairs.
TEST(TintColorAndCompositeOver, FollowTheArithmeticRoundedToNearest) {
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (uint32_t coverage = 0; coverage <= 255; ++coverage) {
        for (int sample = 0; sample < 40; ++sample) {
            const uint32_t color = next() & 0xFFFFFF;
            const uint32_t tint = next() & 0xFFFFFF;
            uint32_t destination = next();
            // A quarter of the targets are opaque, a quarter have alpha 0, and the rest keep a
            // generated alpha.
            if (sample % 4 == 0) {
                destination |= 0xFF000000u;
            } else if (sample % 4 == 1) {
                destination &= 0x00FFFFFFu;
            }
            // ModelPut applies the tint itself, so it gets the untinted colour, and it uses the
            // "over" formula for opaque targets too.
            EXPECT_EQ(CompositeOver(TintColor(color, tint), coverage, destination),
                      ModelPut(color, coverage, tint, destination, true, false))
                << std::hex << color << " " << tint << " " << destination << " " << coverage;
        }
    }
    EXPECT_EQ(TintColor(0xFF8001, 0xFFFFFF), 0xFF8001u);
    // 255 x 128 / 255 = 128, 128 x 128 / 255 = 64.25 and 1 x 128 / 255 = 0.502.
    EXPECT_EQ(TintColor(0xFF8001, 0x808080), 0x804001u);
}

}  // namespace
