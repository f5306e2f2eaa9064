// Tests of the characters glyphbake bakes: those of a text (--chars-file), the ones no font has
// named on standard error, and fallback fonts that give what the main font lacks.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "FontFields.h"
#include "bake/GlyphBake.h"
#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// Checks which characters end up in a bake, first through direct calls to the functions that read
// text, parse arguments and word messages, then by running the glyphbake binary as a process. The
// process tests write inputs into a temporary folder, run a bake there, and check its exit status,
// its standard error and the descriptor read back from disk. Fallback glyphs are judged against
// reference bakes of one character from one font, so no pixel metrics are written into the tests.
// Tests that need an installed font skip themselves when its file is absent.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

TEST(GlyphBakeText, GivesEachDrawnCodePointOnceAndRefusesWhatIsNotUtf8) {
    const struct {
        std::string text;
        bool ok;
        // Ascending and without repeats whatever the order in the text: "BAB" gives 65, 66.
        std::vector<int32_t> codes;
        // Compared only when ok is false. The byte named is where the broken sequence starts, not
        // where reading stopped: "ab\xE2\x82" fails at 2, the place of E2, although the text ends
        // at 4.
        const char* error;
    } cases[] = {
        {"BAB", true, {65, 66}, ""},
        {"a\r\nb\tc\n", true, {97, 98, 99}, ""},
        {"\xEF\xBB\xBFok", true, {107, 111}, ""},  // A byte order mark is no character.
        {"\xE2\x82\xAC \xF0\x9F\x98\x80\xC3\xA9", true, {32, 0xE9, 0x20AC, 0x1F600}, ""},
        {"\xC2\x85\x7F", true, {}, ""},  // C1 control and DEL.
        {"", true, {}, ""},
        {"ab\xFF", false, {}, "not UTF-8 at byte 2"},
        {"ab\xE2\x82", false, {}, "not UTF-8 at byte 2"},        // Cut short at the end.
        {"\xC0\xAF", false, {}, "not UTF-8 at byte 0"},          // Overlong.
        {"x\xED\xA0\x80", false, {}, "not UTF-8 at byte 1"},     // A surrogate.
        {"\xF4\x90\x80\x80", false, {}, "not UTF-8 at byte 0"},  // Above U+10FFFF.
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // Starts with a value no text can give, so a reader that appended to the list instead of
        // replacing it would fail, even for the empty text.
        std::vector<int32_t> codes = {-1};
        std::string error;
        ASSERT_EQ(ReadTextCodePoints(testCase.text, codes, error), testCase.ok);
        if (testCase.ok) {
            EXPECT_EQ(codes, testCase.codes);
        } else {
            EXPECT_EQ(error, testCase.error);
        }
    }
}

TEST(GlyphBakeText, ASequenceAcrossTheReadsOfALongFileIsOneCharacter) {
    TempDir directory;
    // Copied anew for each load, so characters gathered from one file cannot carry over into the
    // next.
    const BakeOptions fresh;
    // The file is read 64 KiB at a time: the euro sign's three bytes straddle the first read's
    // end, and a broken byte far beyond it is found at its place.
    for (const size_t lead : {size_t{65535}, size_t{65534}, size_t{65536}, size_t{200000}}) {
        SCOPED_TRACE(lead);
        // With 65535 letters the first read ends after one byte of the euro sign, with 65534 after
        // two, and with 65536 the sign begins exactly at the second read. 200000 puts it in the
        // fourth read.
        const std::string text = std::string(lead, 'a') + "\xE2\x82\xAC" + "z";
        BakeOptions options = fresh;
        options.charsFile = directory.Write("chars.txt", text).string();
        std::string error;
        ASSERT_TRUE(LoadCharsFile(options, error)) << error;
        // The thousands of equal letters come down to one entry, and the list is in code order, so
        // the euro sign follows 'z' although it stands before it in the text.
        EXPECT_EQ(options.fileChars, (std::vector<int32_t>{'a', 'z', 0x20AC}));
        // Without --chars the text's characters replace the default 32-126.
        ASSERT_EQ(options.chars.size(), 3u);
        EXPECT_EQ(options.chars[0].first, 'a');
        EXPECT_EQ(options.chars[1].first, 'z');
        EXPECT_EQ(options.chars[2].first, 0x20AC);

        BakeOptions broken = fresh;
        // The stray continuation byte follows lead letters, three bytes of the euro sign and the
        // 'z', so its offset is lead + 4: 65539 for a lead of 65535. A count that restarted with
        // each read would name a smaller number.
        broken.charsFile = directory.Write("broken.txt", text + "\x80").string();
        EXPECT_FALSE(LoadCharsFile(broken, error));
        EXPECT_EQ(error, "the chars file " + broken.charsFile + " is not UTF-8 at byte " +
                             std::to_string(lead + 4));
    }
}

