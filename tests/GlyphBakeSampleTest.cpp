// The bundled sample font, read with glyphview's own reader: the demo's lines must fit the
// 640-pixel window and every character they use must have a glyph.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSampleDir = fs::path(GLYPHVIEW_SOURCE_DIR) / "sample";

class BundledSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ReadDescriptorFile(font_, (kSampleDir / "bmfont_vegur.fnt").string()));
    }
    BitmapFont font_;
};

TEST_F(BundledSample, EveryDemoLineFitsTheWindow) {
    // The demo draws these from x = 10, pen-wise, without kerning.
    const std::string lines[] = {
        "bmfont_vegur.fnt",
        "Hello World ! 0123456789",
        " ! #$%&'()*+,-/\\0123456789:;<=>?",
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
        "`abcdefghijklmnopqrstuvwxyz{|}~",
        "The quick brown fox jumps over the lazy dog",
        "Push Any Key",
    };
    for (const std::string& line : lines) {
        int64_t pen = 10;
        for (const char byte : line) {
            const auto code = static_cast<unsigned char>(byte);
            ASSERT_LE(code, UpperBound(font_.glyphs)) << line;
            const GlyphInfo& glyph = font_.glyphs[code];
            ASSERT_EQ(glyph.id, code) << "no glyph for " << byte << " in " << line;
            pen += glyph.xadvance;
        }
        EXPECT_LE(pen, 640) << line;
    }
    // Eight lines at a step of size + 2, the last one whole, stay inside the 480 rows.
    EXPECT_LE(10 + 7 * (font_.size + 2) + font_.lineHeight, 480);
}

TEST_F(BundledSample, DescribesOnePageThatIsThere) {
    EXPECT_EQ(font_.charsCountReal, font_.charsCount);
    EXPECT_EQ(font_.kerningsCountReal, font_.kerningsCount);
    for (int32_t code = 32; code <= 126; ++code) {
        ASSERT_LE(code, UpperBound(font_.glyphs));
        EXPECT_EQ(font_.glyphs[code].id, code);
        EXPECT_GT(font_.glyphs[code].xadvance, 0) << code;
    }
    EXPECT_GT(font_.size, 0);
    EXPECT_GE(font_.lineHeight, font_.size);
    EXPECT_GT(font_.base, 0);
    EXPECT_LT(font_.base, font_.lineHeight);
    ASSERT_GT(font_.pageFile.size(), 4u);
    // glyphview looks for the file value less its last four bytes, then ".bmp".
    const std::string bmpName = font_.pageFile.substr(0, font_.pageFile.size() - 4) + ".bmp";
    const fs::path bmp = kSampleDir / bmpName;
    ASSERT_TRUE(fs::exists(bmp)) << bmp;
    EXPECT_EQ(fs::file_size(bmp),
              54u + 4u * static_cast<uint64_t>(font_.scaleW) * static_cast<uint64_t>(font_.scaleH));
    for (const GlyphInfo& glyph : font_.glyphs) {
        EXPECT_LE(glyph.x + glyph.width, font_.scaleW) << glyph.id;
        EXPECT_LE(glyph.y + glyph.height, font_.scaleH) << glyph.id;
    }
}

}  // namespace
