// glyphview --check --target ENGINE: for every rule of every engine a small font that breaks
// it, which gives exactly that diagnostic (id, level, line or byte, engine), and a near font
// that keeps it, which gives none of that id; the sample against every engine; the command line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "RenderPageWriters.h"
#include "check/CheckOutput.h"
#include "check/Checks.h"
#include "check/engines/Engines.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"

namespace {

namespace fs = std::filesystem;

// A text font that every engine that reads the text form takes as it is: one 32x32 RGBA page,
// a space and an "A", one kerning pair.
constexpr std::string_view kTextFont =
    "info face=\"T\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
    "padding=0,0,0,0 spacing=1,1 outline=0\n"
    "common lineHeight=16 base=12 scaleW=32 scaleH=32 pages=1 packed=0 alphaChnl=0 redChnl=4 "
    "greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"t_0.tga\"\n"
    "chars count=2\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
    "char id=65 x=1 y=1 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=65 amount=-1\n";

// The same font in the XML form.
constexpr std::string_view kXmlFont =
    "<?xml version=\"1.0\"?>\n"
    "<font>\n"
    "  <info face=\"T\" size=\"16\" bold=\"0\" italic=\"0\" charset=\"\" unicode=\"1\" "
    "stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\" spacing=\"1,1\" outline=\"0\"/>\n"
    "  <common lineHeight=\"16\" base=\"12\" scaleW=\"32\" scaleH=\"32\" pages=\"1\" packed=\"0\" "
    "alphaChnl=\"0\" redChnl=\"4\" greenChnl=\"4\" blueChnl=\"4\"/>\n"
    "  <pages>\n"
    "    <page id=\"0\" file=\"t_0.tga\"/>\n"
    "  </pages>\n"
    "  <chars count=\"2\">\n"
    "    <char id=\"32\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" xoffset=\"0\" yoffset=\"0\" "
    "xadvance=\"4\" page=\"0\" chnl=\"15\"/>\n"
    "    <char id=\"65\" x=\"1\" y=\"1\" width=\"8\" height=\"10\" xoffset=\"0\" yoffset=\"2\" "
    "xadvance=\"9\" page=\"0\" chnl=\"15\"/>\n"
    "  </chars>\n"
    "  <kernings count=\"1\">\n"
    "    <kerning first=\"65\" second=\"65\" amount=\"-1\"/>\n"
    "  </kernings>\n"
    "</font>\n";

// The font's lines, line (from 1) replaced by text: several lines when it holds line feeds,
// none when it is empty.
std::string Edit(std::string_view font, int line, std::string_view text) {
    std::string edited;
    int number = 0;
    size_t at = 0;
    while (at < font.size()) {
        const size_t end = font.find('\n', at);
        const std::string_view current = font.substr(at, end - at);
        if (++number == line) {
            if (!text.empty()) {
                edited.append(text).append("\n");
            }
        } else {
            edited.append(current).append("\n");
        }
        at = end == std::string_view::npos ? font.size() : end + 1;
    }
    return edited;
}

// The line (from 1) of the font.
std::string LineOf(std::string_view font, int line) {
    // Skips line - 1 line feeds, so the line must exist in the font. The text comes back without
    // its line feed, since Edit adds one.
    size_t at = 0;
    for (int number = 1; number < line; ++number) {
        at = font.find('\n', at) + 1;
    }
    return std::string(font.substr(at, font.find('\n', at) - at));
}

// The font with each occurrence of from replaced by to.
std::string Replace(std::string_view font, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, which turning line feeds into CR LF depends on:
    // a feed at 10 becomes the pair at 10 and 11, and the search resumes at 12 instead of finding
    // the same feed again. from must not be empty.
    std::string edited(font);
    for (size_t at = edited.find(from); at != std::string::npos;
         at = edited.find(from, at + to.size())) {
        edited.replace(at, from.size(), to);
    }
    return edited;
}

// The text font written in the binary form.
std::string Binary(std::string_view text) {
    // Uses EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function with a result cannot do. A failure is recorded and the test goes on.
    BitmapFont font;
    EXPECT_FALSE(ReadDescriptorBytes(font, text).broken());
    const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kBinary);
    EXPECT_TRUE(writing.written);
    return writing.bytes;
}

std::string WithByte(std::string bytes, size_t offset, char value) {
    bytes.at(offset) = value;
    return bytes;
}

// The binary form of kTextFont: the blocks info (21 bytes with its header), common (20), pages
// (13), chars (45), kerning pairs (15) after the 4 bytes of the file's header.
constexpr int64_t kBinaryCommon = 25;
// Each offset is the one before plus the size of its block: 25 + 20 = 45, 45 + 13 = 58, 58 + 45 =
// 103, 103 + 15 = 118. A block begins with 5 bytes, a type and a four-byte length; here 8 bytes
// follow, t_0.tga and its closing zero. A longer face or page name or one more char line in
// kTextFont moves the offsets behind it.
constexpr int64_t kBinaryPages = 45;
// The block holds its 5 header bytes and two records of 20, so the record of "A" starts at 58 + 5
// + 20 = 83.
constexpr int64_t kBinaryChars = 58;
constexpr int64_t kBinaryKernings = 103;
constexpr int64_t kBinarySize = 118;

// kRgba is a 32x32 page with alpha, kRgb the same size in 24 bits without alpha, and kSmall a
// 16x16 page with alpha, half the scaleW and scaleH that the fonts state. kNone writes no page
// file.
enum class Page { kRgba, kRgb, kSmall, kNone };

// A font to check: its bytes, its name and its page t_0.tga beside it.
struct Font {
    std::string bytes;
    std::string name = "t.fnt";
    Page page = Page::kRgba;
};

