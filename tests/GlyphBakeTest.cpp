// Tests of glyphbake: its pure pieces on small inputs, and whole bakes of DejaVu Sans read back
// with glyphview's own descriptor reader and BMP loader.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/ByteStream.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"
#include "FontFields.h"
#include "bake/GlyphBake.h"
#include "render/GraphicsScreen.h"
#include "HarfBuzzPairs.h"
#include "render/Image.h"
#include "render/PageImage.h"
#include "render/Png.h"
#include "ProcessRunner.h"
#include "render/Tga.h"
#include "WrittenForms.h"

namespace {

namespace fs = std::filesystem;

// The path is fixed rather than looked up, so tests that need real outlines run only where the
// font is installed exactly here; elsewhere they skip, while the tests on hand-made data still
// run.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Whoever bakes or opens the font asks this first and skips on false. Without the skip, a machine
// lacking the font would report failed bakes that say nothing about glyphbake itself.
bool HaveDejaVu() {
    return fs::exists(kDejaVuSans);
}

// Assembles four bytes, lowest first, whatever the byte order of the machine: 46 00 00 00 in hex
// gives 70. There is no bounds check, so callers assert the size of the string before they read
// header fields from it.
uint32_t ReadLittleEndian32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index) {
        // The step through unsigned char matters where plain char is signed: a byte of 0x80 would
        // otherwise widen to 0xFFFFFF80, and the OR would set all the bits above it.
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + index]))
                 << (8 * index);
    }
    return value;
}

