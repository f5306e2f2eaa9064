#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/DrawRules.h"
#include "render/Image.h"

namespace {

// The source is a 4x3 image whose pixels are the letters a to l (row by row, 0xAB0000xx with xx
// the letter, alpha 0xAB), except that g is the opaque mask colour and j the mask colour with
// alpha 0: both are skipped. Targets start filled with '.', and the expected pictures are drawn
// with the same letters; a written pixel loses its alpha.
constexpr int32_t kSourceWidth = 4;
constexpr int32_t kSourceHeight = 3;

uint32_t LetterPixel(char letter) {
    if (letter == 'g') {
        return 0xFFFF00FFu;
    }
    if (letter == 'j') {
        return 0x00FF00FFu;
    }
    return 0xAB000000u | static_cast<uint32_t>(letter);
}

Image LetterImage() {
    Image image;
    image.width = kSourceWidth;
    image.height = kSourceHeight;
    for (char letter = 'a'; letter <= 'l'; ++letter) {
        image.pixels.push_back(LetterPixel(letter));
    }
    return image;
}

// Turns a drawn picture into the pixels a blit should leave: '.' untouched, a letter written.
std::vector<uint32_t> Picture(const std::vector<std::string>& rows) {
    std::vector<uint32_t> pixels;
    for (const std::string& row : rows) {
        for (char cell : row) {
            pixels.push_back(cell == '.' ? 0xEE000000u | '.' : LetterPixel(cell) & 0x00FFFFFFu);
        }
    }
    return pixels;
}

std::string Describe(const std::vector<uint32_t>& pixels, int32_t width) {
    std::string text;
    for (size_t index = 0; index < pixels.size(); ++index) {
        text += static_cast<char>(pixels[index] & 0xFFu);
        text += (index + 1) % static_cast<size_t>(width) == 0 ? "\n" : "";
    }
    return text;
}

struct BlitCase {
    const char* name;
    int32_t x, y, sx, sy, dx, dy;
    std::vector<std::string> expected;  // The 6x4 target afterwards.
};

TEST(BlitImageRegion, ClampsClipsAndSkipsTheMaskColour) {
    const int32_t intMax = std::numeric_limits<int32_t>::max();
    const int32_t intMin = std::numeric_limits<int32_t>::min();
    const std::vector<BlitCase> cases = {
        {"whole image, mask pixels skipped",
         1,
         0,
         0,
         0,
         3,
         2,
         {".abcd.", ".ef.h.", ".i.kl.", "......"}},
        {"corners in reverse order", 1, 0, 3, 2, -3, -2, {".abcd.", ".ef.h.", ".i.kl.", "......"}},
        {"inner region", 0, 1, 1, 1, 1, 1, {"......", "f.....", ".k....", "......"}},
        {"one pixel: both corners equal",
         5,
         3,
         3,
         0,
         0,
         0,
         {"......", "......", "......", ".....d"}},
        {"corners clamped into the image",
         0,
         0,
         -5,
         -5,
         20,
         20,
         {"abcd..", "ef.h..", "i.kl..", "......"}},
        {"region right of the image shrinks to its last column",
         2,
         0,
         10,
         0,
         2,
         2,
         {"..d...", "..h...", "..l...", "......"}},
        {"region above the image shrinks to its first row",
         0,
         3,
         0,
         -9,
         3,
         -4,
         {"......", "......", "......", "abcd.."}},
        {"clipped at the left and top",
         -2,
         -1,
         0,
         0,
         3,
         2,
         {".h....", "kl....", "......", "......"}},
        {"clipped at the right and bottom",
         4,
         2,
         0,
         0,
         3,
         2,
         {"......", "......", "....ab", "....ef"}},
        {"wholly left of the target", -4, 0, 0, 0, 3, 2, {"......", "......", "......", "......"}},
        {"wholly below the target", 0, 4, 0, 0, 3, 2, {"......", "......", "......", "......"}},
        {"far positions", intMax, intMin, 0, 0, 3, 2, {"......", "......", "......", "......"}},
        {"extreme corners do not overflow",
         0,
         0,
         intMax,
         intMax,
         intMax,
         intMax,
         {"l.....", "......", "......", "......"}},
        {"extreme negative corners",
         0,
         0,
         intMin,
         intMin,
         intMin,
         intMin,
         {"a.....", "......", "......", "......"}},
    };
    const Image image = LetterImage();
    for (const BlitCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<uint32_t> target = Picture({"......", "......", "......", "......"});
        BlitImageRegion(PixelTarget{target.data(), 6, 4}, testCase.x, testCase.y, image,
                        testCase.sx, testCase.sy, testCase.dx, testCase.dy);
        const std::vector<uint32_t> expected = Picture(testCase.expected);
        EXPECT_EQ(target, expected) << "got\n"
                                    << Describe(target, 6) << "expected\n"
                                    << Describe(expected, 6);
    }
}

// An image whose pixel buffer does not match its size draws nothing rather than reading past it.
TEST(BlitImageRegion, InconsistentImagesDrawNothing) {
    Image image = LetterImage();
    image.pixels.resize(5);
    std::vector<uint32_t> target(4, 7u);
    BlitImageRegion(PixelTarget{target.data(), 2, 2}, 0, 0, image, 0, 0, 3, 2);
    EXPECT_EQ(target, std::vector<uint32_t>(4, 7u));
    BlitImageRegion(PixelTarget{nullptr, 2, 2}, 0, 0, LetterImage(), 0, 0, 3, 2);
}

// The blend as the rules state it, with a true division, written apart from the blitter's.
uint32_t ReferenceBlend(uint32_t color, uint32_t coverage, uint32_t destination) {
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (color >> shift) & 0xFFu;
        const uint32_t d = (destination >> shift) & 0xFFu;
        result |= (s * coverage + d * (255 - coverage) + 127) / 255 << shift;
    }
    return result;
}