// Takes the bytes of any form, XML and binary too, and leaves the name and page at their defaults.
// Cases about the file extension or the page image build a Font themselves.
Font Text(std::string bytes) {
    return Font{std::move(bytes)};
}

// Gives each test a folder of its own, where Check lays out one font with its page and opens it by
// path. Real files are needed because some rules depend on the font's extension and on the image
// beside it.
class EngineChecksTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time apart, and the test name keeps
    // the tests of one process apart. A folder left behind under the same name is removed first.
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("engine_checks_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The diagnostics of the font checked for the engines of targets.
    std::vector<Diagnostic> Check(const Font& font, uint32_t targets) {
        // Every font starts from an empty folder. Otherwise the t_0.tga of the font before would
        // still be there, and a case with Page::kNone would find a page.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Write(folder_ / font.name, font.bytes);
        if (font.page != Page::kNone) {
            TgaRecipe tga;
            tga.bits = font.page == Page::kRgb ? 24 : 32;
            tga.alphaBits = font.page == Page::kRgb ? 0 : 8;
            tga.width = tga.height = font.page == Page::kSmall ? 16 : 32;
            tga.pixels.assign(size_t{tga.width} * tga.height, 0x00FFFFFFu);
            tga.pixels[0] = 0xFFFFFFFFu;
            Write(folder_ / "t_0.tga", MakeTga(tga));
        }
        FontSource source;
        int errorNumber = 0;
        EXPECT_EQ(OpenFontSource((folder_ / font.name).string(), source, errorNumber),
                  SourceStatus::kRead);
        CheckSettings settings;
        settings.targets = targets;
        // The list can also hold glyphview's own diagnostics, whose engine is empty, so a caller
        // that wants one rule filters by id with OfId.
        return CheckFontSource(source, settings).shown;
    }

    // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, closed at
    // the end of the statement, so the file is complete before the font is opened.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder_;
};

// Turns an engine into its bit of the targets mask: the value 3 gives 8. Masks are joined with |,
// and a value must stay below 32, the width of the mask.
uint32_t Bit(Engine engine) {
    return 1u << static_cast<unsigned>(engine);
}

// A rule, a font that breaks it and one that keeps it.
struct RuleCase {
    // An id may have several cases, one for each form or way to break the rule. Both fonts are
    // judged by this id alone, so either may also give diagnostics of other rules.
    std::string_view id;
    Level level;
    int64_t line;  // 0: the whole font, or a byte of a binary font.
    int64_t byte;  // -1: none.
    Font broken;
    Font kept;
};

std::vector<RuleCase> GodotCases() {
    const Font text = Text(std::string(kTextFont));
    // In the text form this flag decides: with unicode=0 the id 233 gives a warning and 256 an
    // error, and with unicode=1 neither rule applies. In the binary form 256 is an error even with
    // unicode=1, reported at the char's record, byte 83.
    const std::string unicode0 = Replace(kTextFont, "unicode=1", "unicode=0");
    return {
        {"godot-form", Level::kError, 0, -1, Text(std::string(kXmlFont)), text},
        {"godot-binary-version", Level::kError, 0, 3, Text(WithByte(Binary(kTextFont), 3, 2)),
         Text(Binary(kTextFont))},
        {"godot-binary-block", Level::kError, 0, kBinarySize,
         Text(Binary(kTextFont) + std::string("\x06\0\0\0\0", 5)), Text(Binary(kTextFont))},
        {"godot-tab", Level::kError, 6, -1, Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1")),
         text},
        {"godot-number", Level::kWarning, 6, -1, Text(Replace(kTextFont, "x=1 y=1", "x=0x1 y=1")),
         Text(Replace(kTextFont, "x=1 y=1", "x=1px y=1"))},
        {"godot-line-order", Level::kError, 2, -1,
         Text(Edit(Edit(kTextFont, 2, LineOf(kTextFont, 3)), 3, LineOf(kTextFont, 2))), text},
        {"godot-not-unicode", Level::kError, 1, -1, Text(unicode0), text},
        {"godot-code-page", Level::kWarning, 6, -1, Text(Replace(unicode0, "id=65", "id=233")),
         Text(Replace(kTextFont, "id=65", "id=233"))},
        {"godot-id-above-255", Level::kError, 6, -1, Text(Replace(unicode0, "id=65", "id=256")),
         Text(Replace(kTextFont, "id=65", "id=256"))},
        {"godot-id-above-255", Level::kError, 0, kBinaryChars + 5 + 20,
         Text(Binary(Replace(kTextFont, "id=65", "id=256"))), Text(Binary(kTextFont))},
        {"godot-page-format", Level::kError, 3, -1,
         Font{std::string(kTextFont), "t.fnt", Page::kRgb}, text},
        {"godot-channels", Level::kError, 2, -1,
         Text(Replace(kTextFont, "alphaChnl=0", "alphaChnl=1")),
         Text(Replace(kTextFont, "redChnl=4 greenChnl=4 blueChnl=4",
                      "redChnl=0 greenChnl=0 blueChnl=0"))},
        {"godot-negative-advance", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "xadvance=9", "xadvance=-2")), text},
        {"godot-kerning-amount", Level::kError, 8, -1, Text(Replace(kTextFont, " amount=-1", "")),
         text},
    };
}

std::vector<RuleCase> Godot3Cases() {
    const Font text = Text(std::string(kTextFont));
    // A negative advance and an advance left out give the same warning. The last case has no page
    // file at all and relies on Check emptying the folder, since the kept font checked just before
    // it had one.
    return {
        {"godot3-form", Level::kError, 0, -1, Text(std::string(kXmlFont)), text},
        {"godot3-form", Level::kError, 0, -1, Text(Binary(kTextFont)), text},
        {"godot3-tab", Level::kError, 6, -1, Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1")),
         text},
        {"godot3-number", Level::kWarning, 6, -1, Text(Replace(kTextFont, "x=1 y=1", "x=0x1 y=1")),
         Text(Replace(kTextFont, "x=1 y=1", "x=1px y=1"))},
        {"godot3-negative-advance", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "xadvance=9", "xadvance=-2")), text},
        {"godot3-negative-advance", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, " xadvance=9", "")), text},
        {"godot3-page-image", Level::kError, 3, -1,
         Font{std::string(kTextFont), "t.fnt", Page::kNone}, text},
    };
}