// DejaVu Sans opened with FreeType at one pixel size, closed again at the end of the test.
struct FreeTypeFace {
    // Both handles start null, and null stays the mark of "not open". The destructor relies on it
    // to release just what was opened, and the tests look at face to see whether the constructor
    // succeeded.
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // A constructor cannot return a status, so failure shows as a null face. Every user asserts
    // that face is not null before loading a glyph from it.
    explicit FreeTypeFace(int32_t pixelSize) {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        // A width of 0 tells FreeType to use the height for both directions. The size is set only
        // if the face opened, because || stops at the first failure.
        if (FT_New_Face(library, kDejaVuSans, 0, &face) != 0 ||
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            // When only the size was refused, the face is already open and its handle is dropped
            // here. It does not leak: FT_Done_FreeType in the destructor also destroys the faces
            // still belonging to the library.
            face = nullptr;
        }
    }
    // A copy would hold the same two handles, and both destructors would release them.
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    ~FreeTypeFace() {
        // The face goes before the library. In the opposite order FT_Done_FreeType would already
        // have destroyed it, and FT_Done_Face would be handed a dangling handle.
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

// Runs the built program as a separate process, so exit status, both output streams and the files
// on disk are tested as a user meets them. The binary's path goes in front of the arguments, as
// argv[0] does.
ProcessResult RunBake(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GLYPHBAKE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

// --- Command line -------------------------------------------------------------------------

TEST(GlyphBakeRanges, ReadsRangesAndRejectsMalformedOnes) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };
    // The accepted rows mix decimal, 0x and U+ numbers, in either letter case, even within one
    // range. The refused rows sit on the edges: 0x110000 is one past the last code point 0x10FFFF,
    // 126-32 runs backwards, prefixes stand without digits, list items are empty, and twenty nines
    // overflow even 64 bits.
    const Case cases[] = {
        {"32-126", true, {{32, 126}}},
        {"65", true, {{65, 65}}},
        {"0x41-0x5A,U+20AC,160-255", true, {{65, 90}, {0x20AC, 0x20AC}, {160, 255}}},
        {"u+00e9-0XFF", true, {{0xE9, 0xFF}}},
        {"all", true, {{0, 0x10FFFF}}},
        {"0-0x10FFFF", true, {{0, 0x10FFFF}}},
        {"", false, {}},
        {"126-32", false, {}},
        {"0x110000", false, {}},
        {"32-", false, {}},
        {"-5", false, {}},
        {"32,,40", false, {}},
        {"32-126,", false, {}},
        {" 32", false, {}},
        {"1e3", false, {}},
        {"0x", false, {}},
        {"U+-5", false, {}},
        {"99999999999999999999", false, {}},
    };
    for (const Case& testCase : cases) {
        // The list starts with a range that no row expects. It shows two things: a refused text
        // leaves it in place, and an accepted one replaces it, since "65" must give one range and
        // not two.
        std::vector<CharRange> ranges = {{1, 2}};
        std::string error;
        EXPECT_EQ(ParseCharRanges(testCase.text, ranges, error), testCase.ok) << testCase.text;
        if (!testCase.ok) {
            // A bad list leaves the earlier choice alone and says which item is wrong.
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_EQ(ranges[0].first, 1);
            EXPECT_NE(error.find("bad character range"), std::string::npos) << testCase.text;
            continue;
        }
        // Fatal, because the loop below indexes the expected list by positions in the parsed one;
        // with unequal lengths it could read past the end.
        ASSERT_EQ(ranges.size(), testCase.ranges.size()) << testCase.text;
        for (size_t index = 0; index < ranges.size(); ++index) {
            EXPECT_EQ(ranges[index].first, testCase.ranges[index].first) << testCase.text;
            EXPECT_EQ(ranges[index].last, testCase.ranges[index].second) << testCase.text;
        }
    }
}

// Values come both after a space and after "=", and the two paths stand between and after options,
// so the order of paths alone decides which is the font and which the output. Colours are taken
// with or without "#", in either letter case.
TEST(GlyphBakeArguments, ReadsEveryOptionInBothForms) {
    BakeOptions options;
    std::string error;
    ASSERT_TRUE(ParseBakeArguments(
        options,
        {"--size", "12", "in.ttf", "--page=64x32", "--padding=2", "--spacing", "0", "--chars",
         "65-70", "--image", "bmp", "--backdrop", "#102030", "--foreground", "abcdef", "out/x.fnt"},
        error))
        << error;
    EXPECT_EQ(options.fontPath, "in.ttf");
    EXPECT_EQ(options.outPath, "out/x.fnt");
    EXPECT_EQ(options.size, 12);
    EXPECT_EQ(options.pageWidth, 64);
    EXPECT_EQ(options.pageHeight, 32);
    EXPECT_EQ(options.padding, 2);
    EXPECT_EQ(options.spacing, 0);
    ASSERT_EQ(options.chars.size(), 1u);
    EXPECT_EQ(options.chars[0].first, 65);
    EXPECT_EQ(options.chars[0].last, 70);
    EXPECT_EQ(options.backdrop, 0x102030u);
    EXPECT_EQ(options.foreground, 0xABCDEFu);
    EXPECT_FALSE(options.help);

    BakeOptions defaults;
    ASSERT_TRUE(ParseBakeArguments(defaults, {"a.ttf", "b.fnt"}, error));
    // A width of 0 means that no page size was asked for, in which case glyphbake chooses one from
    // the glyphs.
    EXPECT_EQ(defaults.pageWidth, 0);
    ASSERT_EQ(defaults.chars.size(), 1u);
    EXPECT_EQ(defaults.chars[0].first, 32);
    EXPECT_EQ(defaults.chars[0].last, 126);
    EXPECT_EQ(defaults.backdrop, 0x2850A0u);

    BakeOptions help;
    // Help is accepted without the two paths, although an empty command line is refused in the
    // next test. The caller has to look at the help flag before it uses the paths.
    ASSERT_TRUE(ParseBakeArguments(help, {"--help"}, error));
    EXPECT_TRUE(help.help);
}

TEST(GlyphBakeArguments, RejectsBadCommandLines) {
    // Several rows sit one step outside a limit: size 0 and 1025, padding 65, spacing -1. Others
    // have a number with something left over (12px), half a page size (64x), a colour of five or
    // seven digits, a value option with no value after it, and one path too few or too many.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"only.ttf"},
        {"a.ttf", "b.fnt", "c"},
        {"a.ttf", "b.fnt", "--size"},
        {"a.ttf", "b.fnt", "--size", "0"},
        {"a.ttf", "b.fnt", "--size", "1025"},
        {"a.ttf", "b.fnt", "--size", "12px"},
        {"a.ttf", "b.fnt", "--size", "-3"},
        {"a.ttf", "b.fnt", "--page", "64"},
        {"a.ttf", "b.fnt", "--page", "0x64"},
        {"a.ttf", "b.fnt", "--page", "8192x16"},
        {"a.ttf", "b.fnt", "--page", "64x"},
        {"a.ttf", "b.fnt", "--padding", "65"},
        {"a.ttf", "b.fnt", "--spacing", "-1"},
        {"a.ttf", "b.fnt", "--backdrop", "12345"},
        {"a.ttf", "b.fnt", "--backdrop", "GGGGGG"},
        {"a.ttf", "b.fnt", "--backdrop", "1234567"},
        {"a.ttf", "b.fnt", "--chars", "x"},
        {"a.ttf", "b.fnt", "--bogus", "1"},
    };
    for (const auto& args : cases) {
        BakeOptions options;
        std::string error;
        // The arguments are joined so that a failing row prints its whole command line; the rows
        // have no names of their own.
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
        }
        EXPECT_FALSE(ParseBakeArguments(options, args, error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

// --- Pixels ------------------------------------------------------------------------------

TEST(GlyphBakePixels, BlendsCoverageOverTheBackdropAndKeepsOffTheMask) {
    struct Case {
        uint32_t foreground;
        uint32_t backdrop;
        uint8_t coverage;
        uint32_t expected;
    };
    // Each channel is foreground * coverage / 255 plus backdrop * (255 - coverage) / 255, rounded.
    // Black over white at 64 gives 255 * 191 / 255 = 191, which is 0xBF. Coverage 0 bypasses the
    // blend and yields the mask colour, whatever the two colours are.
    const Case cases[] = {
        {0xFFFFFF, 0x2850A0, 0, 0xFFFF00FF},  // Uncovered: the mask colour.
        {0xFFFFFF, 0x2850A0, 255, 0xFFFFFFFF},
        // 255*128/255 + 40*127/255 = 148.4, 80 gives 168.3, 160 gives 208.2.
        {0xFFFFFF, 0x2850A0, 128, 0xFF94A8D0},
        {0xFFFFFF, 0x000000, 1, 0xFF010101},
        {0x000000, 0xFFFFFF, 64, 0xFFBFBFBF},
        // A covered pixel that lands on the mask colour moves one step of blue off it.
        {0xFF00FF, 0xFF00FF, 200, 0xFFFF00FE},
        {0xFF00FF, 0x000000, 255, 0xFFFF00FE},
        {0xFF00FF, 0x000000, 0, 0xFFFF00FF},
    };
    for (const Case& testCase : cases) {
        // The coverage is printed through int because a stream writes a uint8_t as a character,
        // and std::dec undoes the std::hex that the two colours needed.
        EXPECT_EQ(CoveragePixel(testCase.foreground, testCase.backdrop, testCase.coverage),
                  testCase.expected)
            << std::hex << testCase.foreground << " over " << testCase.backdrop << " at "
            << std::dec << int{testCase.coverage};
    }
    // With both colours equal to the mask, the blend lands on the mask at every coverage, so this
    // is the hardest case for the one-step nudge. A covered pixel left at the mask colour would
    // count as transparent and leave a hole in the glyph.
    for (int coverage = 1; coverage <= 255; ++coverage) {
        const uint32_t pixel = CoveragePixel(0xFF00FF, 0xFF00FF, static_cast<uint8_t>(coverage));
        EXPECT_NE(pixel & 0xFFFFFF, kMaskColour) << coverage;
    }
}

TEST(GlyphBakeBmp, EncodesABottomUp32BitPicture) {
    const std::vector<uint32_t> pixels = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    const std::string bmp = EncodeBmp32(pixels, 2, 2);
    // The size is the 14-byte file header, the 40-byte info header and 4 pixels of 4 bytes. Rows
    // of 32-bit pixels are always a multiple of four bytes, so no row padding enters the sum. The
    // assertion also covers the fixed offsets read below.
    ASSERT_EQ(bmp.size(), 54u + 16u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(ReadLittleEndian32(bmp, 2), 70u);   // File size.
    EXPECT_EQ(ReadLittleEndian32(bmp, 10), 54u);  // Pixel data offset.
    EXPECT_EQ(ReadLittleEndian32(bmp, 14), 40u);  // Info header size.
    EXPECT_EQ(ReadLittleEndian32(bmp, 18), 2u);
    EXPECT_EQ(ReadLittleEndian32(bmp, 22), 2u);
    // Two neighbouring 16-bit fields are read as one 32-bit number: planes at offset 26 in the low
    // half and bits per pixel at offset 28 in the high half.
    EXPECT_EQ(ReadLittleEndian32(bmp, 26), 1u | (32u << 16));  // Planes, bits per pixel.
    EXPECT_EQ(ReadLittleEndian32(bmp, 30), 0u);                // Uncompressed.
    // The bottom row comes first, each pixel as B, G, R, A.
    const char expectedData[] =
        "\xCC\xBB\xAA\x99\x00\xFF\xEE\xDD"
        "\x44\x33\x22\x11\x88\x77\x66\x55";
    // The length is passed explicitly because the fifth byte of the expected data is zero; a
    // string built from the pointer alone would end after four bytes.
    EXPECT_EQ(bmp.substr(54), std::string(expectedData, 16));

    // glyphview's loader gives the same pixels back, top row first.
    TempDir directory;
    const fs::path path = directory.Write("page.bmp", bmp);
    const std::unique_ptr<Image> image = MakeImage(2, 2);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(LoadBmp(path.string(), image.get()));
    for (size_t index = 0; index < pixels.size(); ++index) {
        // Only the colour is compared. The top byte is masked on both sides, so the test makes no
        // demand on what the loader does with it.
        EXPECT_EQ(image->pixels[index] & 0xFFFFFF, pixels[index] & 0xFFFFFF) << index;
    }
}

// --- Packing -----------------------------------------------------------------------------

// Checks that the placed rectangles lie on the page, keep (0, 0) free and keep spacing apart.
void ExpectSoundLayout(const std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                       int32_t spacing) {
    for (size_t first = 0; first < rects.size(); ++first) {
        const PackRect& a = rects[first];
        // An empty rectangle, such as that of a space, has to point at (0, 0). It takes no room,
        // so it is also left out of the checks on bounds and distance.
        if (a.width == 0 || a.height == 0) {
            EXPECT_EQ(a.x, 0);
            EXPECT_EQ(a.y, 0);
            continue;
        }
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.width, pageWidth);
        EXPECT_LE(a.y + a.height, pageHeight);
        // Since neither coordinate is negative and both sides are at least one pixel, the corner
        // pixel can only be covered by a rectangle that starts exactly there. That pixel stays
        // mask-coloured for the empty glyphs that point at it.
        EXPECT_FALSE(a.x == 0 && a.y == 0) << "rectangle " << first << " covers (0, 0)";
        for (size_t second = first + 1; second < rects.size(); ++second) {
            const PackRect& b = rects[second];
            if (b.width == 0 || b.height == 0) {
                continue;
            }
            // Two rectangles are apart if a gap of at least spacing separates them along one axis;
            // the other axis may then overlap. With spacing 1, a square of 4 at x 2 and another at
            // x 7 pass, as 2 + 4 + 1 <= 7. Each pair is visited once because the second index
            // starts after the first.
            const bool apart = a.x + a.width + spacing <= b.x || b.x + b.width + spacing <= a.x ||
                               a.y + a.height + spacing <= b.y || b.y + b.height + spacing <= a.y;
            EXPECT_TRUE(apart) << "rectangles " << first << " and " << second;
        }
    }
}

TEST(GlyphBakePacking, PlacesRectanglesApartOnTheSmallestPage) {
    for (const int32_t spacing : {0, 1, 3}) {
        std::vector<PackRect> rects;
        // A fixed seed and a small linear congruential generator give the same 300 rectangles on
        // every run and machine; the unsigned multiplication wraps by definition. The higher bits
        // are used because the lowest bits of such a generator repeat quickly.
        uint32_t seed = 12345;
        for (int index = 0; index < 300; ++index) {
            seed = seed * 1103515245u + 12345u;
            // Widths run from 0 to 29 and heights from 1 to 30, so some rectangles are empty by
            // width alone and have to be treated as such even though they have a height.
            const int32_t width = static_cast<int32_t>((seed >> 16) % 30);
            seed = seed * 1103515245u + 12345u;
            const int32_t height = static_cast<int32_t>((seed >> 16) % 30) + 1;
            // Positions start at -1, so a rectangle that the packer forgets fails the layout check
            // instead of passing as one placed at (0, 0).
            rects.push_back({width, height, -1, -1});
        }
        int32_t pageWidth = 0;
        int32_t pageHeight = 0;
        ASSERT_TRUE(ChoosePageSize(rects, spacing, pageWidth, pageHeight));
        ExpectSoundLayout(rects, pageWidth, pageHeight, spacing);
        // Square or twice as wide, powers of two, and the next smaller candidate does not do.
        EXPECT_TRUE(pageWidth == pageHeight || pageWidth == 2 * pageHeight);
        // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is
        // 32. The height needs no test of its own, being equal to the width or half of it.
        EXPECT_EQ(pageWidth & (pageWidth - 1), 0);
        std::vector<PackRect> again = rects;
        // Steps back one candidate in the sequence of square and twice-as-wide pages: 64x64 goes
        // back to 64x32, and 64x32 to 32x32. If the rectangles packed there as well, the chosen
        // page would not be the smallest.
        const int32_t smallerWidth = pageWidth == pageHeight ? pageWidth : pageWidth / 2;
        const int32_t smallerHeight = pageWidth == pageHeight ? pageHeight / 2 : pageHeight;
        EXPECT_FALSE(PackShelves(again, smallerWidth, smallerHeight, spacing));
    }
}

TEST(GlyphBakePacking, KeepsTheFirstPixelFreeAndSpacingBetween) {
    // (0, 0) is kept, then one pixel of spacing: the squares start at 2, 7 and 12.
    std::vector<PackRect> rects(3, PackRect{4, 4, -1, -1});
    ASSERT_TRUE(PackShelves(rects, 16, 4, 1));
    EXPECT_EQ(rects[0].x, 2);
    EXPECT_EQ(rects[1].x, 7);
    EXPECT_EQ(rects[2].x, 12);
    for (const PackRect& rect : rects) {
        EXPECT_EQ(rect.y, 0);
    }
    // The third square ends at 12 + 4 = 16, one pixel past this page, and a page 4 pixels high has
    // no room for a second shelf.
    EXPECT_FALSE(PackShelves(rects, 15, 4, 1));
    // A second shelf starts below the tallest of the first, plus spacing.
    std::vector<PackRect> tall = {{4, 6, -1, -1}, {4, 3, -1, -1}, {8, 2, -1, -1}};
    // With spacing 2 the first rectangle starts at 1 + 2 = 3 and the second at 3 + 4 + 2 = 9. The
    // third would start at 15 and is past the width of 14, so it opens a shelf at y 6 + 2 = 8. It
    // may start at x 0 there, since only the first shelf holds the reserved pixel.
    ASSERT_TRUE(PackShelves(tall, 14, 20, 2));
    EXPECT_EQ(tall[1].x, 9);
    EXPECT_EQ(tall[1].y, 0);
    EXPECT_EQ(tall[2].x, 0);
    EXPECT_EQ(tall[2].y, 8);

    std::vector<PackRect> one = {{10, 10, -1, -1}};
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    // A 10x10 square starting at x 2 ends at 12. The candidate 16x8 is too low for it, so the next
    // one, 16x16, is the answer.
    ASSERT_TRUE(ChoosePageSize(one, 1, pageWidth, pageHeight));
    EXPECT_EQ(pageWidth, 16);
    EXPECT_EQ(pageHeight, 16);

    // One pixel wider than the largest page side of 4096, so no candidate can hold it, however low
    // it is.
    std::vector<PackRect> huge = {{4097, 1, -1, -1}};
    EXPECT_FALSE(ChoosePageSize(huge, 0, pageWidth, pageHeight));
    // Both entries are empty, one by both sides and one by its width alone. The old positions of 5
    // have to be overwritten with 0, and with nothing to place the smallest page, 1 pixel wide, is
    // enough.
    std::vector<PackRect> empties = {{0, 0, 5, 5}, {0, 9, 5, 5}};
    ASSERT_TRUE(ChoosePageSize(empties, 1, pageWidth, pageHeight));
    EXPECT_EQ(pageWidth, 1);
    EXPECT_EQ(empties[1].x, 0);
    EXPECT_EQ(empties[1].y, 0);
}

// --- Descriptor and files ----------------------------------------------------------------

// The text descriptor that glyphbake writes for the font.
std::string DescriptorText(const BakedFont& font) {
    std::string text;
    std::string error;
    // A non-fatal check, because the fatal ones return without a value and so work only in void
    // functions. On failure the test goes on with whatever text there is, and is reported as
    // failed.
    EXPECT_TRUE(FormatDescriptorAs(font, BakeFormat::kText, text, error)) << error;
    return text;
}

TEST(GlyphBakeDescriptor, ReadsBackWithGlyphviewsReader) {
    BakedFont baked;
    baked.face = "Some Face";
    baked.size = 17;
    baked.lineHeight = 20;
    baked.base = 15;
    baked.padding = 1;
    baked.spacing = 2;
    baked.scaleW = 64;
    baked.scaleH = 32;
    baked.pageFile = "my font_0.bmp";
    BakedGlyph space;
    space.id = 32;
    space.yoffset = 15;
    space.xadvance = 5;
    BakedGlyph letter;
    letter.id = 233;
    letter.x = 2;
    letter.y = 3;
    letter.width = 9;
    letter.height = 14;
    letter.xoffset = -1;
    letter.yoffset = 2;
    letter.xadvance = 10;
    baked.glyphs = {space, letter};
    // The second amount is positive and the first negative, so a reader or writer that lost the
    // sign would be noticed.
    baked.kernings = {{32, 233, -2}, {233, 32, 1}};

    const std::string text = DescriptorText(baked);
    BitmapFont font;
    ReadDescriptorText(font, text);
    // The reader keeps the quotes around the face but strips them from the page file, which it
    // needs as a plain name to open.
    EXPECT_EQ(font.face, "\"Some Face\"");
    EXPECT_EQ(font.size, 17);
    EXPECT_EQ(font.unicode, 1);
    // The bake has one number for padding and one for spacing; the descriptor repeats them, for
    // four sides and for two directions.
    EXPECT_EQ(font.padding, "1,1,1,1");
    EXPECT_EQ(font.spacing, "2,2");
    EXPECT_EQ(font.lineHeight, 20);
    EXPECT_EQ(font.base, 15);
    EXPECT_EQ(font.scaleW, 64);
    EXPECT_EQ(font.scaleH, 32);
    EXPECT_EQ(font.pages, 1);
    EXPECT_EQ(font.pageFile, "my font_0.bmp");
    EXPECT_EQ(font.charsCount, 2);
    EXPECT_EQ(font.charsCountReal, 2);
    // Glyphs are stored at the index of their character id, so the last index is the highest id.
    // This is fatal because the lines below index the array at 32 and 233.
    ASSERT_EQ(UpperBound(font.glyphs), 233);
    // The last two numbers are page 0 and chnl 15, which the writer fills in by itself: the font
    // above sets neither.
    EXPECT_EQ(font.glyphs[32], (GlyphInfo{32, 0, 0, 0, 0, 0, 15, 5, 0, 15}));
    EXPECT_EQ(font.glyphs[233], (GlyphInfo{233, 2, 3, 9, 14, -1, 2, 10, 0, 15}));
    EXPECT_EQ(font.kerningsCount, 2);
    ASSERT_EQ(font.kerningsCountReal, 2);
    EXPECT_EQ(font.kernings[0], (KerningPair{32, 233, -2}));
    EXPECT_EQ(font.kernings[1], (KerningPair{233, 32, 1}));
}

TEST(GlyphBakeFiles, DerivesAPageNameThatGlyphviewFinds) {
    struct Case {
        const char* outPath;
        const char* pageFile;  // Empty: refused.
        const char* pagePath;
    };
    // The folder stays, the extension goes, and the page number with the image's own extension is
    // added. Only the last dot counts (dotted.name.fnt), a dot in a folder name does not
    // (dir.d/plain), and a leading or trailing dot is part of the name. Paths without a file name
    // are refused, and so are quotes and line breaks, which the text descriptor could not carry
    // inside its quoted value.
    const Case cases[] = {
        {"out/font.fnt", "font_0.bmp", "out/font_0.bmp"},
        {"font.fnt", "font_0.bmp", "font_0.bmp"},
        {"a/b/noext", "noext_0.bmp", "a/b/noext_0.bmp"},
        {"dotted.name.fnt", "dotted.name_0.bmp", "dotted.name_0.bmp"},
        {"out/sdf.json", "sdf_0.bmp", "out/sdf_0.bmp"},
        {"font.xml", "font_0.bmp", "font_0.bmp"},
        {"FONT.FNT", "FONT_0.bmp", "FONT_0.bmp"},
        {"dir.d/plain", "plain_0.bmp", "dir.d/plain_0.bmp"},
        {".hidden", ".hidden_0.bmp", ".hidden_0.bmp"},
        {"trailing.", "trailing._0.bmp", "trailing._0.bmp"},
        {"with space.fnt", "with space_0.bmp", "with space_0.bmp"},
        {"dir/", "", ""},
        {"", "", ""},
        {"..", "", ""},
        {"q\"uote.fnt", "", ""},
        {"line\nbreak.fnt", "", ""},
    };
    for (const Case& testCase : cases) {
        std::string pageFile;
        std::string pagePath;
        std::string error;
        const bool ok = DerivePagePath(testCase.outPath, pageFile, pagePath, error);
        // An empty expected name marks a refused row, so one table serves both outcomes.
        EXPECT_EQ(ok, testCase.pageFile[0] != '\0') << testCase.outPath;
        if (ok) {
            EXPECT_EQ(pageFile, testCase.pageFile);
            EXPECT_EQ(pagePath, testCase.pagePath);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(GlyphBakeFiles, WritesAllOrNothing) {
    TempDir directory;
    const std::string first = (directory.path() / "one.bmp").string();
    const std::string second = (directory.path() / "two.fnt").string();
    directory.Write("two.fnt", "old");
    std::string error;
    // One target is new and the other already exists, so this covers both creating and replacing.
    // The directory listing afterwards shows that no temporary file stays behind on success
    // either.
    ASSERT_TRUE(WriteFilesInPlace({{first, "page"}, {second, "text"}}, error)) << error;
    EXPECT_EQ(ReadFileBytes(first), "page");
    EXPECT_EQ(ReadFileBytes(second), "text");
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"one.bmp", "two.fnt"}));

    // The second file cannot be made: the first is not put in place and no temporary remains.
    const std::string third = (directory.path() / "three.bmp").string();
    // The folder "missing" does not exist, so nothing can be created under it. The message must
    // name this second path and not the first, which was fine.
    const std::string unwritable = (directory.path() / "missing" / "four.fnt").string();
    EXPECT_FALSE(WriteFilesInPlace({{third, "page"}, {unwritable, "text"}}, error));
    EXPECT_NE(error.find(unwritable), std::string::npos) << error;
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"one.bmp", "two.fnt"}));
}

