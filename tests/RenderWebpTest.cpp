// WebP pages through libwebp: lossless pictures come back exactly and lossy ones nearly, with
// and without alpha, cut to the image they land in; the front door knows them by their bytes;
// files that are cut short or corrupt are refused and leave the image as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/ByteStream.h"
#include "render/Image.h"
#include "render/PageDecoders.h"
#include "RenderPageWriters.h"
#include "render/Webp.h"

namespace {

// Pixels of many alphas and colours, different from one place to the next; lossy pictures keep
// their colours only where alpha is high (libwebp stores colour and alpha apart).
std::vector<uint32_t> TestPixels(int32_t width, int32_t height, bool opaque) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t alpha =
                opaque ? 0xFFu : static_cast<uint32_t>((x * 37 + y * 91) & 0xFF) | 0x80u;
            pixels.push_back(alpha << 24 | static_cast<uint32_t>(x * 40 & 0xFF) << 16 |
                             static_cast<uint32_t>(y * 50 & 0xFF) << 8 |
                             static_cast<uint32_t>((x + y) * 20 & 0xFF));
        }
    }
    return pixels;
}

DecodeResult Decode(const std::string& bytes, Image* image) {
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return DecodeWebp(stream, image);
}

// The largest difference of any channel of two pixels.
uint32_t Difference(uint32_t one, uint32_t other) {
    uint32_t largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((one >> shift) & 0xFF);
        const int b = static_cast<int>((other >> shift) & 0xFF);
        largest = std::max(largest, static_cast<uint32_t>(std::abs(a - b)));
    }
    return largest;
}

TEST(RenderWebp, EveryKindDecodesIntoImagesOfEverySize) {
    const struct {
        const char* name;
        bool lossless;
        bool alpha;
        uint32_t tolerance;  // Per channel: lossy pictures come back nearly.
        DrawRule rule;
    } kinds[] = {
        {"lossless with alpha", true, true, 0, DrawRule::kAlphaBlend},
        {"lossless without alpha", true, false, 0, DrawRule::kMaskColor},
        {"lossy with alpha", false, true, 40, DrawRule::kAlphaBlend},
        {"lossy without alpha", false, false, 40, DrawRule::kMaskColor},
    };
    constexpr int32_t kWidth = 7;
    constexpr int32_t kHeight = 5;
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{7, 5}, {3, 2}, {12, 9}, {12, 2}};
    for (const auto& kind : kinds) {
        WebpRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.lossless = kind.lossless;
        recipe.alpha = kind.alpha;
        recipe.pixels = TestPixels(kWidth, kHeight, !kind.alpha);
        const std::string file = MakeWebp(recipe);
        ASSERT_FALSE(file.empty()) << kind.name;
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(kind.name) + " into " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            std::unique_ptr<Image> image = MakeImage(size.width, size.height);
            const DecodeResult result = Decode(file, image.get());
            ASSERT_EQ(result.status, DecodeStatus::kComplete) << result.reason;
            EXPECT_EQ(result.pictureWidth, kWidth);
            EXPECT_EQ(result.pictureHeight, kHeight);
            EXPECT_EQ(image->rule, kind.rule);
            const int32_t columns = std::min(kWidth, size.width);
            const int32_t rows = std::min(kHeight, size.height);
            ASSERT_EQ(image->coveredColumns.size(), static_cast<size_t>(size.height));
            for (int32_t y = 0; y < size.height; ++y) {
                EXPECT_EQ(image->coveredColumns[static_cast<size_t>(y)], y < rows ? columns : 0);
                for (int32_t x = 0; x < size.width; ++x) {
                    const uint32_t pixel = image->pixels[static_cast<size_t>(y * size.width + x)];
                    if (x >= columns || y >= rows) {
                        EXPECT_EQ(pixel, kMaskColor) << x << "," << y;
                        continue;
                    }
                    const uint32_t stored = recipe.pixels[static_cast<size_t>(y * kWidth + x)];
                    EXPECT_EQ(pixel >> 24, stored >> 24) << x << "," << y;  // Alpha is exact.
                    EXPECT_LE(Difference(pixel, stored), kind.tolerance) << x << "," << y;
                }
            }
        }
    }
}