std::vector<RuleCase> RaylibCases() {
    const Font text = Text(std::string(kTextFont));
    // The info line of kTextFont is 123 characters long. A face of 260 letters makes it 382, which
    // is reported, and the first 100 of them make it 222, which is not.
    const std::string longFace(260, 'a');
    // The count in the common line goes up together with the added page line, so that the two
    // agree. The lines behind the new one move down by one. t_1.tga is only named and never
    // written.
    const std::string twoPages =
        Replace(Edit(kTextFont, 3, "page id=0 file=\"t_0.tga\"\npage id=1 file=\"t_1.tga\""),
                "pages=1", "pages=2");
    return {
        {"raylib-form", Level::kError, 0, -1, Text(std::string(kXmlFont)), text},
        {"raylib-extension", Level::kError, 0, -1, Font{std::string(kTextFont), "t.txt"}, text},
        {"raylib-common-line", Level::kError, 2, -1,
         Text(Replace(kTextFont, "lineHeight=16 base=12", "lineHeight=16 b=12")), text},
        {"raylib-common-line", Level::kError, 2, -1,
         Text(Replace(kTextFont, "common lineHeight=16 ", "common ")), text},
        {"raylib-page-line", Level::kError, 3, -1,
         Text(Replace(kTextFont, "file=\"t_0.tga\"", "file=t_0.tga")), text},
        {"raylib-count-line", Level::kError, 4, -1, Text(Edit(kTextFont, 4, "")), text},
        {"raylib-char-line", Level::kError, 6, -1,
         Text(Replace(kTextFont, "id=65 x=1 y=1", "id=65 y=1 x=1")), text},
        {"raylib-char-line", Level::kError, 7, -1,
         Text(Replace(kTextFont, "chars count=2", "chars count=3")), text},
        {"raylib-char-line", Level::kError, 4, -1,
         Text(Edit(Edit(Edit(Replace(kTextFont, "chars count=2", "chars count=3"), 8, ""), 7, ""),
                   6, "")),
         text},
        {"raylib-long-line", Level::kError, 1, -1,
         Text(Replace(kTextFont, "face=\"T\"", Joined({"face=\"", longFace, "\""}))),
         Text(
             Replace(kTextFont, "face=\"T\"", Joined({"face=\"", longFace.substr(0, 100), "\""})))},
        {"raylib-pages", Level::kError, 2, -1, Text(Replace(kTextFont, "pages=1", "pages=9")),
         text},
        {"raylib-pages", Level::kError, 2, -1, Text(twoPages), text},
        {"raylib-char-count", Level::kError, 4, -1,
         Text(Replace(kTextFont, "chars count=2", "chars count=1")), text},
        {"raylib-octal", Level::kWarning, 6, -1, Text(Replace(kTextFont, "x=1 y=1", "x=010 y=1")),
         Text(Replace(kTextFont, "x=1 y=1", "x=10 y=1"))},
        {"raylib-page-size", Level::kWarning, 3, -1, Font{twoPages, "t.fnt", Page::kSmall},
         Font{std::string(kTextFont), "t.fnt", Page::kSmall}},
        {"raylib-glyph-outside", Level::kError, 6, -1,
         Text(Replace(kTextFont, "x=1 y=1", "x=30 y=1")),
         Text(Replace(kTextFont, "x=1 y=1", "x=24 y=22"))},
    };
}

std::vector<RuleCase> LoveCases() {
    const Font text = Text(std::string(kTextFont));
    // The UTF-8 byte order mark in front of the font breaks the rule on the start. With unicode=0
    // the id 200 is reported, while 127, the last of ASCII, is not. A page without alpha is only a
    // warning, an absent page file an error.
    return {
        {"love-start", Level::kError, 0, -1, Text(Joined({"\xEF\xBB\xBF", kTextFont})), text},
        {"love-tab", Level::kNote, 6, -1, Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1")),
         text},
        {"love-no-chars", Level::kError, 0, -1, Text(Edit(Edit(kTextFont, 6, ""), 5, "")), text},
        {"love-not-unicode", Level::kError, 6, -1,
         Text(Replace(Replace(kTextFont, "unicode=1", "unicode=0"), "id=65", "id=200")),
         Text(Replace(Replace(kTextFont, "unicode=1", "unicode=0"), "id=65", "id=127"))},
        {"love-char-page", Level::kError, 6, -1,
         Text(Replace(kTextFont, "xadvance=9 page=0", "xadvance=9 page=1")), text},
        {"love-page-image", Level::kError, 3, -1,
         Font{std::string(kTextFont), "t.fnt", Page::kNone}, text},
        {"love-glyph-outside", Level::kError, 6, -1,
         Text(Replace(kTextFont, "x=1 y=1", "x=30 y=1")), text},
        {"love-page-opaque", Level::kWarning, 3, -1,
         Font{std::string(kTextFont), "t.fnt", Page::kRgb}, text},
    };
}

