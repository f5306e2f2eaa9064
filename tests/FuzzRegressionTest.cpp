// Hostile input: every input that ever broke a fuzz target, run through the same checks the
// targets use, and the memory limits that must hold for any file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BitmapFont.h"
#include "Bmp.h"
#include "ByteStream.h"
#include "Descriptor.h"
#include "DumpReport.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "GraphicsScreen.h"
#include "Image.h"
#include "PageImage.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = GLYPHVIEW_SOURCE_DIR;

using Check = std::string (*)(std::string_view);

struct KeptInputs {
    const char* target = "";
    Check check = nullptr;
    const char* seeds = "";  // Folder under fuzz/corpus.
};

// Each target's regression inputs (tests/regressions/<target>) and, as a baseline that must
// pass too, its seeds.
constexpr KeptInputs kKeptInputs[] = {
    {"descriptor_report", CheckDescriptorReport, "descriptor"},
    {"descriptor_paths", CheckDescriptorPaths, "descriptor"},
    {"descriptor_draw", CheckDescriptorDraw, "descriptor"},
    {"parse_integer", CheckParseInteger, "parse_integer"},
    {"split_fields", CheckSplitFields, "split_fields"},
    {"bmp", CheckBmp, "bmp"},
    {"descriptor_xml", CheckDescriptorXml, "descriptor_xml"},
    {"descriptor_binary", CheckDescriptorBinary, "descriptor_binary"},
    {"descriptor_writers", CheckDescriptorWriters, "descriptor_writers"},
    {"descriptor_json", CheckDescriptorJson, "descriptor_json"},
    {"png", CheckPngPage, "png"},
    {"tga", CheckTgaPage, "tga"},
    {"webp", CheckWebpPage, "webp"},
    {"pages_draw", CheckPagesDraw, "descriptor"},
    {"page_loading", CheckPageLoading, "page_loading"},
    {"region_draw", CheckRegionDraw, "region_draw"},
    {"picture_text", CheckPictureText, "picture_text"},
    {"font_checks", CheckFontChecks, "font_checks"},
    {"check_engines", CheckEngineRules, "descriptor"},
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    return files;
}

TEST(FuzzRegression, EveryKeptInputPassesItsTargetsCheck) {
    bool screenOpen = false;
    int checked = 0;
    for (const KeptInputs& kept : kKeptInputs) {
        const bool needsScreen = kept.check == CheckDescriptorDraw || kept.check == CheckPagesDraw;
        if (needsScreen && !screenOpen) {
            screenOpen = OpenDrawScreen();
            if (!screenOpen) {
                ADD_FAILURE() << "SDL's dummy video driver gives no screen for the draw check";
                continue;
            }
        }
        std::vector<fs::path> files = FilesIn(kSourceDir / "tests" / "regressions" / kept.target);
        const std::vector<fs::path> seeds = FilesIn(kSourceDir / "fuzz" / "corpus" / kept.seeds);
        files.insert(files.end(), seeds.begin(), seeds.end());
        EXPECT_FALSE(seeds.empty()) << "no seeds for " << kept.target;
        for (const fs::path& file : files) {
            EXPECT_EQ(kept.check(ReadFileBytes(file)), "") << kept.target << ": " << file;
            ++checked;
        }
    }
    if (screenOpen) {
        CloseScreen();
    }
    EXPECT_GT(checked, 0);
}

// The checks themselves must be able to fail, or the fuzz targets would find nothing.
TEST(FuzzRegression, ChecksReportAFaultTheyAreMadeFor) {
    BitmapFont font;
    ReadDescriptorText(font, "char id=3 x=1\n");
    BitmapFont changed = font;
    changed.glyphs[3].x = 2;
    EXPECT_NE(DescribeFontDifference(changed, font), "");
    changed = font;
    changed.face = "\"x\"";
    EXPECT_NE(DescribeFontDifference(changed, font), "");
    changed = font;
    changed.kernings.push_back(KerningPair{});
    EXPECT_NE(DescribeFontDifference(changed, font), "");
    EXPECT_EQ(DescribeFontDifference(font, font), "");
}

// ---- The glyph table -------------------------------------------------------------------------

struct IdCase {
    const char* text = "";
    size_t tableSize = 0;
};

TEST(DescriptorLimits, CharIdsOutsideTheTableAreCountedButNotStored) {
    const IdCase cases[] = {
        {"char id=-1 x=5\n", 0},
        {"char id=4294967295 x=5\n", 0},  // Wraps to -1.
        {"char id=2147483647 x=5\n", 0},
        {"char id=&H7FFFFFFF x=5\n", 0},
        {"char id=1114112 x=5\n", 0},
        {"char id=-2147483648 x=5\n", 0},
        {"char id=1114111 x=5\n", 1114112},
    };
    for (const IdCase& idCase : cases) {
        BitmapFont font;
        ReadDescriptorText(font, idCase.text);
        EXPECT_EQ(font.glyphs.size(), idCase.tableSize) << idCase.text;
        EXPECT_EQ(font.charsCountReal, 1) << idCase.text;
    }
}