// Of a picture larger than its page only the part over the page is decoded; every pixel there
// is exactly the whole picture's, lossy colours at the cut edge too.
TEST(RenderWebp, ACutPictureIsTheWholeOnesOverlapExactly) {
    constexpr int32_t kWidth = 37;
    constexpr int32_t kHeight = 23;
    for (const bool lossless : {false, true}) {
        for (const bool alpha : {false, true}) {
            WebpRecipe recipe;
            recipe.width = kWidth;
            recipe.height = kHeight;
            recipe.lossless = lossless;
            recipe.alpha = alpha;
            recipe.quality = 60;
            recipe.pixels = TestPixels(kWidth, kHeight, !alpha);
            const std::string file = MakeWebp(recipe);
            std::unique_ptr<Image> whole = MakeImage(kWidth, kHeight);
            ASSERT_EQ(Decode(file, whole.get()).status, DecodeStatus::kComplete);
            const struct {
                int32_t width;
                int32_t height;
            } sizes[] = {{1, 1}, {10, 7}, {36, 22}, {35, 21}, {37, 5}, {5, 23}, {16, 16}};
            for (const auto& size : sizes) {
                SCOPED_TRACE(std::string(lossless ? "lossless" : "lossy") +
                             (alpha ? " with alpha into " : " into ") + std::to_string(size.width) +
                             "x" + std::to_string(size.height));
                std::unique_ptr<Image> page = MakeImage(size.width, size.height);
                ASSERT_EQ(Decode(file, page.get()).status, DecodeStatus::kComplete);
                for (int32_t y = 0; y < size.height; ++y) {
                    for (int32_t x = 0; x < size.width; ++x) {
                        ASSERT_EQ(page->pixels[static_cast<size_t>(y * size.width + x)],
                                  whole->pixels[static_cast<size_t>(y * kWidth + x)])
                            << x << "," << y;
                    }
                }
            }
        }
    }
}

// The bytes tell a WebP, whatever the name; the file loader reads it too.
TEST(RenderWebp, TheFrontDoorKnowsAWebpByItsBytes) {
    WebpRecipe recipe;
    recipe.width = 2;
    recipe.height = 2;
    recipe.pixels = {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u};
    const std::string file = MakeWebp(recipe);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    for (const char* name : {"page.webp", "page.png", "page.tga", ""}) {
        ByteStream stream = MemoryStream(data, file.size());
        EXPECT_EQ(ChoosePageDecoder(stream, name), &DecodeWebp) << name;
        const DecodedPage page = DecodePage(stream, name, 2, 2);
        ASSERT_NE(page.image, nullptr) << name << ": " << page.reason;
        EXPECT_EQ(page.image->pixels, recipe.pixels) << name;
    }
    // RIFF files of another kind are no WebP.
    std::string wave = file;
    wave.replace(8, 4, "WAVE");
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(wave.data()), wave.size());
    EXPECT_EQ(ChoosePageDecoder(stream, "page.webp"), nullptr);
}