std::vector<RuleCase> PixiCases() {
    // Both forms are needed, because a rule may hold for one alone: a pair with the unknown id 66
    // is reported in the XML font, and the same pair in the text font is not.
    const Font text = Text(std::string(kTextFont));
    const Font xml = Text(std::string(kXmlFont));
    const std::string twoPages =
        Replace(Edit(kTextFont, 3, "page id=0 file=\"t_0.tga\"\npage id=1 file=\"t_1.tga\""),
                "pages=1", "pages=2");
    // Case and quotes decide some of these: a line named extra is reported and Extra is not, and
    // charset=a=b is reported while the quoted "a=b" is not. In the letter cases the replaced text
    // runs over the line feed into kernings, because page=0 chnl=15 alone would match both chars.
    return {
        {"pixi-extension", Level::kError, 0, -1, Font{std::string(kTextFont), "t.txt"}, text},
        {"pixi-form", Level::kError, 0, -1, Text(Joined({"\n", kTextFont})), text},
        {"pixi-form", Level::kError, 0, -1, Text(Binary(kTextFont)), text},
        {"pixi-xml-font", Level::kError, 0, -1, Text(Edit(kXmlFont, 6, "")), xml},
        {"pixi-unknown-line", Level::kError, 9, -1, Text(std::string(kTextFont) + "extra id=1\n"),
         Text(std::string(kTextFont) + "Extra id=1\n")},
        {"pixi-distance-field", Level::kWarning, 9, -1,
         Text(std::string(kTextFont) + "distanceField fieldType=sdf distanceRange=4\n"), text},
        {"pixi-value-equals", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "id=65 x=1", "id=65 x=1=2")),
         Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1"))},
        {"pixi-value-equals", Level::kWarning, 1, -1,
         Text(Replace(kTextFont, "charset=\"\"", "charset=a=b")),
         Text(Replace(kTextFont, "charset=\"\"", "charset=\"a=b\""))},
        {"pixi-missing-header", Level::kError, 0, -1, Text(Edit(kTextFont, 2, "")), text},
        {"pixi-id-above-ffff", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "id=65", "id=128512")),
         Text(Replace(kTextFont, "id=65", "id=65535"))},
        {"pixi-kerning-no-glyph", Level::kWarning, 13, -1,
         Text(Replace(kXmlFont, "second=\"65\"", "second=\"66\"")),
         Text(Replace(kTextFont, "second=65", "second=66"))},
        {"pixi-page-order", Level::kWarning, 3, -1,
         Text(Replace(kTextFont, "page id=0", "page id=1")), text},
        {"pixi-letter", Level::kError, 6, -1,
         Text(Replace(kTextFont, "page=0 chnl=15\nkernings",
                      "page=0 chnl=15 letter=\"\"\"\nkernings")),
         Text(Replace(kTextFont, "page=0 chnl=15\nkernings",
                      "page=0 chnl=15 letter=\"A\"\nkernings"))},
        {"pixi-letter", Level::kError, 6, -1,
         Text(Replace(kTextFont, "page=0 chnl=15\nkernings",
                      "page=0 chnl=15 letter=\"=\"\nkernings")),
         text},
        {"pixi-page-id", Level::kError, 6, -1,
         Text(Replace(kTextFont, "xadvance=9 page=0", "xadvance=9 page=1")), text},
        {"pixi-pages", Level::kWarning, 4, -1, Text(twoPages), text},
        {"pixi-tab", Level::kWarning, 6, -1, Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1")),
         text},
        {"pixi-advance-missing", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "yoffset=2 xadvance=9 ", "yoffset=2 ")), text},
    };
}

std::vector<RuleCase> PhaserCases() {
    // Phaser takes only the XML form, so here the text font is the broken one. The XML lines count
    // from the declaration: 3 info, 4 common, 6 page, 10 the "A" and 13 the pair.
    const Font xml = Text(std::string(kXmlFont));
    // An unknown id breaks the kerning rule as the second of a pair, while as the first it does
    // not. The id 65535 is the highest that fits 16 bits and is kept.
    return {
        {"phaser-form", Level::kError, 0, -1, Text(std::string(kTextFont)), xml},
        {"phaser-pages", Level::kWarning, 7, -1,
         Text(Edit(kXmlFont, 6,
                   "    <page id=\"0\" file=\"t_0.tga\"/>\n    <page id=\"1\" file=\"t_1.tga\"/>")),
         xml},
        {"phaser-missing-header", Level::kError, 0, -1, Text(Edit(kXmlFont, 4, "")), xml},
        {"phaser-id-above-ffff", Level::kError, 10, -1,
         Text(Replace(kXmlFont, "id=\"65\"", "id=\"128512\"")),
         Text(Replace(kXmlFont, "id=\"65\"", "id=\"65535\""))},
        {"phaser-kerning-no-glyph", Level::kError, 13, -1,
         Text(Replace(kXmlFont, "second=\"65\"", "second=\"66\"")),
         Text(Replace(kXmlFont, "first=\"65\"", "first=\"66\""))},
        {"phaser-glyph-outside", Level::kWarning, 10, -1,
         Text(Replace(kXmlFont, "x=\"1\"", "x=\"30\"")), xml},
    };
}

