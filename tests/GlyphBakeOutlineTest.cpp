// Tests of glyphbake's outlines: the pixels of a glyph over its outline on both page kinds, the
// glyph's own coverage kept where it was on a grid grown by the outline, and what the descriptor
// says of it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/ByteStream.h"
#include "font/Descriptor.h"
#include "FontFields.h"
#include "bake/GlyphBake.h"
#include "render/Image.h"
#include "render/Png.h"
#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// Checks the outline at three levels: the pixel blend functions on single coverage values, the
// page painters on a hand-made glyph, and whole bakes of DejaVu Sans. A glyph carries two coverage
// layers of equal size, its own and the outline's, and the page painters turn each pair of values
// into one pixel. The in-process bakes compare an outlined font with a plain one from the same
// options, and the last test runs the tool and decodes the page it wrote. The tests that need the
// font file skip themselves when it is absent.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

uint32_t Alpha(uint32_t pixel) {
    return pixel >> 24;
}

TEST(GlyphBakeOutlinePixels, TheGlyphIsDrawnOverTheOutlineInOneColourAndAlpha) {
    constexpr uint32_t kWhite = 0xFFFFFF;
    constexpr uint32_t kRed = 0xFF0000;
    const struct {
        uint8_t coverage;
        uint8_t outline;
        // Alpha is in the top byte and the colour is not scaled by it: outline coverage 128 alone
        // gives 0x80FF0000, with red still FF. With 128 of white over a full red outline the alpha
        // is FF, and green and blue rise to 255 * 128 / 255 = 0x80.
        uint32_t pixel;
    } cases[] = {
        {0, 0, 0x00FF0000u},      // Nothing: the outline's colour, transparent.
        {0, 255, 0xFFFF0000u},    // Outline only.
        {255, 255, 0xFFFFFFFFu},  // The glyph hides its outline.
        {0, 128, 0x80FF0000u},    // The outline's soft edge.
        {128, 255, 0xFFFF8080u},  // The glyph's soft edge over the outline: half of each.
        {255, 0, 0xFFFFFFFFu},    // A glyph pixel the outline does not reach (a bitmap glyph).
    };
    for (const auto& testCase : cases) {
        // The braces widen the coverages to int, since a stream would print a uint8_t as a
        // character.
        EXPECT_EQ(OutlinedAlphaPixel(kWhite, kRed, testCase.coverage, testCase.outline),
                  testCase.pixel)
            << int{testCase.coverage} << " " << int{testCase.outline};
    }
}

TEST(GlyphBakeOutlinePixels, BmpPagesBlendOverTheBackdropAndKeepTheMaskOnlyWhereNothingIs) {
    const uint32_t backdrop = 0x000000;
    // With neither layer present the result is the mask colour, not the backdrop, and its alpha
    // byte is still FF.
    EXPECT_EQ(OutlinedBmpPixel(0xFFFFFF, 0x00FF00, backdrop, 0, 0), 0xFF000000u | kMaskColour);
    EXPECT_EQ(OutlinedBmpPixel(0xFFFFFF, 0x00FF00, backdrop, 0, 255), 0xFF00FF00u);
    EXPECT_EQ(OutlinedBmpPixel(0xFFFFFF, 0x00FF00, backdrop, 255, 255), 0xFFFFFFFFu);
    // Coverage 51 is a fifth of 255, so green over the black backdrop is 255 / 5 = 51, or 0x33.
    // The soft edge goes into the colour here, while alpha stays FF.
    EXPECT_EQ(OutlinedBmpPixel(0xFFFFFF, 0x00FF00, backdrop, 0, 51), 0xFF003300u);
    // A glyph or an outline in the mask colour itself still draws.
    EXPECT_NE(OutlinedBmpPixel(kMaskColour, 0x00FF00, backdrop, 255, 255) & 0xFFFFFF, kMaskColour);
    // The alpha byte is cut off before comparing because kMaskColour has only the three colour
    // bytes; with FF on top the values would differ whatever the colour.
    EXPECT_NE(OutlinedBmpPixel(0xFFFFFF, kMaskColour, backdrop, 0, 255) & 0xFFFFFF, kMaskColour);
}

