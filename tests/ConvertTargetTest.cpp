// glyphview --convert --target ENGINE as a real process: fonts that break each engine's rules,
// every font glyphbake makes and the sample, converted for each engine, after which the engine's
// rules find no error in the output; the refusals, one line per kind; the pages written again,
// pixel for pixel; merged pages; and the safe output of the descriptor and its pages.
//
// Every converted output goes through ExpectLoads, which today runs --check --target ENGINE on
// it. A runner for a real engine (LÖVE, Godot 3, load-bmfont, PixiJS) adds its own load of the
// output there, so that every case of the tables below is proved by that engine too.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "RenderBmpWriter.h"
#include "RenderPageWriters.h"
#include "render/DrawRules.h"
#include "render/PageDecoders.h"
#include "render/PngWriter.h"

namespace {

namespace fs = std::filesystem;

// Fonts are baked only on a machine that has this file. Elsewhere the last test still runs, on the
// sample alone.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// These are the names --target takes. The fixture test and the baked-font test walk the whole
// list, so a name added here is run against every fixture and every font there.
const std::vector<std::string> kEngines = {"godot",  "godot3",    "raylib",
                                           "love",   "pixi",      "phaser",
                                           "libgdx", "cocos2d-x", "monogame-extended",
                                           "load-bmfont"};

// The output name an engine gets: phaser reads XML alone.
std::string OutputFor(const std::string& engine, const std::string& stem = "out") {
    // The extension picks the form that is written, and a wrong one is a usage error: phaser
    // refuses out.fnt, and godot refuses out.xml.
    return stem + (engine == "phaser" ? ".xml" : ".fnt");
}

// The process runs inside the folder, so the tests pass bare file names. Tests that use a folder
// other than the fixture's call this directly.
ProcessResult Glyphview(const fs::path& folder, const std::vector<std::string>& arguments) {
    return RunGlyphview(folder, arguments);
}

// The engine takes the converted font: its rules find no error in it.
void ExpectLoads(const fs::path& folder, const std::string& engine, const std::string& output) {
    // --check exits with 0 when no rule finds an error and with 1 when one does. The failure is
    // recorded without ending the test, so the remaining engines of a loop are still tried.
    const ProcessResult check = Glyphview(folder, {"--check", "--target", engine, output});
    EXPECT_EQ(check.exitStatus, 0) << engine << " " << output << "\n"
                                   << check.standardOutput << check.standardError;
}

// A page of width x height, 0xAARRGGBB pixels, as an RGBA PNG.
std::string RgbaPng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    // The true asks for an alpha channel. The safe-output test passes false at the same place to
    // get a page without one.
    Canvas canvas{width, height, pixels};
    std::string error;
    return EncodePngToMemory(canvas, true, error);
}

// A page whose left half is glyph colour c and whose right half is transparent.
std::vector<uint32_t> HalfPage(int32_t width, int32_t height, uint32_t color) {
    // The cast comes before the multiplication so that the product is formed in size_t. Pixels
    // that are not painted stay 0, which is transparent black.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        // At a width of 32 this paints columns 0 to 15. Both glyphs of the basic font lie there,
        // and the bleed test relies on the edge at 16.
        for (int32_t x = 0; x < width / 2; ++x) {
            pixels[static_cast<size_t>(y) * width + x] = color;
        }
    }
    return pixels;
}

// A 24-bit BMP of the pixels (their low 24 bits), bottom-up.
std::string Bmp24(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    // The recipe takes its rows in file order, and a bottom-up BMP stores the lowest row first.
    for (int32_t y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            // BMP stores blue, green, red: 0xFF3366CC becomes the bytes CC 66 33. The alpha is
            // dropped, so a transparent black pixel turns into solid black.
            row.push_back(static_cast<uint8_t>(pixel));
            row.push_back(static_cast<uint8_t>(pixel >> 8));
            row.push_back(static_cast<uint8_t>(pixel >> 16));
        }
        // Each BMP row is filled up to a multiple of four bytes. A row of 32 pixels has 96 bytes
        // and needs none; a row of 5 has 15 and gets one.
        while (row.size() % 4 != 0) {
            row.push_back(0);
        }
        recipe.rows.push_back(row);
    }
    return MakeBmp(recipe);
}

// A grey PNG without alpha.
std::string GreyPng(int32_t width, int32_t height, const std::vector<uint8_t>& greys) {
    PngRecipe recipe;
    recipe.width = static_cast<uint32_t>(width);
    recipe.height = static_cast<uint32_t>(height);
    // In PNG, colour type 0 is grey without alpha, with one sample for each pixel.
    recipe.colorType = 0;
    recipe.samples.assign(greys.begin(), greys.end());
    return MakePng(recipe);
}

// The decoded page at the path, at its own size.
std::vector<uint32_t> PagePixels(const fs::path& path, int32_t width, int32_t height) {
    // The size passed in is the one the caller expects. The picture's real size comes back
    // separately and is compared below, so a page written at another size fails here.
    DecodedPage page = ReadPageFile(path.string(), width, height);
    EXPECT_NE(page.image, nullptr) << path;
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed read gives
    // back an empty vector. Callers that index the pixels assert the size first.
    if (page.image == nullptr) {
        return {};
    }
    EXPECT_EQ(page.pictureWidth, width);
    EXPECT_EQ(page.pictureHeight, height);
    return page.image->pixels;
}

// The tests cut up these strings by exact text, such as "unicode=1" or "x=8 y=0". A change in
// spacing, order or values here makes the matching Replaced calls fail.
constexpr const char* kInfo =
    "info face=\"Test\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
    "aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n";
constexpr const char* kCommon =
    "common lineHeight=16 base=13 scaleW=32 scaleH=32 pages=1 packed=0 alphaChnl=0 redChnl=0 "
    "greenChnl=0 blueChnl=0\n";
