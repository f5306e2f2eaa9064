/*
 * Checks how the pictures of a bitmap font's pages get from disk into the images that a BitmapFont
 * holds, down to single pixels, draw rules, exact messages and peak memory. Tests that need a
 * screen derive from PageImageTest, which opens one on SDL's dummy driver, and PageLookupTest adds
 * a current directory of its own because relative names are tried there first. A typical test
 * writes small generated pictures into a TempDir, sets the page name and size on font_, loads, and
 * compares pixels with the value the generator must have produced. The memory tests at the end run
 * the viewer itself as a child process instead.
 */
#include "render/PageImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "font/Descriptor.h"
#include "render/GraphicsScreen.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"
#include "RenderPageWriters.h"

namespace {

// The cut is by length and never looks for a dot: "x.tiff" loses "tiff", keeps its dot and becomes
// "x..bmp", and "abcd" loses everything. Names shorter than four bytes are kept whole, so "abc"
// becomes "abc.bmp".
TEST(PageBmpName, ReplacesTheLastFourBytes) {
    const struct {
        std::string pageFile;
        std::string expected;
    } cases[] = {
        {"vegur_0.png", "vegur_0.bmp"},
        {"page.tga", "page.bmp"},
        {"abc", "abc.bmp"},
        {"ab", "ab.bmp"},
        {"abcd", ".bmp"},
        {"", ".bmp"},
        {"x.tiff", "x..bmp"},
        {"dir/p.png", "dir/p.bmp"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(PageBmpName(testCase.pageFile), testCase.expected) << testCase.pageFile;
    }
}

// No screen is open here, so a valid 16x16 size still has to fail. The pointer starts as a
// non-null placeholder and result as true, so both checks can pass only if the loader wrote to
// them. The placeholder is the address of a stack object, so the loader has to overwrite it
// without freeing it.
TEST(PageImageWithoutScreen, NoImageCanBeMade) {
    BitmapFont font;
    font.scaleW = 16;
    font.scaleH = 16;
    font.pageImage = reinterpret_cast<Image*>(&font);
    bool result = true;
    const std::string output = CaptureStandardOutput([&] { result = LoadPageImage(font); });
    EXPECT_FALSE(result);
    EXPECT_EQ(font.pageImage, nullptr);
    EXPECT_EQ(output, "Error: Can not ImageCreate()\r\n");
}

// A width x height bottom-up 24-bit BMP whose pixel (x, y) is 0xRRGGBB = (x, y, 7).
std::string GradientBmp(int32_t width, int32_t height, bool topDown = false) {
    BmpRecipe fields;
    fields.width = width;
    // A negative height in a BMP header marks rows stored from the top down; the rows below must
    // then be pushed in that same order.
    fields.height = topDown ? -height : height;
    fields.bits = 24;
    for (int32_t stored = 0; stored < height; ++stored) {
        // With height 3 the bottom-up rows are pushed as y = 2, 1, 0 and the top-down rows as y =
        // 0, 1, 2, so both forms describe the same picture.
        const int32_t y = topDown ? stored : height - 1 - stored;
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < width; ++x) {
            row.push_back(7);  // Stored as blue, green, red.
            // The casts keep the low eight bits, so a coordinate of 256 or more wraps: x = 300 is
            // stored as 44.
            row.push_back(static_cast<uint8_t>(y));
            row.push_back(static_cast<uint8_t>(x));
        }
        fields.rows.push_back(row);
    }
    return MakeBmp(fields);
}

// The opaque pixel that a loaded GradientBmp must show at (x, y). The masks repeat the byte wrap
// of the writer, so the two must change together: Gradient(300, 200) is 0xFF2CC807, since 300 &
// 0xFF is 44.
uint32_t Gradient(int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 |
           static_cast<uint32_t>(y & 0xFF) << 8 | 7;
}

// The screen is opened anew for each test and closed after it, which also lets the tests that
// expect no screen run in the same process in any order. GoogleTest calls TearDown even when SetUp
// skipped, so the cleanup has to cope with a screen that did not open and with a font that has no
// image.
class PageImageTest : public testing::Test {
protected:
    void SetUp() override {
        // SDL picks its video driver when video starts, so the variable has to be set before
        // OpenScreen.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
            GTEST_SKIP() << "SDL's dummy video driver is not available";
        }
    }
    void TearDown() override {
        // Whatever font_.pageImage holds at the end of a test is freed here, so a test that plants
        // a placeholder must see it replaced or clear it itself.
        FreePageImage(font_);
        CloseScreen();
    }

    BitmapFont font_;
    TempDir dir_;
};

