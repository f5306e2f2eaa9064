#include "PageImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GraphicsScreen.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"

namespace {

TEST(PageBmpName, ReplacesTheLastFourBytes) {
    const struct {
        std::string pageFile;
        std::string expected;
    } cases[] = {
        {"vegur_0.png", "vegur_0.bmp"},
        {"page.tga", "page.bmp"},
        {"abc", "abc.bmp"},
        {"ab", "ab.bmp"},
        {"abcd", ".bmp"},
        {"", ".bmp"},
        {"x.tiff", "x..bmp"},
        {"dir/p.png", "dir/p.bmp"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(PageBmpName(testCase.pageFile), testCase.expected) << testCase.pageFile;
    }
}

TEST(PageImageWithoutScreen, NoImageCanBeMade) {
    BitmapFont font;
    font.scaleW = 16;
    font.scaleH = 16;
    font.pageImage = reinterpret_cast<Image*>(&font);
    bool result = true;
    const std::string output = CaptureStandardOutput([&] { result = LoadPageImage(font); });
    EXPECT_FALSE(result);
    EXPECT_EQ(font.pageImage, nullptr);
    EXPECT_EQ(output, "Error: Can not ImageCreate()\r\n");
}

// A width x height bottom-up 24-bit BMP whose pixel (x, y) is 0xRRGGBB = (x, y, 7).
std::string GradientBmp(int32_t width, int32_t height, bool topDown = false) {
    BmpSpec fields;
    fields.width = width;
    fields.height = topDown ? -height : height;
    fields.bits = 24;
    for (int32_t stored = 0; stored < height; ++stored) {
        const int32_t y = topDown ? stored : height - 1 - stored;
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < width; ++x) {
            row.push_back(7);  // Stored as blue, green, red.
            row.push_back(static_cast<uint8_t>(y));
            row.push_back(static_cast<uint8_t>(x));
        }
        fields.rows.push_back(row);
    }
    return MakeBmp(fields);
}

uint32_t Gradient(int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 |
           static_cast<uint32_t>(y & 0xFF) << 8 | 7;
}

class PageImageTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
            GTEST_SKIP() << "SDL's dummy video driver is not available";
        }
    }
    void TearDown() override {
        FreePageImage(font_);
        CloseScreen();
    }

    BitmapFont font_;
    TempDir dir_;
};

TEST_F(PageImageTest, SmallerBmpFillsTheTopLeftOnly) {
    dir_.Write("page.bmp", GradientBmp(128, 128));
    font_.pageFile = (dir_.path() / "page.png").string();
    font_.scaleW = 256;
    font_.scaleH = 256;
    ASSERT_TRUE(LoadPageImage(font_));
    ASSERT_NE(font_.pageImage, nullptr);
    ASSERT_EQ(font_.pageImage->width, 256);
    ASSERT_EQ(font_.pageImage->height, 256);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t expected = x < 128 && y < 128 ? Gradient(x, y) : kMaskColor;
            ASSERT_EQ(font_.pageImage->pixels[static_cast<size_t>(y * 256 + x)], expected)
                << x << "," << y;
        }
    }
}

TEST_F(PageImageTest, MissingBmpLeavesTheMaskColour) {
    font_.pageFile = (dir_.path() / "none.png").string();
    font_.scaleW = 8;
    font_.scaleH = 4;
    EXPECT_TRUE(LoadPageImage(font_));
    ASSERT_NE(font_.pageImage, nullptr);
    EXPECT_EQ(font_.pageImage->pixels, std::vector<uint32_t>(32, kMaskColor));
}

TEST_F(PageImageTest, SizeBelowOneMakesNoImage) {
    for (const auto& [width, height] : {std::pair{256, 0}, {0, 256}, {-5, 5}}) {
        font_.scaleW = width;
        font_.scaleH = height;
        EXPECT_FALSE(LoadPageImage(font_));
        EXPECT_EQ(font_.pageImage, nullptr);
    }
}

TEST_F(PageImageTest, BmpBesideTheDescriptorIsFoundWhenTheNameAloneIsNot) {
    dir_.Write("fonts/p_0.bmp", GradientBmp(4, 4));
    font_.pageFile = "p_0.png";
    font_.scaleW = 4;
    font_.scaleH = 4;
    ASSERT_TRUE(LoadPageImage(font_, (dir_.path() / "fonts" / "x.fnt").string()));
    EXPECT_EQ(font_.pageImage->pixels[5], Gradient(1, 1));
}

TEST_F(PageImageTest, FromBmpTakesTheHeaderSize) {
    dir_.Write("bottom.bmp", GradientBmp(512, 256));
    ASSERT_TRUE(LoadPageImageFromBmp(font_, (dir_.path() / "bottom.bmp").string()));
    ASSERT_EQ(font_.pageImage->width, 512);
    ASSERT_EQ(font_.pageImage->height, 256);
    EXPECT_EQ(font_.pageImage->pixels[300 * 1 + 512 * 200], Gradient(300, 200));
    FreePageImage(font_);
    EXPECT_EQ(font_.pageImage, nullptr);

    // A top-down picture has a negative height in its header.
    dir_.Write("top.bmp", GradientBmp(6, 3, true));
    ASSERT_TRUE(LoadPageImageFromBmp(font_, (dir_.path() / "top.bmp").string()));
    ASSERT_EQ(font_.pageImage->height, 3);
    EXPECT_EQ(font_.pageImage->pixels[6 * 2 + 5], Gradient(5, 2));
}

TEST_F(PageImageTest, FromBmpFailures) {
    Image* const untouched = reinterpret_cast<Image*>(&font_);
    font_.pageImage = untouched;
    EXPECT_FALSE(LoadPageImageFromBmp(font_, (dir_.path() / "missing.bmp").string()));
    EXPECT_EQ(font_.pageImage, untouched);
    font_.pageImage = nullptr;

    // Twenty bytes hold the width's first two bytes only: the height reads 0.
    dir_.Write("short.bmp", GradientBmp(4, 4).substr(0, 20));
    EXPECT_FALSE(LoadPageImageFromBmp(font_, (dir_.path() / "short.bmp").string()));
    EXPECT_EQ(font_.pageImage, nullptr);

    // -2^31 has no positive counterpart.
    std::string bytes = GradientBmp(4, 4);
    bytes.replace(22, 4, std::string("\x00\x00\x00\x80", 4));
    dir_.Write("huge.bmp", bytes);
    EXPECT_FALSE(LoadPageImageFromBmp(font_, (dir_.path() / "huge.bmp").string()));
    EXPECT_EQ(font_.pageImage, nullptr);
}

}  // namespace