TEST(GlyphBakeText, AddsToTheRangesOfCharsAndJoinsNeighbours) {
    TempDir directory;
    BakeOptions options;
    std::string error;
    ASSERT_TRUE(ParseBakeArguments(options,
                                   {"f.ttf", "o.fnt", "--chars", "48-57", "--chars-file",
                                    directory.Write("t.txt", "abcx").string()},
                                   error))
        << error;
    // Parsing only takes the file's name; its characters join the ranges of --chars in this second
    // step, so the order of the two calls matters.
    ASSERT_TRUE(LoadCharsFile(options, error)) << error;
    // 48-57 stays as given, a, b and c become the one range 97-99, and x stands alone because its
    // neighbour w is absent.
    ASSERT_EQ(options.chars.size(), 3u);
    EXPECT_EQ(options.chars[0].first, 48);
    EXPECT_EQ(options.chars[0].last, 57);
    EXPECT_EQ(options.chars[1].first, 'a');
    EXPECT_EQ(options.chars[1].last, 'c');
    EXPECT_EQ(options.chars[2].first, 'x');
    EXPECT_EQ(options.chars[2].last, 'x');
}

TEST(GlyphBakeText, NamesTheFirstTwentyMissingCodePoints) {
    EXPECT_EQ(MissingCharsText({0x4E16}), "no glyph for U+4E16");
    std::vector<int32_t> many;
    // 23 codes, U+10000 to U+10016. The twentieth is U+10013, which leaves three to be counted
    // instead of named.
    for (int32_t code = 0x10000; code < 0x10000 + 23; ++code) {
        many.push_back(code);
    }
    const std::string text = MissingCharsText(many);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(text.rfind("no glyph for U+10000, U+10001, ", 0), 0u) << text;
    EXPECT_NE(text.find("U+10013 and 3 more"), std::string::npos) << text;
}

// Each test gets its own fixture object and so its own folder; bakes within one test share that
// folder and need different output names to be kept apart.
class GlyphBakeCharsRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDejaVuSans)) {
            GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
        }
    }
    ProcessResult Bake(std::vector<std::string> args, const RunOptions& options = {}) {
        std::vector<std::string> argv = {GLYPHBAKE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, options);
    }
    // The glyph table is indexed by code and so has entries for codes that were not baked; those
    // with a chnl of 0 are passed over. The ids come out in table order, which lets callers
    // compare with a sorted list.
    std::vector<int32_t> Ids(const std::string& name) {
        BitmapFont font;
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(ReadDescriptorFile(font, (directory_.path() / name).string()));
        std::vector<int32_t> ids;
        for (const GlyphInfo& glyph : font.glyphs) {
            if (glyph.chnl != 0) {
                ids.push_back(glyph.id);
            }
        }
        return ids;
    }
    std::string Path(const std::string& name) const { return (directory_.path() / name).string(); }
    TempDir directory_;
};

TEST_F(GlyphBakeCharsRun, BakesTheCharactersOfATextAndNamesThoseTheFontLacks) {
    const std::string text = Path("strings.txt");
    // E4 B8 96 is U+4E16, which DejaVu Sans lacks, and E2 80 A6 is U+2026, which it has.
    directory_.Write("strings.txt", "Hi \xE4\xB8\x96!\nHi again\xE2\x80\xA6\n");
    const ProcessResult alone = Bake({kDejaVuSans, Path("a.fnt"), "--chars-file", text});
    // A character without a glyph is reported but does not fail the bake.
    EXPECT_EQ(alone.exitStatus, 0) << alone.standardError;
    EXPECT_EQ(alone.standardError,
              std::string("glyphbake: ") + kDejaVuSans + ": no glyph for U+4E16\n");
    EXPECT_EQ(Ids("a.fnt"), (std::vector<int32_t>{' ', '!', 'H', 'a', 'g', 'i', 'n', 0x2026}));

    // With --chars both; from standard input the same.
    RunOptions input;
    input.standardInput = "Hi \xE4\xB8\x96!\nHi again\xE2\x80\xA6\n";
    const ProcessResult both =
        Bake({kDejaVuSans, Path("b.fnt"), "--chars", "48-50", "--chars-file", "-"}, input);
    EXPECT_EQ(both.exitStatus, 0) << both.standardError;
    EXPECT_EQ(both.standardError,
              std::string("glyphbake: ") + kDejaVuSans + ": no glyph for U+4E16\n");
    EXPECT_EQ(Ids("b.fnt"),
              (std::vector<int32_t>{' ', '!', '0', '1', '2', 'H', 'a', 'g', 'i', 'n', 0x2026}));
}