constexpr const char* kPage = "page id=0 file=\"page.png\"\n";
// The space has no pixels. A and B lie side by side in columns 0 to 7 and 8 to 15, so x=8
// identifies B after its id has been changed.
constexpr const char* kChars =
    "chars count=3\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=13 xadvance=4 page=0 chnl=15\n"
    "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=3 xadvance=9 page=0 chnl=15\n"
    "char id=66 x=8 y=0 width=8 height=10 xoffset=0 yoffset=3 xadvance=9 page=0 chnl=15\n";
constexpr const char* kKernings = "kernings count=1\nkerning first=65 second=66 amount=-1\n";

// The text ends with a complete kerning line. A test can therefore append further kerning, char or
// unknown lines directly, and the counts above then no longer match the records.
std::string Basic() {
    return std::string(kInfo) + kCommon + kPage + kChars + kKernings;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced, so the searched text must be long enough to hit the
    // right record.
    const size_t at = text.find(from);
    // Text that is not found fails the test. Otherwise the fixture would stay a healthy font, and
    // its case would prove nothing.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A font that breaks rules of the engines, with its pages.
struct Fixture {
    // Shown as the trace of a failure, to tell which row of the table it came from.
    const char* name;
    // Written in the text form, even when the fixture is tested as XML or binary.
    std::string descriptor;
    // When convertFirst is set, the extension decides which form the text is turned into.
    std::string descriptorName = "in.fnt";
    std::map<std::string, std::string> pages;  // Beside the descriptor.
    // Each engine listed here must fail --check on the unconverted font. The list need not be
    // complete: an engine that is left out is simply not checked beforehand.
    std::vector<std::string> broken;           // Engines whose rules find errors in it.
    // Made from the text descriptor by glyphview --convert into descriptorName's form first.
    bool convertFirst = false;
};

std::map<std::string, std::string> RgbaPage() {
    // The shared page is opaque white on the left and transparent on the right, so it already has
    // straight alpha and fixtures that use it are broken by their descriptor alone.
    return {{"page.png", RgbaPng(32, 32, HalfPage(32, 32, 0xFFFFFFFFu))}};
}

std::vector<Fixture> BrokenFixtures() {
    std::vector<Fixture> fixtures;
    const auto add = [&](Fixture fixture) { fixtures.push_back(std::move(fixture)); };
    // With unicode=0, id 128 is a byte of a code page and not a code point. The added pair uses it
    // as well, so glyphs and kernings both have to be remapped.
    add({"code page",
         Replaced(Replaced(Basic(), "unicode=1", "unicode=0"), "char id=66", "char id=128") +
             "kerning first=128 second=65 amount=2\n",
         "in.fnt",
         RgbaPage(),
         {"godot", "love"}});
    // Only the separators of one char line change to tabs; its keys and values stay the same.
    add({"tabs",
         Replaced(Basic(), "char id=65 x=0 y=0", "char\tid=65\tx=0\ty=0"),
         "in.fnt",
         RgbaPage(),
         {"godot", "monogame-extended"}});
    // The chars come before the common and page lines, so a loader that expects the usual order
    // meets glyphs before it knows the page.
    add({"line order",
         std::string(kInfo) + kChars + kCommon + kPage + kKernings,
         "in.fnt",
         RgbaPage(),
         {"godot", "raylib", "libgdx"}});
    // The leading space is removed with the key, so the missing amount is the only thing wrong
    // with the line.
    add({"kerning without amount",
         Replaced(Basic(), " amount=-1", ""),
         "in.fnt",
         RgbaPage(),
         {"godot"}});
    // The BMP has no alpha, so the transparent half of the page arrives as solid black.
    add({"mask-colour BMP page",
         Replaced(Replaced(Basic(), "page.png", "page.bmp"), "alphaChnl=0", "alphaChnl=4"),
         "in.fnt",
         {{"page.bmp", Bmp24(32, 32, HalfPage(32, 32, 0x00FFFFFFu | 0xFF000000u))}},
         {"godot"}});
    // The final true sends the text through a plain conversion first, and the name in.xml makes
    // the result XML.
    add({"XML form", Basic(), "in.xml", RgbaPage(), {"godot", "raylib", "love", "libgdx"}, true});
    add({"binary form with kerning",
         Basic(),
         "in.bin",
         RgbaPage(),
         {"cocos2d-x", "pixi", "phaser"},
         true});
    // Two faults at once: the count promises five chars where three follow, and one char line has
    // x before id.
    add({"raylib lines",
         Replaced(Replaced(Basic(), "chars count=3", "chars count=5"), "char id=65 x=0 y=0",
                  "char x=0 id=65 y=0"),
         "in.fnt",
         RgbaPage(),
         {"raylib", "cocos2d-x"}});
    // The face alone takes 600 characters, so every later key of the info line starts beyond byte
    // 600.
    add({"long info line",
         Replaced(Basic(), "face=\"Test\"", "face=\"" + std::string(600, 'F') + "\""),
         "in.fnt",
         RgbaPage(),
         {"raylib", "cocos2d-x"}});
    // These three bytes are the UTF-8 byte-order mark, so the file does not begin with the word
    // info.
    add({"byte-order mark",
         "\xEF\xBB\xBF" + Basic(),
         "in.fnt",
         RgbaPage(),
         {"love", "cocos2d-x", "pixi"}});
    // Page 1 is listed before page 0. The two pages have different colours, white and green.
    add({"pages out of order",
         Replaced(
             Replaced(Basic(), kPage, "page id=1 file=\"p1.png\"\npage id=0 file=\"page.png\"\n"),
             "pages=1", "pages=2") +
             "",
         "in.fnt",
         {{"page.png", RgbaPng(32, 32, HalfPage(32, 32, 0xFFFFFFFFu))},
          {"p1.png", RgbaPng(32, 32, HalfPage(32, 32, 0xFF00FF00u))}},
         {"libgdx", "cocos2d-x"}});
    // The file name loses its quotes, and a line with a tag outside the format is added at the
    // end.
    add({"unknown line and unquoted page",
         Replaced(Basic(), "file=\"page.png\"", "file=page.png") + "metadata a=1\n",
         "in.fnt",
         RgbaPage(),
         {"pixi", "raylib", "load-bmfont"}});
    // The pair names id 90, for which the font has no glyph.
    add({"kerning of a missing glyph",
         Basic() + "kerning first=65 second=90 amount=3\n",
         "in.xml",
         RgbaPage(),
         {"phaser"},
         true});
    // "x=8 y=0" occurs only in B's line, so B alone gets the fraction.
    add({"no padding, fractions",
         Replaced(Replaced(Basic(), " padding=0,0,0,0", ""), "x=8 y=0", "x=8.5 y=0"),
         "in.fnt",
         RgbaPage(),
         {"libgdx", "cocos2d-x", "monogame-extended"}});
    add({"negative spacing in XML",
         Replaced(Basic(), "spacing=1,1", "spacing=-1,-2"),
         "in.xml",
         RgbaPage(),
         {"monogame-extended"},
         true});
    // The second A differs from the first in xoffset, and the second pair has -3 where the first
    // has -1, so the repeats are conflicting records and not mere copies.
    add({"repeated pairs and ids",
         Basic() + "kerning first=65 second=66 amount=-3\n" +
             "char id=65 x=0 y=0 width=8 height=10 xoffset=1 yoffset=3 xadvance=9 page=0 chnl=15\n",
         "in.fnt",
         RgbaPage(),
         {"monogame-extended"}});
    return fixtures;
}

class ConvertTarget : public ::testing::Test {
protected:
    // Writes the fixture into the folder; returns the descriptor's name.
    std::string Place(const Fixture& fixture) {
        for (const auto& [name, bytes] : fixture.pages) {
            folder_.Write(name, bytes);
        }
        if (!fixture.convertFirst) {
            // The bytes are written as they stand, so a byte-order mark, tabs and odd line orders
            // reach the tool unchanged.
            folder_.Write(fixture.descriptorName, fixture.descriptor);
            return fixture.descriptorName;
        }
        folder_.Write("source.fnt", fixture.descriptor);
        // Without --target the conversion changes only the form, and the broken rules are still
        // there for the check that follows. --force is needed because several fixtures make in.xml
        // in the same folder.
        const ProcessResult made = Glyphview(
            folder_.path(), {"--convert", "--force", "source.fnt", fixture.descriptorName});
        EXPECT_EQ(made.exitStatus, 0) << made.standardError;
        return fixture.descriptorName;
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        return Glyphview(folder_.path(), arguments);
    }

    // gtest builds a new fixture object for each test, so each test has its own folder. The cases
    // of a loop inside one test share it, which is why those loops pass --force.
    TempDir folder_;
};

// Every fixture breaks the rules of the engines it names, and converted for each engine loads
// there: the table of (fixture, engine) cases that a real engine's runner also walks.
TEST_F(ConvertTarget, FixturesThatBreakAnEnginesRulesLoadOnceConvertedForIt) {
    for (const Fixture& fixture : BrokenFixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string input = Place(fixture);
        for (const std::string& engine : fixture.broken) {
            SCOPED_TRACE(engine);
            // The check on the input proves that the fixture really breaks a rule of this engine.
            // Without it, a clean check after the conversion would show nothing.
            const ProcessResult before = Run({"--check", "--target", engine, input});
            EXPECT_EQ(before.exitStatus, 1) << "the fixture breaks no rule of " << engine << "\n"
                                            << before.standardOutput;
        }
        // All engines are converted for, not only the broken ones: a font that an engine already
        // takes must not be spoiled by its conversion.
        for (const std::string& engine : kEngines) {
            SCOPED_TRACE(engine);
            // The engine's name in the output keeps the results apart, including pages that are
            // named after the output.
            const std::string output = OutputFor(engine, "out-" + engine);
            const ProcessResult converted =
                Run({"--convert", "--force", "--target", engine, input, output});
            ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
            ExpectLoads(folder_.path(), engine, output);
        }
    }
}

// What the text form comes to for a loader: single spaces, LF, no BOM or tab, counts of the
// records, the keys in BMFont's order, unknown lines dropped, fractions read as glyphview reads
// them (cut toward zero).
TEST_F(ConvertTarget, WritesTheTextFormAsTheLoadersParseIt) {
    // The input carries a byte-order mark, a wrong count, a tab, a double space, an extra key, an
    // unknown line and two fractions. Cutting toward zero turns 0.9 and -0.5 both into 0, where
    // rounding would make 0.9 into 1.
    const std::string input =
        "\xEF\xBB\xBF" +
        Replaced(Replaced(Basic(), "chars count=3", "chars count=9"), "char id=65 x=0 y=0",
                 "char id=65\tx=0.9  y=-0.5 letter=\"A\"") +
        "metadata a=1\n";
    folder_.Write("in.fnt", input);
    folder_.Write("page.png", RgbaPage().at("page.png"));
    // Two targets in one run: the single output has to follow the rules of both engines.
    const ProcessResult converted =
        Run({"--convert", "--target", "godot", "--target", "libgdx", "in.fnt", "out.fnt"});
    ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
    const std::string written = ReadFileBytes(folder_.path() / "out.fnt");
    // Starting with the tag itself shows that the byte-order mark is gone.
    EXPECT_TRUE(written.starts_with("info face=")) << written;
    EXPECT_EQ(written.find('\t'), std::string::npos);
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_EQ(written.find("  "), std::string::npos);
    EXPECT_EQ(written.find("letter"), std::string::npos);
    EXPECT_EQ(written.find("metadata"), std::string::npos);
    // The input claimed nine chars, so a count copied from it would fail here.
    EXPECT_NE(written.find("chars count=3\n"), std::string::npos) << written;
    EXPECT_NE(written.find("kernings count=1\n"), std::string::npos) << written;
    EXPECT_NE(
        written.find("char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=3 xadvance=9 page=0"),
        std::string::npos)
        << written;
    EXPECT_EQ(written.back(), '\n');
    // The glyphs and pairs glyphview reads of both are the same.
    DescriptorFault fault;
    const BitmapFont before = FontIn(folder_.path() / "in.fnt", fault);
    const BitmapFont after = FontIn(folder_.path() / "out.fnt", fault);
    // Both files go through the same reader. Equal glyphs show that dropping the fractions and the
    // extra key changed nothing that the reader keeps.
    EXPECT_EQ(before.glyphs, after.glyphs);
    EXPECT_EQ(before.kernings, after.kernings);
}

// MonoGame.Extended 5.3.0 stops at XML of a negative spacing, which is not drawn: written as 0.
TEST_F(ConvertTarget, WritesNoNegativeSpacingInXmlForMonoGameExtended) {
    // Only the first value is negative. The note expected below shows that the second one, 2, is
    // kept.
    folder_.Write("in.fnt", Replaced(Basic(), "spacing=1,1", "spacing=-1,2"));
    folder_.Write("page.png", RgbaPage().at("page.png"));
    const ProcessResult converted =
        Run({"--convert", "--target", "monogame-extended", "in.fnt", "out.xml"});
    ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
    // The change is reported as a note on standard error and the exit status stays 0, unlike the
    // refusals, which exit with 1.
    EXPECT_NE(converted.standardError.find("note: spacing -1,2 written as 0,2"), std::string::npos)
        << converted.standardError;
    ExpectLoads(folder_.path(), "monogame-extended", "out.xml");
}

// ids 128 to 255 of a unicode=0 font go through the charset's code page as ICU converts it, and
// the kerning pairs with them.
TEST_F(ConvertTarget, RemapsTheIdsOfACodePageToUnicodeForGodotAndLove) {
    const struct {
        const char* charset;
        int32_t id;
        int32_t codePoint;
    } cases[] = {
        {"", 0x80, 0x20AC},         {"ANSI", 0xE9, 0xE9},        {"RUSSIAN", 0xC0, 0x410},
        {"GREEK", 0xE1, 0x3B1},     {"EASTEUROPE", 0x8A, 0x160}, {"HEBREW", 0xE0, 0x5D0},
        {"SHIFTJIS", 0xB1, 0xFF71}, {"OEM", 0xDB, 0x2588},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.charset);
        const std::string id = std::to_string(testCase.id);
        // The id under test takes B's place, and one pair with the amount 2 is added for it. The
        // basic pair of 65 and 66 stays in the text, although its second glyph is gone.
        const std::string font =
            Replaced(Replaced(Replaced(Basic(), "unicode=1", "unicode=0"), "charset=\"\"",
                              std::string("charset=\"") + testCase.charset + "\""),
                     "char id=66", "char id=" + id) +
            "kerning first=65 second=" + id + " amount=2\n";
        folder_.Write("in.fnt", font);
        folder_.Write("page.png", RgbaPage().at("page.png"));
        const ProcessResult converted =
            Run({"--convert", "--force", "--target", "godot", "in.fnt", "out.fnt"});
        ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
        // 0xE9 in ANSI is U+00E9, the same number, so nothing moves and no note is demanded.
        // RUSSIAN 0xC0 moves to U+0410 and has to be announced.
        if (testCase.id != testCase.codePoint) {
            EXPECT_NE(converted.standardError.find("note: ids 128 to 255"), std::string::npos)
                << converted.standardError;
        }
        DescriptorFault fault;
        const BitmapFont out = FontIn(folder_.path() / "out.fnt", fault);
        EXPECT_EQ(out.unicode, 1);
        // The glyphs are indexed by id, so the table must reach the code point before it is read.
        ASSERT_GT(out.glyphs.size(), static_cast<size_t>(testCase.codePoint));
        EXPECT_EQ(out.glyphs[static_cast<size_t>(testCase.codePoint)].id, testCase.codePoint);
        // x=8 was B's position, which proves that the right glyph moved to the new id.
        EXPECT_EQ(out.glyphs[static_cast<size_t>(testCase.codePoint)].x, 8);
        // The font has more than one pair, so the remapped one is searched for by both ids and its
        // amount.
        bool paired = false;
        for (const KerningPair& pair : out.kernings) {
            paired = paired ||
                     (pair.first == 65 && pair.second == testCase.codePoint && pair.amount == 2);
        }
        EXPECT_TRUE(paired);
        ExpectLoads(folder_.path(), "godot", "out.fnt");
        // The file was converted for godot alone, but the remapped ids must satisfy love as well.
        ExpectLoads(folder_.path(), "love", "out.fnt");
    }
}