TEST(GlyphBakeFiles, RenameThatFailsTakesBackWhatWasPlaced) {
    TempDir directory;
    // Here the second target exists as a folder with something in it, and a rename cannot put a
    // file over a folder. By then the first file may already be under its final name, so keeping
    // the all-or-nothing rule means removing it again, not just dropping temporaries.
    directory.Write("two.fnt/kept", "a directory that no file can replace");
    const std::string first = (directory.path() / "one.bmp").string();
    const std::string second = (directory.path() / "two.fnt").string();
    std::string error;
    EXPECT_FALSE(WriteFilesInPlace({{first, "page"}, {second, "text"}}, error));
    EXPECT_NE(error.find("cannot write " + second), std::string::npos) << error;
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"two.fnt"}));
}

// --- Whole bakes -------------------------------------------------------------------------

// A small bake of DejaVu Sans, made once for the tests that read it.
class GlyphBakeDejaVu : public ::testing::Test {
protected:
    // Padding and spacing are both non-zero and differ, so using one in place of the other shows
    // up in the tests below.
    static constexpr int32_t kSize = 14;
    static constexpr int32_t kPadding = 1;
    static constexpr int32_t kSpacing = 2;

    // Runs once, before the first test of the suite, since each bake starts a process. It asserts
    // nothing itself: the result is kept, and SetUp judges it for every test. Without the font
    // both pointers stay null.
    static void SetUpTestSuite() {
        if (!HaveDejaVu()) {
            return;
        }
        directory_ = std::make_unique<TempDir>();
        result_ = std::make_unique<ProcessResult>(RunBake(
            {kDejaVuSans, (directory_->path() / "small.fnt").string(), "--size",
             std::to_string(kSize), "--chars", "32-126,0xC0-0xC5", "--padding",
             std::to_string(kPadding), "--spacing", std::to_string(kSpacing), "--image", "bmp"}));
    }
    // Releases the shared bake after the last test of the suite; as statics, the two would
    // otherwise live until the program exits.
    static void TearDownTestSuite() {
        directory_.reset();
        result_.reset();
    }
    void SetUp() override {
        // This has to come first: without the font nothing was baked, and result_ and directory_
        // are null. A skip or a fatal failure in SetUp also keeps the test body from running, so
        // the bodies can use font_ without further checks.
        if (!HaveDejaVu()) {
            GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
        }
        ASSERT_EQ(result_->exitStatus, 0) << result_->standardError;
        // GoogleTest makes a new fixture object for each test, so font_ is read afresh every time
        // and one test cannot change what another sees. Only the files and the process result are
        // shared.
        ASSERT_TRUE(ReadDescriptorFile(font_, (directory_->path() / "small.fnt").string()));
    }

    static std::unique_ptr<TempDir> directory_;
    static std::unique_ptr<ProcessResult> result_;
    BitmapFont font_;
};

std::unique_ptr<TempDir> GlyphBakeDejaVu::directory_;
std::unique_ptr<ProcessResult> GlyphBakeDejaVu::result_;

TEST_F(GlyphBakeDejaVu, AnnouncesWhatItWrites) {
    EXPECT_EQ(result_->standardError, "");
    // The characters 32 to 126 are 95 and 0xC0 to 0xC5 are 6, so a glyph for each character asked
    // for has to be in the font.
    EXPECT_EQ(font_.charsCount, 95 + 6);
    EXPECT_EQ(font_.charsCountReal, font_.charsCount);
    EXPECT_EQ(font_.kerningsCountReal, font_.kerningsCount);
    EXPECT_GT(font_.kerningsCount, 0) << "DejaVu Sans has kerning pairs";
    EXPECT_EQ(font_.size, kSize);
    EXPECT_EQ(font_.face, "\"DejaVu Sans\"");
    EXPECT_EQ(font_.pages, 1);
    EXPECT_EQ(font_.pageFile, "small_0.bmp");
    ASSERT_EQ(UpperBound(font_.glyphs), 0xC5);
    for (int32_t id = 32; id <= 126; ++id) {
        EXPECT_EQ(font_.glyphs[id].id, id);
        EXPECT_GT(font_.glyphs[id].xadvance, 0) << id;
    }
    // Each pair has to be worth storing and has to name two glyphs of this bake. An index is
    // compared with the upper bound before it is used, and an id equal to its index shows that the
    // slot is really filled.
    for (const KerningPair& pair : font_.kernings) {
        EXPECT_NE(pair.amount, 0);
        ASSERT_LE(pair.first, UpperBound(font_.glyphs));
        ASSERT_LE(pair.second, UpperBound(font_.glyphs));
        EXPECT_EQ(font_.glyphs[pair.first].id, pair.first);
        EXPECT_EQ(font_.glyphs[pair.second].id, pair.second);
    }
}

TEST_F(GlyphBakeDejaVu, RectanglesLieOnThePageApart) {
    std::vector<PackRect> rects;
    for (const GlyphInfo& glyph : font_.glyphs) {
        // Slots between the baked ids exist but are empty, with id 0; without this test the gap
        // from 127 to 191 would be taken for glyphs.
        if (glyph.id != 0) {
            rects.push_back({glyph.width, glyph.height, glyph.x, glyph.y});
        }
    }
    ASSERT_EQ(rects.size(), 101u);
    // The positions from the file are checked before the call below, because packing writes new
    // positions into the same rectangles.
    ExpectSoundLayout(rects, font_.scaleW, font_.scaleH, kSpacing);
    // The sizes are the smallest power-of-two page that these rectangles pack onto along a
    // skyline, the default packer.
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    ASSERT_TRUE(ChoosePageSize(rects, kSpacing, pageWidth, pageHeight, BakePacker::kSkyline));
    EXPECT_EQ(font_.scaleW, pageWidth);
    EXPECT_EQ(font_.scaleH, pageHeight);
}

TEST_F(GlyphBakeDejaVu, PageMatchesFreeTypeCoverage) {
    // glyphview's own name rule: the file value less its last four bytes, then ".bmp".
    const std::string bmpName = font_.pageFile.substr(0, font_.pageFile.size() - 4) + ".bmp";
    const std::string bmpPath = (directory_->path() / bmpName).string();
    const std::string bytes = ReadFileBytes(bmpPath);
    ASSERT_GE(bytes.size(), 54u);
    // Offsets 18 and 22 hold the width and height in the BMP header. They have to agree with the
    // scale in the descriptor, or a reader would take glyphs from the wrong places.
    EXPECT_EQ(ReadLittleEndian32(bytes, 18), static_cast<uint32_t>(font_.scaleW));
    EXPECT_EQ(ReadLittleEndian32(bytes, 22), static_cast<uint32_t>(font_.scaleH));
    const std::unique_ptr<Image> page = MakeImage(font_.scaleW, font_.scaleH);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(LoadBmp(bmpPath, page.get()));
    // Rows are stored one after another, so a pixel is at y * width + x. The top byte is masked
    // off, leaving a colour that can be compared with the mask directly.
    const auto pixelAt = [&page](int32_t x, int32_t y) {
        return page->pixels[static_cast<size_t>(y) * static_cast<size_t>(page->width) +
                            static_cast<size_t>(x)] &
               0xFFFFFF;
    };
    EXPECT_EQ(pixelAt(0, 0), kMaskColour) << "empty glyphs point at (0, 0)";

    // Opened at the size the suite baked with, so FreeType's bitmaps can be compared pixel by
    // pixel and not just by shape.
    const FreeTypeFace freeType(kSize);
    ASSERT_NE(freeType.face, nullptr);
    const FT_Face face = freeType.face;
    // The characters differ in what they exercise: g and j reach below the baseline, | is narrow
    // and tall, @ is wide, and 0xC5 comes from the second range on the command line.
    for (const uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{'@'}, uint32_t{'|'},
                                uint32_t{'j'}, uint32_t{0xC5}}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        ASSERT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
        const GlyphInfo& glyph = font_.glyphs[code];
        // Padding surrounds the bitmap on both sides, so a bitmap 8 pixels wide becomes a
        // rectangle of 10. These are fatal because the pixel loops below rely on the two sizes
        // agreeing.
        ASSERT_EQ(glyph.width, static_cast<int32_t>(bitmap.width) + 2 * kPadding);
        ASSERT_EQ(glyph.height, static_cast<int32_t>(bitmap.rows) + 2 * kPadding);
        // The rectangle starts one padding further left than the bitmap, so the offset moves left
        // as well and the ink stays where it was on the line.
        EXPECT_EQ(glyph.xoffset, face->glyph->bitmap_left - kPadding);
        // bitmap_top counts from the baseline up to the top row, while yoffset counts from the top
        // of the line down to the padded rectangle. A glyph rising 10 pixels over a base of 13
        // with padding 1 therefore gets yoffset 2, since 2 + 1 + 10 = 13.
        EXPECT_EQ(glyph.yoffset + kPadding + face->glyph->bitmap_top, font_.base);
        // FreeType gives the advance in 64ths of a pixel; adding 32 before dividing rounds it to
        // the nearest pixel. An advance of 544, which is 8.5 pixels, becomes 576 / 64 = 9.
        EXPECT_EQ(glyph.xadvance, static_cast<int32_t>((face->glyph->advance.x + 32) / 64));
        // Walks the whole rectangle and not just the bitmap. In the border the bitmap coordinates
        // fall outside, coverage stays 0, and the page has to show the mask there.
        for (int32_t row = 0; row < glyph.height; ++row) {
            for (int32_t column = 0; column < glyph.width; ++column) {
                const int32_t bitmapRow = row - kPadding;
                const int32_t bitmapColumn = column - kPadding;
                uint8_t coverage = 0;
                if (bitmapRow >= 0 && bitmapColumn >= 0 &&
                    bitmapRow < static_cast<int32_t>(bitmap.rows) &&
                    bitmapColumn < static_cast<int32_t>(bitmap.width)) {
                    // Rows in the bitmap are pitch bytes apart, which need not be its width, so
                    // the width cannot stand in for it.
                    coverage = bitmap.buffer[bitmapRow * bitmap.pitch + bitmapColumn];
                }
                // The bake got neither colour on its command line, so white and 0x2850A0 are the
                // defaults at work here. CoveragePixel has tests of its own above, which is why it
                // can serve as the reference.
                const uint32_t expected =
                    coverage == 0 ? kMaskColour
                                  : CoveragePixel(0xFFFFFF, 0x2850A0, coverage) & 0xFFFFFF;
                ASSERT_EQ(pixelAt(glyph.x + column, glyph.y + row), expected)
                    << "column " << column << ", row " << row;
            }
        }
    }
}

