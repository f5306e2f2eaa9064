// Tests of glyphbake's kerning: pairs from a GPOS-only font as HarfBuzz's own shaping gives
// them, the old kern table's pairs where a font has no GPOS kerning, and the shaping of many
// characters in one buffer against the shaping of each pair alone.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "FontFields.h"
#include "bake/GlyphBake.h"
#include "HarfBuzzPairs.h"
#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using PairMap = std::map<std::pair<int32_t, int32_t>, int32_t>;

PairMap PairsOf(const BitmapFont& font) {
    PairMap pairs;
    for (const KerningPair& pair : font.kernings) {
        pairs[{pair.first, pair.second}] = pair.amount;
    }
    return pairs;
}

// Bakes the font into a fresh folder and reads the descriptor back.
struct KerningBake {
    TempDir directory;
    ProcessResult result;
    BitmapFont font;
};

void BakeFont(KerningBake& bake, const std::string& fontPath,
              const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {GLYPHBAKE_BINARY, fontPath,
                                     (bake.directory.path() / "k.fnt").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    bake.result = RunProcess(argv);
    ASSERT_EQ(bake.result.exitStatus, 0) << bake.result.standardError;
    ASSERT_TRUE(ReadDescriptorFile(bake.font, (bake.directory.path() / "k.fnt").string()));
}

// A copy of a font whose GPOS table is renamed in the table directory, so that readers no longer
// find it: the font then kerns by its kern table alone.
std::string HideGpos(const std::string& bytes) {
    std::string copy = bytes;
    if (copy.size() < 12) {
        return {};
    }
    const size_t tables =
        static_cast<unsigned char>(copy[4]) << 8 | static_cast<unsigned char>(copy[5]);
    for (size_t index = 0; index < tables && 12 + 16 * index + 4 <= copy.size(); ++index) {
        const size_t record = 12 + 16 * index;
        if (copy.compare(record, 4, "GPOS") == 0) {
            copy.replace(record, 4, "XPOS");
            return copy;
        }
    }
    return {};
}

TEST(GlyphBakeKerningPixels, RoundsHalvesAwayFromZeroAndRefusesHugeValues) {
    const struct {
        int64_t value;
        bool ok;
        int32_t pixels;
    } cases[] = {
        {0, true, 0},         {31, true, 0},         {32, true, 1},   {-31, true, 0},
        {-32, true, -1},      {-96, true, -2},       {-95, true, -1}, {64000000, true, 1000000},
        {64000001, false, 0}, {-64000001, false, 0},
    };
    for (const auto& testCase : cases) {
        int32_t pixels = 7;
        EXPECT_EQ(PixelsFromFixed26Dot6(testCase.value, pixels), testCase.ok) << testCase.value;
        if (testCase.ok) {
            EXPECT_EQ(pixels, testCase.pixels) << testCase.value;
        }
    }
}

class GposOnlyFont : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        if (!fs::exists(kNimbusSans)) {
            GTEST_SKIP() << kNimbusSans << " is not installed (fonts-urw-base35)";
        }
    }
};