std::vector<RuleCase> LibgdxCases() {
    const Font text = Text(std::string(kTextFont));
    return {
        {"libgdx-form", Level::kError, 0, -1, Text(std::string(kXmlFont)), text},
        {"libgdx-line-order", Level::kError, 7, -1, Text(Edit(kTextFont, 7, "")), text},
        {"libgdx-line-order", Level::kError, 9, -1,
         Text(std::string(kTextFont) +
              "char id=66 x=10 y=1 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 "
              "chnl=15\n"),
         text},
        {"libgdx-padding", Level::kError, 1, -1,
         Text(Replace(kTextFont, "padding=0,0,0,0", "padding=0,0,0")), text},
        {"libgdx-common-line", Level::kError, 2, -1,
         Text(Replace(kTextFont, "lineHeight=16 base=12", "base=12 lineHeight=16")), text},
        {"libgdx-page-line", Level::kError, 3, -1,
         Text(Replace(kTextFont, "page id=0 file=\"t_0.tga\"", "page file=\"t_0.tga\" id=0")),
         text},
        {"libgdx-char-line", Level::kError, 6, -1, Text(Replace(kTextFont, "width=8", "width=8.5")),
         text},
        {"libgdx-id-above-ffff", Level::kError, 6, -1,
         Text(Replace(kTextFont, "id=65", "id=128512")), text},
        {"libgdx-kerning-amount", Level::kWarning, 8, -1,
         Text(Replace(kTextFont, "amount=-1", "amount=-200")),
         Text(Replace(kTextFont, "amount=-1", "amount=-128"))},
        {"libgdx-char-page", Level::kError, 6, -1,
         Text(Replace(kTextFont, "xadvance=9 page=0", "xadvance=9 page=1")), text},
        {"libgdx-no-glyph", Level::kError, 0, -1,
         Text(Replace(kTextFont, "width=8 height=10", "width=0 height=0")), text},
    };
}

std::vector<RuleCase> CocosCases() {
    const Font text = Text(std::string(kTextFont));
    const std::string twoPages =
        Replace(Edit(kTextFont, 3, "page id=0 file=\"t_0.tga\"\npage id=1 file=\"t_1.tga\""),
                "pages=1", "pages=2");
    return {
        {"cocos2d-x-form", Level::kError, 0, -1, Text(std::string(kXmlFont)), text},
        {"cocos2d-x-line-prefix", Level::kError, 8, -1,
         Text(Replace(kTextFont, "first=65 second=65", "second=65 first=65")), text},
        {"cocos2d-x-char-line", Level::kError, 6, -1,
         Text(Replace(kTextFont, "id=65 x=1 y=1", "id=65 y=1 x=1")),
         Text(Replace(kTextFont, "id=65 x=1", "id=65  x=1"))},
        {"cocos2d-x-char-line", Level::kError, 6, -1, Text(Replace(kTextFont, " xadvance=9", "")),
         Text(Replace(kTextFont, "id=65 x=1 y=1 width=8", "id=65\tx=1   y=1\twidth=8"))},
        {"cocos2d-x-char-line", Level::kError, 6, -1,
         Text(Replace(kTextFont, "width=8 height=10", "width=\"8\" height=10")),
         Text(Replace(kTextFont, "width=8 height=10", "width=8.0 height=10"))},
        {"cocos2d-x-kerning-line", Level::kError, 8, -1, Text(Replace(kTextFont, " amount=-1", "")),
         Text(Replace(kTextFont, "second=65 amount=-1", "second=65   amount=-1"))},
        {"cocos2d-x-long-line", Level::kError, 1, -1,
         Text(Replace(kTextFont, "face=\"T\"", Joined({"face=\"", std::string(500, 'a'), "\""}))),
         Text(Replace(kTextFont, "face=\"T\"", Joined({"face=\"", std::string(300, 'a'), "\""})))},
        {"cocos2d-x-last-line", Level::kError, 8, -1,
         Text(std::string(kTextFont.substr(0, kTextFont.size() - 1))), text},
        {"cocos2d-x-padding", Level::kError, 1, -1,
         Text(Replace(kTextFont, " padding=0,0,0,0", "")), text},
        {"cocos2d-x-common-line", Level::kError, 2, -1,
         Text(Replace(kTextFont, "scaleW=32 scaleH=32", "scaleH=32 scaleW=32")), text},
        {"cocos2d-x-pages", Level::kError, 2, -1, Text(twoPages), text},
        {"cocos2d-x-page-line", Level::kError, 3, -1,
         Text(Replace(kTextFont, "file=\"t_0.tga\"", "file=t_0.tga")), text},
        {"cocos2d-x-16-bit", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "xadvance=9", "xadvance=40000")),
         Text(Replace(kTextFont, "xadvance=9", "xadvance=32767"))},
        {"cocos2d-x-kerning-plane", Level::kWarning, 8, -1,
         Text(Replace(kTextFont, "first=65", "first=128512")), text},
        {"cocos2d-x-binary-kerning", Level::kError, 0, kBinaryKernings, Text(Binary(kTextFont)),
         Text(Binary(Edit(Edit(kTextFont, 8, ""), 7, "")))},
        {"cocos2d-x-line-height", Level::kError, 2, -1,
         Text(Replace(kTextFont, "lineHeight=16", "lineHeight=0")), text},
    };
}