// What one page pixel does to one screen pixel under a rule or a named channel.
uint32_t ReferencePixel(uint32_t pixel, DrawRule rule, BlitChannel channel, uint32_t screen) {
    switch (channel) {
        case BlitChannel::kBlue:
            return ReferenceBlend(0xFFFFFF, pixel & 0xFF, screen);
        case BlitChannel::kGreen:
            return ReferenceBlend(0xFFFFFF, (pixel >> 8) & 0xFF, screen);
        case BlitChannel::kRed:
            return ReferenceBlend(0xFFFFFF, (pixel >> 16) & 0xFF, screen);
        case BlitChannel::kAlpha:
            return ReferenceBlend(0xFFFFFF, pixel >> 24, screen);
        case BlitChannel::kImageRule:
            break;
    }
    switch (rule) {
        case DrawRule::kMaskColor:
            return (pixel & 0xFFFFFF) == 0xFF00FF ? screen : pixel & 0xFFFFFF;
        case DrawRule::kAlphaBlend:
            return ReferenceBlend(pixel & 0xFFFFFF, pixel >> 24, screen);
        case DrawRule::kGreyCoverage:
            return ReferenceBlend(0xFFFFFF, pixel & 0xFF, screen);
        case DrawRule::kDistanceField:
            break;  // Sampled, not copied: the distance field's tests hold it.
    }
    return screen;
}

struct RuleCase {
    const char* name;
    DrawRule rule;
    BlitChannel channel;
};

constexpr RuleCase kRuleCases[] = {
    {"mask rule", DrawRule::kMaskColor, BlitChannel::kImageRule},
    {"alpha blend", DrawRule::kAlphaBlend, BlitChannel::kImageRule},
    {"grey coverage", DrawRule::kGreyCoverage, BlitChannel::kImageRule},
    {"blue byte of a mask page", DrawRule::kMaskColor, BlitChannel::kBlue},
    {"green byte of an alpha page", DrawRule::kAlphaBlend, BlitChannel::kGreen},
    {"red byte of a grey page", DrawRule::kGreyCoverage, BlitChannel::kRed},
    {"alpha byte of a mask page", DrawRule::kMaskColor, BlitChannel::kAlpha},
};