// The glyph is three pixels wide at x = 1 on a page four wide, so page pixel 0 lies outside its
// rectangle and pixel 1 lies inside with both coverages zero. The two must come out alike.
TEST(GlyphBakeOutlinePixels, PagesPaintBothLayersAndTheOutlineColourAroundThem) {
    BakedFont font;
    font.scaleW = 4;
    font.scaleH = 1;
    font.outline = 1;
    font.outlineColour = 0x0000FF;
    BakedGlyph glyph;
    glyph.bitmapWidth = 3;
    glyph.bitmapHeight = 1;
    glyph.width = 3;
    glyph.height = 1;
    glyph.x = 1;
    glyph.coverage = {0, 0, 255};
    // Laid out as the glyph's own coverage, value by value: the pairs are (0, 0), (0, 255) and
    // (255, 255), which give nothing, outline and glyph.
    glyph.outlineCoverage = {0, 255, 255};
    font.glyphs.push_back(glyph);
    // Empty pixels are 0x000000FF, the outline's blue at alpha 0, so interpolating between an
    // empty pixel and an outline pixel brings in no other colour.
    EXPECT_EQ(PaintAlphaPage(font, 0xFFFFFF, 0),
              (std::vector<uint32_t>{0x000000FFu, 0x000000FFu, 0xFF0000FFu, 0xFFFFFFFFu}));
    // The same glyph is painted again as a BMP page, where the two empty pixels become the mask
    // colour and the two drawn ones keep their values.
    font.image = BakeImage::kBmp;
    const uint32_t mask = 0xFF000000u | kMaskColour;
    EXPECT_EQ(PaintPage(font, 0xFFFFFF, 0x000000, 0),
              (std::vector<uint32_t>{mask, mask, 0xFF0000FFu, 0xFFFFFFFFu}));
}

// Both ends of the range are tried from each side: 1 and 16 pass, 0 and 17 do not. The first row
// also fixes black as the colour when none is given, and the second shows that the name=value form
// is accepted.
TEST(GlyphBakeOutlineOptions, TakesOneToSixteenPixelsAndAColour) {
    const struct {
        std::vector<std::string> args;
        bool ok;
        // Compared only in accepted rows; in refused rows this and the colour are fillers.
        int32_t outline;
        uint32_t colour;
    } cases[] = {
        {{"--outline", "1"}, true, 1, 0x000000},
        {{"--outline=16", "--outline-color", "#FF8000"}, true, 16, 0xFF8000},
        {{"--outline", "0"}, false, 0, 0},
        {{"--outline", "17"}, false, 0, 0},
        {{"--outline", "-1"}, false, 0, 0},
        {{"--outline-color", "FF0000"}, false, 0, 0},  // No outline to colour.
        {{"--outline", "2", "--outline-color", "red"}, false, 0, 0},
        {{"--outline", "2", "--sdf", "8"}, false, 0, 0},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> args = {"a.ttf", "b.fnt"};
        args.insert(args.end(), testCase.args.begin(), testCase.args.end());
        // New for each row, so that values set by one parse cannot satisfy the checks of the next.
        BakeOptions options;
        std::string error;
        SCOPED_TRACE(testCase.args.front() + " " + testCase.args.back());
        ASSERT_EQ(ParseBakeArguments(options, args, error), testCase.ok) << error;
        if (testCase.ok) {
            EXPECT_EQ(options.outline, testCase.outline);
            EXPECT_EQ(options.outlineColour, testCase.colour);
        } else {
            // A refusal has to come with a message, though its wording is left open here.
            EXPECT_FALSE(error.empty());
        }
    }
}

// The parameter is the outline's width in pixels. A skip in SetUp keeps the test body from
// running.
class OutlinedDejaVu : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        if (!fs::exists(kDejaVuSans)) {
            GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
        }
    }
};