// The page is named page.png but only page.bmp exists, so this load also goes through the derived
// name. A picture of 128x128 in a page of 256x256 is neither stretched nor repeated: (127, 127)
// has a gradient value, while (128, 0) keeps the mask color.
TEST_F(PageImageTest, SmallerBmpFillsTheTopLeftOnly) {
    dir_.Write("page.bmp", GradientBmp(128, 128));
    font_.pageFile = (dir_.path() / "page.png").string();
    font_.scaleW = 256;
    font_.scaleH = 256;
    ASSERT_TRUE(LoadPageImage(font_));
    ASSERT_NE(font_.pageImage, nullptr);
    ASSERT_EQ(font_.pageImage->width, 256);
    ASSERT_EQ(font_.pageImage->height, 256);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t expected = x < 128 && y < 128 ? Gradient(x, y) : kMaskColor;
            // Pixels lie row by row from the top without gaps, so (x, y) is at y * width + x.
            // ASSERT stops at the first wrong pixel instead of reporting up to 65536 of them.
            ASSERT_EQ(font_.pageImage->pixels[static_cast<size_t>(y * 256 + x)], expected)
                << x << "," << y;
        }
    }
}

// A page that does not load has nothing to draw, so it gets no image and takes no memory.
TEST_F(PageImageTest, MissingPageMakesNoImage) {
    font_.pageFile = (dir_.path() / "none.png").string();
    font_.scaleW = 8;
    font_.scaleH = 4;
    // The placeholder shows that a load that finds no file still resets the pointer.
    font_.pageImage = reinterpret_cast<Image*>(&font_);
    // True does not mean that a picture was loaded: a missing file still gives true with a null
    // image, whereas a missing screen or an impossible size gives false. Callers have to check
    // pageImage before using it.
    EXPECT_TRUE(LoadPageImage(font_));
    EXPECT_EQ(font_.pageImage, nullptr);
}

TEST_F(PageImageTest, SizeBelowOneMakesNoImage) {
    // The first element fixes the type as std::pair of int, and the bare braces after it are
    // converted to that type.
    for (const auto& [width, height] : {std::pair{256, 0}, {0, 256}, {-5, 5}}) {
        font_.scaleW = width;
        font_.scaleH = height;
        EXPECT_FALSE(LoadPageImage(font_));
        EXPECT_EQ(font_.pageImage, nullptr);
    }
}

TEST_F(PageImageTest, BmpBesideTheDescriptorIsFoundWhenTheNameAloneIsNot) {
    dir_.Write("fonts/p_0.bmp", GradientBmp(4, 4));
    font_.pageFile = "p_0.png";
    font_.scaleW = 4;
    font_.scaleH = 4;
    ASSERT_TRUE(LoadPageImage(font_, (dir_.path() / "fonts" / "x.fnt").string()));
    // Index 5 in a page 4 wide is row 1, column 1, a pixel whose value would differ if rows or
    // columns were swapped with a neighbour.
    EXPECT_EQ(font_.pageImage->pixels[5], Gradient(1, 1));
}

// No scaleW or scaleH is set, because this loader takes the size from the picture's header.
TEST_F(PageImageTest, FromBmpTakesTheHeaderSize) {
    dir_.Write("bottom.bmp", GradientBmp(512, 256));
    ASSERT_TRUE(LoadPageImageFromBmp(font_, (dir_.path() / "bottom.bmp").string()));
    ASSERT_EQ(font_.pageImage->width, 512);
    ASSERT_EQ(font_.pageImage->height, 256);
    // The index is 512 * 200 + 300 = 102700. Width and height differ, so a mix-up of the two would
    // land on another pixel.
    EXPECT_EQ(font_.pageImage->pixels[300 * 1 + 512 * 200], Gradient(300, 200));
    FreePageImage(font_);
    EXPECT_EQ(font_.pageImage, nullptr);

    // A top-down picture has a negative height in its header.
    dir_.Write("top.bmp", GradientBmp(6, 3, true));
    ASSERT_TRUE(LoadPageImageFromBmp(font_, (dir_.path() / "top.bmp").string()));
    ASSERT_EQ(font_.pageImage->height, 3);
    // Index 17 is the last pixel of the 6x3 picture. Read as bottom-up, its row would hold y = 0
    // instead of 2.
    EXPECT_EQ(font_.pageImage->pixels[6 * 2 + 5], Gradient(5, 2));
}