// A mask-colour page: the mask texels transparent, the others opaque; a grey page: white with
// the grey as alpha. Read back from the PNG written beside OUTPUT.
TEST_F(ConvertTarget, WritesPagesAgainPixelForPixel) {
    std::vector<uint32_t> colours(32 * 32);
    std::vector<uint8_t> greys(32 * 32);
    for (size_t index = 0; index < colours.size(); ++index) {
        // Every third texel is the mask colour, and the others get scattered opaque colours. A
        // shifted or flipped page would therefore not match.
        colours[index] = index % 3 == 0
                             ? 0xFFFF00FFu
                             : 0xFF000000u | static_cast<uint32_t>(index * 2654435761u >> 8);
        if ((colours[index] & 0xFFFFFF) == 0xFF00FF) {
            colours[index] = 0xFFFF00FFu;
        }
        // The value wraps at 256: index 37 gives 259, stored as 3. As 7 is odd, the 1024 texels
        // cover all 256 grey levels.
        greys[index] = static_cast<uint8_t>(index * 7);
    }
    folder_.Write("mask.fnt", Replaced(Basic(), "page.png", "page.bmp"));
    folder_.Write("page.bmp", Bmp24(32, 32, colours));
    folder_.Write("grey.fnt", Replaced(Basic(), "page.png", "grey.png"));
    folder_.Write("grey.png", GreyPng(32, 32, greys));
    ASSERT_EQ(Run({"--convert", "--target", "love", "mask.fnt", "mask-out.fnt"}).exitStatus, 0);
    ASSERT_EQ(Run({"--convert", "--target", "love", "grey.fnt", "grey-out.fnt"}).exitStatus, 0);
    const std::vector<uint32_t> mask = PagePixels(folder_.path() / "mask-out_0.png", 32, 32);
    const std::vector<uint32_t> grey = PagePixels(folder_.path() / "grey-out_0.png", 32, 32);
    // The sizes are asserted before the loop, because a page that could not be read comes back
    // empty.
    ASSERT_EQ(mask.size(), colours.size());
    ASSERT_EQ(grey.size(), greys.size());
    for (size_t index = 0; index < colours.size(); ++index) {
        const bool masked = (colours[index] & 0xFFFFFFu) == 0xFF00FFu;
        // A masked texel must be 0 throughout, not magenta with alpha 0; the others keep their
        // colour and full alpha.
        EXPECT_EQ(mask[index], masked ? 0u : colours[index]) << index;
        // The shift binds tighter than the OR: grey 0x80 gives 0x80FFFFFF.
        EXPECT_EQ(grey[index], uint32_t{greys[index]} << 24 | 0xFFFFFFu) << index;
    }
    // Writing the page is not enough; the descriptor has to name the new PNG in place of page.bmp.
    EXPECT_NE(ReadFileBytes(folder_.path() / "mask-out.fnt").find("file=\"mask-out_0.png\""),
              std::string::npos);
    ExpectLoads(folder_.path(), "love", "mask-out.fnt");
    ExpectLoads(folder_.path(), "godot", "grey-out.fnt");
}

