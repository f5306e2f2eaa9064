// Distance-field pages: drawn by the distance their bilinear samples give, at any scale, against
// a picture worked out here from the rule in double precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/DistanceField.h"
#include "render/DrawRules.h"
#include "render/Image.h"

namespace {

constexpr uint32_t kBackdrop = 0xFF2850A0u;

// A page of 40 x 30 holding one glyph's field at (5, 4), 24 x 20: the distance to a ring, in
// the colour (SDF), spread over three channels that each cut a corner (MSDF), or in the alpha
// of a white page (Hiero's). Outside the glyph the page holds a bright field of its own, which
// must never bleed in.
enum class FieldKind { kSdf, kMsdf, kAlphaSdf };

constexpr int32_t kGlyphX = 5;
constexpr int32_t kGlyphY = 4;
constexpr int32_t kGlyphWidth = 24;
constexpr int32_t kGlyphHeight = 20;
constexpr float kRange = 4;

uint32_t FieldByte(double distance) {
    // Inside is above 128, one range from fully outside to fully inside.
    return static_cast<uint32_t>(std::clamp(128.0 + distance * 255.0 / kRange, 0.0, 255.0));
}

Image FieldPage(FieldKind kind) {
    Image page;
    page.width = 40;
    page.height = 30;
    page.pixels.assign(static_cast<size_t>(page.width) * page.height, 0xFFFFFFFFu);
    for (int32_t row = 0; row < kGlyphHeight; ++row) {
        for (int32_t column = 0; column < kGlyphWidth; ++column) {
            const double x = column + 0.5 - kGlyphWidth / 2.0;
            const double y = row + 0.5 - kGlyphHeight / 2.0;
            const double ring = 7.0 - std::abs(std::hypot(x, y) - 5.0);
            uint32_t pixel = 0;
            if (kind == FieldKind::kSdf) {
                pixel = 0xFF000000u | FieldByte(ring) * 0x010101u;
            } else if (kind == FieldKind::kAlphaSdf) {
                pixel = FieldByte(ring) << 24 | 0x00FFFFFFu;
            } else {
                // Each channel cut off a little differently, so that the median differs from
                // each of them somewhere.
                pixel = 0xFF000000u | FieldByte(std::min(ring, 3.0 - x * 0.4)) << 16 |
                        FieldByte(std::min(ring, 3.0 + y * 0.5)) << 8 |
                        FieldByte(std::max(ring - 1.0, x * 0.3 - y * 0.2));
            }
            page.pixels[static_cast<size_t>((kGlyphY + row) * page.width + kGlyphX + column)] =
                pixel;
        }
    }
    page.rule = kind == FieldKind::kAlphaSdf ? DrawRule::kAlphaBlend : DrawRule::kMaskColor;
    MakeDistanceFieldPage(page, kRange);
    return page;
}

double Channel(uint32_t pixel, int shift) {
    return static_cast<double>((pixel >> shift) & 0xFFu);
}

// The rule, in double precision: the target pixel's centre mapped into the glyph, the four
// texels around it clamped to the glyph, each channel interpolated, then the median, the
// minimum with alpha, the coverage and the blend.
std::vector<uint32_t> ExpectedPicture(const Image& page, int32_t width, int32_t height, double x,
                                      double y, double scale, uint32_t tint, uint32_t background,
                                      bool overTransparent) {
    std::vector<uint32_t> picture(static_cast<size_t>(width) * height, background);
    const auto clampColumn = [](int64_t c) {
        return std::clamp<int64_t>(c, kGlyphX, kGlyphX + kGlyphWidth - 1);
    };
    const auto clampRow = [](int64_t r) {
        return std::clamp<int64_t>(r, kGlyphY, kGlyphY + kGlyphHeight - 1);
    };
    for (int32_t py = 0; py < height; ++py) {
        for (int32_t px = 0; px < width; ++px) {
            const double cx = px + 0.5;
            const double cy = py + 0.5;
            if (cx < x || cx >= x + kGlyphWidth * scale || cy < y ||
                cy >= y + kGlyphHeight * scale) {
                continue;
            }
            const double u = kGlyphX + (cx - x) / scale - 0.5;
            const double v = kGlyphY + (cy - y) / scale - 0.5;
            const double u0 = std::floor(u);
            const double v0 = std::floor(v);
            const double fu = u - u0;
            const double fv = v - v0;
            const auto texel = [&](double c, double r) {
                return page
                    .pixels[static_cast<size_t>(clampRow(static_cast<int64_t>(r)) * page.width +
                                                clampColumn(static_cast<int64_t>(c)))];
            };
            double sample[4];
            for (int channel = 0; channel < 4; ++channel) {
                const int shift = channel == 3 ? 24 : 16 - 8 * channel;
                const double top = Channel(texel(u0, v0), shift) * (1 - fu) +
                                   Channel(texel(u0 + 1, v0), shift) * fu;
                const double bottom = Channel(texel(u0, v0 + 1), shift) * (1 - fu) +
                                      Channel(texel(u0 + 1, v0 + 1), shift) * fu;
                sample[channel] = top * (1 - fv) + bottom * fv;
            }
            const double median = std::max(std::min(sample[0], sample[1]),
                                           std::min(std::max(sample[0], sample[1]), sample[2]));
            const double distance = std::min(median, sample[3]) / 255.0;
            const double coverage = std::clamp((distance - 0.5) * kRange * scale + 0.5, 0.0, 1.0);
            const double alpha = std::round(coverage * 255);
            uint32_t& out = picture[static_cast<size_t>(py * width + px)];
            const double outAlpha =
                overTransparent ? alpha + (out >> 24) * (255 - alpha) / 255.0 : 255.0;
            uint32_t result =
                overTransparent ? static_cast<uint32_t>(std::round(outAlpha)) << 24 : 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const double s = Channel(tint, shift);
                const double d = Channel(out, shift);
                double value = (s * alpha + d * (255 - alpha)) / 255.0;
                if (overTransparent) {
                    const double da = (out >> 24) / 255.0;
                    const double sa = alpha / 255.0;
                    value = outAlpha == 0 ? 0 : (s * sa + d * da * (1 - sa)) / (outAlpha / 255.0);
                }
                result |= static_cast<uint32_t>(std::round(value)) << shift;
            }
            if (alpha > 0) {
                out = result;
            }
        }
    }
    return picture;
}

