#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Image.h"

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

}  // namespace