// Nimbus Sans keeps its kerning in GPOS only; FreeType finds none, HarfBuzz's shaping does.
TEST_P(GposOnlyFont, GetsThePairsHarfBuzzShapesForEveryBakedPair) {
    const int32_t size = GetParam();
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kNimbusSans, 0, &face), 0);
    EXPECT_FALSE(FT_HAS_KERNING(face)) << "the font is expected to have no kern table";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_TRUE(FontHasGposKerning(kNimbusSans));

    KerningBake bake;
    ASSERT_NO_FATAL_FAILURE(BakeFont(bake, kNimbusSans, {"--size", std::to_string(size)}));
    const PairMap pairs = PairsOf(bake.font);
    const ShapingFont shaping(kNimbusSans, size);
    ASSERT_TRUE(shaping.Opened());
    // The three pairs every kerned Latin font has, as HarfBuzz shapes them.
    for (const char* text : {"AV", "To", "Wa"}) {
        const int32_t expected = shaping.PairAmount(text[0], text[1]).value_or(0);
        const auto found = pairs.find({text[0], text[1]});
        if (size < 32) {
            // At small sizes some round to nothing and are then left out.
            EXPECT_EQ(found == pairs.end() ? 0 : found->second, expected) << text;
            continue;
        }
        EXPECT_LT(expected, 0) << text;
        ASSERT_NE(found, pairs.end()) << text << " has no pair";
        EXPECT_EQ(found->second, expected) << text;
    }
    // And every other pair of the baked characters, 0 where no pair is written. A pair that
    // HarfBuzz makes a ligature of ("fi") is kerned as the page holds it, glyph by glyph.
    size_t compared = 0;
    for (int32_t first = 32; first <= 126; ++first) {
        for (int32_t second = 32; second <= 126; ++second) {
            const std::optional<int32_t> expected =
                shaping.PairAmount(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
            const auto found = pairs.find({first, second});
            if (!expected) {
                continue;
            }
            const int32_t amount = found == pairs.end() ? 0 : found->second;
            ASSERT_EQ(amount, *expected) << first << " " << second;
            compared += found != pairs.end() ? 1 : 0;
        }
    }
    EXPECT_GE(compared + 10, pairs.size()) << "only a few pairs are ligatures";
    EXPECT_EQ(bake.font.kerningsCount, static_cast<int32_t>(pairs.size()));
    // The pairs come sorted by first, then second, as every reader expects to find them.
    EXPECT_TRUE(std::is_sorted(bake.font.kernings.begin(), bake.font.kernings.end(),
                               [](const KerningPair& left, const KerningPair& right) {
                                   return std::pair(left.first, left.second) <
                                          std::pair(right.first, right.second);
                               }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GposOnlyFont, ::testing::Values(13, 32, 64));

// A font whose kerning is in its kern table alone keeps the pairs FreeType gives.
TEST(KernTableFont, KeepsFreeTypesPairs) {
    if (!fs::exists(kDejaVuSans)) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const std::string hidden = HideGpos(ReadFileBytes(kDejaVuSans));
    ASSERT_FALSE(hidden.empty()) << "DejaVu Sans is expected to have a GPOS table";
    const std::string kernOnly = directory.Write("kern-only.ttf", hidden).string();
    EXPECT_TRUE(FontHasGposKerning(kDejaVuSans));
    EXPECT_FALSE(FontHasGposKerning(kernOnly));

    constexpr int32_t kSize = 17;
    KerningBake bake;
    ASSERT_NO_FATAL_FAILURE(BakeFont(bake, kernOnly, {"--size", std::to_string(kSize)}));
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kernOnly.c_str(), 0, &face), 0);
    ASSERT_TRUE(FT_HAS_KERNING(face));
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, kSize), 0);
    std::vector<KerningPair> expected;
    for (int32_t first = 32; first <= 126; ++first) {
        for (int32_t second = 32; second <= 126; ++second) {
            FT_Vector delta = {0, 0};
            ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(first)),
                                     FT_Get_Char_Index(face, static_cast<FT_ULong>(second)),
                                     FT_KERNING_DEFAULT, &delta),
                      0);
            if (delta.x / 64 != 0) {
                expected.push_back({first, second, static_cast<int32_t>(delta.x / 64)});
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(bake.font.kernings, expected);
}

// Shaping each left character with all others in one buffer gives what shaping each pair alone
// gives, also when the list holds a combining mark that HarfBuzz joins with the character before
// it, and characters of other scripts.
TEST(GposKerning, OneBufferPerCharacterGivesTheSamePairsAsEachPairAlone) {
    if (!fs::exists(kDejaVuSans)) {
        GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
    }
    constexpr int32_t kSize = 40;
    const ShapingFont shaping(kDejaVuSans, kSize);
    ASSERT_TRUE(shaping.Opened());
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVuSans, 0, &face), 0);
    // Latin, a combining acute, Greek and Cyrillic capitals that kern, a digit and a full stop.
    const uint32_t codes[] = {'A', 'T',   0x301, 'V',   'Y',   'o',   'v',   '1',
                              '.', 0x391, 0x3A5, 0x3BF, 0x413, 0x43E, 0x414, 0x442};
    std::vector<KerningGlyph> glyphs;
    for (const uint32_t code : codes) {
        glyphs.push_back({code, FT_Get_Char_Index(face, code)});
        ASSERT_NE(glyphs.back().glyphIndex, 0u) << code;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::sort(
        glyphs.begin(), glyphs.end(),
        [](const KerningGlyph& left, const KerningGlyph& right) { return left.code < right.code; });
    const std::vector<BakedKerning> pairs = GposKerningPairs(kDejaVuSans, glyphs, kSize);
    PairMap found;
    for (const BakedKerning& pair : pairs) {
        found[{pair.first, pair.second}] = pair.amount;
    }
    size_t nonZero = 0;
    for (const KerningGlyph& first : glyphs) {
        for (const KerningGlyph& second : glyphs) {
            if (second.code == 0x301 || first.code == 0x301) {
                continue;  // A mark is placed on its base, not kerned.
            }
            const int32_t expected = shaping.PairAmount(first.code, second.code).value_or(0);
            const auto pair =
                found.find({static_cast<int32_t>(first.code), static_cast<int32_t>(second.code)});
            EXPECT_EQ(pair == found.end() ? 0 : pair->second, expected)
                << std::hex << first.code << " " << second.code;
            nonZero += expected != 0 ? 1 : 0;
        }
    }
    EXPECT_GE(nonZero, 10u) << "the characters are chosen to kern";
    EXPECT_TRUE(found.count({'A', 'V'}) == 1 && found.count({'T', 'o'}) == 1);
}

}  // namespace