// DejaVu Sans kerns in GPOS (its old kern table is left unread): the pairs are those HarfBuzz
// shapes, glyph by glyph.
TEST_F(GlyphBakeDejaVu, KerningIsHarfBuzzsForEveryBakedPair) {
    const ShapingFont shaping(kDejaVuSans, kSize);
    ASSERT_TRUE(shaping.Opened());
    // Ids are gathered in ascending order, because the array is indexed by id. The walk over all
    // pairs depends on that order.
    std::vector<int32_t> ids;
    for (const GlyphInfo& glyph : font_.glyphs) {
        if (glyph.id != 0) {
            ids.push_back(glyph.id);
        }
    }
    // Pairs come sorted by first, then second, so the expected list is walked in step.
    size_t next = 0;
    for (const int32_t first : ids) {
        for (const int32_t second : ids) {
            // An empty result means that the two characters do not shape as a pair of separate
            // glyphs, which is different from a pair with an amount of 0.
            const std::optional<int32_t> shaped =
                shaping.PairAmount(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
            if (!shaped.has_value()) {
                // A ligature to HarfBuzz: kerned as the page holds it, when at all.
                if (next < font_.kernings.size() && font_.kernings[next].first == first &&
                    font_.kernings[next].second == second) {
                    ++next;
                }
                continue;
            }
            const int32_t amount = *shaped;
            // A pair that needs no adjustment is not in the font, so next must not move for it.
            if (amount == 0) {
                continue;
            }
            // Guards the index below: if the font has too few pairs, the test stops here with the
            // first missing pair in its message.
            ASSERT_LT(next, font_.kernings.size()) << first << " " << second;
            EXPECT_EQ(font_.kernings[next], (KerningPair{first, second, amount}));
            ++next;
        }
    }
    // The walk has to use up the list. A pair that HarfBuzz does not kern, or one out of order,
    // never matches and leaves entries over.
    EXPECT_EQ(next, font_.kernings.size());
    // A pair every reader of DejaVu knows: the T overhangs the A.
    const auto ta = std::find_if(
        font_.kernings.begin(), font_.kernings.end(),
        [](const KerningPair& pair) { return pair.first == 'T' && pair.second == 'A'; });
    ASSERT_NE(ta, font_.kernings.end());
    EXPECT_LT(ta->amount, 0);
}

TEST_F(GlyphBakeDejaVu, GlyphsShareTheBaseline) {
    // Letters without descenders end on the baseline; those with one reach below it.
    for (const char letter : {'H', 'x', 'E', '1'}) {
        const GlyphInfo& glyph = font_.glyphs[static_cast<size_t>(letter)];
        // The height includes both paddings and yoffset already starts one padding early, so
        // taking off one padding gives the row just below the ink. For a base of 13, a letter 10
        // high has yoffset 2 and height 12, and 2 + 12 - 1 = 13.
        EXPECT_EQ(glyph.yoffset + glyph.height - kPadding, font_.base) << letter;
    }
    for (const char letter : {'g', 'p', 'y'}) {
        const GlyphInfo& glyph = font_.glyphs[static_cast<size_t>(letter)];
        EXPECT_GT(glyph.yoffset + glyph.height - kPadding, font_.base) << letter;
        // Descenders may pass the base but not the line height, or they would run into the line
        // below.
        EXPECT_LE(glyph.yoffset + glyph.height - kPadding, font_.lineHeight) << letter;
    }
    // A space has no ink, and its rectangle is left empty instead of being grown by the padding;
    // it points at the reserved mask pixel.
    EXPECT_EQ(font_.glyphs[' '].width, 0);
    EXPECT_EQ(font_.glyphs[' '].x, 0);
    EXPECT_EQ(font_.glyphs[' '].y, 0);
}

TEST(GlyphBakeRun, SameInputGivesTheSameBytes) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    // Both bakes use the same file name in different folders. The descriptor contains the page
    // name, so differing names alone would make the bytes differ.
    for (const char* name : {"a", "b"}) {
        fs::create_directory(directory.path() / name);
        ASSERT_EQ(
            RunBake({kDejaVuSans, (directory.path() / name / "f.fnt").string(), "--size", "20"})
                .exitStatus,
            0);
    }
    // The page is a PNG because no image format was asked for. The first read is checked for
    // emptiness so that two missing files do not pass as equal.
    for (const char* file : {"f.fnt", "f_0.png"}) {
        const std::string first = ReadFileBytes(directory.path() / "a" / file);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, ReadFileBytes(directory.path() / "b" / file)) << file;
    }
}

TEST(GlyphBakeRun, TakesThePageSizeAndBackdropAskedFor) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const std::string fnt = (directory.path() / "grey.fnt").string();
    // Neither 300 nor 100 is a power of two: a page size that was asked for is used as it is,
    // without rounding. The backdrop only applies to BMP pages, hence the image option.
    const ProcessResult result = RunBake({kDejaVuSans, fnt, "--size", "12", "--page", "300x100",
                                          "--image", "bmp", "--backdrop", "000000"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    BitmapFont font;
    ASSERT_TRUE(ReadDescriptorFile(font, fnt));
    EXPECT_EQ(font.scaleW, 300);
    EXPECT_EQ(font.scaleH, 100);
    const std::unique_ptr<Image> page = MakeImage(300, 100);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(LoadBmp((directory.path() / "grey_0.bmp").string(), page.get()));
    // White blended over black is grey: every pixel is either mask or has equal channels.
    size_t covered = 0;
    for (const uint32_t pixel : page->pixels) {
        const uint32_t rgb = pixel & 0xFFFFFF;
        if (rgb == kMaskColour) {
            continue;
        }
        ++covered;
        // Multiplying the lowest byte by 0x010101 copies it into all three channels, 0x5A giving
        // 0x5A5A5A, so equality holds for greys only. A pixel blended with the default blue
        // backdrop would fail.
        ASSERT_EQ(rgb, (rgb & 0xFF) * 0x010101u) << std::hex << rgb;
    }
    // Without a lower bound the loop would also pass on a page that holds nothing but mask.
    EXPECT_GT(covered, 1000u);
}

TEST(GlyphBakeRun, BundledSampleRebakesByteForByte) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const std::string script = std::string(GLYPHVIEW_SOURCE_DIR) + "/bake/bake-sample.sh";
    // The script receives the binary under test and a temporary output folder, so the files in the
    // source tree are only read, never overwritten.
    const ProcessResult result =
        RunProcess({"/bin/sh", script, GLYPHBAKE_BINARY, directory.path().string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const fs::path sample = fs::path(GLYPHVIEW_SOURCE_DIR) / "sample";
    for (const char* file : {"bmfont_vegur.fnt", "bmfont_vegur_0.bmp"}) {
        const std::string committed = ReadFileBytes(sample / file);
        ASSERT_FALSE(committed.empty()) << file;
        // The bytes are compared inside EXPECT_TRUE because EXPECT_EQ would print both files in
        // full on a mismatch, one of them a binary image.
        EXPECT_TRUE(committed == ReadFileBytes(directory.path() / file))
            << file << " differs from a fresh bake: run bake/bake-sample.sh";
    }
}

TEST(GlyphBakeRun, FailuresSayWhyAndLeaveNoFiles) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@" stands for the test's directory.
        int exitStatus;
        const char* message;
    };
    // Exit status 2 stands for a command line that is refused before any work, and 1 for a bake
    // that fails later. Page limits come in two kinds: 64x64 pages stop at 256 page ids, while
    // 4096x4096 pages stop at 16, where the limit of 2^28 pixels is reached.
    const Case cases[] = {
        {"missing font", {"@/none.ttf", "@/out.fnt"}, 1, "cannot open font @/none.ttf"},
        {"not a font", {"@/junk.ttf", "@/out.fnt"}, 1, "not a font that FreeType reads"},
        {"page too small",
         {kDejaVuSans, "@/out.fnt", "--size", "40", "--page", "16x16"},
         1,
         "do not fit a 16x16 page"},
        {"more pages than a font holds",
         {kDejaVuSans, "@/out.fnt", "--size", "40", "--page", "64x64", "--chars", "32-2000"},
         1,
         "do not fit 256 pages of 64x64"},
        {"bad image format", {kDejaVuSans, "@/out.fnt", "--image", "jpg"}, 2, "bad value"},
        {"size beyond the largest page",
         {kDejaVuSans, "@/out.fnt", "--size", "1024", "--chars", "all"},
         1,
         "do not fit the largest page"},
        {"pages beyond the pixels glyphview holds",
         {kDejaVuSans, "@/out.fnt", "--size", "400", "--chars", "all", "--page", "4096x4096"},
         1,
         "do not fit 16 pages of 4096x4096 at size 400"},
        {"no such characters",
         {kDejaVuSans, "@/out.fnt", "--chars", "0x10FFFD"},
         1,
         "holds none of the characters"},
        {"missing directory", {kDejaVuSans, "@/no/out.fnt"}, 1, "cannot write @/no/out_0.png"},
        {"backdrop without a bmp page",
         {kDejaVuSans, "@/out.fnt", "--backdrop", "000000"},
         2,
         "--backdrop needs --image bmp"},
        {"output is a directory", {kDejaVuSans, "@/"}, 1, "names no file"},
        {"bad option", {kDejaVuSans, "@/out.fnt", "--size", "big"}, 2, "bad value"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDir directory;
        // The folder starts with a file that is no font and with an older descriptor under the
        // output name. A failed bake has to leave exactly these two, with the descriptor's old
        // content, which shows that nothing is truncated before success is certain.
        directory.Write("junk.ttf", "this is not a font file at all");
        directory.Write("out.fnt", "old descriptor");
        const auto expand = [&directory](std::string text) {
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
                text.replace(at, 1, directory.path().string());
            }
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& arg : testCase.args) {
            args.push_back(expand(arg));
        }
        const ProcessResult result = RunBake(args);
        EXPECT_EQ(result.exitStatus, testCase.exitStatus);
        EXPECT_EQ(result.standardOutput, "");
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix. Together with the empty standard output, it shows that failures are reported
        // on standard error only.
        EXPECT_EQ(result.standardError.rfind("glyphbake: ", 0), 0u) << result.standardError;
        // The expected text is expanded too, because messages quote the full path that the program
        // was given.
        EXPECT_NE(result.standardError.find(expand(testCase.message)), std::string::npos)
            << result.standardError;
        EXPECT_EQ(DirectoryNames(directory.path()),
                  (std::vector<std::string>{"junk.ttf", "out.fnt"}));
        EXPECT_EQ(ReadFileBytes(directory.path() / "out.fnt"), "old descriptor");
    }
}