TEST_F(GlyphBakeCharsRun, ATextThatCannotBeReadFailsTheBakeAndWritesNothing) {
    // C3 opens a two-byte sequence that the file's end cuts off, hence byte 2 in the message.
    directory_.Write("bad.txt", "ok\xC3");
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {Path("none.txt"), "glyphbake: cannot read the chars file " + Path("none.txt") +
                               ": No such file or directory\n"},
        {Path("bad.txt"),
         "glyphbake: the chars file " + Path("bad.txt") + " is not UTF-8 at byte 2\n"},
        {directory_.path().string(), "glyphbake: cannot read the chars file " +
                                         directory_.path().string() + ": Is a directory\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.file);
        const ProcessResult result =
            Bake({kDejaVuSans, Path("out.fnt"), "--chars-file", testCase.file});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError, testCase.message);
        EXPECT_FALSE(fs::exists(Path("out.fnt")));
        EXPECT_FALSE(fs::exists(Path("out_0.png")));
    }
    // Nor is the text itself ever an output.
    directory_.Write("t.fnt", "ABC");
    // "ABC" is valid text, so what is refused here is the path being both input and output, not
    // the contents.
    const ProcessResult overwrite =
        Bake({kDejaVuSans, Path("t.fnt"), "--chars-file", Path("t.fnt")});
    EXPECT_EQ(overwrite.exitStatus, 1);
    EXPECT_NE(overwrite.standardError.find("would overwrite the input"), std::string::npos)
        << overwrite.standardError;
    EXPECT_EQ(ReadFileBytes(Path("t.fnt")), "ABC");
}

// The glyph of one character in a bake of its own font alone, for comparing with a fallback's.
GlyphInfo GlyphAlone(const TempDir& directory, const std::string& font, int32_t code,
                     BitmapFont& record) {
    // The name holds the code but not the font, so a second font's bake of the same character
    // replaces the first one's files. Each result is read back before the next call, and callers
    // keep their own record.
    const std::string out = (directory.path() / ("alone" + std::to_string(code) + ".fnt")).string();
    // The size must equal that of the mixed bake below, or the metrics could not be compared.
    const ProcessResult result =
        RunProcess({GLYPHBAKE_BINARY, font, out, "--size", "32", "--chars", std::to_string(code)});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(ReadDescriptorFile(record, out));
    // The bound is checked before indexing, so a code beyond the table gives an empty glyph
    // instead of a read past its end. The caller also gets the whole font in record, for its base
    // and line height.
    return UpperBound(record.glyphs) >= code ? record.glyphs[static_cast<size_t>(code)]
                                             : GlyphInfo{};
}

// Asks FreeType directly, independent of glyphbake, whether the first face in the file maps the
// code; glyph index 0 means it does not. A library or font that cannot be opened also gives false.
bool FontMaps(const std::string& path, uint32_t code) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return false;
    }
    FT_Face face = nullptr;
    bool maps = false;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        maps = FT_Get_Char_Index(face, code) != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return maps;
}

