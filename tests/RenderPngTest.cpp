/*
 * Checks the PNG decoder against pixels worked out from the very samples each file was built from.
 * RandomPicture makes a repeatable recipe, MakePng turns it into a file, Decode runs the decoder,
 * and ExpectPlaced compares every image pixel with ExpectedPixel. The failure tests start from an
 * image filled by MarkedImage and use ExpectFailureLeftImage to see that a refused file leaves no
 * trace. The marker colour, rule and coverage values of those two helpers must therefore stay the
 * same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/ByteStream.h"
#include "render/Image.h"
#include "render/Png.h"
#include "RenderPageWriters.h"

namespace {

// Samples per pixel; it has to agree with the order in which MakePng takes the samples, or every
// expected pixel shifts.
int ChannelsOf(int colorType) {
    return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
}

// A sample of the bit depth as 8 bits: 16-bit samples keep their high byte, smaller ones scale
// by 255 / (2^bits - 1).
uint32_t To8Bits(uint32_t sample, int bitDepth) {
    if (bitDepth == 16) {
        return sample >> 8;
    }
    // The division is exact at 1, 2, 4 and 8 bits, so rounding plays no part: 5 of 4 bits gives 5
    // * 255 / 15 = 85, and 2 of 2 bits gives 170.
    return sample * 255 / ((1u << bitDepth) - 1);
}

// The pixel the rules give for one pixel of the picture, worked out from its samples.
uint32_t ExpectedPixel(const PngRecipe& picture, size_t pixel) {
    const size_t channels = static_cast<size_t>(ChannelsOf(picture.colorType));
    // Samples lie pixel by pixel with the channels side by side: channel 1 of pixel 2 in an RGB
    // picture is sample 7.
    const auto sample = [&](size_t channel) {
        return uint32_t{picture.samples[pixel * channels + channel]};
    };
    const auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return a << 24 | r << 16 | g << 8 | b;
    };
    // The transparent colour is compared with the raw samples, before they are cut to 8 bits. At
    // 16 bits two colours may share their high bytes, and only the exact one is clear.
    const auto& key = picture.transparentColor;
    switch (picture.colorType) {
        case 0: {
            const uint32_t grey = To8Bits(sample(0), picture.bitDepth);
            const bool clear = key.has_value() && sample(0) == (*key)[0];
            return argb(clear ? 0 : 255, grey, grey, grey);
        }
        case 2: {
            const bool clear = key.has_value() && sample(0) == (*key)[0] &&
                               sample(1) == (*key)[1] && sample(2) == (*key)[2];
            return argb(clear ? 0 : 255, To8Bits(sample(0), picture.bitDepth),
                        To8Bits(sample(1), picture.bitDepth), To8Bits(sample(2), picture.bitDepth));
        }
        case 3: {
            // An index is used as it is, not scaled by the depth, and must lie within the palette;
            // the entries have 8 bits at every depth.
            const size_t index = sample(0);
            const auto& entry = picture.palette[index];
            // A tRNS chunk may be shorter than the palette, and the entries it does not reach are
            // opaque.
            const uint32_t alpha =
                index < picture.paletteAlpha.size() ? picture.paletteAlpha[index] : 255;
            return argb(alpha, entry[0], entry[1], entry[2]);
        }
        case 4: {
            const uint32_t grey = To8Bits(sample(0), picture.bitDepth);
            return argb(To8Bits(sample(1), picture.bitDepth), grey, grey, grey);
        }
        default:
            return argb(To8Bits(sample(3), picture.bitDepth), To8Bits(sample(0), picture.bitDepth),
                        To8Bits(sample(1), picture.bitDepth), To8Bits(sample(2), picture.bitDepth));
    }
}

// The rule follows from what the file declares, not from its pixels: an alpha channel or a tRNS
// chunk means blending even if every pixel happens to be opaque. Only then does grey differ from
// colour.
DrawRule ExpectedRule(const PngRecipe& picture) {
    if (picture.colorType == 4 || picture.colorType == 6 || picture.transparentColor.has_value() ||
        !picture.paletteAlpha.empty()) {
        return DrawRule::kAlphaBlend;
    }
    return picture.colorType == 0 ? DrawRule::kGreyCoverage : DrawRule::kMaskColor;
}

// A picture of random samples within the depth; with transparency, the first pixel's colour is
// the transparent one and comes back at every seventh pixel.
PngRecipe RandomPicture(int colorType, int bitDepth, bool interlaced, bool transparency,
                        uint32_t width, uint32_t height) {
    PngRecipe picture;
    picture.width = width;
    picture.height = height;
    picture.colorType = colorType;
    picture.bitDepth = bitDepth;
    picture.interlaced = interlaced;
    // Seeded from the kind of picture alone, so a failing case gives the same samples on every
    // run.
    uint32_t seed = static_cast<uint32_t>(colorType * 131 + bitDepth * 7 + interlaced);
    // The low bits of such a generator repeat after a few steps, so the lowest eight are dropped;
    // the 24 left still cover the 65536 levels of a 16-bit sample.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const size_t channels = static_cast<size_t>(ChannelsOf(colorType));
    const uint32_t levels = colorType == 3 ? (1u << bitDepth) : (1u << bitDepth);
    // The palette gets an entry for each value an index can take, 16 at 4 bits, so no random index
    // can fall outside it.
    if (colorType == 3) {
        for (uint32_t entry = 0; entry < levels; ++entry) {
            picture.palette.push_back({static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
                                       static_cast<uint8_t>(next())});
        }
        if (transparency) {
            // Fewer alpha values than entries: the rest are opaque.
            for (uint32_t entry = 0; entry < std::max(1u, levels / 2); ++entry) {
                picture.paletteAlpha.push_back(static_cast<uint8_t>(next()));
            }
        }
    }
    for (size_t index = 0; index < size_t{width} * height * channels; ++index) {
        picture.samples.push_back(static_cast<uint16_t>(next() % levels));
    }
    // Palette pictures got their alpha above, and colour types 4 and 6 carry their own, for which
    // PNG allows no tRNS chunk.
    if (transparency && (colorType == 0 || colorType == 2)) {
        std::array<uint16_t, 3> key = {picture.samples[0], 0, 0};
        if (colorType == 2) {
            key = {picture.samples[0], picture.samples[1], picture.samples[2]};
        }
        picture.transparentColor = key;
        // Pixel 0 is the key itself, so copies start at pixel 7. Without them a random 16-bit
        // colour would hardly ever come up twice.
        for (size_t pixel = 7; pixel < size_t{width} * height; pixel += 7) {
            for (size_t channel = 0; channel < channels; ++channel) {
                picture.samples[pixel * channels + channel] = key[channel];
            }
        }
        if (bitDepth == 16) {
            // Only the full 16 bits are transparent: the same high byte is not.
            picture.samples[channels * 3] = static_cast<uint16_t>(key[0] ^ 0x0001);
        }
    }
    return picture;
}

std::unique_ptr<Image> ImageOf(int32_t width, int32_t height) {
    std::unique_ptr<Image> image = MakeImage(width, height);
    return image;
}

DecodeResult Decode(const std::string& bytes, Image* image) {
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return DecodePng(stream, image);
}

// The picture lands at the top left of the image, clipped to it; the rest keeps the mask colour
// and is not covered.
void ExpectPlaced(const PngRecipe& picture, const Image& image) {
    const int32_t columns = std::min<int32_t>(static_cast<int32_t>(picture.width), image.width);
    const int32_t rows = std::min<int32_t>(static_cast<int32_t>(picture.height), image.height);
    // Checked first because the loop indexes this vector by row. A failed ASSERT leaves only this
    // function, so the calling test goes on.
    ASSERT_EQ(image.coveredColumns.size(), static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        ASSERT_EQ(image.coveredColumns[static_cast<size_t>(y)], y < rows ? columns : 0) << y;
        for (int32_t x = 0; x < image.width; ++x) {
            // The picture is indexed by its own width and the image by the image's. With 20
            // columns clipped to 8, the first pixel of row 1 is number 20 in the picture but
            // number 8 in the image.
            const uint32_t expected =
                x < columns && y < rows
                    ? ExpectedPixel(picture,
                                    static_cast<size_t>(y) * picture.width + static_cast<size_t>(x))
                    : kMaskColor;
            ASSERT_EQ(image.pixels[static_cast<size_t>(y * image.width + x)], expected)
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

struct KindCase {
    int colorType;
    int bitDepth;
};

// The fifteen pairs of colour type and bit depth that PNG permits; palette pictures stop at 8
// bits, and RGB or alpha needs at least 8.
constexpr KindCase kEveryKind[] = {
    {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
    {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16},
};

TEST(DecodePng, EveryColourTypeDepthAndInterlaceGivesEightBitSamplesAndItsRule) {
    for (const KindCase kind : kEveryKind) {
        for (const bool interlaced : {false, true}) {
            // PNG forbids a tRNS chunk where there is an alpha channel, so types 4 and 6 run only
            // without one.
            const bool canBeKeyed =
                kind.colorType == 0 || kind.colorType == 2 || kind.colorType == 3;
            for (const bool transparency : {false, true}) {
                if (transparency && !canBeKeyed) {
                    continue;
                }
                SCOPED_TRACE("colour type " + std::to_string(kind.colorType) + ", " +
                             std::to_string(kind.bitDepth) + " bits" +
                             (interlaced ? ", interlaced" : "") + (transparency ? ", tRNS" : ""));
                // With 13 columns a row of 1-bit samples ends in the middle of its second byte,
                // and 13 x 11 is large enough that all seven interlace passes hold pixels.
                const PngRecipe picture =
                    RandomPicture(kind.colorType, kind.bitDepth, interlaced, transparency, 13, 11);
                const std::string png = MakePng(picture);
                ASSERT_FALSE(png.empty());
                // Three columns and one row more than the picture, so the part that must keep the
                // mask colour is checked as well.
                std::unique_ptr<Image> image = ImageOf(16, 12);
                const DecodeResult result = Decode(png, image.get());
                ASSERT_EQ(result.status, DecodeStatus::kComplete) << result.reason;
                EXPECT_EQ(image->rule, ExpectedRule(picture));
                ExpectPlaced(picture, *image);
            }
        }
    }
}

TEST(DecodePng, GammaAndColourSpaceChunksAreIgnored) {
    // One kind each with 16-bit samples, grey samples and palette entries, since colour correction
    // would reach each of them by another way.
    for (const KindCase kind : {KindCase{6, 16}, KindCase{0, 8}, KindCase{3, 4}}) {
        SCOPED_TRACE(kind.colorType);
        PngRecipe picture = RandomPicture(kind.colorType, kind.bitDepth, false, false, 7, 5);
        picture.colorSpaceChunks = true;
        std::string png = MakePng(picture);
        // Makes sure the chunks are really in the file; otherwise the test would pass with nothing
        // to ignore.
        for (const char* chunk : {"gAMA", "cHRM", "sRGB", "iCCP"}) {
            ASSERT_NE(FindPngChunk(png, chunk), std::string::npos) << chunk;
        }
        std::unique_ptr<Image> image = ImageOf(7, 5);
        ASSERT_EQ(Decode(png, image.get()).status, DecodeStatus::kComplete);
        ExpectPlaced(picture, *image);

        // Not even a broken checksum on such a chunk matters: it is passed over.
        png[FindPngChunk(png, "gAMA") + 12] ^= 0x5A;
        // A new image, so that pixels left from the first decode cannot pass for the result of the
        // second.
        image = ImageOf(7, 5);
        ASSERT_EQ(Decode(png, image.get()).status, DecodeStatus::kComplete);
        ExpectPlaced(picture, *image);
    }
}

TEST(DecodePng, PicturesLargerThanTheImageAreClipped) {
    struct Case {
        uint32_t width, height;
        int32_t imageWidth, imageHeight;
    };
    // Too wide, too tall, too large both ways, and smaller than the image. The first is also
    // shorter than its image: 8 columns are covered in rows 0 to 8 and none in rows 9 to 15.
    const Case cases[] = {{20, 9, 8, 16}, {5, 30, 8, 8}, {33, 33, 10, 7}, {1, 1, 3, 2}};
    for (const Case& size : cases) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " into " +
                         std::to_string(size.imageWidth) + "x" + std::to_string(size.imageHeight) +
                         (interlaced ? ", interlaced" : ""));
            const PngRecipe picture =
                RandomPicture(6, 8, interlaced, false, size.width, size.height);
            std::unique_ptr<Image> image = ImageOf(size.imageWidth, size.imageHeight);
            ASSERT_EQ(Decode(MakePng(picture), image.get()).status, DecodeStatus::kComplete);
            ExpectPlaced(picture, *image);
        }
    }
}

// The image a failed decode must leave: the overlap, which starts in the mask colour as every
// page image does, in the mask colour again whatever was written there; the rest, the rule and
// the coverage as they were.
void ExpectFailureLeftImage(const Image& image, int32_t overlapWidth, int32_t overlapHeight) {
    // Expects an image from MarkedImage with the same overlap: outside it the marker colour must
    // still stand, which shows that nothing was written past the picture's edge.
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool overlap = x < overlapWidth && y < overlapHeight;
            ASSERT_EQ(image.pixels[static_cast<size_t>(y * image.width + x)],
                      overlap ? kMaskColor : 0xFF123456u)
                << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(image.rule, DrawRule::kGreyCoverage);
    EXPECT_EQ(image.coveredColumns, std::vector<int32_t>(static_cast<size_t>(image.height), 2));
}

// A 12 x 10 image whose overlap keeps what MakeImage gave it, while the rest gets the marker
// colour. An overlap of 0 x 0 marks all 120 pixels.
std::unique_ptr<Image> MarkedImage(int32_t overlapWidth, int32_t overlapHeight) {
    std::unique_ptr<Image> image = ImageOf(12, 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            if (x >= overlapWidth || y >= overlapHeight) {
                image->pixels[static_cast<size_t>(y * 12 + x)] = 0xFF123456u;
            }
        }
    }
    // Values that a finished decode of the pictures used here would replace, so a rule or coverage
    // set too early shows up.
    image->rule = DrawRule::kGreyCoverage;
    image->coveredColumns.assign(10, 2);
    return image;
}

TEST(DecodePng, CorruptFilesAreRefusedWithLibpngsReason) {
    for (const bool interlaced : {false, true}) {
        const PngRecipe picture = RandomPicture(6, 8, interlaced, false, 9, 7);
        const std::string good = MakePng(picture);
        const size_t header = FindPngChunk(good, "IHDR");
        const size_t data = FindPngChunk(good, "IDAT");
        ASSERT_NE(data, std::string::npos);
        // Only the low two bytes of the length are read, which is enough for an IDAT below 65536
        // bytes; these pictures have 9 * 7 * 4 = 252 bytes of samples.
        const uint32_t dataLength =
            static_cast<uint32_t>(static_cast<unsigned char>(good[data + 2])) << 8 |
            static_cast<unsigned char>(good[data + 3]);
        struct Case {
            const char* name;
            std::string bytes;
        };
        std::vector<Case> cases;
        std::string badDataCrc = good;
        // The checksum follows the 8 bytes of length and type and the data; one flipped bit is
        // enough to make it wrong.
        badDataCrc[data + 8 + dataLength] ^= 0x01;
        cases.push_back({"bad IDAT checksum", badDataCrc});
        std::string badHeaderCrc = good;
        badHeaderCrc[header + 8 + 13] ^= 0x80;
        cases.push_back({"bad IHDR checksum", badHeaderCrc});
        std::string badDepth = good;
        // Depth and colour type follow width and height, 16 bytes into the chunk. The four bytes
        // written also set compression and filter to 0 and leave the interlace byte alone. The
        // checksum is renewed, so the depth itself must cause the refusal.
        PatchPngChunk(badDepth, header, header + 16, 0x03060000u);  // Depth 3, RGBA.
        cases.push_back({"bit depth 3", badDepth});
        std::string noWidth = good;
        PatchPngChunk(noWidth, header, header + 8, 0);
        cases.push_back({"width 0", noWidth});
        std::string badDeflate = good;
        // The chunk's checksum matches the damaged bytes, so the error can only come out while the
        // data is being unpacked, when rows may already have been written.
        PatchPngChunk(badDeflate, data, data + 8 + dataLength / 2, 0xDEADBEEFu);
        cases.push_back({"damaged compressed data", badDeflate});
        std::string noData = good;
        // The 12 bytes are length, type and checksum, so the chunk goes as a whole and the file
        // stays well-formed around the gap.
        noData.erase(data, 12 + dataLength);
        cases.push_back({"no IDAT", noData});
        for (const Case& testCase : cases) {
            SCOPED_TRACE(std::string(testCase.name) + (interlaced ? ", interlaced" : ""));
            // The picture is 9 x 7 and fits inside the image, so all of it is overlap.
            std::unique_ptr<Image> image = MarkedImage(9, 7);
            const DecodeResult result = Decode(testCase.bytes, image.get());
            EXPECT_EQ(result.status, DecodeStatus::kRefused);
            // rfind with position 0 matches only at the start. The prefix has five characters, so
            // the next check asks for some text after it.
            EXPECT_EQ(result.reason.rfind("PNG: ", 0), 0u) << result.reason;
            EXPECT_GT(result.reason.size(), 5u);
            ExpectFailureLeftImage(*image, 9, 7);
        }
    }
}

TEST(DecodePng, EveryCutOffFileIsRefused) {
    for (const bool interlaced : {false, true}) {
        // RGB with 16-bit samples and a tRNS chunk, so the cuts also fall inside a chunk between
        // header and data.
        const std::string good = MakePng(RandomPicture(2, 16, interlaced, true, 9, 7));
        // Runs from the empty file to one that lacks only its last byte. The longest cuts fall in
        // the closing IEND chunk, after all pixel data, so having every row is not enough for a
        // file to be taken.
        for (size_t length = 0; length < good.size(); ++length) {
            SCOPED_TRACE(std::to_string(length) + " of " + std::to_string(good.size()) + " bytes" +
                         (interlaced ? ", interlaced" : ""));
            std::unique_ptr<Image> image = MarkedImage(9, 7);
            const DecodeResult result = Decode(good.substr(0, length), image.get());
            ASSERT_EQ(result.status, DecodeStatus::kRefused);
            ExpectFailureLeftImage(*image, 9, 7);
        }
    }
}

TEST(DecodePng, PicturesOfMoreThan2To28PixelsAreRefusedFromTheirHeader) {
    // reason is a part of the text the refusal must hold, which tells the two limits apart. 16384
    // x 16385 is 268451840 pixels against 268435456 for 2^28, while 2000000 x 1 is far below that
    // and fails only on its width.
    struct Case {
        uint32_t width, height;
        const char* reason;
    };
    // 2^28 pixels themselves would be taken; one more row is not. libpng's own limit of a
    // million pixels a side refuses the rest.
    const Case cases[] = {{16384, 16385, "2^28"},
                          {65536, 4097, "2^28"},
                          {1000000, 269, "2^28"},
                          {2000000, 1, "IHDR"}};
    // A real file of 4 x 4 pixels whose header alone is changed, so the test needs no huge data.
    const std::string good = MakePng(RandomPicture(6, 8, false, false, 4, 4));
    const size_t header = FindPngChunk(good, "IHDR");
    for (const Case& size : cases) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::string claim = good;
        // Width and height lie 8 and 12 bytes into the chunk; each patch renews the checksum, so
        // the file is not refused for that instead.
        PatchPngChunk(claim, header, header + 8, size.width);
        PatchPngChunk(claim, header, header + 12, size.height);
        // No overlap is left out here: every pixel carries the marker, so even a reset to the mask
        // colour would be noticed.
        std::unique_ptr<Image> image = MarkedImage(0, 0);
        const DecodeResult result = Decode(claim, image.get());
        EXPECT_EQ(result.status, DecodeStatus::kRefused);
        EXPECT_NE(result.reason.find(size.reason), std::string::npos) << result.reason;
        // Refused before a row was read: nothing was written at all.
        EXPECT_EQ(image->pixels, std::vector<uint32_t>(120, 0xFF123456u));
    }
}

}  // namespace