TEST(GlyphBakeRun, HelpListsTheOptions) {
    const ProcessResult result = RunBake({"--help"});
    // Asking for help counts as success and is answered on standard output, unlike the errors
    // above.
    EXPECT_EQ(result.exitStatus, 0);
    for (const char* option : {"--size", "--chars", "--page", "--padding", "--spacing",
                               "--backdrop", "--foreground", "--image"}) {
        EXPECT_NE(result.standardOutput.find(option), std::string::npos) << option;
    }
}

// --- Descriptor forms --------------------------------------------------------------------

TEST(GlyphBakeFormats, ReadsTheFormatOption) {
    // The names are matched exactly, so XML and JSON in capitals are refused. In the refused rows
    // the last column is only a filler, as the format is compared after a successful parse alone.
    const struct {
        std::vector<std::string> args;
        bool ok;
        BakeFormat format;
    } cases[] = {
        {{"a.ttf", "b.fnt"}, true, BakeFormat::kText},
        {{"a.ttf", "b.fnt", "--format", "text"}, true, BakeFormat::kText},
        {{"a.ttf", "b.fnt", "--format", "xml"}, true, BakeFormat::kXml},
        {{"--format=binary", "a.ttf", "b.fnt"}, true, BakeFormat::kBinary},
        {{"a.ttf", "b.fnt", "--format", "XML"}, false, BakeFormat::kText},
        {{"a.ttf", "b.fnt", "--format", "json"}, true, BakeFormat::kJson},
        {{"a.ttf", "b.fnt", "--format", "JSON"}, false, BakeFormat::kText},
        {{"a.ttf", "b.fnt", "--format"}, false, BakeFormat::kText},
    };
    for (const auto& testCase : cases) {
        BakeOptions options;
        std::string error;
        EXPECT_EQ(ParseBakeArguments(options, testCase.args, error), testCase.ok)
            << ::testing::PrintToString(testCase.args);
        if (testCase.ok) {
            EXPECT_EQ(options.format, testCase.format) << ::testing::PrintToString(testCase.args);
        }
    }
    EXPECT_NE(BakeUsage().find("--format"), std::string::npos);
}

// A small font with every field the writers fill, and a face that XML must escape.
BakedFont HandMadeFont() {
    BakedFont baked;
    baked.face = "A&B <C> \"D\" \xC3\xA9";
    baked.size = 17;
    baked.bold = 1;
    baked.lineHeight = 20;
    baked.base = 15;
    baked.padding = 2;
    baked.spacing = 3;
    baked.scaleW = 64;
    baked.scaleH = 32;
    baked.pageFile = "my font_0.bmp";
    BakedGlyph space;
    space.id = 32;
    space.yoffset = 15;
    space.xadvance = 5;
    BakedGlyph letter;
    letter.id = 0x10FFFF;
    letter.x = 2;
    letter.y = 3;
    letter.width = 9;
    letter.height = 14;
    letter.xoffset = -1;
    letter.yoffset = -2;
    letter.xadvance = 10;
    baked.glyphs = {space, letter};
    baked.kernings = {{32, 0x10FFFF, -2}, {0x10FFFF, 32, 1}};
    return baked;
}

TEST(GlyphBakeFormats, XmlAndBinaryReadBackLikeTheText) {
    BakedFont baked = HandMadeFont();
    baked.face = "Some Face";  // The text form has no escapes for quotes.
    BitmapFont fromText;
    // The text form serves as the reference, since its reader and writer are checked field by
    // field above. Comparing all fields through it covers the other forms without repeating every
    // expected value.
    ReadDescriptorText(fromText, DescriptorText(baked));
    for (const BakeFormat format : {BakeFormat::kXml, BakeFormat::kBinary}) {
        std::string bytes;
        std::string error;
        ASSERT_TRUE(FormatDescriptorAs(baked, format, bytes, error)) << error;
        BitmapFont font;
        // The reader is not told which form it gets; it finds out from the bytes and reports it in
        // fault.form.
        const DescriptorFault fault = ReadDescriptorBytes(font, bytes);
        EXPECT_EQ(fault.form,
                  format == BakeFormat::kXml ? DescriptorForm::kXml : DescriptorForm::kBinary);
        EXPECT_FALSE(fault.broken()) << fault.reason;
        EXPECT_EQ(FontFields(font), FontFields(fromText));
    }
}

// A bake of several PNG pages: every form names each page, gives each glyph its page and the
// channels of alpha pages, and reads back like the text form.
TEST(GlyphBakeFormats, SeveralAlphaPagesReadBackLikeTheTextInEveryForm) {
    BakedFont baked = HandMadeFont();
    baked.face = "Some Face";
    baked.image = BakeImage::kPng;
    baked.pageCount = 3;
    baked.pageFiles = {"f_0.png", "f_1.png", "f_2.png"};
    // The first page's name is held twice, alone in pageFile and at the front of pageFiles, and
    // the two have to agree.
    baked.pageFile = baked.pageFiles.front();
    // One glyph moves to the last page and the other stays on page 0, so a writer that put a
    // constant in the page field would be noticed.
    baked.glyphs[1].page = 2;
    BitmapFont fromText;
    ReadDescriptorText(fromText, DescriptorText(baked));
    ASSERT_EQ(fromText.pagesCountReal, 3);
    ASSERT_EQ(fromText.pageFiles.size(), 3u);
    EXPECT_EQ(fromText.pageFiles[2].file, "f_2.png");
    EXPECT_EQ(fromText.glyphs[0x10FFFF].page, 2);
    EXPECT_EQ(fromText.pages, 3);
    // For PNG pages the glyph is in the alpha channel and the colour channels are constant, so
    // alpha gets 0 and the colours 4. BMP pages have it the other way round.
    EXPECT_EQ(fromText.alphaChnl, 0);
    EXPECT_EQ(fromText.redChnl, 4);
    for (const BakeFormat format : {BakeFormat::kXml, BakeFormat::kBinary}) {
        std::string bytes;
        std::string error;
        ASSERT_TRUE(FormatDescriptorAs(baked, format, bytes, error)) << error;
        BitmapFont font;
        const DescriptorFault fault = ReadDescriptorBytes(font, bytes);
        EXPECT_FALSE(fault.broken()) << fault.reason;
        EXPECT_EQ(FontFields(font), FontFields(fromText));
    }
}

TEST(GlyphBakeFormats, XmlEscapesTheFaceAndRefusesWhatItCannotCarry) {
    BakedFont baked = HandMadeFont();
    std::string xml;
    std::string error;
    ASSERT_TRUE(FormatDescriptorAs(baked, BakeFormat::kXml, xml, error)) << error;
    // The markup characters turn into entities, while the two bytes of the accented letter pass
    // through unchanged.
    EXPECT_NE(xml.find("face=\"A&amp;B &lt;C&gt; &quot;D&quot; \xC3\xA9\""), std::string::npos);
    BitmapFont font;
    EXPECT_FALSE(ReadDescriptorXml(font, xml).broken());
    // The reader turns the entities back and puts its own quotes around the face, so the quotes
    // inside the name stand unescaped in the result.
    EXPECT_EQ(font.face, "\"A&B <C> \"D\" \xC3\xA9\"");
    EXPECT_EQ(font.pageFile, "my font_0.bmp");

    // Each of these is either not well-formed UTF-8 or a character that XML 1.0 does not allow
    // even as a reference. No escape could carry them, so the writer has to refuse.
    for (const std::string face : {"\xFF", "a\x01", "\xC0\x80", "\xED\xA0\x80", "\xEF\xBF\xBE",
                                   "\xF4\x90\x80\x80", "\xE2\x82"}) {
        baked.face = face;
        // Emptied for each round, or the message left by the previous face would satisfy the
        // search below.
        error.clear();
        EXPECT_FALSE(FormatDescriptorAs(baked, BakeFormat::kXml, xml, error))
            << ::testing::PrintToString(face);
        EXPECT_NE(error.find("cannot be written in the XML form: face"), std::string::npos)
            << error;
    }
    // Tabs and line ends are written as references, which XML keeps as they are.
    baked.face = "a\tb\nc";
    ASSERT_TRUE(FormatDescriptorAs(baked, BakeFormat::kXml, xml, error));
    BitmapFont withTab;
    EXPECT_FALSE(ReadDescriptorXml(withTab, xml).broken());
    EXPECT_EQ(withTab.face, "\"a\tb\nc\"");
}

// Like ReadLittleEndian32, but for fields of one to four bytes. The result is unsigned; for signed
// 16-bit fields the caller casts to int16_t, which turns 0xFFFF into -1.
uint32_t Field(const std::string& bytes, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value |= uint32_t{static_cast<unsigned char>(bytes[offset + index])} << (8 * index);
    }
    return value;
}