// A 256 x 24 page whose column is the coverage byte that each rule reads and whose rows vary the
// other bytes, over a screen of varied colours: every coverage value against many colour pairs,
// through the vector loops of every rule.
TEST(BlitImageRegion, DrawsEveryRuleByTheBlendFormula) {
    constexpr int32_t kWidth = 256;
    constexpr int32_t kHeight = 24;
    for (const RuleCase& testCase : kRuleCases) {
        SCOPED_TRACE(testCase.name);
        Image page;
        page.width = kWidth;
        page.height = kHeight;
        page.rule = testCase.rule;
        uint32_t seed = 99;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (int32_t row = 0; row < kHeight; ++row) {
            for (uint32_t column = 0; column < kWidth; ++column) {
                // Every byte equal to the column, or random bytes, or the mask colour.
                const uint32_t pixel = row == 0   ? column * 0x01010101u
                                       : row == 1 ? (column << 24) | kMaskRgb
                                                  : next();
                page.pixels.push_back(pixel);
            }
        }
        std::vector<uint32_t> screen(static_cast<size_t>(kWidth) * kHeight);
        for (uint32_t& pixel : screen) {
            pixel = next() | 0xFF000000u;
        }
        std::vector<uint32_t> expected = screen;
        for (size_t index = 0; index < expected.size(); ++index) {
            expected[index] =
                ReferencePixel(page.pixels[index], testCase.rule, testCase.channel, screen[index]);
        }
        // Regions of 1 to 7 columns, so that every way a row splits into groups of pixels and
        // a remainder is drawn.
        for (int32_t start = 0, width = 1; start < kWidth; start += width, width = width % 7 + 1) {
            BlitImageRegion(PixelTarget{screen.data(), kWidth, kHeight}, start, 0, page, start, 0,
                            std::min(width, kWidth - start) - 1, kHeight - 1, testCase.channel);
        }
        for (size_t index = 0; index < screen.size(); ++index) {
            ASSERT_EQ(screen[index], expected[index])
                << "column " << index % kWidth << ", row " << index / kWidth << ", page pixel "
                << std::hex << page.pixels[index];
        }
    }
}

// The picture covers a staircase of the page: the first rows up to column 3, 1 and 0 of 4, the
// last row wholly. Beyond it nothing is drawn, whatever the rule or channel, even where the
// pixels would draw; inside it the rule applies as usual.
TEST(BlitImageRegion, PixelsThePictureDoesNotCoverDrawNothingWhateverTheRule) {
    for (const RuleCase& testCase : kRuleCases) {
        SCOPED_TRACE(testCase.name);
        Image page;
        page.width = 4;
        page.height = 4;
        page.rule = testCase.rule;
        page.pixels.assign(16, 0xFF123456u);  // Opaque, not the mask colour: every rule draws.
        page.coveredColumns = {3, 1, 0, 4};
        for (const int32_t x : {0, 1}) {
            std::vector<uint32_t> screen(6 * 4, 0xFF000000u);
            BlitImageRegion(PixelTarget{screen.data(), 6, 4}, x, 0, page, 0, 0, 3, 3,
                            testCase.channel);
            const uint32_t drawn =
                ReferencePixel(0xFF123456u, testCase.rule, testCase.channel, 0xFF000000u);
            for (int32_t row = 0; row < 4; ++row) {
                for (int32_t column = 0; column < 6; ++column) {
                    const int32_t pageColumn = column - x;
                    const bool covered =
                        pageColumn >= 0 && pageColumn < 4 && pageColumn < page.coveredColumns[row];
                    EXPECT_EQ(screen[static_cast<size_t>(row * 6 + column)],
                              covered ? drawn : 0xFF000000u)
                        << "x " << x << ", column " << column << ", row " << row;
                }
            }
        }
        // A region starting inside the page is measured from the page's own left edge.
        std::vector<uint32_t> screen(4, 0xFF000000u);
        BlitImageRegion(PixelTarget{screen.data(), 4, 1}, 0, 0, page, 1, 0, 2, 0, testCase.channel);
        const uint32_t drawn =
            ReferencePixel(0xFF123456u, testCase.rule, testCase.channel, 0xFF000000u);
        EXPECT_EQ(screen, (std::vector<uint32_t>{drawn, drawn, 0xFF000000u, 0xFF000000u}));

        // A coverage list that does not match the height draws nothing rather than misreading.
        page.coveredColumns = {4, 4};
        std::vector<uint32_t> untouched(16, 0xFF000000u);
        BlitImageRegion(PixelTarget{untouched.data(), 4, 4}, 0, 0, page, 0, 0, 3, 3,
                        testCase.channel);
        EXPECT_EQ(untouched, std::vector<uint32_t>(16, 0xFF000000u));
    }
}

struct RoundCase {
    float value;
    bool drawn;
    int32_t rounded;
};