// The glyph layer of an outlined bake is FreeType's own coverage moved in by the outline; the
// outline layer covers it and reaches the grid's edges; the metrics grow by the outline.
TEST_P(OutlinedDejaVu, KeepsTheGlyphInPlaceOnAGridGrownByTheOutline) {
    const int32_t outline = GetParam();
    // One options object serves both bakes and only the outline fields change between them, so any
    // difference between the two fonts comes from the outline.
    BakeOptions options;
    options.fontPath = kDejaVuSans;
    options.size = 30;
    // The first range starts at 33 because a space has no pixels: its outline would be empty and
    // the edge checks below would fail. 0xC5 is the letter A with a ring above.
    options.chars = {{33, 126}, {0xC5, 0xC5}};
    BakedFont plain;
    std::string error;
    ASSERT_TRUE(RenderFont(plain, options, error)) << error;
    options.outline = outline;
    options.outlineColour = 0x102030;
    BakedFont outlined;
    ASSERT_TRUE(RenderFont(outlined, options, error)) << error;
    EXPECT_EQ(outlined.outline, outline);
    EXPECT_EQ(outlined.outlineColour, 0x102030u);
    EXPECT_EQ(outlined.base, plain.base);
    EXPECT_EQ(outlined.lineHeight, plain.lineHeight);
    // Fatal, since the loop uses one index for both lists.
    ASSERT_EQ(outlined.glyphs.size(), plain.glyphs.size());
    for (size_t index = 0; index < plain.glyphs.size(); ++index) {
        const BakedGlyph& before = plain.glyphs[index];
        const BakedGlyph& after = outlined.glyphs[index];
        SCOPED_TRACE(before.id);
        ASSERT_EQ(after.id, before.id);
        EXPECT_EQ(after.xadvance, before.xadvance);
        // The outline adds its width on both sides: a glyph 10 pixels wide with an outline of 3
        // needs a grid of 16.
        ASSERT_EQ(after.bitmapWidth, before.bitmapWidth + 2 * outline);
        ASSERT_EQ(after.bitmapHeight, before.bitmapHeight + 2 * outline);
        // The grid starts further left and up by the outline's width, which cancels the shift of
        // the glyph within it, so the glyph lands where it did without an outline. The advance is
        // unchanged, so neighbouring outlines may overlap.
        EXPECT_EQ(after.xoffset, before.xoffset - outline);
        EXPECT_EQ(after.yoffset, before.yoffset - outline);
        ASSERT_EQ(after.outlineCoverage.size(), after.coverage.size());
        const auto width = static_cast<size_t>(after.bitmapWidth);
        bool reachesLeft = false;
        bool reachesTop = false;
        bool reachesRight = false;
        bool reachesBottom = false;
        for (size_t row = 0; row < static_cast<size_t>(after.bitmapHeight); ++row) {
            for (size_t column = 0; column < width; ++column) {
                const size_t at = row * width + column;
                // Decided before the plain glyph is indexed: the subtractions below are on size_t
                // and would wrap to huge values in the border, where row or column is less than
                // the outline.
                const bool inside = row >= static_cast<size_t>(outline) &&
                                    column >= static_cast<size_t>(outline) &&
                                    row < static_cast<size_t>(outline + before.bitmapHeight) &&
                                    column < static_cast<size_t>(outline + before.bitmapWidth);
                // The two grids have different row lengths. With an outline of 3 and a plain glyph
                // 10 wide, row 4, column 5 is index 4 * 16 + 5 = 69 in the outlined grid and 1 *
                // 10 + 2 = 12 in the plain one.
                const uint8_t own =
                    inside ? before.coverage[(row - static_cast<size_t>(outline)) *
                                                 static_cast<size_t>(before.bitmapWidth) +
                                             column - static_cast<size_t>(outline)]
                           : 0;
                ASSERT_EQ(after.coverage[at], own) << "row " << row << ", column " << column;
                // The outline layer is filled under the glyph, not a hollow ring, so the glyph's
                // soft edge always has at least as much outline beneath it.
                ASSERT_GE(after.outlineCoverage[at], own) << "row " << row << ", column " << column;
                if (after.outlineCoverage[at] > 0) {
                    // Either of the two outermost columns or rows counts, as rounding to whole
                    // pixels can leave the last one empty. The right and bottom checks add 2 to
                    // the index instead of subtracting from the size, which keeps unsigned values
                    // from wrapping.
                    reachesLeft = reachesLeft || column <= 1;
                    reachesTop = reachesTop || row <= 1;
                    reachesRight = reachesRight || column + 2 >= width;
                    reachesBottom =
                        reachesBottom || row + 2 >= static_cast<size_t>(after.bitmapHeight);
                }
            }
        }
        // The stroke reaches the outline's width beyond the glyph on every side.
        EXPECT_TRUE(reachesLeft && reachesTop && reachesRight && reachesBottom);
    }
}