// The binary form byte by byte against the published layout of version 3.
TEST(GlyphBakeFormats, BinaryFollowsThePublishedLayoutFieldByField) {
    const BakedFont baked = HandMadeFont();
    std::string bytes;
    std::string error;
    ASSERT_TRUE(FormatDescriptorAs(baked, BakeFormat::kBinary, bytes, error)) << error;
    EXPECT_EQ(bytes.substr(0, 4), std::string("BMF\x03"));

    // Block 1, info: 14 bytes of fields and the name with its zero.
    size_t at = 4;
    const std::string face = baked.face;
    ASSERT_EQ(Field(bytes, at, 1), 1u);
    ASSERT_EQ(Field(bytes, at + 1, 4), 14u + face.size() + 1);
    at += 5;
    EXPECT_EQ(Field(bytes, at + 0, 2), 17u);                    // fontSize
    // The three set bits come from different places: bold from the font above, smooth and unicode
    // from the writer, as the font does not set them.
    EXPECT_EQ(Field(bytes, at + 2, 1), 0x80u | 0x40u | 0x10u);  // smooth, unicode, bold
    EXPECT_EQ(Field(bytes, at + 3, 1), 0u);                     // charSet
    EXPECT_EQ(Field(bytes, at + 4, 2), 100u);                   // stretchH
    EXPECT_EQ(Field(bytes, at + 6, 1), 1u);                     // aa
    for (size_t side = 0; side < 4; ++side) {
        EXPECT_EQ(Field(bytes, at + 7 + side, 1), 2u);  // padding up, right, down, left
    }
    EXPECT_EQ(Field(bytes, at + 11, 1), 3u);  // spacingHoriz
    EXPECT_EQ(Field(bytes, at + 12, 1), 3u);  // spacingVert
    EXPECT_EQ(Field(bytes, at + 13, 1), 0u);  // outline
    // The closing zero is compared too; it is part of the stated length, which is why 1 was added
    // to the name's size.
    EXPECT_EQ(bytes.substr(at + 14, face.size() + 1), face + std::string(1, '\0'));
    at += 14 + face.size() + 1;

    // Block 2, common: 15 bytes.
    ASSERT_EQ(Field(bytes, at, 1), 2u);
    ASSERT_EQ(Field(bytes, at + 1, 4), 15u);
    at += 5;
    EXPECT_EQ(Field(bytes, at + 0, 2), 20u);  // lineHeight
    EXPECT_EQ(Field(bytes, at + 2, 2), 15u);  // base
    EXPECT_EQ(Field(bytes, at + 4, 2), 64u);  // scaleW
    EXPECT_EQ(Field(bytes, at + 6, 2), 32u);  // scaleH
    EXPECT_EQ(Field(bytes, at + 8, 2), 1u);   // pages
    EXPECT_EQ(Field(bytes, at + 10, 1), 0u);  // bitField: not packed
    EXPECT_EQ(Field(bytes, at + 11, 1), 4u);  // alphaChnl
    EXPECT_EQ(Field(bytes, at + 12, 1), 0u);  // redChnl
    EXPECT_EQ(Field(bytes, at + 13, 1), 0u);  // greenChnl
    EXPECT_EQ(Field(bytes, at + 14, 1), 0u);  // blueChnl
    at += 15;

    // Block 3, pages: the zero-terminated names.
    ASSERT_EQ(Field(bytes, at, 1), 3u);
    ASSERT_EQ(Field(bytes, at + 1, 4), baked.pageFile.size() + 1);
    EXPECT_EQ(bytes.substr(at + 5, baked.pageFile.size() + 1),
              baked.pageFile + std::string(1, '\0'));
    at += 5 + baked.pageFile.size() + 1;

    // Block 4, chars: 20 bytes each.
    ASSERT_EQ(Field(bytes, at, 1), 4u);
    // Two glyphs of 20 bytes. A reader has no count to go by in this block and derives it from the
    // length.
    ASSERT_EQ(Field(bytes, at + 1, 4), 40u);
    at += 5;
    for (const BakedGlyph& glyph : baked.glyphs) {
        EXPECT_EQ(Field(bytes, at + 0, 4), static_cast<uint32_t>(glyph.id));  // id
        EXPECT_EQ(Field(bytes, at + 4, 2), static_cast<uint32_t>(glyph.x));
        EXPECT_EQ(Field(bytes, at + 6, 2), static_cast<uint32_t>(glyph.y));
        EXPECT_EQ(Field(bytes, at + 8, 2), static_cast<uint32_t>(glyph.width));
        EXPECT_EQ(Field(bytes, at + 10, 2), static_cast<uint32_t>(glyph.height));
        // Offsets and advance may be negative. The letter's xoffset of -1 is stored as FF FF, and
        // reading it without the cast would give 65535.
        EXPECT_EQ(static_cast<int16_t>(Field(bytes, at + 12, 2)), glyph.xoffset);
        EXPECT_EQ(static_cast<int16_t>(Field(bytes, at + 14, 2)), glyph.yoffset);
        EXPECT_EQ(static_cast<int16_t>(Field(bytes, at + 16, 2)), glyph.xadvance);
        EXPECT_EQ(Field(bytes, at + 18, 1), 0u);   // page
        EXPECT_EQ(Field(bytes, at + 19, 1), 15u);  // chnl
        at += 20;
    }

    // Block 5, kerning pairs: 10 bytes each.
    ASSERT_EQ(Field(bytes, at, 1), 5u);
    // Two pairs of 10 bytes: two ids of four bytes and a signed amount of two.
    ASSERT_EQ(Field(bytes, at + 1, 4), 20u);
    at += 5;
    for (const BakedKerning& pair : baked.kernings) {
        EXPECT_EQ(Field(bytes, at + 0, 4), static_cast<uint32_t>(pair.first));
        EXPECT_EQ(Field(bytes, at + 4, 4), static_cast<uint32_t>(pair.second));
        EXPECT_EQ(static_cast<int16_t>(Field(bytes, at + 8, 2)), pair.amount);
        at += 10;
    }
    // The last block has to end exactly at the end of the data, so nothing is left over and no
    // further block follows.
    EXPECT_EQ(at, bytes.size());
}

TEST(GlyphBakeFormats, BinaryRefusesValuesPastItsFields) {
    const struct {
        const char* what;
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own change to the font.
        void (*change)(BakedFont&);
    } cases[] = {
        {"size", [](BakedFont& font) { font.size = 40000; }},
        {"line height", [](BakedFont& font) { font.lineHeight = 70000; }},
        {"negative base", [](BakedFont& font) { font.base = -1; }},
        {"x offset", [](BakedFont& font) { font.glyphs[1].xoffset = -40000; }},
        {"x advance", [](BakedFont& font) { font.glyphs[0].xadvance = 32768; }},
        {"kerning", [](BakedFont& font) { font.kernings[0].amount = -32769; }},
    };
    for (const auto& testCase : cases) {
        // A fresh font for each row, so that exactly one value is out of range and the refusal is
        // due to that one.
        BakedFont baked = HandMadeFont();
        testCase.change(baked);
        std::string bytes;
        std::string error;
        EXPECT_FALSE(FormatDescriptorAs(baked, BakeFormat::kBinary, bytes, error)) << testCase.what;
        EXPECT_NE(error.find("does not fit the binary form's"), std::string::npos) << error;
    }
}

TEST(GlyphBakeFormats, AllThreeFormsGiveTheSameReport) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const struct {
        const char* format;
        DescriptorForm form;
    } forms[] = {{"text", DescriptorForm::kText},
                 {"xml", DescriptorForm::kXml},
                 {"binary", DescriptorForm::kBinary}};
    std::string textReport;
    std::string textPage;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.format);
        // Each form gets its own folder but the same file name, and glyphview runs inside that
        // folder. The report and the page name are then free of anything that differs by form.
        const fs::path folder = directory.path() / form.format;
        fs::create_directory(folder);
        const ProcessResult bake =
            RunBake({kDejaVuSans, (folder / "dejavu.fnt").string(), "--size", "18", "--chars",
                     "32-126,0xA0-0x17F", "--padding", "1", "--format", form.format});
        ASSERT_EQ(bake.exitStatus, 0) << bake.standardError;
        const std::string descriptor = ReadFileBytes(folder / "dejavu.fnt");
        EXPECT_EQ(DetectDescriptorForm(descriptor), form.form);
        RunOptions options;
        options.workingDirectory = folder;
        const ProcessResult report =
            RunProcess({GLYPHVIEW_BINARY, "dejavu.fnt", "--dump"}, options);
        EXPECT_EQ(report.exitStatus, 0);
        EXPECT_EQ(report.standardError, "");
        const std::string page = ReadFileBytes(folder / "dejavu_0.png");
        // The text form comes first in the table and fills the reference; the later forms are
        // compared with it. The two searches make sure that the reference is a real report and not
        // just some output.
        if (textReport.empty()) {
            textReport = report.standardOutput;
            textPage = page;
            EXPECT_NE(textReport.find("face        = \"DejaVu Sans\"\r\n"), std::string::npos);
            EXPECT_NE(textReport.find("kernings count (Real) = "), std::string::npos);
        } else {
            EXPECT_EQ(report.standardOutput, textReport);
            EXPECT_TRUE(page == textPage) << "the page differs";
        }
    }
}

// A file-size limit stops the page half-written: the run says why, fails and leaves nothing;
// a message that cannot be written fails a finished run. The shell sets the limit (in KiB).
TEST(GlyphBakeRun, OutputThatCannotBeWrittenFailsTheRun) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const std::string out = (directory.path() / "t.fnt").string();
    // After -c, the shell takes the first further argument as $0 and the rest as $@, so paths need
    // no quoting. exec replaces the shell, which makes the exit status and signal glyphbake's own.
    // A 512x512 page needs more than a million bytes, far beyond the 65536 allowed.
    const ProcessResult limited =
        RunProcess({"/bin/bash", "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", GLYPHBAKE_BINARY,
                    kDejaVuSans, out, "--page", "512x512", "--image", "bmp"});
    // Crossing the file-size limit raises SIGXFSZ, which by default kills the process. An exit
    // status of 1 with a message is only possible if the signal does not end the run and the write
    // fails with an error instead.
    EXPECT_EQ(limited.exitStatus, 1) << "signal " << limited.signal;
    EXPECT_EQ(limited.standardError, "glyphbake: cannot write " +
                                         (directory.path() / "t_0.bmp").string() +
                                         ": File too large\n");
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});

    // Every write to /dev/full fails as if the disk were full. In the first command the files
    // themselves can be written and only the closing message is lost; the second has no files at
    // all. Both still have to report failure, or a script would take the lost output for success.
    for (const char* command :
         {"exec \"$0\" \"$@\" > /dev/full", "exec \"$0\" --help > /dev/full"}) {
        const ProcessResult full =
            RunProcess({"/bin/sh", "-c", command, GLYPHBAKE_BINARY, kDejaVuSans, out});
        EXPECT_EQ(full.exitStatus, 1) << command;
        EXPECT_EQ(full.standardError, "glyphbake: write error: No space left on device\n")
            << command;
    }
}

// --- PNG and TGA pages, several pages ----------------------------------------------------

TEST(GlyphBakeArguments, ReadsTheImageFormat) {
    const struct {
        const char* value;
        bool ok;
        BakeImage image;
    } cases[] = {
        {"bmp", true, BakeImage::kBmp},  {"png", true, BakeImage::kPng},
        {"tga", true, BakeImage::kTga},  {"PNG", false, BakeImage::kPng},
        {"jpg", false, BakeImage::kPng}, {"", false, BakeImage::kPng},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.value);
        BakeOptions options;
        std::string error;
        EXPECT_EQ(ParseBakeArguments(options, {"a.ttf", "--image", testCase.value, "b.fnt"}, error),
                  testCase.ok);
        // Compared for refused values as well: a bad name must leave the default PNG untouched.
        // That is why the refused rows list kPng.
        EXPECT_EQ(options.image, testCase.image);
    }
    BakeOptions defaults;
    std::string error;
    ASSERT_TRUE(ParseBakeArguments(defaults, {"a.ttf", "b.fnt"}, error));
    EXPECT_EQ(defaults.image, BakeImage::kPng);
}

TEST(GlyphBakePacking, GlyphsThatDoNotFitGoOnFurtherPagesOfTheSameSize) {
    std::vector<PackRect> rects;
    uint32_t seed = 4242;
    for (int index = 0; index < 120; ++index) {
        seed = seed * 1103515245u + 12345u;
        // Widths from 0 to 13 and heights from 1 to 14, all small enough for a 40x32 page, so
        // running out of room is the only reason to open another page.
        const int32_t width = static_cast<int32_t>((seed >> 16) % 14);
        seed = seed * 1103515245u + 12345u;
        rects.push_back({width, static_cast<int32_t>((seed >> 16) % 14) + 1, -1, -1, -1});
    }
    // The result is the number of pages used, with 0 meaning that the rectangles cannot be placed.
    // The last argument is the most pages allowed.
    const int32_t pages = PackPages(rects, 40, 32, 1, 256);
    ASSERT_GT(pages, 2);
    for (int32_t page = 0; page < pages; ++page) {
        SCOPED_TRACE(page);
        std::vector<PackRect> onPage;
        for (const PackRect& rect : rects) {
            // Empty rectangles are left out here because they all belong to page 0, as checked
            // below, and would make that page look used.
            if (rect.width > 0 && rect.page == page) {
                onPage.push_back(rect);
            }
        }
        EXPECT_FALSE(onPage.empty());
        ExpectSoundLayout(onPage, 40, 32, 1);
    }
    for (const PackRect& rect : rects) {
        if (rect.width == 0) {
            EXPECT_EQ(rect.page, 0);
        }
    }
    // What fits one page lands where the one-page packer puts it, on page 0.
    std::vector<PackRect> few(rects.begin(), rects.begin() + 5);
    std::vector<PackRect> shelved = few;
    // The same five rectangles are packed by both packers from separate copies, since each writes
    // positions into the list it is given.
    ASSERT_TRUE(PackShelves(shelved, 40, 32, 1));
    ASSERT_EQ(PackPages(few, 40, 32, 1, 256), 1);
    for (size_t index = 0; index < few.size(); ++index) {
        EXPECT_EQ(few[index].x, shelved[index].x);
        EXPECT_EQ(few[index].y, shelved[index].y);
        EXPECT_EQ(few[index].page, 0);
    }
    // Too few pages allowed, or a rectangle no page holds: nothing fits.
    EXPECT_EQ(PackPages(rects, 40, 32, 1, pages - 1), 0);
    // The first rectangle would fit, but the second is one pixel wider than the page. The whole
    // call then fails; it does not report a partial result.
    std::vector<PackRect> wide = {{3, 3, 0, 0, 0}, {41, 2, 0, 0, 0}};
    EXPECT_EQ(PackPages(wide, 40, 32, 1, 256), 0);
    // A page's first pixel stays free, so a rectangle of the whole page fits on none.
    std::vector<PackRect> whole = {{40, 32, 0, 0, 0}};
    EXPECT_EQ(PackPages(whole, 40, 32, 0, 256), 0);
}