// Halves round away from zero; values that are not finite or lie beyond 2^30 draw nothing.
TEST(RoundBlitPosition, RoundsHalvesAwayFromZeroAndRejectsWildValues) {
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<RoundCase> cases = {
        {0.0f, true, 0},
        {0.49f, true, 0},
        {0.5f, true, 1},
        {1.5f, true, 2},
        {2.5f, true, 3},
        {-0.5f, true, -1},
        {-1.5f, true, -2},
        {-2.49f, true, -2},
        {639.6f, true, 640},
        {1073741824.0f, true, 1073741824},
        {-1073741824.0f, true, -1073741824},
        {2147483648.0f, false, 0},
        {-3.0e9f, false, 0},
        {1.0e30f, false, 0},
        {infinity, false, 0},
        {-infinity, false, 0},
        {std::nanf(""), false, 0},
    };
    for (const RoundCase& testCase : cases) {
        SCOPED_TRACE(testCase.value);
        int32_t rounded = 0;
        EXPECT_EQ(RoundBlitPosition(testCase.value, &rounded), testCase.drawn);
        if (testCase.drawn) {
            EXPECT_EQ(rounded, testCase.rounded);
        }
    }
}

struct ImageSizeCase {
    int32_t width;
    int32_t height;
    bool made;
};

// Images are filled with the opaque mask colour; sizes below 1 or above 2^28 pixels give none.
TEST(MakeImage, FillsWithTheMaskColourAndRefusesBadSizes) {
    const std::vector<ImageSizeCase> cases = {
        {1, 1, true},          {3, 2, true},
        {0, 5, false},         {5, 0, false},
        {-1, 5, false},        {5, -1, false},
        {16385, 16384, false}, {1, 268435457, false},
        {268435457, 1, false}, {2147483647, 2147483647, false},
    };
    for (const ImageSizeCase& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.width) + "x" + std::to_string(testCase.height));
        std::unique_ptr<Image> image = MakeImage(testCase.width, testCase.height);
        ASSERT_EQ(image != nullptr, testCase.made);
        if (image != nullptr) {
            EXPECT_EQ(image->width, testCase.width);
            EXPECT_EQ(image->height, testCase.height);
            EXPECT_EQ(image->pixels,
                      std::vector<uint32_t>(static_cast<size_t>(testCase.width) * testCase.height,
                                            0xFFFF00FFu));
        }
    }
}

// Every page rule with every channel comes to one way of drawing: a named channel wins, grey
// pages are white by their blue byte.
TEST(DrawWayOf, ANamedChannelWinsOverThePagesRule) {
    const DrawRule rules[] = {DrawRule::kMaskColor, DrawRule::kAlphaBlend, DrawRule::kGreyCoverage};
    const DrawWay byRule[] = {DrawWay::kCopyUnlessMask, DrawWay::kBlendByAlpha,
                              DrawWay::kWhiteByBlue};
    const struct {
        BlitChannel channel;
        DrawWay way;
    } channels[] = {{BlitChannel::kBlue, DrawWay::kWhiteByBlue},
                    {BlitChannel::kGreen, DrawWay::kWhiteByGreen},
                    {BlitChannel::kRed, DrawWay::kWhiteByRed},
                    {BlitChannel::kAlpha, DrawWay::kWhiteByAlpha}};
    for (size_t rule = 0; rule < std::size(rules); ++rule) {
        SCOPED_TRACE(rule);
        EXPECT_EQ(DrawWayOf(rules[rule], BlitChannel::kImageRule), byRule[rule]);
        for (const auto& named : channels) {
            EXPECT_EQ(DrawWayOf(rules[rule], named.channel), named.way);
        }
    }
}

// Only packed=1 with chnl 1, 2, 4 or 8 names a channel; everything else draws by the rule.
TEST(GlyphChannel, OnlyPackedFontsNameAByte) {
    const struct {
        int32_t packed;
        int32_t chnl;
        BlitChannel channel;
    } cases[] = {
        {1, 1, BlitChannel::kBlue},       {1, 2, BlitChannel::kGreen},
        {1, 4, BlitChannel::kRed},        {1, 8, BlitChannel::kAlpha},
        {1, 15, BlitChannel::kImageRule}, {1, 3, BlitChannel::kImageRule},
        {1, 0, BlitChannel::kImageRule},  {1, -8, BlitChannel::kImageRule},
        {0, 1, BlitChannel::kImageRule},  {2, 4, BlitChannel::kImageRule},
        {-1, 8, BlitChannel::kImageRule},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(GlyphChannel(testCase.packed, testCase.chnl), testCase.channel)
            << "packed " << testCase.packed << ", chnl " << testCase.chnl;
    }
}

