// glyphbake --sdf: distance fields from FreeType's SDF renderer, in the pages glyphview reads
// and with the descriptor's distanceField line, against FreeType's own bitmaps; and the options
// a distance field cannot go with.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "render/GraphicsScreen.h"
#include "render/Image.h"
#include "render/PageDecoders.h"
#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// Runs the glyphbake binary with --sdf and compares the pages it writes, pixel by pixel, with
// fields that FreeType renders inside the test. Bake runs the tool and loads the descriptor and
// first page into the fixture's members; PixelAt and ExpectFreeTypesFields read those, so Bake has
// to come first in a test. The refusal tests call RunBake directly and check the exit status, the
// exact error text and that no output is left.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Returns the result unchecked, so the same helper serves bakes that must succeed and those that
// must be refused.
ProcessResult RunBake(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GLYPHBAKE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

// FreeType's SDF bitmap of one character at the size and spread, as glyphbake asks for it.
struct SdfBitmap {
    int32_t width = 0;
    int32_t height = 0;
    // Pixels from the pen position to the bitmap's left edge; top counts upwards from the baseline
    // to its first row.
    int32_t left = 0;
    int32_t top = 0;
    // Rows follow one another without padding, so the value at a row and column is at row * width
    // + column.
    std::vector<uint8_t> distances;
};

// A failure at any FreeType step after this gives a result with no distances, which
// ExpectFreeTypesFields rejects before comparing anything.
SdfBitmap FreeTypeSdf(uint32_t code, int32_t size, FT_Int spread) {
    SdfBitmap result;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return result;
    }
    // The spread is a property of the library's sdf module, not an argument of the render call, so
    // it is set before the glyph is rendered. It is how many pixels the field reaches to each side
    // of the contour.
    FT_Property_Set(library, "sdf", "spread", &spread);
    // Each call needs the one before it, and the chain stops at the first error. A width of 0
    // makes FreeType use the height for both.
    if (FT_New_Face(library, kDejaVuSans, 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0 &&
        FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0) {
        // The bitmap belongs to the face's glyph slot, so its values are copied out before the
        // face is released.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        result.width = static_cast<int32_t>(bitmap.width);
        result.height = static_cast<int32_t>(bitmap.rows);
        result.left = face->glyph->bitmap_left;
        result.top = face->glyph->bitmap_top;
        for (int32_t row = 0; row < result.height; ++row) {
            for (int32_t column = 0; column < result.width; ++column) {
                // Steps by pitch, the distance in bytes between rows, which can be larger than the
                // width when rows are padded.
                result.distances.push_back(bitmap.buffer[row * bitmap.pitch + column]);
            }
        }
    }
    // The face stays null if the font could not be opened. It is released before the library that
    // made it.
    if (face != nullptr) {
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

class GlyphBakeSdf : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDejaVuSans)) {
            GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
        }
    }

    // Bakes A-Z at 24 pixels with a range of 8 into the page format, and reads the font and its
    // first page back as glyphview does.
    void Bake(const std::string& image, const std::string& format = "text") {
        // The --sdf value is the whole range across the contour, so 8 stands for 4 pixels outside
        // and 4 inside.
        const ProcessResult result =
            RunBake({kDejaVuSans, (dir_.path() / "field.fnt").string(), "--size", "24", "--chars",
                     "65-90", "--sdf", "8", "--image", image, "--format", format});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        ASSERT_TRUE(ReadDescriptorFile(font_, (dir_.path() / "field.fnt").string()));
        // The page's name comes from the descriptor just read, so a wrong name there fails here
        // too.
        DecodedPage decoded =
            ReadPageFile((dir_.path() / font_.pageFile).string(), font_.scaleW, font_.scaleH);
        ASSERT_NE(decoded.image, nullptr) << decoded.reason;
        // Handed over through a member because gtest's fatal assertions work only in functions
        // that return void.
        page_ = std::move(decoded.image);
    }

    uint32_t PixelAt(int32_t x, int32_t y) const {
        return page_->pixels[static_cast<size_t>(y) * static_cast<size_t>(page_->width) +
                             static_cast<size_t>(x)];
    }

    // Every pixel of the glyph's rectangle holds FreeType's distance, by the page's own channel;
    // its metrics place FreeType's bitmap, grown by the spread, as for coverage.
    void ExpectFreeTypesFields(bool inAlpha) {
        for (const uint32_t code : {uint32_t{'A'}, uint32_t{'O'}, uint32_t{'W'}}) {
            SCOPED_TRACE(code);
            // The spread is half of the baked range of 8.
            const SdfBitmap sdf = FreeTypeSdf(code, 24, 4);
            // Without this, a failed reference render would show up only as a puzzling size
            // mismatch.
            ASSERT_FALSE(sdf.distances.empty());
            const GlyphInfo& glyph = font_.glyphs[code];
            ASSERT_EQ(glyph.width, sdf.width);
            ASSERT_EQ(glyph.height, sdf.height);
            EXPECT_EQ(glyph.xoffset, sdf.left);
            // The descriptor counts down from the top of the line and FreeType counts up from the
            // baseline, so the two add up to the base: with a base of 23 and a top of 20, yoffset
            // is 3.
            EXPECT_EQ(glyph.yoffset + sdf.top, font_.base);
            bool inside = false;
            for (int32_t row = 0; row < glyph.height; ++row) {
                for (int32_t column = 0; column < glyph.width; ++column) {
                    const uint32_t pixel = PixelAt(glyph.x + column, glyph.y + row);
                    const uint32_t distance =
                        sdf.distances[static_cast<size_t>(row * sdf.width + column)];
                    // Values above 128 lie inside the contour. Requiring at least one rules out a
                    // match between two fields that are outside throughout.
                    inside = inside || distance > 128;
                    // A distance of 200, or 0xC8, is 0xC8FFFFFF in an alpha page and 0xFFC8C8C8 in
                    // a grey one. Multiplying by 0x010101 copies the byte into all three colours
                    // without a carry, as it is at most 255.
                    const uint32_t expected =
                        inAlpha ? distance << 24 | 0xFFFFFFu : 0xFF000000u | distance * 0x010101u;
                    // Fatal, so a wrong field reports its first bad pixel and not hundreds of
                    // them.
                    ASSERT_EQ(pixel, expected) << "column " << column << ", row " << row;
                }
            }
            EXPECT_TRUE(inside) << "the field's inside is above 128";
        }
    }

    // gtest builds a new fixture for each test, so every test starts with a directory of its own.
    TempDir dir_;
    BitmapFont font_;
    std::unique_ptr<Image> page_;
};