TEST(GlyphBakePacking, PagesOfTheAskedSizeStopAtWhatGlyphviewHolds) {
    struct Case {
        int32_t width;
        int32_t height;
        int32_t maxPages;  // 256 page ids, 2^28 pixels in all.
    };
    // The answer is the smaller of 256 and 2^28 divided by the page area, rounded down. A
    // 2048x1024 page has 2^21 pixels, which leaves 128 pages, and 3000x3000 gives 268435456 /
    // 9000000 = 29.8, so 29. A side of 0 gives 0 pages and no division by zero.
    const Case cases[] = {
        {1, 1, 256},      {64, 64, 256},    {1024, 1024, 256}, {2048, 1024, 128}, {2048, 2048, 64},
        {4096, 2048, 32}, {4096, 4096, 16}, {3000, 3000, 29},  {0, 64, 0},        {64, 0, 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.width) + "x" + std::to_string(testCase.height));
        EXPECT_EQ(MaxPageCount(testCase.width, testCase.height), testCase.maxPages);
        BakeOptions options;
        options.pageWidth = testCase.width;
        options.pageHeight = testCase.height;
        options.size = 300;
        // Rows with a side of 0 only test MaxPageCount; the area limit and the message below treat
        // the page size as one that was asked for.
        if (testCase.maxPages > 0) {
            EXPECT_EQ(PageAreaLimit(options),
                      int64_t{testCase.maxPages} * testCase.width * testCase.height);
            EXPECT_EQ(OutgrownPagesError(options),
                      "the glyphs do not fit " + std::to_string(testCase.maxPages) + " pages of " +
                          std::to_string(testCase.width) + "x" + std::to_string(testCase.height) +
                          " at size 300");
        }
    }
    // Without an asked size, the one largest page is all there is.
    BakeOptions options;
    options.size = 300;
    EXPECT_EQ(PageAreaLimit(options), int64_t{kBakeMaxPageSide} * kBakeMaxPageSide);
    EXPECT_EQ(OutgrownPagesError(options),
              "the glyphs do not fit the largest page (4096x4096) at size 300");
}

// Two glyphs, one on each of two pages, with a padding of 1.
BakedFont TwoPageFont() {
    BakedFont font;
    font.scaleW = 6;
    font.scaleH = 4;
    font.padding = 1;
    font.pageCount = 2;
    BakedGlyph first;
    first.id = 65;
    first.bitmapWidth = 2;
    first.bitmapHeight = 2;
    // Coverage is stored row by row without gaps: 0 and 80 on top, 255 and 1 below. The rectangle
    // measures 4x4, the 2x2 bitmap plus one pixel of padding on each side.
    first.coverage = {0, 80, 255, 1};
    first.x = 2;
    first.y = 0;
    first.width = 4;
    first.height = 4;
    // The copy keeps the same position on the other page. A painter that ignored the page number
    // would draw both glyphs over each other, which the differing coverage values would reveal.
    BakedGlyph second = first;
    second.id = 66;
    second.coverage = {9, 0, 0, 200};
    second.page = 1;
    font.glyphs = {first, second};
    return font;
}

TEST(GlyphBakePixels, AlphaPagesHoldTheForegroundWithTheCoverageAsAlpha) {
    const BakedFont font = TwoPageFont();
    const uint32_t color = 0x123456;
    // Builds the expected page from alphas alone, as every pixel has the same colour, even where
    // alpha is 0. The page is 6 wide and the bitmap starts at (3, 1), so its first row is at 1 * 6
    // + 3 = 9 and 10 and its second at 15 and 16. The first call sets the top byte of the colour
    // to 0xAB, which must not reach the page.
    const auto expected = [color](std::vector<uint32_t> alphas) {
        std::vector<uint32_t> pixels;
        for (const uint32_t alpha : alphas) {
            pixels.push_back(alpha << 24 | color);
        }
        return pixels;
    };
    // The bitmaps sit one pixel inside their rectangles at x 2.
    EXPECT_EQ(
        PaintAlphaPage(font, 0xAB000000u | color, 0),
        expected({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(PaintAlphaPage(font, color, 1),
              expected({0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0}));
    // The BMP page of page 1 holds only the second glyph.
    const std::vector<uint32_t> bmp = PaintPage(font, 0xFFFFFF, 0x000000, 1);
    // White over black makes each channel equal to the coverage: 9 becomes 0x09 at index 9, and
    // 200 becomes 0xC8 at index 16. Index 10 is inside the glyph but has coverage 0, so it shows
    // the mask.
    EXPECT_EQ(bmp[9] & 0xFFFFFF, 0x090909u);
    EXPECT_EQ(bmp[10] & 0xFFFFFF, kMaskColour);
    EXPECT_EQ(bmp[16] & 0xFFFFFF, 0xC8C8C8u);
}

TEST(GlyphBakeImages, PngAndTgaPagesReadBackWithGlyphviewsDecoders) {
    std::vector<uint32_t> pixels;
    // The alpha changes from pixel to pixel and wraps at 256, and the sides 37 and 11 are odd and
    // unequal. Swapped sides, rows in the wrong order or padded rows would therefore all change
    // the result.
    for (uint32_t index = 0; index < 37 * 11; ++index) {
        pixels.push_back((index * 7 % 256) << 24 | 0xFFFFFFu);
    }
    // One pixel has three different colour bytes. All the others are white, where swapped red and
    // blue would go unnoticed.
    pixels[5] = 0x80102030u;
    for (const BakeImage image : {BakeImage::kPng, BakeImage::kTga}) {
        SCOPED_TRACE(image == BakeImage::kPng ? "png" : "tga");
        const std::string bytes =
            image == BakeImage::kPng ? EncodePng(pixels, 37, 11) : EncodeTga(pixels, 37, 11);
        ASSERT_FALSE(bytes.empty());
        ByteStream stream =
            MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const std::unique_ptr<Image> page = MakeImage(37, 11);
        const DecodeResult result = image == BakeImage::kPng ? DecodePng(stream, page.get())
                                                             : DecodeTga(stream, page.get());
        ASSERT_EQ(result.status, DecodeStatus::kComplete) << result.reason;
        EXPECT_EQ(page->rule, DrawRule::kAlphaBlend);
        // All 32 bits are compared, as alpha is what these pages are for; the BMP round trip above
        // leaves the top byte out.
        EXPECT_EQ(page->pixels, pixels);
    }
    // The TGA is run-length encoded: runs of one pixel repeated make it far smaller.
    const std::vector<uint32_t> flat(64 * 64, 0x00FFFFFFu);
    // The picture has 4096 pixels, or 16384 bytes uncompressed. The bound asks for less than one
    // byte per pixel, which storing the pixels as they are could never meet.
    EXPECT_LT(EncodeTga(flat, 64, 64).size(), 64u * 64u);
}

TEST(GlyphBakeDescriptor, NamesEveryPageAndTheChannelsOfAlphaPages) {
    BakedFont baked = TwoPageFont();
    baked.face = "F";
    baked.image = BakeImage::kPng;
    baked.pageFile = "f_0.png";
    baked.pageFiles = {"f_0.png", "f_1.png"};
    BitmapFont font;
    ReadDescriptorText(font, DescriptorText(baked));
    EXPECT_EQ(font.pages, 2);
    EXPECT_EQ(font.pagesCountReal, 2);
    EXPECT_EQ(font.pageFiles, (std::vector<PageFile>{{true, "f_0.png"}, {true, "f_1.png"}}));
    EXPECT_EQ(font.glyphs[65].page, 0);
    EXPECT_EQ(font.glyphs[66].page, 1);
    EXPECT_EQ(font.alphaChnl, 0);
    EXPECT_EQ(font.redChnl, 4);
    EXPECT_EQ(font.greenChnl, 4);
    EXPECT_EQ(font.blueChnl, 4);
    // BMP pages keep today's channels.
    baked.image = BakeImage::kBmp;
    // A second, empty font is used for reading, so no channel value can be left over from the PNG
    // descriptor.
    BitmapFont bmpFont;
    ReadDescriptorText(bmpFont, DescriptorText(baked));
    EXPECT_EQ(bmpFont.alphaChnl, 4);
    EXPECT_EQ(bmpFont.redChnl, 0);
}

TEST(GlyphBakeFiles, NumbersPagesAndNamesThemForTheirFormat) {
    const struct {
        BakeImage image;
        int32_t page;
        const char* pageFile;
    } cases[] = {
        {BakeImage::kBmp, 0, "f_0.bmp"},
        {BakeImage::kPng, 0, "f_0.png"},
        {BakeImage::kTga, 1, "f_1.tga"},
        {BakeImage::kPng, 255, "f_255.png"},
    };
    for (const auto& testCase : cases) {
        std::string pageFile;
        std::string pagePath;
        std::string error;
        ASSERT_TRUE(
            DerivePagePath("out/f.fnt", pageFile, pagePath, error, testCase.image, testCase.page));
        EXPECT_EQ(pageFile, testCase.pageFile);
        EXPECT_EQ(pagePath, std::string("out/") + testCase.pageFile);
    }
    // Past ten pages the numbers share one width, so that every name has the same length.
    const struct {
        int32_t page;
        int32_t pageCount;
        const char* pageFile;
    } counted[] = {
        {5, 10, "f_5.png"},    {0, 11, "f_00.png"},     {10, 11, "f_10.png"},
        {7, 256, "f_007.png"}, {255, 256, "f_255.png"},
    };
    for (const auto& testCase : counted) {
        std::string pageFile;
        std::string pagePath;
        std::string error;
        ASSERT_TRUE(DerivePagePath("out/f.fnt", pageFile, pagePath, error, BakeImage::kPng,
                                   testCase.page, testCase.pageCount));
        EXPECT_EQ(pageFile, testCase.pageFile);
        EXPECT_EQ(pagePath, std::string("out/") + testCase.pageFile);
    }
}

TEST(GlyphBakeFiles, FilesMadeOneAtATimeAreWrittenAllOrNothing) {
    TempDir directory;
    const auto path = [&directory](size_t index) {
        return (directory.path() / ("f" + std::to_string(index))).string();
    };
    std::string error;
    std::vector<size_t> made;
    // This form is given a count and a function that makes the file for an index, so the caller
    // need not hold all pages at once. The recorded indices show that each is asked for once and
    // in ascending order.
    ASSERT_TRUE(WriteFilesInPlace(
        3,
        [&](size_t index) {
            made.push_back(index);
            return OutputFile{path(index), std::string(index + 1, 'x')};
        },
        error));
    EXPECT_EQ(made, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(ReadFileBytes(path(2)), "xxx");
    // A file whose bytes cannot be made stops the run, and nothing new is left behind.
    EXPECT_FALSE(WriteFilesInPlace(
        3,
        [&](size_t index) {
            // An empty OutputFile is the sign that a file could not be made. Index 0 has already
            // succeeded by then, and its name f3 is new, so it would appear in the listing below
            // if it were not taken back.
            return index == 1 ? OutputFile{} : OutputFile{path(index + 3), "y"};
        },
        error));
    EXPECT_EQ(error, "cannot encode the page image");
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"f0", "f1", "f2"}));
}

// Bakes DejaVu Sans with the options into a fresh folder and reads the descriptor back.
struct Bake {
    // The folder belongs to this struct, so the baked files can be read for as long as the struct
    // is held.
    TempDir directory;
    ProcessResult result;
    BitmapFont font;
};

// Nothing is asserted here, and whether the descriptor could be read is not passed on. Callers
// therefore assert the exit status before they use the font. The options go after the two paths
// and can hold anything the command line takes.
std::unique_ptr<Bake> BakeDejaVu(const std::vector<std::string>& options) {
    auto bake = std::make_unique<Bake>();
    std::vector<std::string> args = {kDejaVuSans, (bake->directory.path() / "f.fnt").string()};
    args.insert(args.end(), options.begin(), options.end());
    bake->result = RunBake(args);
    ReadDescriptorFile(bake->font, (bake->directory.path() / "f.fnt").string());
    return bake;
}

TEST(GlyphBakeRun, PngAndTgaPagesHoldFreeTypesCoverageAsAlpha) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    // The size has to match the --size given below, or every comparison of bitmaps fails.
    const FreeTypeFace freeType(18);
    ASSERT_NE(freeType.face, nullptr);
    for (const char* format : {"png", "tga"}) {
        SCOPED_TRACE(format);
        const std::unique_ptr<Bake> bake =
            BakeDejaVu({"--size", "18", "--image", format, "--foreground", "FFFFFF"});
        ASSERT_EQ(bake->result.exitStatus, 0) << bake->result.standardError;
        const BitmapFont& font = bake->font;
        EXPECT_EQ(font.pageFile, std::string("f_0.") + format);
        EXPECT_EQ(font.alphaChnl, 0);
        const std::unique_ptr<Image> page = MakeImage(font.scaleW, font.scaleH);
        ASSERT_NE(page, nullptr);
        const DecodeResult loaded =
            LoadPageFile((bake->directory.path() / font.pageFile).string(), page.get());
        ASSERT_EQ(loaded.status, DecodeStatus::kComplete) << loaded.reason;
        EXPECT_EQ(page->rule, DrawRule::kAlphaBlend);
        size_t covered = 0;
        for (const uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{'@'}, uint32_t{'j'}}) {
            ASSERT_EQ(FT_Load_Char(freeType.face, code, FT_LOAD_RENDER), 0);
            const FT_Bitmap& bitmap = freeType.face->glyph->bitmap;
            const GlyphInfo& glyph = font.glyphs[code];
            // No padding was asked for, so the rectangle is exactly the bitmap and the loops need
            // no border case.
            ASSERT_EQ(glyph.width, static_cast<int32_t>(bitmap.width));
            ASSERT_EQ(glyph.height, static_cast<int32_t>(bitmap.rows));
            for (int32_t row = 0; row < glyph.height; ++row) {
                for (int32_t column = 0; column < glyph.width; ++column) {
                    const uint32_t coverage = bitmap.buffer[row * bitmap.pitch + column];
                    const uint32_t pixel =
                        page->pixels[static_cast<size_t>(glyph.y + row) * page->width +
                                     static_cast<size_t>(glyph.x + column)];
                    // The page keeps FreeType's coverage unchanged in the alpha byte, with the
                    // foreground in the other three. Unlike on BMP pages, nothing is blended or
                    // nudged, and uncovered pixels are white with alpha 0.
                    ASSERT_EQ(pixel, coverage << 24 | 0xFFFFFFu)
                        << "column " << column << ", row " << row;
                    // Adds 1 for each covered pixel. The total is checked after the loops, so that
                    // blank bitmaps on both sides cannot pass as a match.
                    covered += coverage > 0;
                }
            }
        }
        EXPECT_GT(covered, 100u);
    }
}