// A canvas draws like any other target; BlitImageAt rounds the position as the screen's blit
// does and refuses what it cannot place.
TEST(Canvas, TakesBlitsLikeAnyTargetAndRefusesBadSizes) {
    Canvas canvas = MakeCanvas(6, 4, 0xEE000000u | '.');
    ASSERT_EQ(canvas.pixels.size(), 24u);
    const Image image = LetterImage();
    EXPECT_TRUE(BlitImageAt(TargetOf(canvas), 0.5f, -0.5f, &image, 0, 0, 1, 1));
    EXPECT_EQ(Describe(canvas.pixels, 6),
              Describe(Picture({".ef...", "......", "......", "......"}), 6));
    EXPECT_FALSE(BlitImageAt(TargetOf(canvas), 0, 0, nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(BlitImageAt(TargetOf(canvas), std::numeric_limits<float>::quiet_NaN(), 0, &image,
                             0, 0, 1, 1));
    for (const auto& [width, height] :
         {std::pair{0, 4}, {4, 0}, {-1, 4}, {16385, 16384}, {2147483647, 2147483647}}) {
        const Canvas none = MakeCanvas(width, height, 0);
        EXPECT_TRUE(none.pixels.empty()) << width << "x" << height;
        EXPECT_EQ(none.width, 0);
        EXPECT_EQ(none.height, 0);
    }
}

// An image made without pixels gets them, in the mask colour, only when a decoder asks; until
// then it can be decoded into but holds nothing.
TEST(MakeImageWithoutPixels, TakesPixelMemoryOnlyWhenAskedTo) {
    std::unique_ptr<Image> image = MakeImageWithoutPixels(3, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->pixels.empty());
    EXPECT_TRUE(CanDecodeInto(image.get()));
    ASSERT_TRUE(ProvidePixels(*image));
    EXPECT_EQ(image->pixels, std::vector<uint32_t>(6, kMaskColor));
    image->pixels[0] = 1;
    ASSERT_TRUE(ProvidePixels(*image));
    EXPECT_EQ(image->pixels[0], 1u) << "pixels it has are kept";

    EXPECT_EQ(MakeImageWithoutPixels(0, 2), nullptr);
    EXPECT_EQ(MakeImageWithoutPixels(16385, 16384), nullptr);
    EXPECT_FALSE(CanDecodeInto(nullptr));
    Image wrongSize;
    wrongSize.width = 3;
    wrongSize.height = 2;
    wrongSize.pixels.assign(5, 0);
    EXPECT_FALSE(CanDecodeInto(&wrongSize));
    EXPECT_FALSE(ProvidePixels(wrongSize));
    Image huge;
    huge.width = 16385;
    huge.height = 16384;
    EXPECT_FALSE(ProvidePixels(huge));
    EXPECT_TRUE(huge.pixels.empty());
}

// Reserving takes the memory without giving the image pixels yet: ProvidePixels then fills that
// same memory, so its place is known before it is first written.
TEST(ReservePixels, TakesTheMemoryThatProvidePixelsThenFills) {
    std::unique_ptr<Image> image = MakeImageWithoutPixels(3, 2);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(ReservePixels(*image));
    EXPECT_TRUE(image->pixels.empty());
    EXPECT_TRUE(CanDecodeInto(image.get()));
    ASSERT_GE(image->pixels.capacity(), 6u);
    const uint32_t* reserved = image->pixels.data();
    ASSERT_TRUE(ProvidePixels(*image));
    EXPECT_EQ(image->pixels.data(), reserved);
    EXPECT_EQ(image->pixels, std::vector<uint32_t>(6, kMaskColor));
    image->pixels[0] = 1;
    ASSERT_TRUE(ReservePixels(*image));
    EXPECT_EQ(image->pixels.size(), 6u) << "pixels it has are kept";
    EXPECT_EQ(image->pixels[0], 1u);

    Image huge;
    huge.width = 16385;
    huge.height = 16384;
    EXPECT_FALSE(ReservePixels(huge));
    EXPECT_EQ(huge.pixels.capacity(), 0u);
    Image none;
    EXPECT_FALSE(ReservePixels(none));
}

}  // namespace
