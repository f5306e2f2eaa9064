/*
 * Checks that DecodeTga puts a TGA picture at the top left of an image, cut to the image's size or
 * surrounded by kMaskColor, and that it refuses what it can't read with a reason. A test describes
 * a picture in a TgaRecipe, MakeTga turns that into file bytes, and Decode runs them through a
 * memory stream; the recipe's own pixels then give the expected result. The refusal tests bend
 * recipe fields, shorten the bytes or overwrite the size in the header. The pixels come from a
 * fixed seed, so a failure repeats with the same values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/ByteStream.h"
#include "render/Image.h"
#include "RenderPageWriters.h"
#include "render/Tga.h"

namespace {

// Pixels with runs of equal values (for repeat packets) between noise (for raw packets), with
// every alpha value turning up.
std::vector<uint32_t> TestPixels(size_t count) {
    std::vector<uint32_t> pixels;
    uint32_t seed = 77;
    while (pixels.size() < count) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits choose a run for 0, 3, 6, 9, 12 and 15, so six values of sixteen; its
        // length is then 1 to 9. Other values give a single pixel.
        const size_t run = (seed >> 28) % 3 == 0 ? 1 + (seed >> 20) % 9 : 1;
        // The second condition cuts the last run, so the result has exactly count pixels; a count
        // of 0 gives an empty vector.
        for (size_t index = 0; index < run && pixels.size() < count; ++index) {
            pixels.push_back(seed ^ 0x5A5A5A5Au);
        }
    }
    return pixels;
}

// What a stored pixel decodes to: 24 bits are opaque, 32 bits keep their alpha, grey is the
// stored byte in all three colours.
uint32_t ExpectedPixel(const TgaRecipe& picture, uint32_t pixel) {
    if (picture.bits == 8) {
        // The multiplication copies the low byte into the three colours: 0x5A becomes 0xFF5A5A5A.
        return 0xFF000000u | (pixel & 0xFFu) * 0x010101u;
    }
    return picture.bits == 24 ? 0xFF000000u | (pixel & 0xFFFFFFu) : pixel;
}

// A temporary string may be passed: it lives until the calling expression ends, which is after the
// decode has returned.
DecodeResult Decode(const std::string& bytes, Image* image) {
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return DecodeTga(stream, image);
}

// Compares the whole image, not just the overlap. A 21x13 picture in a 24x16 image must cover 21
// columns in rows 0 to 12 and none in rows 13 to 15, with kMaskColor in what is left. The recipe's
// pixels are read top row first whatever its origin, so both origins must give the same image. A
// failing ASSERT leaves this function only; the calling test goes on.
void ExpectPlaced(const TgaRecipe& picture, const Image& image) {
    const int32_t columns = std::min<int32_t>(picture.width, image.width);
    const int32_t rows = std::min<int32_t>(picture.height, image.height);
    ASSERT_EQ(image.coveredColumns.size(), static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        ASSERT_EQ(image.coveredColumns[static_cast<size_t>(y)], y < rows ? columns : 0) << y;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t expected =
                x < columns && y < rows
                    ? ExpectedPixel(picture, picture.pixels[static_cast<size_t>(y) * picture.width +
                                                            static_cast<size_t>(x)])
                    : kMaskColor;
            ASSERT_EQ(image.pixels[static_cast<size_t>(y * image.width + x)], expected)
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

TgaRecipe Picture(uint8_t imageType, uint8_t bits, bool topOrigin, uint16_t width,
                  uint16_t height) {
    TgaRecipe picture;
    picture.imageType = imageType;
    picture.bits = bits;
    picture.topOrigin = topOrigin;
    picture.width = width;
    picture.height = height;
    // Widening first keeps the product out of int, which two large 16-bit sizes would overflow.
    picture.pixels = TestPixels(size_t{width} * height);
    return picture;
}

// The picture is smaller than the image both ways, so nothing is cut. Types 10 and 11 are the
// run-length forms of 2 and 3, and the expected rule depends on the depth alone. The ID field
// moves the start of the pixel data by its length.
TEST(DecodeTga, ReadsTrueColourAndGreyPlainOrRunLengthFromEitherOrigin) {
    struct Case {
        uint8_t imageType;
        uint8_t bits;
        DrawRule rule;
    };
    const Case cases[] = {
        {2, 24, DrawRule::kMaskColor},   {10, 24, DrawRule::kMaskColor},
        {2, 32, DrawRule::kAlphaBlend},  {10, 32, DrawRule::kAlphaBlend},
        {3, 8, DrawRule::kGreyCoverage}, {11, 8, DrawRule::kGreyCoverage},
    };
    for (const Case& kind : cases) {
        for (const bool topOrigin : {false, true}) {
            for (const char* id : {"", "an ID field"}) {
                SCOPED_TRACE("type " + std::to_string(kind.imageType) + ", " +
                             std::to_string(kind.bits) + " bits, " +
                             (topOrigin ? "top" : "bottom") + " origin, ID [" + id + "]");
                TgaRecipe picture = Picture(kind.imageType, kind.bits, topOrigin, 21, 13);
                picture.id = id;
                // Real files give no alpha bits for 32-bit pictures; the alpha counts anyway.
                picture.alphaBits = 0;
                std::unique_ptr<Image> image = MakeImage(24, 16);
                const DecodeResult result = Decode(MakeTga(picture), image.get());
                ASSERT_EQ(result.status, DecodeStatus::kComplete) << result.reason;
                EXPECT_EQ(image->rule, kind.rule);
                ExpectPlaced(picture, *image);
            }
        }
    }
}

// The 40x9 picture is too wide for the 16x20 image but not too high: 24 pixels of each row have to
// be read past, in type 10 also where a packet crosses column 16, or the next row would start at
// the wrong place.
TEST(DecodeTga, PicturesLargerThanTheImageAreClipped) {
    for (const uint8_t imageType : {uint8_t{2}, uint8_t{10}}) {
        for (const bool topOrigin : {false, true}) {
            SCOPED_TRACE(std::to_string(imageType) + (topOrigin ? " top" : " bottom"));
            const TgaRecipe picture = Picture(imageType, 32, topOrigin, 40, 9);
            std::unique_ptr<Image> image = MakeImage(16, 20);
            ASSERT_EQ(Decode(MakeTga(picture), image.get()).status, DecodeStatus::kComplete);
            ExpectPlaced(picture, *image);
        }
    }
}

TEST(DecodeTga, OtherKindsAreRefusedAndLeaveTheImageAlone) {
    struct Case {
        const char* name;
        TgaRecipe picture;
        const char* reason;
    };
    std::vector<Case> cases;
    TgaRecipe mapped = Picture(1, 8, false, 4, 4);
    mapped.colorMapType = 1;
    mapped.colorMapLength = 16;
    cases.push_back({"colour-mapped", mapped, "colour map"});
    TgaRecipe mappedRle = mapped;
    mappedRle.imageType = 9;
    cases.push_back({"colour-mapped, run-length", mappedRle, "colour map"});
    // Type and depth are ones that decode otherwise, so the colour map is the only ground for
    // refusal.
    TgaRecipe trueColorWithMap = Picture(2, 24, false, 4, 4);
    trueColorWithMap.colorMapType = 1;
    trueColorWithMap.colorMapLength = 2;
    cases.push_back({"true colour carrying a colour map", trueColorWithMap, "colour map"});
    cases.push_back({"16 bits", Picture(2, 16, false, 4, 4), "16 bits"});
    cases.push_back({"15 bits", Picture(10, 15, false, 4, 4), "15 bits"});
    cases.push_back({"8-bit true colour", Picture(2, 8, false, 4, 4), "8 bits"});
    cases.push_back({"16-bit grey", Picture(3, 16, false, 4, 4), "16 bits"});
    cases.push_back({"no image data", Picture(0, 24, false, 4, 4), "image type 0"});
    cases.push_back({"black and white", Picture(32, 24, false, 4, 4), "image type 32"});
    TgaRecipe rightToLeft = Picture(2, 24, false, 4, 4);
    // In the descriptor byte, bit 4 means right to left; bits 6 and 7, of which 0x40 below sets
    // one, mean interleaving.
    rightToLeft.extraDescriptorBits = 0x10;
    cases.push_back({"right to left", rightToLeft, "right to left"});
    TgaRecipe interleaved = Picture(2, 24, false, 4, 4);
    interleaved.extraDescriptorBits = 0x40;
    cases.push_back({"interleaved", interleaved, "interleaved"});
    cases.push_back({"no width", Picture(2, 24, false, 0, 4), "no pixels"});
    cases.push_back({"more than 2^28 pixels", Picture(10, 32, false, 1, 1), "2^28"});
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::unique_ptr<Image> image = MakeImage(8, 8);
        // With a known fill, any pixel changed before the refusal shows up in the comparison
        // below.
        std::fill(image->pixels.begin(), image->pixels.end(), 0xFF123456u);
        std::string bytes = MakeTga(testCase.picture);
        // The expected reason also selects the case whose header is patched, so the two texts must
        // change together. The new size is little-endian, FF FF for 65535 and 01 40 for 16385. It
        // is passed as a C string, so a zero byte in it would end it early and shorten the header.
        if (testCase.reason == std::string("2^28")) {
            // A one-pixel file whose header claims 65535 x 16385 pixels.
            bytes.replace(12, 4, "\xFF\xFF\x01\x40");
        }
        const DecodeResult result = Decode(bytes, image.get());
        EXPECT_EQ(result.status, DecodeStatus::kRefused);
        EXPECT_NE(result.reason.find(testCase.reason), std::string::npos) << result.reason;
        EXPECT_EQ(image->pixels, std::vector<uint32_t>(64, 0xFF123456u));
        EXPECT_TRUE(image->coveredColumns.empty());
        EXPECT_EQ(image->rule, DrawRule::kMaskColor);
    }
}

TEST(DecodeTga, EveryCutOffFileIsRefused) {
    for (const uint8_t imageType : {uint8_t{2}, uint8_t{10}, uint8_t{3}, uint8_t{11}}) {
        // Types 2 and 10 leave 2 when divided by 8 and get 32 bits; 3 and 11 leave 3 and get 8
        // bits.
        TgaRecipe picture = Picture(imageType, imageType % 8 == 2 ? 32 : 8, false, 9, 5);
        picture.id = "id";
        const std::string good = MakeTga(picture);
        for (size_t length = 0; length < good.size(); ++length) {
            SCOPED_TRACE("type " + std::to_string(imageType) + ", " + std::to_string(length) +
                         " of " + std::to_string(good.size()) + " bytes");
            std::unique_ptr<Image> image = MakeImage(9, 5);
            const DecodeResult result = Decode(good.substr(0, length), image.get());
            ASSERT_EQ(result.status, DecodeStatus::kRefused);
            EXPECT_NE(result.reason.find("ends"), std::string::npos) << result.reason;
            // Holds for cuts in the middle of the pixel data too: rows decoded before the end was
            // met must not show in the image.
            ASSERT_EQ(image->pixels, std::vector<uint32_t>(45, kMaskColor));
        }
        // The uncut file decodes, so the refusals above come from the cut and not from the recipe.
        std::unique_ptr<Image> image = MakeImage(9, 5);
        EXPECT_EQ(Decode(good, image.get()).status, DecodeStatus::kComplete);
    }
}

// stb_image would read past the end as zeros and fill the whole claimed picture: a file too
// short for what its header claims, even in the densest packets, is refused before that.
TEST(DecodeTga, RunLengthFilesTooShortForTheirClaimAreRefusedFirst) {
    struct Case {
        uint8_t bits;
        uint16_t width, height;
        size_t dataBytes;  // Repeat packets of 128 pixels, as many as fit.
        bool enough;
    };
    // A packet of 128 pixels takes one byte plus one pixel. At 32 bits, 256x256 needs 512 packets
    // of 5 bytes, and one byte less is refused. At 24 bits, 129 pixels need two packets of 4
    // bytes, though the second has 127 pixels too many. The first case claims 266529277 pixels,
    // just under 2^28, so the size limit doesn't refuse it before the length check.
    const Case cases[] = {
        {8, 4099, 65023, 3, false},    {32, 256, 256, 512 * 5 - 1, false},
        {32, 256, 256, 512 * 5, true}, {24, 129, 1, 8, true},
        {24, 129, 1, 7, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.width) + "x" + std::to_string(testCase.height) +
                     " in " + std::to_string(testCase.dataBytes) + " bytes");
        // Keeps the 18-byte header of a one-pixel file; the size and the data are then written by
        // hand.
        std::string bytes =
            MakeTga(Picture(testCase.bits == 8 ? 11 : 10, testCase.bits, false, 1, 1))
                .substr(0, 18);
        bytes[12] = static_cast<char>(testCase.width & 0xFF);
        bytes[13] = static_cast<char>(testCase.width >> 8);
        bytes[14] = static_cast<char>(testCase.height & 0xFF);
        bytes[15] = static_cast<char>(testCase.height >> 8);
        const size_t packet = 1 + testCase.bits / 8;
        for (size_t at = 0; at < testCase.dataBytes; ++at) {
            // 0xFF is a repeat packet of 128 pixels: the high bit marks the repeat, the low seven
            // hold the count less one. The 0x40 bytes are the repeated pixel. Seven bytes at 24
            // bits thus end one byte short of the second packet.
            bytes.push_back(at % packet == 0 ? '\xFF' : '\x40');
        }
        std::unique_ptr<Image> image = MakeImage(4, 4);
        const DecodeResult result = Decode(bytes, image.get());
        if (testCase.enough) {
            EXPECT_EQ(result.status, DecodeStatus::kComplete) << result.reason;
        } else {
            EXPECT_EQ(result.status, DecodeStatus::kRefused);
            // The whole text is compared, so a refusal on other grounds doesn't pass.
            EXPECT_EQ(result.reason, "the TGA ends early");
        }
    }
}

}  // namespace