// A cut-off or corrupt file is refused with a reason; the image keeps its mask colour, and one
// made without pixels gets none.
TEST(RenderWebp, BrokenFilesAreRefusedAndLeaveTheImageAsItWas) {
    WebpRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.pixels = TestPixels(40, 30, false);
    const std::string lossless = MakeWebp(recipe);
    recipe.lossless = false;
    const std::string lossy = MakeWebp(recipe);
    std::string corrupt = lossless;
    for (size_t index = 30; index < corrupt.size(); index += 3) {
        corrupt[index] = static_cast<char>(corrupt[index] ^ 0x5A);
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the RIFF header alone", lossless.substr(0, 12)},
        {"a lossless file cut in half", lossless.substr(0, lossless.size() / 2)},
        {"a lossy file cut in half", lossy.substr(0, lossy.size() / 2)},
        {"a lossless file cut before its last byte", lossless.substr(0, lossless.size() - 1)},
        {"corrupt lossless data", corrupt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::unique_ptr<Image> image = MakeImage(40, 30);
        const DecodeResult result = Decode(testCase.bytes, image.get());
        EXPECT_EQ(result.status, DecodeStatus::kRefused);
        EXPECT_FALSE(result.reason.empty());
        EXPECT_EQ(image->pixels, std::vector<uint32_t>(40 * 30, kMaskColor));
        EXPECT_TRUE(image->coveredColumns.empty());
        EXPECT_EQ(image->rule, DrawRule::kMaskColor);

        std::unique_ptr<Image> bare = MakeImageWithoutPixels(40, 30);
        EXPECT_EQ(Decode(testCase.bytes, bare.get()).status, DecodeStatus::kRefused);
        EXPECT_TRUE(bare->pixels.empty());
    }
}

// A lossless stream that stores alpha while its header says it has none is opaque: the header
// decides, as the page's rule does.
TEST(RenderWebp, AlphaTheHeaderDoesNotAnnounceIsOpaque) {
    WebpRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.pixels = {0x80102030u, 0x10405060u, 0xFF708090u, 0x00A0B0C0u, 0x40D0E0F0u, 0xC0010203u};
    std::string file = MakeWebp(recipe);
    ASSERT_EQ(file.compare(12, 4, "VP8L"), 0) << "a plain lossless file";
    // The alpha_is_used bit: bit 28 of the four bytes after the signature byte.
    file[21 + 3] = static_cast<char>(file[21 + 3] & ~0x10);
    std::unique_ptr<Image> image = MakeImage(3, 2);
    const DecodeResult result = Decode(file, image.get());
    ASSERT_EQ(result.status, DecodeStatus::kComplete) << result.reason;
    EXPECT_EQ(image->rule, DrawRule::kMaskColor);
    for (size_t index = 0; index < recipe.pixels.size(); ++index) {
        EXPECT_EQ(image->pixels[index], recipe.pixels[index] | 0xFF000000u) << index;
    }
}

// Chunks before the picture (an ICC profile in an extended file, of any size) are read past on
// the way to it.
TEST(RenderWebp, ChunksBeforeThePictureAreReadPastUpToALimit) {
    WebpRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.pixels = {0x80102030u, 0x10405060u, 0xFF708090u, 0x20A0B0C0u, 0x40D0E0F0u, 0xC0010203u};
    const std::string plain = MakeWebp(recipe);
    ASSERT_EQ(plain.compare(12, 4, "VP8L"), 0);
    const auto put32 = [](std::string& bytes, uint32_t value) {
        for (int index = 0; index < 4; ++index) {
            bytes += static_cast<char>(value >> (8 * index));
        }
    };
    // VP8X (ICC and alpha flags, the canvas's size less one in 24 bits each), ICCP, then the
    // plain file's VP8L chunk.
    const auto extended = [&](size_t profileBytes) {
        std::string chunks = "VP8X";
        put32(chunks, 10);
        chunks += std::string("\x30\0\0\0", 4);
        chunks += std::string("\x02\0\0\x01\0\0", 6);
        chunks += "ICCP";
        put32(chunks, static_cast<uint32_t>(profileBytes));
        chunks += std::string(profileBytes + profileBytes % 2, 'p');
        chunks += plain.substr(12);
        std::string file = "RIFF";
        put32(file, static_cast<uint32_t>(4 + chunks.size()));
        return file + "WEBP" + chunks;
    };
    for (const size_t profileBytes : {size_t{0}, size_t{100001}, size_t{17} << 20}) {
        SCOPED_TRACE(profileBytes);
        std::unique_ptr<Image> image = MakeImage(3, 2);
        const DecodeResult read = Decode(extended(profileBytes), image.get());
        ASSERT_EQ(read.status, DecodeStatus::kComplete) << read.reason;
        EXPECT_EQ(image->pixels, recipe.pixels);
        EXPECT_EQ(image->rule, DrawRule::kAlphaBlend);
    }
}

// The largest picture a WebP header can give (16384 x 16384, the lossless limit) is within 2^28;
// a file that claims it but holds no pixels is refused, and takes no pixel memory of an image
// that came without it beyond the decode.
TEST(RenderWebp, AHeaderOfTheLargestPictureWithoutItsPixelsIsRefused) {
    std::string file = "RIFF";
    const auto put32 = [&file](uint32_t value) {
        for (int index = 0; index < 4; ++index) {
            file += static_cast<char>(value >> (8 * index));
        }
    };
    put32(4 + 8 + 6);
    file += "WEBPVP8L";
    put32(6);
    file += '\x2F';
    // 14 bits of width - 1, 14 of height - 1, one of alpha, three of version 0.
    const uint32_t bits = 16383u | 16383u << 14 | 1u << 28;
    put32(bits);
    file += '\0';
    std::unique_ptr<Image> bare = MakeImageWithoutPixels(16, 16);
    const DecodeResult result = Decode(file, bare.get());
    EXPECT_EQ(result.status, DecodeStatus::kRefused);
    EXPECT_TRUE(bare->pixels.empty());
}

}  // namespace