TEST(GlyphBakeRun, GlyphsThatDoNotFitThePageGoOnFurtherPages) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    const std::unique_ptr<Bake> bake =
        BakeDejaVu({"--size", "20", "--page", "64x64", "--image", "png"});
    ASSERT_EQ(bake->result.exitStatus, 0) << bake->result.standardError;
    const BitmapFont& font = bake->font;
    ASSERT_GE(font.pages, 3);
    EXPECT_EQ(font.pagesCountReal, font.pages);
    EXPECT_EQ(font.scaleW, 64);
    EXPECT_EQ(font.scaleH, 64);
    const std::string last = "f_" + std::to_string(font.pages - 1) + ".png";
    // The whole message is compared, with counts taken from the descriptor that was read back. It
    // names the first and the last page only, however many lie between.
    EXPECT_EQ(bake->result.standardOutput,
              "glyphbake: wrote " + (bake->directory.path() / "f.fnt").string() + " (95 glyphs, " +
                  std::to_string(font.kerningsCount) + " kerning pairs) and " +
                  std::to_string(font.pages) + " pages " +
                  (bake->directory.path() / "f_0.png").string() + " to " +
                  (bake->directory.path() / last).string() + " (64x64 each)\n");
    std::vector<std::string> expectedNames = {"f.fnt"};
    for (int32_t page = 0; page < font.pages; ++page) {
        // The plain number equals the real file name only up to ten pages; beyond that the names
        // have leading zeros.
        const std::string name = "f_" + std::to_string(page) + ".png";
        expectedNames.push_back(name);
        EXPECT_EQ(font.pageFiles[static_cast<size_t>(page)], (PageFile{true, name}));
        std::vector<PackRect> onPage;
        for (const GlyphInfo& glyph : font.glyphs) {
            // The space has no area and is on page 0 at (0, 0), so it is left out by its width.
            if (glyph.id != 0 && glyph.width > 0 && glyph.page == page) {
                onPage.push_back({glyph.width, glyph.height, glyph.x, glyph.y, glyph.page});
            }
        }
        EXPECT_FALSE(onPage.empty()) << page;
        // The last argument is the default spacing, as the command line gives none.
        ExpectSoundLayout(onPage, 64, 64, 1);
        const std::unique_ptr<Image> image = MakeImage(64, 64);
        EXPECT_EQ(LoadPageFile((bake->directory.path() / name).string(), image.get()).status,
                  DecodeStatus::kComplete);
    }
    // The comparison below depends on order, so the expected names are sorted to match the listing
    // instead of relying on page order.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(DirectoryNames(bake->directory.path()), expectedNames);
}

TEST(GlyphBakeRun, GlyphsBeyondTheLargestPageGoOnAsManyPagesAsTheyNeed) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    // At 800 pixels printable ASCII takes more than one 4096x4096 page holds.
    const std::unique_ptr<Bake> bake =
        BakeDejaVu({"--size", "800", "--page", "2048x2048", "--image", "bmp"});
    ASSERT_EQ(bake->result.exitStatus, 0) << bake->result.standardError;
    const BitmapFont& font = bake->font;
    EXPECT_EQ(font.charsCountReal, 95);
    EXPECT_EQ(font.scaleW, 2048);
    EXPECT_EQ(font.scaleH, 2048);
    // Four pages of 2048x2048 cover as much as one of 4096x4096, so more than four shows that the
    // bake went beyond the largest single page. The upper bound keeps it within what glyphview
    // holds.
    ASSERT_GT(font.pages, 4);
    ASSERT_LE(font.pages, MaxPageCount(2048, 2048));
    EXPECT_EQ(font.pagesCountReal, font.pages);
    int64_t area = 0;
    std::vector<std::string> expectedNames = {"f.fnt"};
    for (int32_t page = 0; page < font.pages; ++page) {
        SCOPED_TRACE(page);
        const std::string name = "f_" + std::to_string(page) + ".bmp";
        expectedNames.push_back(name);
        EXPECT_EQ(font.pageFiles[static_cast<size_t>(page)], (PageFile{true, name}));
        std::vector<PackRect> onPage;
        for (const GlyphInfo& glyph : font.glyphs) {
            if (glyph.id != 0 && glyph.width > 0 && glyph.page == page) {
                onPage.push_back({glyph.width, glyph.height, glyph.x, glyph.y, glyph.page});
                // Widened before multiplying, and summed over all pages for the comparison after
                // the loop.
                area += int64_t{glyph.width} * glyph.height;
            }
        }
        EXPECT_FALSE(onPage.empty());
        ExpectSoundLayout(onPage, 2048, 2048, 1);
        const std::string bytes = ReadFileBytes(bake->directory.path() / name);
        // A header of 54 bytes and four bytes for each pixel, 16777270 in all. The files are
        // large, so only size and dimensions are checked and the pixels are not decoded.
        ASSERT_EQ(bytes.size(), 54u + 4u * 2048 * 2048);
        EXPECT_EQ(ReadLittleEndian32(bytes, 18), 2048u);
        EXPECT_EQ(ReadLittleEndian32(bytes, 22), 2048u);
    }
    // The glyphs alone, without spacing or waste, cover more than 4096 * 4096 = 16777216 pixels.
    // No packer could have put them on one largest page, so the extra pages were needed.
    EXPECT_GT(area, int64_t{kBakeMaxPageSide} * kBakeMaxPageSide);
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(DirectoryNames(bake->directory.path()), expectedNames);
}

// Every bake is a font that each writer holds: read back from each form it is written in, the
// record again (but for what the form fixes). And a bake straight into a form is the writing of
// its text bake in that form, byte for byte.
TEST(GlyphBakeFormats, EveryBakeReadsBackThroughEveryWriter) {
    if (!HaveDejaVu()) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    // The bakes differ in what the descriptor has to carry: one page chosen by glyphbake, several
    // small pages with padding, and two separate character ranges without spacing.
    const std::vector<std::string> bakes[] = {
        {"--size", "18"},
        {"--size", "20", "--page", "64x64", "--image", "png", "--padding", "2"},
        {"--size", "12", "--chars", "0x20-0x7E,0x391-0x3C9", "--image", "tga", "--spacing", "0"},
    };
    for (const std::vector<std::string>& options : bakes) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const std::unique_ptr<Bake> text = BakeDejaVu(options);
        ASSERT_EQ(text->result.exitStatus, 0) << text->result.standardError;
        for (const DescriptorForm form : ReadableForms()) {
            SCOPED_TRACE(DescriptorFormName(form));
            // Writes the font as read back from the text bake, using glyphview's writer for every
            // form that it can also read.
            const DescriptorWriting writing = WriteDescriptor(text->font, form);
            ASSERT_TRUE(writing.written);
            BitmapFont readBack;
            EXPECT_FALSE(ReadDescriptorBytes(readBack, writing.bytes).broken());
            // A form may fix some fields, so the written font is not compared directly; ReadBackOf
            // gives what this form should return for it.
            EXPECT_EQ(FontFields(readBack), FontFields(ReadBackOf(text->font, form)));
        }
        const struct {
            const char* format;
            DescriptorForm form;
        } forms[] = {{"xml", DescriptorForm::kXml},
                     {"binary", DescriptorForm::kBinary},
                     {"json", DescriptorForm::kJson}};
        for (const auto& form : forms) {
            SCOPED_TRACE(form.format);
            std::vector<std::string> formOptions = options;
            formOptions.insert(formOptions.end(), {"--format", form.format});
            // The same options with only the format added, baked into a new folder under the same
            // file name, so the page names inside the descriptors agree.
            const std::unique_ptr<Bake> baked = BakeDejaVu(formOptions);
            ASSERT_EQ(baked->result.exitStatus, 0) << baked->result.standardError;
            // Ties two routes together: glyphbake writing the form directly, and its text
            // descriptor being read and then converted. Any value lost or rounded in the text form
            // would show as a difference in bytes.
            EXPECT_TRUE(ReadFileBytes(baked->directory.path() / "f.fnt") ==
                        WriteDescriptor(text->font, form.form).bytes);
        }
    }
}

}  // namespace