// Unlike LoadPageImage, this loader leaves pageImage as it was when the file cannot be opened, so
// a caller must not read null as the sign of failure here; the returned false is the sign.
TEST_F(PageImageTest, FromBmpFailures) {
    Image* const untouched = reinterpret_cast<Image*>(&font_);
    font_.pageImage = untouched;
    EXPECT_FALSE(LoadPageImageFromBmp(font_, (dir_.path() / "missing.bmp").string()));
    EXPECT_EQ(font_.pageImage, untouched);
    // The placeholder is not a real image and must be gone before TearDown frees pageImage.
    font_.pageImage = nullptr;

    // Twenty bytes hold the width's first two bytes only: the height reads 0.
    dir_.Write("short.bmp", GradientBmp(4, 4).substr(0, 20));
    EXPECT_FALSE(LoadPageImageFromBmp(font_, (dir_.path() / "short.bmp").string()));
    EXPECT_EQ(font_.pageImage, nullptr);

    // -2^31 has no positive counterpart.
    std::string bytes = GradientBmp(4, 4);
    // Offset 22 is the height field: 14 bytes of file header, then 4 of header size and 4 of
    // width. The explicit length 4 is needed because the text starts with a zero byte, at which a
    // plain C string would end; replace would then cut four bytes out instead of overwriting them.
    bytes.replace(22, 4, std::string("\x00\x00\x00\x80", 4));
    dir_.Write("huge.bmp", bytes);
    EXPECT_FALSE(LoadPageImageFromBmp(font_, (dir_.path() / "huge.bmp").string()));
    EXPECT_EQ(font_.pageImage, nullptr);
}

// ---- Page files of every format, and where they are looked for ---------------------------

TEST(LoadPageFile, TheBytesChooseTheDecoderAndOnlyTgaGoesByName) {
    // One row per file. PNG, BMP and WebP are recognized by their first bytes, so png.bmp decodes
    // as a PNG. A TGA has no such signature and is accepted only by a name ending in .tga, in
    // upper or lower case, which is why the same bytes are refused as tga.png and tga.tga.x.
    struct Case {
        const char* name;
        std::string bytes;
        DecodeStatus status;
        DrawRule rule;        // When loaded.
        uint32_t firstPixel;  // When loaded.
        const char* reason;   // Part of the reason when refused.
    };
    // The signature wins over the name even when decoding then fails: bm.tga starts with BM and is
    // refused as a BMP, not tried as a TGA. RIFF alone is not enough for WebP either, as riff.wav
    // shows. Byte strings with zeros inside carry their length, since they would otherwise end at
    // the first zero.
    const Case cases[] = {
        {"png.bmp", SolidPng(0x40, 0), DecodeStatus::kComplete, DrawRule::kGreyCoverage,
         0xFF404040u, ""},
        {"bmp.png", SolidBmp(0x123456), DecodeStatus::kComplete, DrawRule::kMaskColor, 0xFF123456u,
         ""},
        {"png.tga", SolidPng(0x654321, 6), DecodeStatus::kComplete, DrawRule::kAlphaBlend,
         0x80654321u, ""},
        {"upper.TGA", SolidTga(0x7F102030u), DecodeStatus::kComplete, DrawRule::kAlphaBlend,
         0x7F102030u, ""},
        {"mixed.tGa", SolidTga(0x01020304u), DecodeStatus::kComplete, DrawRule::kAlphaBlend,
         0x01020304u, ""},
        {"webp.png", SolidWebp(0x7F102030u), DecodeStatus::kComplete, DrawRule::kAlphaBlend,
         0x7F102030u, ""},
        // The encoder leaves out an alpha that is opaque everywhere: such a picture is drawn by
        // the mask rule.
        {"webp.tga", SolidWebp(0xFF102030u), DecodeStatus::kComplete, DrawRule::kMaskColor,
         0xFF102030u, ""},
        {"riff.webp", std::string("RIFF\x04\0\0\0WEBP", 12), DecodeStatus::kRefused,
         DrawRule::kMaskColor, 0, "WebP"},
        {"riff.wav", std::string("RIFF\x04\0\0\0WAVE", 12), DecodeStatus::kRefused,
         DrawRule::kMaskColor, 0, "not a BMP, PNG, TGA or WebP file"},
        {"tga.png", SolidTga(0x7F102030u), DecodeStatus::kRefused, DrawRule::kMaskColor, 0,
         "not a BMP, PNG, TGA or WebP file"},
        {"tga.tga.x", SolidTga(0x7F102030u), DecodeStatus::kRefused, DrawRule::kMaskColor, 0,
         "not a BMP, PNG, TGA or WebP file"},
        {"bm.tga", "BM and not much else", DecodeStatus::kRefused, DrawRule::kMaskColor, 0, "BMP"},
        {"short.png", std::string("\x89PNG\r\n\x1A", 7), DecodeStatus::kRefused,
         DrawRule::kMaskColor, 0, "not a BMP, PNG, TGA or WebP file"},
        {"empty.tga", "", DecodeStatus::kRefused, DrawRule::kMaskColor, 0, "ends"},
        {"text.fnt", "info face=x", DecodeStatus::kRefused, DrawRule::kMaskColor, 0,
         "not a BMP, PNG, TGA or WebP file"},
    };
    TempDir dir;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new image for each row keeps the pixels and the draw rule of one decode from passing
        // for the result of the next.
        std::unique_ptr<Image> image = MakeImage(2, 2);
        const DecodeResult result =
            LoadPageFile(dir.Write(testCase.name, testCase.bytes).string(), image.get());
        ASSERT_EQ(result.status, testCase.status) << result.reason;
        if (testCase.status == DecodeStatus::kComplete) {
            EXPECT_EQ(image->rule, testCase.rule);
            EXPECT_EQ(image->pixels[0], testCase.firstPixel);
        } else {
            EXPECT_NE(result.reason.find(testCase.reason), std::string::npos) << result.reason;
            // A refusal must leave no trace: all four pixels of the 2x2 image still have the mask
            // color, so the caller can go on to another file with the same image.
            EXPECT_EQ(image->pixels, std::vector<uint32_t>(4, kMaskColor));
        }
    }
    std::unique_ptr<Image> image = MakeImage(2, 2);
    // Here the whole reason is compared, because these texts end up inside the messages that the
    // lookup tests expect word for word.
    EXPECT_EQ(LoadPageFile(dir.path().string(), image.get()).reason, "not a regular file");
    EXPECT_EQ(LoadPageFile((dir.path() / "none.png").string(), image.get()).reason,
              "No such file or directory");
}