// 1 and 16 are the ends of the range the option accepts.
INSTANTIATE_TEST_SUITE_P(Widths, OutlinedDejaVu, ::testing::Values(1, 3, 16));

// The whole tool: outline=N in the info line, RGBA colour pages, the outline ring in its colour
// around a glyph in the foreground.
TEST(GlyphBakeOutlineRun, WritesTheOutlineAndDrawsItInItsColour) {
    if (!fs::exists(kDejaVuSans)) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const std::string fnt = (directory.path() / "o.fnt").string();
    // Character 73 is the I. Yellow and red differ only in the green byte, which is what tells
    // glyph from outline below.
    const ProcessResult result =
        RunProcess({GLYPHBAKE_BINARY, kDejaVuSans, fnt, "--size", "40", "--chars", "73",
                    "--outline", "4", "--outline-color", "FF0000", "--foreground", "FFFF00"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::string descriptor = ReadFileBytes(fnt);
    const size_t outline = descriptor.find(" outline=4");
    ASSERT_NE(outline, std::string::npos) << descriptor;
    // The searched text is 10 characters long, so this looks at what follows it: a line end of
    // either kind passes, while outline=40 or a further field does not.
    EXPECT_TRUE(descriptor.compare(outline + 10, 1, "\n") == 0 ||
                descriptor.compare(outline + 10, 2, "\r\n") == 0)
        << "outline=4 ends the info line";
    BitmapFont font;
    ASSERT_TRUE(ReadDescriptorFile(font, fnt));
    EXPECT_EQ(font.outline, 4);
    // In the BMFont format a channel value of 1 would mean that the channel holds the outline. All
    // four are 0, as the outline is already drawn into the page's colours.
    EXPECT_EQ(font.alphaChnl, 0);
    EXPECT_EQ(font.redChnl, 0);
    EXPECT_EQ(font.greenChnl, 0);
    EXPECT_EQ(font.blueChnl, 0);
    const GlyphInfo& bar = font.glyphs.at('I');
    const std::string bytes = ReadFileBytes(directory.path() / "o_0.png");
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::unique_ptr<Image> page = MakeImage(font.scaleW, font.scaleH);
    ASSERT_EQ(DecodePng(stream, page.get()).status, DecodeStatus::kComplete);
    const auto pixelAt = [&](int32_t x, int32_t y) {
        return page->pixels[static_cast<size_t>(y) * static_cast<size_t>(font.scaleW) +
                            static_cast<size_t>(x)];
    };
    // Across the middle of the I: outline, glyph, outline, from edge to edge of the rectangle.
    const int32_t middle = bar.y + bar.height / 2;
    // Two pixels in from either end of the row, within the four-pixel outline but clear of its
    // soft rim. Columns 2 and width - 3 mirror each other.
    EXPECT_EQ(pixelAt(bar.x + 2, middle), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(bar.x + bar.width / 2, middle), 0xFFFFFF00u);
    EXPECT_EQ(pixelAt(bar.x + bar.width - 3, middle), 0xFFFF0000u);
    // The outermost column is at most partly covered, so the rectangle is not cut through solid
    // outline.
    EXPECT_LT(Alpha(pixelAt(bar.x, middle)), 255u);
}

}  // namespace