// Nimbus Sans lacks the CJK ideograph and the black star; DejaVu Sans has the star, WenQuanYi
// Micro Hei both. The first fallback that has a character gives it, at the same size, on the
// main font's baseline; the descriptor is the main font's.
TEST_F(GlyphBakeCharsRun, FallbacksGiveWhatTheMainFontLacksOnItsBaseline) {
    // The fixture has checked only for DejaVu Sans; the other two fonts are needed here alone.
    for (const char* font : {kNimbusSans, kMicroHei}) {
        if (!fs::exists(font)) {
            GTEST_SKIP() << font << " is not installed (fonts-urw-base35, fonts-wqy-microhei)";
        }
    }
    constexpr int32_t kIdeograph = 0x4E16;
    constexpr int32_t kStar = 0x2605;
    ASSERT_FALSE(FontMaps(kNimbusSans, kIdeograph));
    ASSERT_FALSE(FontMaps(kNimbusSans, kStar));
    ASSERT_FALSE(FontMaps(kDejaVuSans, kIdeograph));
    // Were the star in only one fallback, the order of the fallbacks would make no difference and
    // the test could not show that the first one wins.
    ASSERT_TRUE(FontMaps(kMicroHei, kStar)) << "both fallbacks are expected to have the star";

    const ProcessResult result =
        Bake({kNimbusSans, Path("f.fnt"), "--size", "32", "--chars", "65-90,0x2605,0x4E16,0x10FFFD",
              "--fallback", kDejaVuSans, "--fallback", kMicroHei});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");  // Only a chars file's missing characters are named.
    BitmapFont mixed;
    ASSERT_TRUE(ReadDescriptorFile(mixed, Path("f.fnt")));
    BitmapFont nimbus;
    const GlyphInfo a = GlyphAlone(directory_, kNimbusSans, 'A', nimbus);
    EXPECT_EQ(mixed.face, nimbus.face);
    EXPECT_EQ(mixed.base, nimbus.base);
    EXPECT_EQ(mixed.lineHeight, nimbus.lineHeight);
    // A to Z are 26, the star and the ideograph 2. U+10FFFD was requested too, but no font gives
    // it and it is not counted.
    EXPECT_EQ(mixed.charsCount, 26 + 2);
    const GlyphInfo& mixedA = mixed.glyphs.at('A');
    EXPECT_EQ(mixedA.width, a.width);
    EXPECT_EQ(mixedA.yoffset, a.yoffset);
    EXPECT_EQ(mixedA.xadvance, a.xadvance);

    const struct {
        const char* font;
        int32_t code;
    } taken[] = {{kDejaVuSans, kStar}, {kMicroHei, kIdeograph}};
    for (const auto& expected : taken) {
        SCOPED_TRACE(expected.code);
        BitmapFont alone;
        const GlyphInfo own = GlyphAlone(directory_, expected.font, expected.code, alone);
        // Without ink in the reference, as in the empty glyph GlyphAlone may return, the
        // comparisons below would prove little.
        ASSERT_GT(own.width, 0);
        const GlyphInfo& glyph = mixed.glyphs.at(static_cast<size_t>(expected.code));
        EXPECT_EQ(glyph.id, expected.code);
        EXPECT_EQ(glyph.width, own.width);
        EXPECT_EQ(glyph.height, own.height);
        EXPECT_EQ(glyph.xoffset, own.xoffset);
        EXPECT_EQ(glyph.xadvance, own.xadvance);
        // The same height above the baseline, measured from each font's own line top.
        EXPECT_EQ(mixed.base - glyph.yoffset, alone.base - own.yoffset);
    }
    // The star is DejaVu's, not the second fallback's.
    BitmapFont microHei;
    const GlyphInfo other = GlyphAlone(directory_, kMicroHei, kStar, microHei);
    const GlyphInfo& sign = mixed.glyphs.at(kStar);
    // One differing measure is enough to tell the fonts apart; if all were equal, the matches
    // above would not show which fallback gave the star.
    EXPECT_TRUE(other.width != sign.width || other.height != sign.height ||
                other.xadvance != sign.xadvance)
        << "the two fonts' stars are expected to differ";
    // No pair joins glyphs of two fonts.
    for (const KerningPair& pair : mixed.kernings) {
        // The main font's glyphs here are 65 to 90, and the star is the lower of the two fallback
        // codes, so both codes below it means both glyphs are the main font's.
        EXPECT_TRUE(pair.first < kStar && pair.second < kStar)
            << pair.first << " " << pair.second;
    }
    // Keeps the loop above from passing merely because there were no pairs.
    EXPECT_GT(mixed.kerningsCount, 0);
}

TEST_F(GlyphBakeCharsRun, AFallbackThatCannotBeOpenedFailsTheBake) {
    directory_.Write("junk.ttf", "not a font");
    // The default characters are used, which DejaVu Sans has itself: a broken fallback fails the
    // bake even when nothing would be taken from it.
    const ProcessResult result = Bake({kDejaVuSans, Path("f.fnt"), "--fallback", Path("junk.ttf")});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "glyphbake: cannot open font " + Path("junk.ttf") +
                                        ": not a font that FreeType reads\n");
    EXPECT_FALSE(fs::exists(Path("f.fnt")));
    // Nor may a fallback be overwritten.
    const ProcessResult overwrite =
        Bake({kDejaVuSans, Path("junk.ttf"), "--fallback", Path("junk.ttf")});
    EXPECT_EQ(overwrite.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(Path("junk.ttf")), "not a font");
}

}  // namespace