// Runs in a folder of its own as the current directory, with the descriptor at fonts/x.fnt.
class PageLookupTest : public PageImageTest {
protected:
    // A skip in the base SetUp returns from that function only, so the lines after it run
    // regardless and previous_ is set by the time TearDown restores it.
    void SetUp() override {
        PageImageTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::filesystem::create_directory(dir_.path() / "fonts");
    }
    void TearDown() override {
        // The process leaves the temporary folder before dir_ is destroyed; otherwise later tests
        // would start in a directory that may be gone.
        std::filesystem::current_path(previous_);
        PageImageTest::TearDown();
    }
    // Returns what the load writes to standard error and drops its bool, so callers judge success
    // by the images. The relative descriptor path makes the second place to look fonts/, and it
    // also appears at the start of the messages.
    std::string Load() {
        return CaptureStandardError([this] { LoadPageImage(font_, "fonts/x.fnt"); });
    }

    std::filesystem::path previous_;
};

// For page.png four places are tried in order: page.bmp, fonts/page.bmp, page.png, fonts/page.png.
// The folder decides less than the name: the derived BMP beside the descriptor still comes before
// the PNG in the current directory.
TEST_F(PageLookupTest, TheDerivedBmpComesFirstThenTheFileAsNamed) {
    constexpr uint32_t kBmpColor = 0xFF0000AAu;
    constexpr uint32_t kPngColor = 0xFF00BB00u;
    constexpr uint32_t kNoPage = 0;  // No image is made: nothing loaded.
    // Kept are the 54 header bytes and 8 bytes of pixels, which is one whole row: two 24-bit
    // pixels take 6 bytes and are padded to 8. The mask strips the alpha, as SolidBmp takes a
    // plain RGB color.
    const std::string cutBmp = SolidBmp(kBmpColor & 0xFFFFFF).substr(0, 54 + 8);
    // A header alone, claiming a picture far larger than any page may be.
    BmpRecipe huge;
    // 30000 x 30000 is 900,000,000 pixels against a limit of 2^28 = 268,435,456. No rows are
    // given, so the file on disk stays a bare header, which the size check below confirms.
    huge.width = 30000;
    huge.height = 30000;
    huge.bits = 32;
    const std::string hugeBmp = MakeBmp(huge);
    ASSERT_EQ(hugeBmp.size(), 54u);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string pageFile;
        uint32_t topLeft;     // The page's pixel (0, 0) afterwards, or kNoPage.
        uint32_t bottomLeft;  // Its pixel (0, 1), or kNoPage.
        std::string standardError;
    };
    const std::string none = "No such file or directory";
    // For each name, the first folder where it opens settles the matter: if that file is refused,
    // the same name is not tried in the other folder, and the search moves on to the next name if
    // there is one. A page already named .bmp equals its derived name and is tried once per
    // folder. A .webp page reverses the order, with its own name before the derived one, which has
    // two dots because only "webp" is cut: gone.webp gives gone..bmp.
    const Case cases[] = {
        {"BMP and PNG side by side",
         {{"page.bmp", SolidBmp(0xAA)}, {"page.png", SolidPng(0xBB00)}},
         "page.png",
         kBmpColor,
         kBmpColor,
         ""},
        {"PNG alone", {{"page.png", SolidPng(0xBB00)}}, "page.png", kPngColor, kPngColor, ""},
        {"PNG beside the descriptor",
         {{"fonts/page.png", SolidPng(0xBB00)}},
         "page.png",
         kPngColor,
         kPngColor,
         ""},
        {"the BMP beside the descriptor before the PNG here",
         {{"fonts/page.bmp", SolidBmp(0xAA)}, {"page.png", SolidPng(0xBB00)}},
         "page.png",
         kBmpColor,
         kBmpColor,
         ""},
        {"a refused BMP gives way",
         {{"page.bmp", "BM?"}, {"page.png", SolidPng(0xBB00)}},
         "page.png",
         kPngColor,
         kPngColor,
         ""},
        {"a BMP claiming more than 2^28 pixels gives way",
         {{"page.bmp", hugeBmp}, {"page.png", SolidPng(0xBB00)}},
         "page.png",
         kPngColor,
         kPngColor,
         ""},
        {"a BMP claiming more than 2^28 pixels is named with its reason",
         {{"page.bmp", hugeBmp}},
         "page.png",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: page.bmp (BMP of 30000x30000 pixels, more than "
         "2^28), page.png (" +
             none + "), fonts/page.png (" + none + ")\n"},
        // The bottom row comes first in the file, so the cut keeps it and loses the top one.
        {"a BMP that ends early counts as found",
         {{"page.bmp", cutBmp}, {"page.png", SolidPng(0xBB00)}},
         "page.png",
         kMaskColor,
         kBmpColor,
         "glyphview: fonts/x.fnt: cannot load the page image page.bmp\n"},
        {"nothing there",
         {},
         "page.png",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: page.bmp (" + none + "), fonts/page.bmp (" + none +
             "), page.png (" + none + "), fonts/page.png (" + none + ")\n"},
        {"the first place the name opens is the one read",
         {{"page.png", "\x89PNG\r\n\x1A\n"}, {"fonts/page.png", SolidPng(0xBB00)}},
         "page.png",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: page.bmp (" + none + "), fonts/page.bmp (" + none +
             "), page.png (PNG: the file ends early)\n"},
        {"a .bmp page file is tried once",
         {},
         "page.bmp",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: page.bmp (" + none + "), fonts/page.bmp (" + none +
             ")\n"},
        {"a .bmp page file refused here is not looked for again beside the descriptor",
         {{"page.bmp", "BM?"}, {"fonts/page.bmp", SolidBmp(0xAA)}},
         "page.bmp",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: page.bmp (the BMP ends inside its header)\n"},
        {"an empty page file names only .bmp",
         {},
         "",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: .bmp (" + none + "), fonts/.bmp (" + none + ")\n"},
        {"a TGA page file",
         {{"fonts/page.tga", SolidTga(0x80FF0000u)}},
         "page.tga",
         0x80FF0000u,
         0x80FF0000u,
         ""},
        {"a WebP page file is looked for by its own name first",
         {{"page..bmp", SolidBmp(0xAA)}, {"fonts/Pinyon.WebP", SolidWebp(0x8000CC00u)}},
         "Pinyon.WebP",
         0x8000CC00u,
         0x8000CC00u,
         ""},
        {"a WebP page file named as it is tried before its derived name",
         {{"page..bmp", SolidBmp(0xAA)}, {"page.webp", SolidWebp(0x8000CC00u)}},
         "page.webp",
         0x8000CC00u,
         0x8000CC00u,
         ""},
        {"a missing WebP page file is named first",
         {},
         "gone.webp",
         kNoPage,
         kNoPage,
         "glyphview: fonts/x.fnt: cannot load the page image: gone.webp (" + none + "), fonts/gone.webp (" +
             none + "), gone..bmp (" + none + "), fonts/gone..bmp (" + none + ")\n"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (const auto& [name, bytes] : testCase.files) {
            dir_.Write(name, bytes);
        }
        font_.pageFile = testCase.pageFile;
        // A 2x2 page matches the small solid pictures exactly, so the two pixels checked below
        // stand for the top and the bottom row.
        font_.scaleW = 2;
        font_.scaleH = 2;
        EXPECT_EQ(Load(), testCase.standardError);
        if (testCase.topLeft == kNoPage) {
            EXPECT_EQ(font_.pageImage, nullptr);
        } else {
            ASSERT_NE(font_.pageImage, nullptr);
            EXPECT_EQ(font_.pageImage->pixels[0], testCase.topLeft);
            // Index 2 is (0, 1) in a page two pixels wide.
            EXPECT_EQ(font_.pageImage->pixels[2], testCase.bottomLeft);
        }
        // Image and files are both removed before the next row; a page.bmp left behind would be
        // found first by nearly any later row and hide what that row is about.
        FreePageImage(font_);
        for (const auto& file : testCase.files) {
            std::filesystem::remove(dir_.path() / file.first);
        }
    }
}

// The ids index pageImages directly, so the highest id, 7, makes a vector of 8 with null in the
// gaps. The value pages=3 does not limit the ids, and of the two lines for id 2 the later one
// counts. The three files also cover three ways to be found: by name here, by name beside the
// descriptor, and by derived name.
TEST_F(PageLookupTest, SeveralPagesAreLoadedByTheirIds) {
    dir_.Write("p0.png", SolidPng(0x30, 0));
    dir_.Write("fonts/p2.tga", SolidTga(0x40112233u));
    dir_.Write("p5.bmp", SolidBmp(0x445566));
    ReadDescriptorText(font_,
                       "common scaleW=2 scaleH=2 pages=3\n"
                       "page id=0 file=\"p0.png\"\n"
                       "page id=2 file=\"old.png\"\n"
                       "page id=2 file=\"p2.tga\"\n"
                       "page id=5 file=\"p5.png\"\n"
                       "page id=7 file=\"none.png\"\n");
    std::string standardError;
    standardError = Load();
    EXPECT_EQ(standardError,
              "glyphview: fonts/x.fnt: cannot load the page image of page 7: none.bmp (No such file or "
              "directory), fonts/none.bmp (No such file or directory), none.png (No such file or "
              "directory), fonts/none.png (No such file or directory)\n");
    // With several page lines the images go to pageImages and the single pageImage stays null.
    EXPECT_EQ(font_.pageImage, nullptr);
    ASSERT_EQ(font_.pageImages.size(), 8u);
    for (const size_t unnamed : {1, 3, 4, 6}) {
        EXPECT_EQ(font_.pageImages[unnamed], nullptr) << unnamed;
    }
    // These have to be ASSERTs, since the lines below dereference the three images.
    for (const size_t loaded : {0, 2, 5}) {
        ASSERT_NE(font_.pageImages[loaded], nullptr) << loaded;
    }
    EXPECT_EQ(font_.pageImages[0]->pixels[3], 0xFF303030u);
    EXPECT_EQ(font_.pageImages[0]->rule, DrawRule::kGreyCoverage);
    EXPECT_EQ(font_.pageImages[2]->pixels[3], 0x40112233u);
    EXPECT_EQ(font_.pageImages[2]->rule, DrawRule::kAlphaBlend);
    EXPECT_EQ(font_.pageImages[5]->pixels[3], 0xFF445566u);
    EXPECT_EQ(font_.pageImages[5]->rule, DrawRule::kMaskColor);
    // A page that loaded nothing has no image.
    EXPECT_EQ(font_.pageImages[7], nullptr);
    FreePageImage(font_);
    EXPECT_TRUE(font_.pageImages.empty());
}

// Two page lines lead to the loading of several pages, where one side of 0 stops the whole load
// before any file is looked for: the output has no line about a missing page.
TEST_F(PageLookupTest, SeveralPagesWithoutASizeMakeNoImage) {
    ReadDescriptorText(font_, "common scaleW=0 scaleH=2\npage id=0\npage id=1\n");
    EXPECT_EQ(Load(), "Error: Can not ImageCreate()\r\n");
    EXPECT_EQ(font_.pageImage, nullptr);
    EXPECT_TRUE(font_.pageImages.empty());
}

// Without a page size the fixed window still makes no image, but the picture modes' loading
// takes each page at its own size: pages of 2x2 and 4x3 here, and none for a page not found.
TEST_F(PageLookupTest, WithoutASizeEachPageIsMadeAtItsOwnSizeOutsideTheWindow) {
    dir_.Write("fonts/a.bmp", SolidBmp(0xAA));
    dir_.Write("fonts/b.bmp", GradientBmp(4, 3));
    for (const char* common :
         {"common lineHeight=4", "common scaleW=0 scaleH=9", "common scaleW=64"}) {
        SCOPED_TRACE(common);
        // Free first, then replace the font: pageImage is a raw pointer, and overwriting it would
        // lose the image. The new font matters too, because a scale read from one common line
        // would otherwise still be there for the next, which may leave it out.
        FreePageImage(font_);
        font_ = BitmapFont{};
        ReadDescriptorText(font_, std::string(common) +
                                      "\npage id=0 file=\"a.bmp\"\npage id=1 file=\"b.bmp\"\n"
                                      "page id=2 file=\"gone.bmp\"\n");
        EXPECT_EQ(Load(), "Error: Can not ImageCreate()\r\n");
        EXPECT_TRUE(font_.pageImages.empty());
        EXPECT_TRUE(TakesOwnPageSizes(font_));
        std::string lines;
        bool made = false;
        // The same font that has just been refused at the fixed size is loaded again, so that
        // refusal must leave nothing behind that would get in the way here.
        lines = CaptureStandardError([&] { made = LoadFontPages(font_, "fonts/x.fnt"); });
        // One page missing out of three does not make the load fail; it leaves a null entry and a
        // line on standard error.
        EXPECT_TRUE(made);
        ASSERT_EQ(font_.pageImages.size(), 3u);
        ASSERT_NE(font_.pageImages[0], nullptr);
        ASSERT_NE(font_.pageImages[1], nullptr);
        EXPECT_EQ(font_.pageImages[0]->width, 2);
        EXPECT_EQ(font_.pageImages[0]->height, 2);
        EXPECT_EQ(font_.pageImages[1]->width, 4);
        EXPECT_EQ(font_.pageImages[1]->height, 3);
        // Index 11 is row 2, column 3 of the 4x3 page, its last pixel.
        EXPECT_EQ(font_.pageImages[1]->pixels[11], Gradient(3, 2));
        EXPECT_EQ(font_.pageImages[2], nullptr);
        EXPECT_NE(lines.find("cannot load the page image of page 2"), std::string::npos) << lines;
    }
}

// The limit counts the pixels of all pages together, taken in order of id. Pages of 8192x8192 have
// 2^26 pixels, so four reach 2^28 exactly and still fit, and a fifth does not. One more row each,
// 8192x8193, makes four pages 268,468,224 pixels, just over, so three remain.
TEST(PageIdsToMake, PagesStopWhereTogetherTheyWouldPass2To28Pixels) {
    struct Case {
        int32_t scaleW;
        int32_t scaleH;
        std::vector<int32_t> named;
        std::vector<size_t> made;
    };
    // The row of -4x-4 shows why the sides must be checked by themselves: their product is 16,
    // which a test of the area alone would accept.
    const Case cases[] = {
        {8192, 8192, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}},
        {8192, 8193, {0, 1, 2, 3, 4}, {0, 1, 2}},
        {16384, 16384, {3, 7}, {3}},
        {16385, 16384, {0}, {}},
        {4, 4, {0, 1, 255}, {0, 1, 255}},
        {0, 4, {0, 1}, {}},
        {-4, -4, {0, 1}, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.scaleW) + "x" + std::to_string(testCase.scaleH));
        BitmapFont font;
        font.scaleW = testCase.scaleW;
        font.scaleH = testCase.scaleH;
        for (const int32_t id : testCase.named) {
            // The vector grows to hold the id and does not shrink for a smaller one. Entries in
            // between keep their default and count as not named, so {0, 1, 255} gives three ids
            // and not 256.
            font.pageFiles.resize(std::max(font.pageFiles.size(), static_cast<size_t>(id) + 1));
            font.pageFiles[static_cast<size_t>(id)] = PageFile{true, "p.png"};
        }
        EXPECT_EQ(PageIdsToMake(font), testCase.made);
    }
}

// ---- Why no page image is made ------------------------------------------------------------

TEST(PageImageWithoutScreen, TheCauseIsTheMissingWindow) {
    BitmapFont font;
    font.scaleW = 16;
    font.scaleH = 16;
    const std::string cause = PageImageCause(font);
    EXPECT_TRUE(cause.starts_with("no window: ")) << cause;
    // The prefix alone is not enough: a reason from the screen has to follow it.
    EXPECT_GT(cause.size(), std::string("no window: ").size()) << "the screen says why";
}

// An empty cause means that the page can be made. Sides below 1 are reported before the area is
// considered, as -1x-1 shows, whose product is 1. The largest case multiplies to about 4.6 *
// 10^18, which needs 64-bit arithmetic; in 32 bits it would wrap and could look small enough.
TEST_F(PageImageTest, TheCauseNamesThePageSize) {
    const std::string kAtLeastOne =
        " as read; a common line must give both of at least 1 (values above 2147483647 wrap "
        "round)";
    const struct {
        int32_t scaleW;
        int32_t scaleH;
        std::string cause;
    } cases[] = {
        {16, 16, ""},
        {16384, 16384, ""},
        {256, 0, "scaleW 256 and scaleH 0" + kAtLeastOne},
        {0, 0, "scaleW 0 and scaleH 0" + kAtLeastOne},
        {-5, 5, "scaleW -5 and scaleH 5" + kAtLeastOne},
        {-1, -1, "scaleW -1 and scaleH -1" + kAtLeastOne},
        {16385, 16384, "its size 16385x16384 is more than 2^28 pixels"},
        {2147483647, 2147483647, "its size 2147483647x2147483647 is more than 2^28 pixels"},
    };
    for (const auto& testCase : cases) {
        font_.scaleW = testCase.scaleW;
        font_.scaleH = testCase.scaleH;
        EXPECT_EQ(PageImageCause(font_), testCase.cause)
            << testCase.scaleW << "x" << testCase.scaleH;
    }
}

// ---- The memory pages take ----------------------------------------------------------------

// Runs glyphview on the descriptor in a window of SDL's dummy driver until its standard error
// holds the text, which the last page to load writes (no key ever comes to end the wait after
// it), and returns the run's peak memory in KiB; -1 when the text does not come.
long PeakWhileLoadingPages(const TempDir& dir, const std::string& file, const std::string& text) {
    RunOptions options;
    // The descriptor is passed by its bare name, so the child has to start in the folder that
    // holds it.
    options.workingDirectory = dir.path();
    options.setEnvironment = {"SDL_VIDEODRIVER=dummy"};
    BackgroundProcess process = StartProcess({GLYPHVIEW_BINARY, file}, options);
    const std::filesystem::path standardError = process.outputDirectory / "stderr";
    bool seen = false;
    // Polls every 10 ms for at most 3000 rounds, so about 30 seconds of waiting before giving up.
    for (int wait = 0; wait < 3000 && !seen; ++wait) {
        seen = ReadFileBytes(standardError).find(text) != std::string::npos;
        if (!seen) {
            usleep(10000);
        }
    }
    // The child is ended and waited for in either case, so a run whose text never came does not
    // leave a viewer behind.
    kill(process.pid, SIGTERM);
    const ProcessResult result = WaitProcess(process, 10);
    return seen ? result.peakKilobytes : -1;
}

// A page whose file does not load has nothing to draw, so it takes no memory: 256 missing pages
// of 1024 x 1024 (a 7 KB descriptor) or one of 16384 x 16384 would otherwise hold 1 GiB.
TEST(PageMemory, PagesThatDoNotLoadTakeNone) {
    // The run with one small page gives the memory that the viewer takes anyway; the other two are
    // judged by what they add to it.
    TempDir dir;
    dir.Write("small.fnt", "common scaleW=16 scaleH=16\npage id=0 file=\"none.png\"\n");
    std::string manyPages = "common scaleW=1024 scaleH=1024 pages=256\n";
    for (int id = 0; id < 256; ++id) {
        manyPages +=
            "page id=" + std::to_string(id) + " file=\"m" + std::to_string(id) + ".png\"\n";
    }
    // The descriptor comes to just under 7000 bytes, so reading it cannot account for a noticeable
    // part of the peak.
    ASSERT_LT(manyPages.size(), 8000u);
    dir.Write("many.fnt", manyPages);
    dir.Write("large.fnt", "common scaleW=16384 scaleH=16384\npage id=0 file=\"none.png\"\n");
    const long small = PeakWhileLoadingPages(dir, "small.fnt", "cannot load the page image: ");
    ASSERT_GT(small, 0) << "the page line never came";
    const struct {
        const char* file;
        const char* lastLine;
    } cases[] = {
        {"many.fnt", "cannot load the page image of page 255: "},
        {"large.fnt", "cannot load the page image: "},
    };
    for (const auto& testCase : cases) {
        const long peak = PeakWhileLoadingPages(dir, testCase.file, testCase.lastLine);
        ASSERT_GT(peak, 0) << testCase.file << ": the page line never came";
        // The values are in KiB, so the margin is 16 MiB: room for variation between runs, yet far
        // below the 1 GiB that held pages would add.
        EXPECT_LT(peak - small, 16 * 1024) << testCase.file << ": " << peak << " KiB against "
                                           << small << " KiB for one small page";
    }
}

}  // namespace