TEST_F(GlyphBakeSdf, BakesFreeTypesFieldAsGreyInABmpPage) {
    Bake("bmp");
    EXPECT_EQ(font_.fieldType, "sdf");
    EXPECT_EQ(font_.distanceRange, 8);
    EXPECT_EQ(PixelAt(0, 0), 0xFF000000u) << "between the glyphs: far outside, no mask colour";
    ExpectFreeTypesFields(false);
    // The raw text is searched with a newline at both ends, so the line must hold exactly these
    // two fields.
    const std::string descriptor = ReadFileBytes(dir_.path() / "field.fnt");
    EXPECT_NE(descriptor.find("\ndistanceField fieldType=sdf distanceRange=8\n"),
              std::string::npos);
}

TEST_F(GlyphBakeSdf, BakesItAsTheAlphaOfWhiteInPngAndTgaPagesInEveryForm) {
    for (const char* image : {"png", "tga"}) {
        SCOPED_TRACE(image);
        // The second pass writes the same descriptor name and replaces the font and page held from
        // the first.
        Bake(image, "xml");
        EXPECT_EQ(font_.fieldType, "sdf");
        EXPECT_EQ(font_.distanceRange, 8);
        EXPECT_EQ(page_->rule, DrawRule::kAlphaBlend);
        // Far outside is distance 0, which in these pages means fully transparent.
        EXPECT_EQ(PixelAt(0, 0) >> 24, 0u);
        ExpectFreeTypesFields(true);
    }
}

TEST_F(GlyphBakeSdf, RefusesWhatADistanceFieldCannotHave) {
    const std::string out = (dir_.path() / "x.fnt").string();
    // An even range halves to a whole spread, 8 to 4, which 7 does not; 2 and 66 lie just beyond
    // the two limits. The last row puts --backdrop before --sdf, so the conflict has to be found
    // in either order.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--sdf", "7"}, "bad value \"7\" for --sdf: an even number from 4 to 64"},
        {{"--sdf", "2"}, "bad value \"2\" for --sdf: an even number from 4 to 64"},
        {{"--sdf", "66"}, "bad value \"66\" for --sdf: an even number from 4 to 64"},
        {{"--sdf", "8", "--format", "binary"},
         "the binary form cannot carry a distance field: use --format text, xml or json"},
        {{"--sdf", "8", "--foreground", "FF0000"},
         "--sdf pages hold distances, not colours: --foreground does not apply"},
        {{"--backdrop", "000000", "--sdf=8"},
         "--sdf pages hold distances, not colours: --backdrop does not apply"},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> arguments = {kDejaVuSans, out};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProcessResult result = RunBake(arguments);
        // Status 2 is for arguments that cannot be used; glyphs that do not fit end with 1 in the
        // test further down.
        EXPECT_EQ(result.exitStatus, 2) << testCase.message;
        EXPECT_EQ(result.standardError,
                  "glyphbake: " + testCase.message + "\nTry 'glyphbake --help'.\n");
    }
    // One check after the loop covers every case, since they all name the same output file.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace

namespace {

// Distance fields that cannot fit are refused from the glyphs' outlines, before any field is
// made: in the memory of the outlines (a bake that made the fields first peaked at 297 MB),
// with the refusal a bake without fields gives, and nothing left.
TEST_F(GlyphBakeSdf, FieldsThatCannotFitAreRefusedBeforeAnyIsMade) {
    // The first case fails on the total, more than 16 pages, and the second on a single page being
    // too small. A range of 64 widens each glyph by 32 pixels on every side.
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--size", "1024", "--sdf", "64", "--page", "4096x4096"},
         "glyphbake: the glyphs do not fit 16 pages of 4096x4096 at size 1024\n"},
        {{"--size", "1024", "--sdf", "64", "--page", "512x512"},
         "glyphbake: the glyphs do not fit a 512x512 page at size 1024\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.message);
        std::vector<std::string> arguments = {kDejaVuSans, (dir_.path() / "big.fnt").string(),
                                              "--chars", "all"};
        arguments.insert(arguments.end(), testCase.options.begin(), testCase.options.end());
        const ProcessResult result = RunBake(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError, testCase.message);
        // 64 << 10 is 65536 kilobytes, or 64 MB.
        EXPECT_LT(result.peakKilobytes, 64 << 10);
        // The directory has to be wholly empty, which also rules out pages or temporary files
        // under other names. Both cases share it, so leftovers of the first would fail the second
        // as well.
        EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{});
    }
}

}  // namespace
