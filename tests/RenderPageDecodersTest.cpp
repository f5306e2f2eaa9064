#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/Bmp.h"
#include "render/ByteStream.h"
#include "render/Image.h"
#include "render/PageDecoders.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"
#include "RenderPageWriters.h"

namespace {

ByteStream StreamOf(const std::string& bytes) {
    return MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A 2 x 1 picture in each format: BMP (24 bits), PNG (RGB) and TGA (24 bits), of the same two
// colours.
std::string TwoPixelBmp() {
    BmpRecipe fields;
    fields.width = 2;
    fields.rows = {{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}};
    return MakeBmp(fields);
}

std::string TwoPixelPng() {
    PngRecipe fields;
    fields.width = 2;
    fields.colorType = 2;
    fields.samples = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    return MakePng(fields);
}

std::string TwoPixelTga() {
    TgaRecipe fields;
    fields.bits = 24;
    fields.width = 2;
    fields.pixels = {0xFF112233u, 0xFF445566u};
    return MakeTga(fields);
}

// A page made from the bytes has the page's size, the picture at its top left and the rest in
// the mask colour, covered only where the picture is; a refused file gives no page at all.
TEST(DecodePage, MakesThePageOnlyForAFileItTakes) {
    BmpRecipe hugeFields;
    hugeFields.width = 30000;
    hugeFields.height = 30000;
    hugeFields.bits = 32;
    const struct {
        const char* name;
        std::string bytes;
        DecodeStatus status;
        DrawRule rule;
        const char* reason;
    } cases[] = {
        {"bmp.png", TwoPixelBmp(), DecodeStatus::kComplete, DrawRule::kMaskColor, ""},
        {"png.png", TwoPixelPng(), DecodeStatus::kComplete, DrawRule::kMaskColor, ""},
        {"tga.tga", TwoPixelTga(), DecodeStatus::kComplete, DrawRule::kMaskColor, ""},
        {"cut.bmp", TwoPixelBmp().substr(0, 54 + 3), DecodeStatus::kEndedEarly,
         DrawRule::kMaskColor, "the BMP ends early"},
        {"huge.bmp", MakeBmp(hugeFields), DecodeStatus::kRefused, DrawRule::kMaskColor,
         "BMP of 30000x30000 pixels, more than 2^28"},
        {"cut.png", TwoPixelPng().substr(0, 40), DecodeStatus::kRefused, DrawRule::kMaskColor,
         "PNG: the file ends early"},
        {"text.tga.x", "info", DecodeStatus::kRefused, DrawRule::kMaskColor,
         "not a BMP, PNG, TGA or WebP file"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ByteStream stream = StreamOf(testCase.bytes);
        const DecodedPage page = DecodePage(stream, testCase.name, 3, 2);
        EXPECT_EQ(page.status, testCase.status);
        EXPECT_EQ(page.reason, testCase.reason);
        if (testCase.status == DecodeStatus::kRefused) {
            EXPECT_EQ(page.image, nullptr);
            continue;
        }
        ASSERT_NE(page.image, nullptr);
        EXPECT_EQ(page.image->width, 3);
        EXPECT_EQ(page.image->height, 2);
        EXPECT_EQ(page.image->rule, testCase.rule);
        const bool whole = testCase.status == DecodeStatus::kComplete;
        EXPECT_EQ(page.image->pixels,
                  (std::vector<uint32_t>{0xFF112233u, whole ? 0xFF445566u : kMaskColor, kMaskColor,
                                         kMaskColor, kMaskColor, kMaskColor}));
        EXPECT_EQ(page.image->coveredColumns, (std::vector<int32_t>{whole ? 2 : 1, 0}));
    }
    ByteStream stream = StreamOf(TwoPixelPng());
    const DecodedPage noSize = DecodePage(stream, "png.png", 0, 2);
    EXPECT_EQ(noSize.image, nullptr);
    EXPECT_EQ(noSize.reason, "no page of 0x2 pixels can be made");
}

// A page made to fit its picture is no larger than the part of the asked size that the file
// fills, in every format, the picture's own size still told; one that would pass its most
// pixels is refused before it takes any. BMPs count only the rows the file holds: a top-down one
// cut short has just those; a bottom-up one, whose rows are the picture's bottom, is made whole
// where they fill at least half of the page, and of one row (showing none) where not.
TEST(DecodePage, PageMadeToFitItsPictureTakesOnlyWhatTheFileFills) {
    BmpRecipe claim;
    claim.width = 4000;
    claim.height = -4000;
    claim.bits = 32;
    claim.rows = {std::vector<uint8_t>(4000 * 4, 0x40), std::vector<uint8_t>(4000 * 4, 0x40)};
    BmpRecipe bottomUp = claim;
    bottomUp.height = 4000;
    BmpRecipe mostHeld;
    mostHeld.width = 300;
    mostHeld.height = 200;
    mostHeld.rows.assign(120, std::vector<uint8_t>(300 * 3, 0x40));
    BmpRecipe littleHeld = mostHeld;
    littleHeld.rows.resize(80);
    const struct {
        const char* name;
        std::string bytes;
        PageFit fit;
        int32_t width;  // 0: refused.
        int32_t height;
        DecodeStatus status;
    } cases[] = {
        {"bmp.png", TwoPixelBmp(), {true, 100}, 2, 1, DecodeStatus::kComplete},
        {"png.png", TwoPixelPng(), {true, 100}, 2, 1, DecodeStatus::kComplete},
        {"tga.tga", TwoPixelTga(), {true, 100}, 2, 1, DecodeStatus::kComplete},
        {"bmp.png", TwoPixelBmp(), {false, 100}, 300, 200, DecodeStatus::kComplete},
        {"bmp.png", TwoPixelBmp(), {true, 1}, 0, 0, DecodeStatus::kRefused},
        {"png.png", TwoPixelPng(), {true, 1}, 0, 0, DecodeStatus::kRefused},
        {"tga.tga", TwoPixelTga(), {true, 1}, 0, 0, DecodeStatus::kRefused},
        {"top-down.bmp", MakeBmp(claim), {true, kMaxImagePixels}, 300, 2, DecodeStatus::kEndedEarly},
        {"bottom-up.bmp", MakeBmp(bottomUp), {true, kMaxImagePixels}, 300, 1,
         DecodeStatus::kEndedEarly},
        // Of a page of 200 rows, 120 are held: made whole; 80 held: one row.
        {"bottom-up-most.bmp", MakeBmp(mostHeld), {true, kMaxImagePixels}, 300, 200,
         DecodeStatus::kEndedEarly},
        {"bottom-up-little.bmp", MakeBmp(littleHeld), {true, kMaxImagePixels}, 300, 1,
         DecodeStatus::kEndedEarly},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ByteStream stream = StreamOf(testCase.bytes);
        const DecodedPage page = DecodePage(stream, testCase.name, 300, 200, testCase.fit);
        EXPECT_EQ(page.status, testCase.status);
        if (testCase.width == 0) {
            EXPECT_EQ(page.image, nullptr);
            EXPECT_EQ(page.reason, kOverPagePixelsReason);
            continue;
        }
        ASSERT_NE(page.image, nullptr) << page.reason;
        EXPECT_EQ(page.image->width, testCase.width);
        EXPECT_EQ(page.image->height, testCase.height);
        EXPECT_EQ(page.image->pixels.size(), static_cast<size_t>(testCase.width) *
                                                 static_cast<size_t>(testCase.height));
        EXPECT_GT(page.pictureWidth, 0);
    }
}

// Files: one that cannot be opened says so apart from one that is refused, so that the page
// lookup goes on to the next place only for the first.
TEST(ReadPageFile, TellsAFileThatCannotBeOpenedFromOneRefused) {
    TempDir dir;
    const DecodedPage page = ReadPageFile(dir.Write("p.bmp", TwoPixelBmp()).string(), 2, 1);
    ASSERT_NE(page.image, nullptr);
    EXPECT_EQ(page.image->pixels, (std::vector<uint32_t>{0xFF112233u, 0xFF445566u}));

    const DecodedPage missing = ReadPageFile((dir.path() / "none.bmp").string(), 2, 1);
    EXPECT_EQ(missing.status, DecodeStatus::kCannotOpen);
    EXPECT_EQ(missing.reason, "No such file or directory");
    EXPECT_EQ(missing.image, nullptr);

    const DecodedPage folder = ReadPageFile(dir.path().string(), 2, 1);
    EXPECT_EQ(folder.status, DecodeStatus::kRefused);
    EXPECT_EQ(folder.reason, "not a regular file");

    // The decoder named is the one used, whatever the bytes say.
    std::unique_ptr<Image> image = MakeImage(2, 1);
    const std::string png = dir.Write("p.png", TwoPixelPng()).string();
    EXPECT_EQ(LoadPageFileWith(png, DecodeBmp, image.get()).reason, "not a BMP file");
    EXPECT_EQ(LoadPageFileWith(png, nullptr, image.get()).status, DecodeStatus::kComplete);
}

// A reading given up before it starts makes no page of any file, whatever its format.
TEST(ReadPageFile, MakesNoPageOfAReadingGivenUp) {
    TempDir dir;
    const std::atomic<bool> stop{true};
    for (const auto& [name, bytes] :
         {std::pair{"p.bmp", TwoPixelBmp()}, std::pair{"p.png", TwoPixelPng()},
          std::pair{"p.tga", TwoPixelTga()}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Write(name, bytes).string();
        const DecodedPage page = ReadPageFile(path, 2, 1, &stop);
        EXPECT_EQ(page.status, DecodeStatus::kRefused);
        EXPECT_EQ(page.image, nullptr);
        EXPECT_NE(ReadPageFile(path, 2, 1).image, nullptr) << "the file itself is whole";
    }
}

}  // namespace