// LÖVE's file system opens no page outside the font's folder: converted into another folder,
// a page that could stay as it is for other engines is written beside the output for LÖVE.
TEST_F(ConvertTarget, WritesPagesBesideTheOutputForLoveWhenTheyLieOutsideItsFolder) {
    folder_.Write("font.fnt", Basic());
    folder_.Write("page.png", RgbaPng(32, 32, HalfPage(32, 32, 0xFFFFFFFFu)));
    fs::create_directories(folder_.path() / "game");
    // For pixi the page stays where it is, and its name is rewritten relative to the output's
    // folder.
    ASSERT_EQ(Run({"--convert", "--target", "pixi", "font.fnt", "game/pixi.fnt"}).exitStatus, 0);
    EXPECT_NE(ReadFileBytes(folder_.path() / "game" / "pixi.fnt").find("file=\"../page.png\""),
              std::string::npos);
    const ProcessResult love = Run({"--convert", "--target", "love", "font.fnt", "game/love.fnt"});
    ASSERT_EQ(love.exitStatus, 0) << love.standardError;
    const std::string written = ReadFileBytes(folder_.path() / "game" / "love.fnt");
    EXPECT_EQ(written.find(".."), std::string::npos) << written;
    EXPECT_NE(written.find("file=\"love_0.png\""), std::string::npos) << written;
    EXPECT_EQ(PagePixels(folder_.path() / "game" / "love_0.png", 32, 32),
              HalfPage(32, 32, 0xFFFFFFFFu));
    // The check runs from inside game, so it can only succeed if love.fnt and its page are
    // complete there.
    ExpectLoads(folder_.path() / "game", "love", "love.fnt");
}