// Every channel within one of the model's, and the number of pixels the glyph changed.
void ExpectClosePictures(const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& expected,
                         int32_t width) {
    ASSERT_EQ(drawn.size(), expected.size());
    size_t worst = 0;
    int worstDifference = 0;
    for (size_t index = 0; index < drawn.size(); ++index) {
        for (int shift = 0; shift <= 24; shift += 8) {
            const int difference = std::abs(static_cast<int>((drawn[index] >> shift) & 0xFF) -
                                            static_cast<int>((expected[index] >> shift) & 0xFF));
            if (difference > worstDifference) {
                worstDifference = difference;
                worst = index;
            }
        }
    }
    EXPECT_LE(worstDifference, 1) << "at (" << worst % static_cast<size_t>(width) << ", "
                                  << worst / static_cast<size_t>(width) << "): drawn " << std::hex
                                  << drawn[worst] << ", expected " << expected[worst];
}

size_t ChangedPixels(const std::vector<uint32_t>& picture, uint32_t background) {
    return static_cast<size_t>(std::count_if(picture.begin(), picture.end(),
                                             [&](uint32_t pixel) { return pixel != background; }));
}

struct FieldCase {
    const char* name;
    FieldKind kind;
    double scale;
    double x;
    double y;
    uint32_t tint;
    bool overTransparent;
};

TEST(DrawDistanceRegion, DrawsSdfAndMsdfGlyphsByTheRuleAtEveryScale) {
    const FieldCase cases[] = {
        {"SDF at 1", FieldKind::kSdf, 1, 3, 2, 0xFFFFFF, false},
        {"SDF at 2.5", FieldKind::kSdf, 2.5, 2.25, 1.5, 0xFFFFFF, false},
        {"SDF at 4", FieldKind::kSdf, 4, 3, 2, 0xFFFFFF, false},
        {"MSDF at 1", FieldKind::kMsdf, 1, 4, 3, 0xFFFFFF, false},
        {"MSDF at 2.5", FieldKind::kMsdf, 2.5, 0.4, 2.7, 0xFFFFFF, false},
        {"MSDF at 4", FieldKind::kMsdf, 4, 1, 1, 0xFFFFFF, false},
        {"distance in alpha at 2.5", FieldKind::kAlphaSdf, 2.5, 3, 3, 0xFFFFFF, false},
        {"MSDF at 0.25", FieldKind::kMsdf, 0.25, 10, 10, 0xFFFFFF, false},
        {"MSDF tinted at 4", FieldKind::kMsdf, 4, 2, 2, 0xE08020, false},
        {"SDF over transparent at 2.5", FieldKind::kSdf, 2.5, 1, 1, 0x30C0FF, true},
        {"cut at the target's edges", FieldKind::kMsdf, 4, -30.5, -20, 0xFFFFFF, false},
    };
    for (const FieldCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Image page = FieldPage(testCase.kind);
        constexpr int32_t kWidth = 110;
        constexpr int32_t kHeight = 90;
        const uint32_t background = testCase.overTransparent ? 0x40102030u : kBackdrop;
        std::vector<uint32_t> target(kWidth * kHeight, background);
        RegionPlacement placement;
        placement.x = testCase.x;
        placement.y = testCase.y;
        placement.scale = testCase.scale;
        placement.tint = testCase.tint;
        placement.overTransparent = testCase.overTransparent;
        DrawImageRegion(PixelTarget{target.data(), kWidth, kHeight}, placement, page, kGlyphX,
                        kGlyphY, kGlyphWidth - 1, kGlyphHeight - 1);
        const std::vector<uint32_t> expected =
            ExpectedPicture(page, kWidth, kHeight, testCase.x, testCase.y, testCase.scale,
                            testCase.tint, background, testCase.overTransparent);
        ExpectClosePictures(target, expected, kWidth);
        EXPECT_GT(ChangedPixels(expected, background), 0u);
    }
}

