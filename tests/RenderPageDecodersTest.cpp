#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Bmp.h"
#include "ByteStream.h"
#include "Image.h"
#include "PageDecoders.h"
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
