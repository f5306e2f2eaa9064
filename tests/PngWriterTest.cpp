// Pictures written as PNG: read back with libpng's own simplified reader, every pixel, in both
// colour types; and a sink that refuses the bytes ends the writing with a failure.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/DrawRules.h"
#include "render/PngWriter.h"
#include "RenderPageWriters.h"

namespace {

// Pixels that do not repeat, so that no filter or compression makes much of them.
Canvas PatternCanvas(int32_t width, int32_t height) {
    Canvas canvas = MakeCanvas(width, height, 0);
    uint32_t seed = 12345;
    for (uint32_t& pixel : canvas.pixels) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        pixel = seed;
    }
    return canvas;
}

TEST(WritePng, WritesEveryPixelAsRgbOrRgba) {
    const Canvas canvas = PatternCanvas(37, 23);
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        std::string error;
        const std::string file = EncodePngToMemory(canvas, withAlpha, error);
        ASSERT_FALSE(file.empty()) << error;
        const PngPixels read = ReadPngPixels(file);
        const std::vector<uint32_t>& pixels = read.pixels;
        EXPECT_EQ(read.width, 37);
        EXPECT_EQ(read.height, 23);
        EXPECT_EQ(read.hasAlpha, withAlpha);
        ASSERT_EQ(pixels.size(), canvas.pixels.size());
        for (size_t index = 0; index < pixels.size(); ++index) {
            const uint32_t expected =
                withAlpha ? canvas.pixels[index] : canvas.pixels[index] | 0xFF000000u;
            ASSERT_EQ(pixels[index], expected) << index;
        }
        // No colour-space chunk: the samples are what was drawn.
        EXPECT_EQ(file.find("sRGB"), std::string::npos);
        EXPECT_EQ(file.find("gAMA"), std::string::npos);
    }
}

// A large picture goes to the sink in several pieces, which make up the file.
TEST(WritePng, HandsTheFileOverInPieces) {
    Canvas canvas = PatternCanvas(700, 900);
    std::string error;
    const std::string whole = EncodePngToMemory(canvas, true, error);
    std::vector<size_t> pieces;
    std::string joined;
    const PngSink sink = [&](std::string_view bytes) {
        pieces.push_back(bytes.size());
        joined.append(bytes);
        return true;
    };
    ASSERT_TRUE(WritePng(canvas, true, sink, error)) << error;
    EXPECT_EQ(joined, whole);
    EXPECT_GT(pieces.size(), 1u);
}

TEST(WritePng, FailsWhenTheSinkRefusesOrThePictureHasNoPixels) {
    const Canvas canvas = PatternCanvas(700, 900);
    int calls = 0;
    const PngSink refusing = [&calls](std::string_view) {
        ++calls;
        return false;
    };
    std::string error;
    EXPECT_FALSE(WritePng(canvas, true, refusing, error));
    EXPECT_EQ(calls, 1);  // Nothing more is written once a piece is refused.
    EXPECT_EQ(error, "the file could not be written");
    const PngSink throwing = [](std::string_view) -> bool { throw std::bad_alloc(); };
    EXPECT_FALSE(WritePng(canvas, true, throwing, error));
    EXPECT_FALSE(WritePng(Canvas{}, false, refusing, error));
    EXPECT_EQ(error, "the picture has no pixels");
}

}  // namespace