std::vector<RuleCase> MonoGameCases() {
    const Font text = Text(std::string(kTextFont));
    const Font xml = Text(std::string(kXmlFont));
    // The byte order mark is judged by form: the text font may start with it, the XML font may
    // not. A pair is repeated by its two ids, whatever its amount: a second 65,65 with -2 is
    // reported, 65,32 is not.
    return {
        {"monogame-extended-form", Level::kError, 0, -1, Text(Joined({"\n", kTextFont})),
         Text(Joined({"\xEF\xBB\xBF", kTextFont}))},
        {"monogame-extended-tab", Level::kError, 6, -1,
         Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1")), text},
        {"monogame-extended-value-equals", Level::kError, 1, -1,
         Text(Replace(kTextFont, "charset=\"\"", "charset=a=b")), text},
        {"monogame-extended-number", Level::kError, 6, -1,
         Text(Replace(kTextFont, "xadvance=9", "xadvance=9.5")),
         Text(Replace(kTextFont, "page=0 chnl=15\nkernings",
                      "page=0 chnl=15 letter=\"A\"\nkernings"))},
        {"monogame-extended-value-equals", Level::kError, 6, -1,
         Text(Replace(kTextFont, "id=65 x=1", "id=65 x=1=2")),
         Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1"))},
        {"monogame-extended-number", Level::kError, 6, -1,
         Text(Replace(kTextFont, "x=1 y=1", "x=-1 y=1")), text},
        {"monogame-extended-number", Level::kError, 10, -1,
         Text(Replace(kXmlFont, "xadvance=\"9\"", "xadvance=\"9.5\"")), xml},
        {"monogame-extended-missing-header", Level::kError, 0, -1, Text(Edit(kXmlFont, 3, "")),
         xml},
        {"monogame-extended-xml-bom", Level::kError, 1, -1,
         Text(Joined({"\xEF\xBB\xBF", kXmlFont})), xml},
        {"monogame-extended-negative-spacing", Level::kError, 3, -1,
         Text(Replace(kXmlFont, "spacing=\"1,1\"", "spacing=\"-1,1\"")), xml},
        {"monogame-extended-char-page", Level::kError, 6, -1,
         Text(Replace(kTextFont, "xadvance=9 page=0", "xadvance=9 page=1")), text},
        {"monogame-extended-page-order", Level::kWarning, 3, -1,
         Text(Replace(kTextFont, "page id=0", "page id=1")), text},
        {"monogame-extended-repeated", Level::kError, 9, -1,
         Text(std::string(kTextFont) +
              "char id=65 x=1 y=1 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 "
              "chnl=15\n"),
         text},
        {"monogame-extended-repeated", Level::kError, 9, -1,
         Text(std::string(kTextFont) + "kerning first=65 second=65 amount=-2\n"),
         Text(std::string(kTextFont) + "kerning first=65 second=32 amount=-2\n")},
        {"monogame-extended-id-above-ffff", Level::kError, 6, -1,
         Text(Replace(kTextFont, "id=65", "id=128512")), text},
    };
}

std::vector<RuleCase> LoadBmfontCases() {
    const Font text = Text(std::string(kTextFont));
    const std::string binary = Binary(kTextFont);
    // A second pages block: six blocks.
    const std::string sixBlocks = binary + binary.substr(kBinaryPages, kBinaryChars - kBinaryPages);
    // Two page names of 7 and 8 bytes in the pages block.
    std::string unequalNames = binary;
    // Goes in at 58, the end of the page block, and so follows t_0.tga and its closing zero. The
    // explicit count of 9 keeps the closing zero of the new name.
    unequalNames.insert(kBinaryChars, std::string("t_10.tga\0", 9));
    // Makes the block's length fit: 8 + 9 = 17. Offset 46 is the lowest byte of the little-endian
    // length, so one byte is enough below 256. With the length left at 8, the next block would be
    // sought at 58, inside the names.
    unequalNames[kBinaryPages + 1] = static_cast<char>(8 + 9);
    std::string equalNames = binary;
    equalNames.insert(kBinaryChars, std::string("t_1.tga\0", 8));
    // Two names of 8 bytes each, zeros included, keep the rule. In the unequal font the second
    // name, at 45 + 5 + 8 = 58, is the place reported.
    equalNames[kBinaryPages + 1] = static_cast<char>(8 + 8);
    const std::string twoPages =
        Replace(Edit(kTextFont, 3, "page id=0 file=\"t_0.tga\"\npage id=1 file=\"t_1.tga\""),
                "pages=1", "pages=2");
    const std::string twoXmlPages = Replace(
        Edit(kXmlFont, 6,
             "    <page id=\"0\" file=\"t_0.tga\"/>\n    <page id=\"1\" file=\"t_0.tga\"/>"),
        "pages=\"1\"", "pages=\"2\"");
    // The copied page block is 58 - 45 = 13 bytes and makes a sixth block, reported at its start,
    // 118. A line without a space such as end is reported, an empty line is not. The XML font is
    // reported with two page elements, at the second, and with none, as a whole.
    return {
        {"load-bmfont-binary-version", Level::kError, 0, 3, Text(WithByte(binary, 3, 4)),
         Text(binary)},
        {"load-bmfont-line-space", Level::kError, 9, -1, Text(std::string(kTextFont) + "end\n"),
         Text(std::string(kTextFont) + "\n")},
        {"load-bmfont-page-line", Level::kError, 3, -1,
         Text(Replace(kTextFont, "file=\"t_0.tga\"", "file=t_0.tga")), text},
        {"load-bmfont-page-line", Level::kError, 3, -1,
         Text(Replace(kTextFont, "page id=0", "page id=x")),
         Text(Replace(kTextFont, "page id=0", "page id=0x"))},
        {"load-bmfont-xml-pages", Level::kError, 7, -1, Text(twoXmlPages),
         Text(std::string(kXmlFont))},
        {"load-bmfont-xml-pages", Level::kError, 0, -1, Text(Edit(kXmlFont, 6, "")),
         Text(std::string(kXmlFont))},
        {"load-bmfont-binary-blocks", Level::kError, 0, kBinarySize, Text(sixBlocks), Text(binary)},
        {"load-bmfont-page-names", Level::kError, 0, kBinaryPages + 5 + 8, Text(unequalNames),
         Text(equalNames)},
        {"load-bmfont-page-size", Level::kWarning, 3, -1,
         Font{std::string(kTextFont), "t.fnt", Page::kSmall}, text},
        {"load-bmfont-pages", Level::kWarning, 4, -1, Text(twoPages), Text(twoXmlPages)},
        {"load-bmfont-id-above-ffff", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "id=65", "id=128512")), text},
        {"load-bmfont-repeated", Level::kWarning, 9, -1,
         Text(std::string(kTextFont) +
              "char id=65 x=1 y=1 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 "
              "chnl=15\n"),
         text},
        {"load-bmfont-tab", Level::kWarning, 6, -1,
         Text(Replace(kTextFont, "id=65 x=1", "id=65\tx=1")), text},
    };
}