// The table never holds room for more than U+10FFFF + 1 glyphs (44.5 MB), however the ids rise.
TEST(DescriptorLimits, GlyphTableCapacityStopsAtTheLargestTable) {
    const size_t largest = static_cast<size_t>(kMaxGlyphId) + 1;
    const char* orders[] = {
        "char id=1114111 x=7\n",
        "char id=600000\nchar id=1114111 x=7\n",
        "char id=1\nchar id=3\nchar id=700000\nchar id=1114110\nchar id=1114111 x=7\n",
        "char id=1114111 x=7\nchar id=1114112 x=8\nchar id=5\n",
    };
    for (const char* text : orders) {
        BitmapFont font;
        ReadDescriptorText(font, text);
        ASSERT_EQ(font.glyphs.size(), largest) << text;
        EXPECT_LE(font.glyphs.capacity(), largest) << text;
        EXPECT_EQ(font.glyphs.back().x, 7) << text;
    }
}

TEST(DescriptorLimits, ReportOfTheLargestTableHasALineForEveryEntry) {
    BitmapFont font;
    ReadDescriptorText(font, "char id=1114111 x=7 xadvance=-2147483648\n");
    std::string report;
    ASSERT_TRUE(CaptureStandardOutput([&] { DumpReport(font); }, report));
    size_t lines = 0;
    for (size_t at = report.find("\r\n"); at != std::string::npos;
         at = report.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 14u + 1114112u);
    const std::string last =
        "1114111: id=1114111,xy(7,0),wh(0,0),ofs(0,0),xadd=-2147483648,page=0,chnl=0\r\n";
    ASSERT_GE(report.size(), last.size());
    EXPECT_EQ(report.substr(report.size() - last.size()), last);
}

// ---- The kerning list ------------------------------------------------------------------------

std::string KerningLines(size_t count) {
    const std::string line = "kerning first=65 second=86 amount=-1\n";
    std::string text;
    text.reserve(count * line.size());
    for (size_t index = 0; index < count; ++index) {
        text += line;
    }
    return text;
}

// A million pairs cost their own 12 bytes each and no doubling's worth on top, read from memory
// or from a file.
TEST(DescriptorLimits, KerningListIsSizedExactlyForItsLines) {
    constexpr size_t kPairs = 1000000;
    const std::string text = KerningLines(kPairs);
    BitmapFont inMemory;
    ReadDescriptorText(inMemory, text);
    EXPECT_EQ(inMemory.kernings.size(), kPairs);
    EXPECT_EQ(inMemory.kernings.capacity(), kPairs);
    EXPECT_EQ(inMemory.kerningsCountReal, static_cast<int32_t>(kPairs));

    TempDir dir;
    BitmapFont fromFile;
    ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("kernings.fnt", text).string()));
    EXPECT_EQ(fromFile.kernings.capacity(), kPairs);
    EXPECT_EQ(DescribeFontDifference(fromFile, inMemory), "");
}

// The densest kerning file: every 8 bytes a line, each a pair.
TEST(DescriptorLimits, BareKerningLinesCostOnePairEach) {
    std::string text;
    for (int line = 0; line < 300000; ++line) {
        text += "kerning\n";
    }
    TempDir dir;
    BitmapFont font;
    ASSERT_TRUE(ReadDescriptorFile(font, dir.Write("bare.fnt", text).string()));
    EXPECT_EQ(font.kernings.size(), 300000u);
    EXPECT_EQ(font.kernings.capacity(), 300000u);
    EXPECT_EQ(font.kernings.back(), KerningPair{});
}

// ---- The file reader against the reading in memory -------------------------------------------

// Builds a descriptor whose bytes put the given text so that it ends exactly at the reader's
// first 1 MiB block boundary; what follows starts the second block.
std::string AcrossBlockBoundary(const std::string& beforeBoundary, const std::string& after) {
    constexpr size_t kBlock = size_t{1} << 20;
    std::string text;
    const std::string filler =
        "char id=200 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7 page=0 chnl=15\n";
    while (text.size() + filler.size() + beforeBoundary.size() + 1 < kBlock) {
        text += filler;
    }
    // Padding of spaces on its own line fills up to where beforeBoundary must start.
    text += std::string(kBlock - text.size() - beforeBoundary.size() - 1, ' ');
    text += '\n';
    text += beforeBoundary;
    text += after;
    return text;
}