// A WebP page, which LÖVE does not decode, is written again for it as a PNG of the same pixels.
TEST_F(ConvertTarget, WritesAWebpPageAgainAsPngForAnEngineWithoutWebp) {
    folder_.Write("webp.fnt", Replaced(Basic(), "page.png", "page.webp"));
    WebpRecipe recipe;
    recipe.width = 32;
    recipe.height = 32;
    recipe.pixels = HalfPage(32, 32, 0xC0FF8040u);
    const std::string webp = MakeWebp(recipe);
    ASSERT_FALSE(webp.empty()) << "libwebp cannot encode here";
    folder_.Write("page.webp", webp);
    const ProcessResult converted =
        Run({"--convert", "--target", "love", "webp.fnt", "webp-out.fnt"});
    ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
    EXPECT_NE(ReadFileBytes(folder_.path() / "webp-out.fnt").find("file=\"webp-out_0.png\""),
              std::string::npos);
    // This first read passes 1 by 1 only to learn the picture's real size. The second read asks
    // for that size and supplies the pixels to compare.
    DecodedPage original = ReadPageFile((folder_.path() / "page.webp").string(), 1, 1);
    ASSERT_NE(original.image, nullptr);
    const int32_t width = original.pictureWidth;
    const int32_t height = original.pictureHeight;
    DecodedPage whole = ReadPageFile((folder_.path() / "page.webp").string(), width, height);
    ASSERT_NE(whole.image, nullptr);
    // The comparison is with the decoded WebP and not with the recipe, so whatever the encoder did
    // to the pixels does not matter.
    EXPECT_EQ(PagePixels(folder_.path() / "webp-out_0.png", width, height), whole.image->pixels);
    ExpectLoads(folder_.path(), "love", "webp-out.fnt");
}

// --bleed: every transparent texel takes a glyph colour, its alpha staying 0.
TEST_F(ConvertTarget, BleedGivesTransparentTexelsTheirNearestGlyphColour) {
    folder_.Write("in.fnt", Basic());
    folder_.Write("page.png", RgbaPng(32, 32, HalfPage(32, 32, 0xFF3366CCu)));
    // The page is already an RGBA PNG. It is --bleed that has it written again, as out_0.png.
    const ProcessResult converted =
        Run({"--convert", "--bleed", "--target", "godot", "in.fnt", "out.fnt"});
    ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
    const std::vector<uint32_t> pixels = PagePixels(folder_.path() / "out_0.png", 32, 32);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            // Columns 16 to 31 were 0 and must now hold the glyph colour under alpha 0. The glyph
            // half must not change at all.
            EXPECT_EQ(pixels[static_cast<size_t>(y) * 32 + x], x < 16 ? 0xFF3366CCu : 0x003366CCu)
                << x << "," << y;
        }
    }
    const ProcessResult check = Run({"--check", "--target", "godot", "out.fnt"});
    // The finding is looked for by name in the report; the exit status is not compared here.
    EXPECT_EQ(check.standardOutput.find("page-fringe"), std::string::npos) << check.standardOutput;
}