struct EngineTable {
    Engine engine;
    // A function and not a finished list, so the fonts are built while a test runs and a failed
    // expectation in Binary is recorded in that test.
    std::vector<RuleCase> (*cases)();
};

// An engine needs a row here for its rules to be tested. Ids that start with an engine's name and
// have no case fail in the last loop of the first test.
const EngineTable kEngineTables[] = {
    {Engine::kGodot, GodotCases},
    {Engine::kGodot3, Godot3Cases},
    {Engine::kRaylib, RaylibCases},
    {Engine::kLove, LoveCases},
    {Engine::kPixi, PixiCases},
    {Engine::kPhaser, PhaserCases},
    {Engine::kLibgdx, LibgdxCases},
    {Engine::kCocos2dx, CocosCases},
    {Engine::kMonoGameExtended, MonoGameCases},
    {Engine::kLoadBmfont, LoadBmfontCases},
};

// The pointers refer to elements of the vector passed in, which must outlive them. A temporary
// will do where only empty() is asked within the same statement.
std::vector<const Diagnostic*> OfId(const std::vector<Diagnostic>& diagnostics,
                                    std::string_view id) {
    std::vector<const Diagnostic*> found;
    for (const Diagnostic& diagnostic : diagnostics) {
        if (KindOf(diagnostic.finding).id == id) {
            found.push_back(&diagnostic);
        }
    }
    return found;
}

// Each case is checked twice with its own engine as the only target: the broken font must give the
// id once, at the stated place, and the kept font not at all. The last loop goes the other way,
// from the known rules to the cases.
TEST_F(EngineChecksTest, EachRuleBrokenGivesItsDiagnosticAndKeptGivesNone) {
    std::vector<std::string_view> tested;
    for (const EngineTable& table : kEngineTables) {
        for (const RuleCase& rule : table.cases()) {
            SCOPED_TRACE(rule.id);
            // The views outlast the list of cases, which works because the ids are string
            // literals.
            tested.push_back(rule.id);
            const FindingKind* kind = FindKind(rule.id);
            ASSERT_NE(kind, nullptr);
            EXPECT_EQ(kind->level, rule.level);
            const std::vector<Diagnostic> broken = Check(rule.broken, Bit(table.engine));
            const std::vector<const Diagnostic*> found = OfId(broken, rule.id);
            // Stops the test unless there is exactly one, since found[0] is read next. A rule that
            // reports the same thing twice fails here too.
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0]->engine, EngineName(table.engine));
            EXPECT_EQ(found[0]->place.line, rule.line);
            EXPECT_EQ(found[0]->place.byte, rule.byte);
            EXPECT_TRUE(OfId(Check(rule.kept, Bit(table.engine)), rule.id).empty());
        }
    }
    // Every engine id has its case.
    for (const FindingKind& kind : FindingKinds()) {
        for (const std::string_view name : EngineNames()) {
            // The hyphen closes the name, so godot does not match godot3-form. Ids that begin with
            // no engine name are passed over.
            if (kind.id.starts_with(std::string(name) + "-")) {
                EXPECT_NE(std::find(tested.begin(), tested.end(), kind.id), tested.end())
                    << kind.id;
            }
        }
    }
}

TEST_F(EngineChecksTest, TheCleanFontsGiveNoEngineDiagnostic) {
    // Phaser stays out of this mask because it reports the text form itself as an error.
    uint32_t readers = 0;
    for (const Engine engine :
         {Engine::kGodot, Engine::kGodot3, Engine::kRaylib, Engine::kLove, Engine::kPixi,
          Engine::kLibgdx, Engine::kCocos2dx, Engine::kMonoGameExtended, Engine::kLoadBmfont}) {
        readers |= Bit(engine);
    }
    // With CR LF line ends too, which every engine that reads the text form takes.
    for (const std::string& font : {std::string(kTextFont), Replace(kTextFont, "\n", "\r\n")}) {
        for (const Diagnostic& diagnostic : Check(Text(font), readers)) {
            if (diagnostic.engine.empty()) {
                continue;  // glyphview's own note of the CR LF.
            }
            ADD_FAILURE() << KindOf(diagnostic.finding).id << ": " << diagnostic.text;
        }
    }
    // godot, godot3, raylib, libgdx and cocos2d-x report the XML form as an error, so they cannot
    // be in this mask. The loop below skips nothing: the XML font must not give one of glyphview's
    // own diagnostics either.
    const uint32_t xmlReaders = Bit(Engine::kPixi) | Bit(Engine::kPhaser) |
                                Bit(Engine::kMonoGameExtended) | Bit(Engine::kLoadBmfont);
    for (const Diagnostic& diagnostic : Check(Text(std::string(kXmlFont)), xmlReaders)) {
        ADD_FAILURE() << KindOf(diagnostic.finding).id << ": " << diagnostic.text;
    }
}

// cocos2d-x finds each key of a char or kerning line with strstr and reads it with sscanf: the
// aligned columns of cocos2d's own test fonts read fine.
TEST_F(EngineChecksTest, AlignedColumnsReadFineInCocos2dx) {
    const std::string aligned =
        "info face=\"Arial\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
        "smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n"
        "common lineHeight=16 base=12 scaleW=32 scaleH=32 pages=1 packed=0\n"
        "page id=0 file=\"t_0.tga\"\n"
        "chars count=2\n"
        "char id=32   x=0     y=0     width=0     height=0     xoffset=0     yoffset=0     "
        "xadvance=4     page=0  chnl=0\n"
        "char id=65   x=1     y=1     width=8     height=10    xoffset=0     yoffset=2     "
        "xadvance=9     page=0  chnl=0\n"
        "kernings count=1\n"
        "kerning first=65  second=65  amount=-1\n";
    // The loop takes kCount as the number of engines, so the enumerators must run from 0 without
    // gaps, with kCount last. Other engines may report this font, as phaser does for its form;
    // only a diagnostic of cocos2d-x fails the test.
    uint32_t all = 0;
    for (size_t engine = 0; engine < static_cast<size_t>(Engine::kCount); ++engine) {
        all |= 1u << engine;
    }
    for (const Diagnostic& diagnostic : Check(Text(aligned), all)) {
        EXPECT_NE(diagnostic.engine, "cocos2d-x")
            << KindOf(diagnostic.finding).id << ": " << diagnostic.text;
    }
}