// The window's 1:1 blit of a distance-field page is the same drawing at scale 1.
TEST(DrawDistanceRegion, TheWindowsBlitDrawsAFieldByItsDistance) {
    const Image page = FieldPage(FieldKind::kMsdf);
    constexpr int32_t kWidth = 40;
    constexpr int32_t kHeight = 30;
    std::vector<uint32_t> blitted(kWidth * kHeight, kBackdrop);
    BlitImageRegion(PixelTarget{blitted.data(), kWidth, kHeight}, 6, 5, page, kGlyphX, kGlyphY,
                    kGlyphWidth - 1, kGlyphHeight - 1);
    ExpectClosePictures(blitted,
                        ExpectedPicture(page, kWidth, kHeight, 6, 5, 1, 0xFFFFFF, kBackdrop, false),
                        kWidth);
    // The raw field, its bright surroundings above all, is never copied.
    EXPECT_EQ(std::count(blitted.begin(), blitted.end(), 0xFFFFFFu), 0);
}

TEST(DistanceAlpha, MapsTheMedianAndAlphaThroughTheRange) {
    const struct {
        float red, green, blue, alpha, range;
        uint32_t expected;
    } cases[] = {
        {127.5f, 127.5f, 127.5f, 255, 4, 128},  // The edge: half covered.
        {255, 255, 255, 255, 4, 255},
        {0, 0, 0, 255, 4, 0},
        {255, 0, 255, 255, 4, 255},  // The median of the three.
        {255, 255, 255, 0, 4, 0},    // Alpha holds the distance too.
        {255, 255, 255, 127.5f, 4, 128},
        {159.375f, 255, 0, 255, 4, 255},    // One eighth of a range in, at range 4: +0.5.
        {143.4375f, 255, 0, 255, 4, 191},   // One sixteenth: 0.75, 191.25.
        {143.4375f, 255, 0, 255, 16, 255},  // The same at four times the range: covered.
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(DistanceAlpha(testCase.red, testCase.green, testCase.blue, testCase.alpha,
                                testCase.range),
                  testCase.expected)
            << testCase.red << " " << testCase.green << " " << testCase.blue << " "
            << testCase.alpha << " at " << testCase.range;
    }
}

// A page without alpha in its file keeps its distance in the colour: its alpha becomes full.
// What the picture does not cover becomes distance 0 rather than the mask colour's bright field.
TEST(MakeDistanceFieldPage, GivesFullAlphaAndZeroesWhatThePictureLeft) {
    Image page;
    page.width = 3;
    page.height = 2;
    page.pixels = {0x00808080u, 0x00404040u, 0xFFFF00FFu, 0x12345678u, 0xFFFF00FFu, 0xFFFF00FFu};
    page.coveredColumns = {2, 1};
    MakeDistanceFieldPage(page, 6);
    EXPECT_EQ(page.rule, DrawRule::kDistanceField);
    EXPECT_EQ(page.distanceRange, 6.0f);
    EXPECT_TRUE(page.coveredColumns.empty());
    EXPECT_EQ(page.pixels, (std::vector<uint32_t>{0xFF808080u, 0xFF404040u, 0, 0xFF345678u, 0, 0}));

    Image alphaPage;
    alphaPage.width = 2;
    alphaPage.height = 1;
    alphaPage.rule = DrawRule::kAlphaBlend;
    alphaPage.pixels = {0x40FFFFFFu, 0x00FFFFFFu};
    MakeDistanceFieldPage(alphaPage, 4);
    EXPECT_EQ(alphaPage.pixels, (std::vector<uint32_t>{0x40FFFFFFu, 0x00FFFFFFu}));
}

TEST(IsDistanceFieldFont, TakesTheThreeTypesWithARange) {
    const struct {
        const char* fieldType;
        int32_t range;
        bool expected;
    } cases[] = {
        {"msdf", 4, true},  {"sdf", 1, true}, {"psdf", 8, true},  {"msdf", 0, false},
        {"sdf", -4, false}, {"", 4, false},   {"MSDF", 4, false}, {"mtsdf", 4, false},
    };
    for (const auto& testCase : cases) {
        BitmapFont font;
        font.fieldType = testCase.fieldType;
        font.distanceRange = testCase.range;
        EXPECT_EQ(IsDistanceFieldFont(font), testCase.expected)
            << testCase.fieldType << " " << testCase.range;
    }
}

}  // namespace