// Two pages become one for raylib and cocos2d-x, the glyphs moved with them.
TEST_F(ConvertTarget, MergesPagesForEnginesThatTakeOne) {
    // B moves to page 1 at 2,4, a position away from the corner, so a merge that ignored the
    // glyph's own offset would be noticed.
    const std::string font = Replaced(
        Replaced(Replaced(Basic(), kPage, "page id=0 file=\"p0.png\"\npage id=1 file=\"p1.png\"\n"),
                 "pages=1", "pages=2"),
        "x=8 y=0 width=8 height=10 xoffset=0 yoffset=3 xadvance=9 page=0",
        "x=2 y=4 width=8 height=10 xoffset=0 yoffset=3 xadvance=9 page=1");
    std::vector<uint32_t> second(32 * 32);
    for (size_t index = 0; index < second.size(); ++index) {
        // The multiplier is odd, so the 1024 texels get 1024 different colours. Reading even one
        // texel beside the right one fails the comparison.
        second[index] = 0xFF000000u | static_cast<uint32_t>(index * 40503u);
    }
    folder_.Write("in.fnt", font);
    folder_.Write("p0.png", RgbaPng(32, 32, HalfPage(32, 32, 0xFFFFFFFFu)));
    folder_.Write("p1.png", RgbaPng(32, 32, second));
    for (const std::string engine : {"raylib", "cocos2d-x"}) {
        SCOPED_TRACE(engine);
        const std::string output = "out-" + engine + ".fnt";
        const ProcessResult converted = Run({"--convert", "--target", engine, "in.fnt", output});
        ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
        EXPECT_NE(converted.standardError.find("merged"), std::string::npos);
        DescriptorFault fault;
        const BitmapFont out = FontIn(folder_.path() / output, fault);
        EXPECT_EQ(out.pages, 1);
        // pages is the number the common line states, and pagesCountReal is checked beside it so
        // that the page records agree with that number.
        EXPECT_EQ(out.pagesCountReal, 1);
        const GlyphInfo& moved = out.glyphs.at(66);
        EXPECT_EQ(moved.page, 0);
        // The page is read at the descriptor's scaleW and scaleH, which also proves that these
        // were updated to the size of the merged picture.
        const std::vector<uint32_t> merged =
            PagePixels(folder_.path() / ("out-" + engine + "_0.png"), out.scaleW, out.scaleH);
        ASSERT_EQ(merged.size(), static_cast<size_t>(out.scaleW) * out.scaleH);
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // The position comes from the moved glyph, so the test does not depend on how the
                // pages are arranged. The first texel compared is index 4 * 32 + 2 = 130 of the
                // second page.
                EXPECT_EQ(merged[static_cast<size_t>(moved.y + y) * out.scaleW + moved.x + x],
                          second[static_cast<size_t>(4 + y) * 32 + 2 + x]);
            }
        }
        ExpectLoads(folder_.path(), engine, output);
    }
}