// A loader's finding on every line of a kind is one diagnostic, at the first, that counts the
// others; findings of other lines or keys keep their own.
TEST_F(EngineChecksTest, OneRuleBrokenOnEveryLineIsOneDiagnostic) {
    std::string font(kTextFont);
    for (int id = 66; id < 76; ++id) {
        font += "char id=" + std::to_string(id) +
                "\tx=1 y=1 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 chnl=15\n";
    }
    font += "kerning\tfirst=65 second=66 amount=-1\n";
    const std::vector<Diagnostic> diagnostics = Check(Text(font), Bit(Engine::kGodot));
    const std::vector<const Diagnostic*> tabs = OfId(diagnostics, "godot-tab");
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0]->place.line, 9);
    EXPECT_EQ(
        tabs[0]->text,
        "splits keys on spaces only: the keys after a tab are lost, and on 9 more char lines");
    EXPECT_EQ(tabs[1]->place.line, 19);
    EXPECT_EQ(tabs[1]->text, "splits keys on spaces only: the keys after a tab are lost");
}

TEST_F(EngineChecksTest, TheSampleAgainstEveryEngine) {
    const std::string sample = std::string(GLYPHVIEW_SOURCE_DIR) + "/sample/bmfont_vegur.fnt";
    const ProcessResult result =
        RunProcess({GLYPHVIEW_BINARY, "--check", "--target", "all", sample});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardOutput,
              sample + ": error: phaser: reads only the XML form, not a text descriptor " +
                  "[phaser-form]\n" + sample +
                  ":2: error: godot: packed=0 alphaChnl=4 redChnl=0 greenChnl=0 blueChnl=0: "
                  "Godot 4 says \"Unsupported BMFont texture format\" [godot-channels]\n" +
                  sample +
                  ":3: error: godot: page 0 has no alpha channel: Godot 4 loads only RGBA8 "
                  "images [godot-page-format]\n" +
                  sample +
                  ":3: warning: love: draws page 0 (bmfont_vegur_0.bmp) opaque: it has no alpha "
                  "channel, so each glyph shows as its whole rectangle (the mask colour "
                  "included) [love-page-opaque]\n" +
                  sample + ": 3 errors, 1 warning\n");
}

TEST_F(EngineChecksTest, TheJsonDocumentNamesTheEngine) {
    const std::string sample = std::string(GLYPHVIEW_SOURCE_DIR) + "/sample/bmfont_vegur.fnt";
    // Gives the engine after an equals sign, where the other tests pass it as the next argument.
    // Only a fragment is searched for, so the rest of the document may change without failing this
    // test.
    const ProcessResult result =
        RunProcess({GLYPHVIEW_BINARY, "--check", "--json", "--target=godot", sample});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("\"line\":3,\"level\":\"error\",\"id\":"
                                         "\"godot-page-format\",\"engine\":\"godot\""),
              std::string::npos)
        << result.standardOutput;
}

TEST_F(EngineChecksTest, TargetsAreChosenAndIgnoredByName) {
    const std::string sample = std::string(GLYPHVIEW_SOURCE_DIR) + "/sample/bmfont_vegur.fnt";
    // raylib has nothing to report on the sample, so phaser's error stands alone, and the summary
    // uses the singular for one and the plural for none.
    const ProcessResult two = RunProcess(
        {GLYPHVIEW_BINARY, "--check", "--target", "raylib", "--target", "phaser", sample});
    EXPECT_EQ(two.standardOutput,
              sample + ": error: phaser: reads only the XML form, not a text descriptor " +
                  "[phaser-form]\n" + sample + ": 1 error, 0 warnings\n");
    // These are the two ids that godot gives on the sample, passed in one argument with a comma
    // between. With both ignored nothing is left to count, and the exit status is 0 instead of 1.
    const ProcessResult ignored =
        RunProcess({GLYPHVIEW_BINARY, "--check", "--target", "godot", "--ignore",
                    "godot-channels,godot-page-format", sample});
    EXPECT_EQ(ignored.exitStatus, 0);
    EXPECT_EQ(ignored.standardOutput, sample + ": 0 errors, 0 warnings\n");
}

TEST_F(EngineChecksTest, AnUnknownEngineIsAUsageError) {
    // Names are matched with their case, so Godot is refused although godot is an engine, and so
    // is an empty name.
    for (const char* name : {"Godot", "unity", ""}) {
        SCOPED_TRACE(name);
        const ProcessResult result =
            RunProcess({GLYPHVIEW_BINARY, "--check", "--target", name, "x.fnt"});
        // Status 2 marks a wrong command line, apart from the 1 of a check that finds errors. The
        // message lists the accepted names, so adding an engine changes the expected text.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError,
                  "glyphview: --target: no engine is named \"" + std::string(name) +
                      "\"; the engines are godot, godot3, raylib, love, pixi, phaser, libgdx, "
                      "cocos2d-x, monogame-extended, load-bmfont, all\n"
                      "Try 'glyphview --check --help'.\n");
    }
    // Here --target is the last argument and has no value to take. Only the status is compared,
    // not the message.
    const ProcessResult missing = RunProcess({GLYPHVIEW_BINARY, "--check", "x.fnt", "--target"});
    EXPECT_EQ(missing.exitStatus, 2);
}

}  // namespace