TEST(DescriptorFileReader, ReadsLinesSplitAcrossBlocksLikeTheTextReader) {
    struct Split {
        const char* name = "";
        std::string before;
        std::string after;
    };
    const Split splits[] = {
        {"a char line", "char id=250 x=12 y=3", "4 width=5 height=6\nchar id=9\n"},
        {"CR LF", "char id=251 x=7\r", "\nkerning first=1 second=2 amount=3\r\n"},
        {"a kerning keyword", "kern", "ing first=4 second=5 amount=6\n"},
        {"a quoted face", "info face=\"a b", " c\" size=9\n"},
        {"a final line without LF", "kerning first=", "7 second=8 amount=9\r"},
        {"a lone CR", "char id=252 x=\r", "1\n"},
    };
    TempDir dir;
    for (const Split& split : splits) {
        const std::string text = AcrossBlockBoundary(split.before, split.after);
        ASSERT_EQ(text.size(), (size_t{1} << 20) + split.after.size()) << split.name;
        BitmapFont inMemory;
        ReadDescriptorText(inMemory, text);
        BitmapFont fromFile;
        ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("split.fnt", text).string()));
        EXPECT_EQ(DescribeFontDifference(fromFile, inMemory), "") << split.name;
    }
}

// ---- Images ----------------------------------------------------------------------------------

class ImageLimits : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
            GTEST_SKIP() << "SDL's dummy video driver is not available";
        }
    }
    void TearDown() override { CloseScreen(); }
};

struct SizeCase {
    int32_t width = 0;
    int32_t height = 0;
};

// Sizes a descriptor's scaleW and scaleH or a BMP header may claim, each past 2^28 pixels (or
// below 1): refused at once, before any memory is asked for.
constexpr SizeCase kRefusedSizes[] = {
    {2147483647, 2147483647}, {2147483647, 1}, {1, 2147483647},   {16385, 16384},
    {65536, 65536},           {0, 5},          {-2147483647, -1}, {5, -2147483648},
};

TEST_F(ImageLimits, CreateImageRefusesSizesPastItsLimit) {
    for (const SizeCase size : kRefusedSizes) {
        EXPECT_EQ(CreateImage(size.width, size.height), nullptr)
            << size.width << " x " << size.height;
        EXPECT_EQ(MakeImage(size.width, size.height), nullptr)
            << size.width << " x " << size.height;
    }
    Image* small = CreateImage(64, 64);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->pixels.size(), 64u * 64u);
    DestroyImage(small);
}

TEST_F(ImageLimits, PageImageOfTheLargestScaleIsRefused) {
    BitmapFont font;
    ReadDescriptorText(font, "common scaleW=2147483647 scaleH=2147483647\npage file=\"x.png\"\n");
    EXPECT_FALSE(LoadPageImage(font));
    EXPECT_EQ(font.pageImage, nullptr);
}

// A tiny file whose header claims the largest picture: the decoder refuses it by its header,
// before it reads a row or takes pixel memory, and the loader that sizes the image from the
// header refuses it too.
TEST_F(ImageLimits, BmpHeadersClaimingHugeSizesCostNothing) {
    struct Claim {
        int32_t width = 0;
        int32_t height = 0;
    };
    // One stored row of 16 bytes: four 32-bit pixels, or 16 rows of one pixel each.
    const Claim claims[] = {{2147483647, 2147483647},
                            {2147483647, -2147483647},
                            {1, 2147483647},
                            {1, -2147483647},
                            {2147483647, 1}};
    TempDir dir;
    for (const Claim claim : claims) {
        BmpRecipe fields;
        fields.width = claim.width;
        fields.height = claim.height;
        fields.bits = 32;
        fields.rows = {std::vector<uint8_t>(16, 0x40)};
        const std::string bytes = MakeBmp(fields);
        EXPECT_EQ(CheckBmp(bytes), "") << claim.width << " x " << claim.height;

        std::unique_ptr<Image> image = MakeImage(4, 4);
        ASSERT_NE(image, nullptr);
        ByteStream stream =
            MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const DecodeResult result = DecodeBmp(stream, image.get());
        EXPECT_EQ(result.status, DecodeStatus::kRefused) << claim.width << " x " << claim.height;
        EXPECT_NE(result.reason.find("more than 2^28"), std::string::npos) << result.reason;
        EXPECT_EQ(image->pixels, std::vector<uint32_t>(16, kMaskColor));

        BitmapFont font;
        EXPECT_FALSE(LoadPageImageFromBmp(font, dir.Write("huge.bmp", bytes).string()))
            << claim.width << " x " << claim.height;
        EXPECT_EQ(font.pageImage, nullptr);
    }
}

}  // namespace