// What cannot be fixed: one line per kind, nothing written, exit 1; --lossy writes the rest, and
// the engine takes it.
TEST_F(ConvertTarget, RefusesWhatCannotBeFixedOneLinePerKindAndLossyWritesTheRest) {
    // Two pages of 4096x2049 fit neither way: stacked they are 4098 high, and side by side 8192
    // wide, both over the limit of 4096.
    const std::string twoPagesTall = Replaced(
        Replaced(Replaced(Basic(), kPage, "page id=0 file=\"p0.png\"\npage id=1 file=\"p1.png\"\n"),
                 "pages=1", "pages=2"),
        "scaleW=32 scaleH=32", "scaleW=4096 scaleH=2049");
    const std::string tallPage =
        RgbaPng(4096, 2049, std::vector<uint32_t>(4096u * 2049u, 0xFFFFFFFFu));
    const struct {
        // One of these names is compared further down to pick extra checks, so renaming that case
        // would silently skip them.
        const char* name;
        std::string descriptor;
        std::map<std::string, std::string> pages;
        std::string engine;
        // A fragment expected in the first line of standard error. For glyphs it can hold the
        // count and the first id: 128512 is reported as U+1F600.
        std::string says;
        bool loadsWhenLossy = false;  // What --lossy writes loads in the engine.
        // Extra arguments placed before the file names, used to ask for the binary form under the
        // name out.fnt.
        std::vector<std::string> options = {};
    } cases[] = {
        {"ids above U+FFFF",
         Basic() +
             "char id=128512 x=16 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n" +
             "char id=128513 x=16 y=8 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n",
         RgbaPage(), "phaser", "2 glyphs above U+FFFF (the first U+1F600", true},
        {"distance field", Basic() + "distanceField fieldType=sdf distanceRange=4\n", RgbaPage(),
         "love", "a distance field"},
        {"glyph outside its page",
         Basic() + "char id=67 x=30 y=30 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n",
         RgbaPage(), "love", "reaching outside its page"},
        {"line height 0", Replaced(Basic(), "lineHeight=16", "lineHeight=0"), RgbaPage(),
         "cocos2d-x", "lineHeight=0"},
        {"no glyph of pixels",
         std::string(kInfo) + kCommon + kPage +
             "chars count=1\nchar id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 "
             "page=0\n",
         RgbaPage(), "libgdx", "without a glyph of pixels"},
        {"pages too large to merge",
         twoPagesTall,
         {{"p0.png", tallPage}, {"p1.png", tallPage}},
         "raylib",
         "do not fit one of 4096x4096"},
        {"WebP page for an engine without WebP",
         Replaced(Basic(), "page.png", "page.webp"),
         {{"page.webp",
           std::string("RIFF\x1a\0\0\0WEBPVP8L\x0e\0\0\0", 20) + std::string(14, '\0')}},
         "love",
         "a WebP page"},
        {"negative position",
         Basic() + "char id=67 x=-2 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n",
         RgbaPage(), "monogame-extended", "negative x", true},
        {"glyphs that come to one id",
         Replaced(Replaced(Basic(), "unicode=1", "unicode=0"), "char id=66", "char id=128") +
             "char id=8364 x=16 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n",
         RgbaPage(), "godot", "1 glyph whose new id another glyph has (U+20AC", true},
        {"ids above 255 in Godot's binary form",
         Basic() + "char id=300 x=16 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n",
         RgbaPage(),
         "godot",
         "loses ids above 255 from the binary form",
         true,
         {"--to", "binary"}},
        {"kerning in cocos2d-x's binary form",
         Basic(),
         RgbaPage(),
         "cocos2d-x",
         "1 kerning pair: cocos2d-x reads half",
         true,
         {"--to", "binary"}},
        {"charset of no code page",
         Replaced(Replaced(Replaced(Basic(), "unicode=1", "unicode=0"), "charset=\"\"",
                           "charset=\"SYMBOL\""),
                  "char id=66", "char id=200"),
         RgbaPage(), "love", "names no code page", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every case gets an empty folder of its own, because the list of file names is compared
        // before and after the refusal.
        TempDir folder;
        folder.Write("in.fnt", testCase.descriptor);
        for (const auto& [name, bytes] : testCase.pages) {
            folder.Write(name, bytes);
        }
        const std::vector<std::string> before = DirectoryNames(folder.path());
        const std::string output = OutputFor(testCase.engine);
        std::vector<std::string> arguments = {"--convert", "--target", testCase.engine};
        arguments.insert(arguments.end(), testCase.options.begin(), testCase.options.end());
        arguments.insert(arguments.end(), {"in.fnt", output});
        const ProcessResult refused = Glyphview(folder.path(), arguments);
        EXPECT_EQ(refused.exitStatus, 1);
        // A refused conversion must leave neither the descriptor nor a page behind, not even a
        // temporary file.
        EXPECT_EQ(DirectoryNames(folder.path()), before);
        const std::vector<std::string> lines = LinesOf(refused.standardError);
        // Exactly two lines: one for the kind of problem, however many glyphs it concerns, and one
        // saying that nothing was written.
        ASSERT_EQ(lines.size(), 2u) << refused.standardError;
        EXPECT_NE(lines[0].find(testCase.says), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("nothing written"), std::string::npos);
        // --lossy goes in right after --convert, so the same options and file names are run again
        // in the same folder. No --force is needed, since the refusal wrote nothing.
        arguments.insert(arguments.begin() + 1, "--lossy");
        const ProcessResult lossy = Glyphview(folder.path(), arguments);
        EXPECT_EQ(lossy.exitStatus, 0) << lossy.standardError;
        EXPECT_NE(lossy.standardError.find("warning: "), std::string::npos) << lossy.standardError;
        // With --lossy the merge is given up: both pages stay separate and keep their own files.
        if (std::string(testCase.name) == "pages too large to merge") {
            DescriptorFault fault;
            const BitmapFont kept = FontIn(folder.path() / output, fault);
            EXPECT_EQ(kept.pagesCountReal, 2);
            EXPECT_EQ(kept.pageFiles.at(1).file, "p1.png");
        }
        // Some results still cannot be used by the engine, such as a distance field for love. For
        // those, only the exit status and the warning are checked.
        if (testCase.loadsWhenLossy) {
            ExpectLoads(folder.path(), testCase.engine, output);
        }
    }
}

// A form that one of the engines cannot read, an output name a loader does not take: usage
// errors, before anything is read.
TEST_F(ConvertTarget, NamesTheFormsTheEnginesShareInAUsageError) {
    folder_.Write("in.fnt", Basic());
    const struct {
        // Everything after --convert, which the loop puts in front.
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--target", "phaser", "in.fnt", "out.fnt"}, "phaser read XML"},
        {{"--target", "godot", "in.fnt", "out.xml"}, "godot read text and binary"},
        {{"--target", "godot", "--target", "load-bmfont", "--to", "json", "in.fnt", "out.fnt"},
         "read text and binary"},
        {{"--target", "phaser", "--target", "love", "in.fnt", "out.xml"},
         "no form is read by every target"},
        {{"--target", "raylib", "in.fnt", "out.txt"},
         "raylib loads a BMFont only from a file named *.fnt"},
        {{"--target", "unreal", "in.fnt", "out.fnt"}, "no engine is named"},
        {{"--bleed", "in.fnt", "out.fnt"}, "--bleed works with --target only"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.says);
        std::vector<std::string> arguments = {"--convert"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProcessResult result = Run(arguments);
        // Exit status 2 marks a usage error, as opposed to 1 for a font that cannot be converted.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.standardError.find(testCase.says), std::string::npos)
            << result.standardError;
        EXPECT_FALSE(fs::exists(folder_.path() / "out.fnt"));
    }
}

// Page files beside OUTPUT are replaced only with --force, an input page never; all the files
// of a conversion are written or none.
TEST_F(ConvertTarget, WritesItsPagesThroughTheSafeOutput) {
    // love needs this BMP page written again, and for out.fnt the new page is called out_0.png,
    // the name that the next lines occupy.
    folder_.Write("in.fnt", Replaced(Basic(), "page.png", "page.bmp"));
    folder_.Write("page.bmp", Bmp24(32, 32, HalfPage(32, 32, 0xFFFFFFFFu)));
    folder_.Write("out_0.png", "old page");
    const ProcessResult kept = Run({"--convert", "--target", "love", "in.fnt", "out.fnt"});
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_NE(kept.standardError.find("out_0.png: already exists; --force replaces it"),
              std::string::npos)
        << kept.standardError;
    // The descriptor's own name was free, yet it must not appear: one blocked page stops the whole
    // conversion.
    EXPECT_FALSE(fs::exists(folder_.path() / "out.fnt"));
    EXPECT_EQ(ReadFileBytes(folder_.path() / "out_0.png"), "old page");
    const ProcessResult forced =
        Run({"--convert", "--force", "--target", "love", "in.fnt", "out.fnt"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.standardError;
    EXPECT_NE(ReadFileBytes(folder_.path() / "out_0.png"), "old page");
    ExpectLoads(folder_.path(), "love", "out.fnt");

    // The input's own page where the output's page would go: refused even with --force.
    const std::vector<uint32_t> colours(32 * 32, 0xFF808080u);
    // The page already has the name that a page written for the output self.fnt would get.
    folder_.Write("self.fnt", Replaced(Basic(), "page.png", "self_0.png"));
    {
        Canvas canvas{32, 32, colours};
        std::string error;
        // The page is written without alpha, so it has to be made again for godot, and the names
        // can collide.
        folder_.Write("self_0.png", EncodePngToMemory(canvas, false, error));
    }
    const std::string page = ReadFileBytes(folder_.path() / "self_0.png");
    // The output's stem is self.fnt here, so its page gets another name than self_0.png and the
    // conversion goes through.
    const ProcessResult self =
        Run({"--convert", "--force", "--target", "godot", "self.fnt", "self.fnt.fnt"});
    EXPECT_EQ(self.exitStatus, 0) << self.standardError;
    const ProcessResult overwrite =
        Run({"--convert", "--force", "--target", "godot", "self.fnt", "self.fnt"});
    EXPECT_EQ(overwrite.exitStatus, 1);
    // The bytes are compared with those read before both runs, so neither of them may have touched
    // the input page.
    EXPECT_EQ(ReadFileBytes(folder_.path() / "self_0.png"), page);
    // Standard output has no folder for pages.
    const ProcessResult toStandardOutput = Run({"--convert", "--target", "godot", "self.fnt", "-"});
    EXPECT_EQ(toStandardOutput.exitStatus, 1);
    EXPECT_EQ(toStandardOutput.standardOutput, "");
}

// The sample and every font glyphbake makes (each form, BMP, PNG and TGA pages, several pages, a
// distance field) converted for every engine: the engine takes it, or the conversion is refused
// for what the engine cannot draw.
TEST_F(ConvertTarget, ConvertsTheSampleAndEveryBakedFontForEveryEngine) {
    struct Made {
        std::string name;
        // Set for a font that most of the engines cannot draw, where a refusal is the expected
        // result.
        bool distanceField = false;
    };
    std::vector<Made> fonts;
    // The sample is copied so that the outputs land in the temporary folder and not in the source
    // tree. Its page keeps its file name, by which the descriptor finds it.
    fs::copy_file(fs::path(GLYPHVIEW_SOURCE_DIR) / "sample/bmfont_vegur.fnt",
                  folder_.path() / "sample.fnt");
    fs::copy_file(fs::path(GLYPHVIEW_SOURCE_DIR) / "sample/bmfont_vegur_0.bmp",
                  folder_.path() / "bmfont_vegur_0.bmp");
    fonts.push_back({"sample.fnt"});
#if defined(GLYPHBAKE_BINARY)
    if (fs::exists(kDejaVuSans)) {
        const auto bake = [&](const std::string& name, std::vector<std::string> options,
                              bool field) {
            std::vector<std::string> argv = {GLYPHBAKE_BINARY, kDejaVuSans, name};
            argv.insert(argv.end(), options.begin(), options.end());
            RunOptions run;
            run.workingDirectory = folder_.path();
            const ProcessResult baked = RunProcess(argv, run);
            // Inside the lambda, ASSERT leaves only the lambda. A failed bake is reported and its
            // font is not added, while the others are still baked and converted.
            ASSERT_EQ(baked.exitStatus, 0) << name << baked.standardError;
            fonts.push_back({name, field});
        };
        for (const std::string form : {"text", "xml", "binary", "json"}) {
            for (const std::string image : {"bmp", "png", "tga"}) {
                // All four forms get the extension .fnt, so the input's form has to be recognised
                // by its content. With three image kinds this makes twelve fonts.
                bake("baked-" + form + "-" + image + ".fnt",
                     {"--format", form, "--image", image, "--chars", "32-255"}, false);
            }
        }
        // Pages of 64x64 are too small for the 95 characters, so the font comes out with several
        // pages.
        bake("baked-pages.fnt", {"--page", "64x64", "--chars", "32-126", "--image", "png"}, false);
        bake("baked-sdf.fnt", {"--sdf", "8", "--image", "png"}, true);
    }
#endif
    for (const Made& font : fonts) {
        SCOPED_TRACE(font.name);
        for (const std::string& engine : kEngines) {
            SCOPED_TRACE(engine);
            // phaser gets XML for every font, while pixi gets it only for the distance field.
            const bool xml = engine == "phaser" || (font.distanceField && engine == "pixi");
            const std::string output = "out-" + engine + "-" + fs::path(font.name).stem().string() +
                                       (xml ? ".xml" : ".fnt");
            const ProcessResult converted =
                Run({"--convert", "--force", "--target", engine, font.name, output});
            // The two engines that can draw a distance field; for them the conversion has to
            // succeed.
            const bool drawsField = engine == "pixi" || engine == "load-bmfont";
            if (font.distanceField && !drawsField) {
                EXPECT_EQ(converted.exitStatus, 1) << converted.standardError;
                EXPECT_NE(converted.standardError.find("distance field"), std::string::npos);
                // The refusal leaves no output to check, so the loop moves on to the next engine.
                continue;
            }
            ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
            ExpectLoads(folder_.path(), engine, output);
        }
    }
}

}  // namespace
