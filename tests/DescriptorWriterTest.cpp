// The descriptor writers: the bytes of each form on small fonts, and every fixture font through
// each writer and back through the reader of that form.

#include "font/DescriptorWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "FontFields.h"
#include "ProcessRunner.h"
#include "WriterTestFonts.h"
#include "WrittenForms.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = GLYPHVIEW_SOURCE_DIR;

// ---- Bytes ----------------------------------------------------------------------------------

TEST(DescriptorWriterBytes, TextIsTheLinesBMFontWrites) {
    EXPECT_EQ(Written(SmallFont(), DescriptorForm::kText), kWorkedExample);
}

TEST(DescriptorWriterBytes, XmlIsTheDocumentBMFontWrites) {
    EXPECT_EQ(Written(SmallFont(), DescriptorForm::kXml),
              "<?xml version=\"1.0\"?>\n"
              "<font>\n"
              "  <info face=\"Vegur\" size=\"32\" bold=\"0\" italic=\"0\" charset=\"\" "
              "unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\" padding=\"0,0,0,0\" "
              "spacing=\"1,1\" outline=\"0\"/>\n"
              "  <common lineHeight=\"40\" base=\"31\" scaleW=\"256\" scaleH=\"256\" "
              "pages=\"1\" packed=\"0\" alphaChnl=\"0\" redChnl=\"4\" greenChnl=\"4\" "
              "blueChnl=\"4\"/>\n"
              "  <pages>\n"
              "    <page id=\"0\" file=\"vegur_0.png\" />\n"
              "  </pages>\n"
              "  <chars count=\"2\">\n"
              "    <char id=\"0\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" xoffset=\"0\" "
              "yoffset=\"0\" xadvance=\"6\" page=\"0\" chnl=\"15\" />\n"
              "    <char id=\"2\" x=\"10\" y=\"20\" width=\"5\" height=\"7\" xoffset=\"-1\" "
              "yoffset=\"3\" xadvance=\"4\" page=\"0\" chnl=\"15\" />\n"
              "  </chars>\n"
              "  <kernings count=\"1\">\n"
              "    <kerning first=\"2\" second=\"0\" amount=\"-1\" />\n"
              "  </kernings>\n"
              "</font>\n");
}

TEST(DescriptorWriterBytes, BinaryIsVersionThreeWithItsFiveBlocks) {
    const std::string expected =
        std::string("BMF\x03", 4) +
        // info: 14 bytes of fields and the name with its zero. size 32; smooth and unicode
        // (0x80, 0x40); charset 0; stretchH 100; aa 1; padding 0,0,0,0; spacing 1,1; outline 0.
        std::string("\x01\x14\x00\x00\x00", 5) +
        std::string("\x20\x00\xC0\x00\x64\x00\x01\x00\x00\x00\x00\x01\x01\x00", 14) +
        std::string("Vegur\0", 6) +
        // common: lineHeight 40, base 31, scaleW 256, scaleH 256, pages 1, not packed, then
        // the alpha, red, green and blue channels.
        std::string("\x02\x0F\x00\x00\x00", 5) +
        std::string("\x28\x00\x1F\x00\x00\x01\x00\x01\x01\x00\x00\x00\x04\x04\x04", 15) +
        // pages: the names, each ended by a zero.
        std::string("\x03\x0C\x00\x00\x00", 5) + std::string("vegur_0.png\0", 12) +
        // chars: 20 bytes each.
        std::string("\x04\x28\x00\x00\x00", 5) +
        std::string(
            "\x00\x00\x00\x00"
            "\x00\x00\x00\x00\x00\x00\x00\x00"
            "\x00\x00\x00\x00\x06\x00\x00\x0F",
            20) +
        std::string(
            "\x02\x00\x00\x00"
            "\x0A\x00\x14\x00\x05\x00\x07\x00"
            "\xFF\xFF\x03\x00\x04\x00\x00\x0F",
            20) +
        // kerning pairs: 10 bytes each.
        std::string("\x05\x0A\x00\x00\x00", 5) +
        std::string("\x02\x00\x00\x00\x00\x00\x00\x00\xFF\xFF", 10);
    EXPECT_EQ(Written(SmallFont(), DescriptorForm::kBinary), expected);
}

TEST(DescriptorWriterBytes, JsonHoldsTheSectionsOfTheWebsLayout) {
    EXPECT_EQ(Written(SmallFont(), DescriptorForm::kJson),
              "{\n"
              "  \"pages\": [\"vegur_0.png\"],\n"
              "  \"chars\": [\n"
              "    {\"id\": 0, \"x\": 0, \"y\": 0, \"width\": 0, \"height\": 0, \"xoffset\": 0, "
              "\"yoffset\": 0, \"xadvance\": 6, \"page\": 0, \"chnl\": 15},\n"
              "    {\"id\": 2, \"x\": 10, \"y\": 20, \"width\": 5, \"height\": 7, \"xoffset\": -1, "
              "\"yoffset\": 3, \"xadvance\": 4, \"page\": 0, \"chnl\": 15}\n"
              "  ],\n"
              "  \"kernings\": [\n"
              "    {\"first\": 2, \"second\": 0, \"amount\": -1}\n"
              "  ],\n"
              "  \"info\": {\"face\": \"Vegur\", \"size\": 32, \"bold\": 0, \"italic\": 0, "
              "\"charset\": \"\", \"unicode\": 1, \"stretchH\": 100, \"smooth\": 1, \"aa\": 1, "
              "\"padding\": [0, 0, 0, 0], \"spacing\": [1, 1], \"outline\": 0},\n"
              "  \"common\": {\"lineHeight\": 40, \"base\": 31, \"scaleW\": 256, \"scaleH\": 256, "
              "\"pages\": 1, \"packed\": 0, \"alphaChnl\": 0, \"redChnl\": 4, \"greenChnl\": 4, "
              "\"blueChnl\": 4}\n"
              "}\n");
}

// The empty font: no pages, glyphs or pairs, no padding or spacing (JSON leaves them out, as a
// document without them reads).
TEST(DescriptorWriterBytes, JsonOfTheEmptyFontHasEmptyArrays) {
    EXPECT_EQ(Written(BitmapFont{}, DescriptorForm::kJson),
              "{\n"
              "  \"pages\": [],\n"
              "  \"chars\": [],\n"
              "  \"kernings\": [],\n"
              "  \"info\": {\"face\": \"\", \"size\": 0, \"bold\": 0, \"italic\": 0, "
              "\"charset\": \"\", \"unicode\": 0, \"stretchH\": 0, \"smooth\": 0, \"aa\": 0, "
              "\"outline\": 0},\n"
              "  \"common\": {\"lineHeight\": 0, \"base\": 0, \"scaleW\": 0, \"scaleH\": 0, "
              "\"pages\": 0, \"packed\": 0, \"alphaChnl\": 0, \"redChnl\": 0, \"greenChnl\": 0, "
              "\"blueChnl\": 0}\n"
              "}\n");
}

// Strings with JSON's escapes, two pages and a distance field.
TEST(DescriptorWriterBytes, JsonEscapesItsStringsAndHoldsTheDistanceField) {
    BitmapFont font = ReadText(
        "info face=\"a\\b/c\"\"d\" padding=1,-2,3,40000 spacing=0,7\n"
        "distanceField fieldType=msdf distanceRange=4\n"
        "page id=0 file=\"x_0.png\"\n"
        "page id=1 file=\"x_1.png\"\n");
    font.face = "\"q\"\\\t\n\r\b\f\x01\x1F\x7F\xC3\xA9\"";
    const std::string json = Written(font, DescriptorForm::kJson);
    EXPECT_EQ(json,
              "{\n"
              "  \"pages\": [\"x_0.png\", \"x_1.png\"],\n"
              "  \"chars\": [],\n"
              "  \"kernings\": [],\n"
              "  \"info\": {\"face\": \"q\\\"\\\\\\t\\n\\r\\b\\f\\u0001\\u001f\x7F\xC3\xA9\", "
              "\"size\": 0, \"bold\": 0, \"italic\": 0, \"charset\": \"\", \"unicode\": 0, "
              "\"stretchH\": 0, \"smooth\": 0, \"aa\": 0, \"padding\": [1, -2, 3, 40000], "
              "\"spacing\": [0, 7], \"outline\": 0},\n"
              "  \"common\": {\"lineHeight\": 0, \"base\": 0, \"scaleW\": 0, \"scaleH\": 0, "
              "\"pages\": 0, \"packed\": 0, \"alphaChnl\": 0, \"redChnl\": 0, \"greenChnl\": 0, "
              "\"blueChnl\": 0},\n"
              "  \"distanceField\": {\"fieldType\": \"msdf\", \"distanceRange\": 4}\n"
              "}\n");
    // A JSON parser of its own reads the same strings and numbers.
    const nlohmann::json parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["info"]["face"].get<std::string>(), WithoutOuterQuotes(font.face));
    EXPECT_EQ(parsed["info"]["padding"], nlohmann::json::parse("[1, -2, 3, 40000]"));
    EXPECT_EQ(parsed["pages"][1].get<std::string>(), "x_1.png");
}

// The distance field: a line of the text form, an element of XML, after common; a type that
// needs quotes in the text form gets them where it holds none of its own.
TEST(DescriptorWriterBytes, TextAndXmlWriteTheDistanceFieldAfterCommon) {
    BitmapFont font = ReadText("distanceField fieldType=msdf distanceRange=4\n");
    std::string text = Written(font, DescriptorForm::kText);
    EXPECT_NE(text.find("blueChnl=0\ndistanceField fieldType=msdf distanceRange=4\nchars "),
              std::string::npos)
        << text;
    const std::string xml = Written(font, DescriptorForm::kXml);
    EXPECT_NE(xml.find("blueChnl=\"0\"/>\n  <distanceField fieldType=\"msdf\" "
                       "distanceRange=\"4\"/>\n  <pages>\n"),
              std::string::npos)
        << xml;
    font.fieldType = "a b=c";
    text = WriteDescriptor(font, DescriptorForm::kText).bytes;
    EXPECT_NE(text.find("distanceField fieldType=\"a b=c\" distanceRange=4\n"), std::string::npos)
        << text;
    EXPECT_EQ(ReadBack(text, DescriptorForm::kText).fieldType, "a b=c");
    // A font without a distance field has no such line, as BMFont's own fonts have none.
    EXPECT_EQ(WriteDescriptor(SmallFont(), DescriptorForm::kText).bytes.find("distanceField"),
              std::string::npos);
}

// Every page by id; the page read last goes last, so that it is the one the report shows
// after reading, also when its id is one that no table keeps.
TEST(DescriptorWriterBytes, ThePageReadLastIsWrittenLast) {
    const BitmapFont font = ReadText(
        "page id=2 file=\"c.png\"\npage id=0 file=\"a.png\"\npage id=1 file=\"b.png\"\n"
        "page id=0 file=\"z.png\"\npage id=300 file=\"far.png\"\npage id=1\n");
    ASSERT_EQ(font.pageId, 1);
    ASSERT_EQ(font.pageFile, "far.png");
    // Six page lines name three pages, which three records give again.
    BitmapFont distinct = font;
    distinct.pagesCountReal = 3;
    std::string text = WriteDescriptor(distinct, DescriptorForm::kText).bytes;
    EXPECT_NE(text.find("\npage id=0 file=\"z.png\"\npage id=2 file=\"c.png\"\n"
                        "page id=1 file=\"far.png\"\nchars "),
              std::string::npos)
        << text;
    EXPECT_EQ(FontFields(ReadBack(text, DescriptorForm::kText)), FontFields(distinct));

    const BitmapFont far = ReadText("page id=0 file=\"a.png\"\npage id=300 file=\"far.png\"\n");
    text = WriteDescriptor(far, DescriptorForm::kText).bytes;
    EXPECT_NE(text.find("\npage id=0 file=\"a.png\"\npage id=300 file=\"far.png\"\nchars "),
              std::string::npos)
        << text;
    EXPECT_EQ(FontFields(ReadBack(text, DescriptorForm::kText)), FontFields(far));
}

// ---- Round trips ----------------------------------------------------------------------------

// Every descriptor the project keeps: the sample, the fuzz seeds of each form and the inputs
// that once broke a fuzz target.
std::vector<fs::path> FixtureFiles() {
    std::vector<fs::path> files = {kSourceDir / "sample" / "bmfont_vegur.fnt"};
    const fs::path folders[] = {
        kSourceDir / "fuzz" / "corpus" / "descriptor",
        kSourceDir / "fuzz" / "corpus" / "descriptor_xml",
        kSourceDir / "fuzz" / "corpus" / "descriptor_binary",
        kSourceDir / "fuzz" / "corpus" / "descriptor_writers",
        kSourceDir / "tests" / "regressions" / "descriptor_binary",
        kSourceDir / "tests" / "regressions" / "descriptor_draw",
        kSourceDir / "tests" / "regressions" / "descriptor_paths",
        kSourceDir / "tests" / "regressions" / "descriptor_writers",
    };
    for (const fs::path& folder : folders) {
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Writes the font in every form that is read back: where the strict writer takes it, the
// reading gives the record back but for what the form fixes, and a lossy writing is the same;
// where it refuses, it names what and writes nothing, and the lossy writing still reads whole.
// Returns the forms that took it.
std::vector<DescriptorForm> ExpectRoundTrips(const BitmapFont& font) {
    std::vector<DescriptorForm> taken;
    for (const DescriptorForm form : ReadableForms()) {
        SCOPED_TRACE(FormName(form));
        const DescriptorWriting strict = WriteDescriptor(font, form);
        const DescriptorWriting lossy = WriteDescriptor(font, form, WriteMode::kLossy);
        EXPECT_TRUE(lossy.written);
        if (strict.written) {
            taken.push_back(form);
            EXPECT_TRUE(strict.problems.empty());
            EXPECT_TRUE(lossy.problems.empty()) << ProblemLines(lossy, WriteMode::kLossy);
            EXPECT_TRUE(lossy.bytes == strict.bytes);
            EXPECT_EQ(FontFields(ReadBack(strict.bytes, form)), FontFields(ReadBackOf(font, form)));
            continue;
        }
        EXPECT_TRUE(strict.bytes.empty());
        EXPECT_FALSE(strict.problems.empty());
        EXPECT_GE(strict.problemCount, static_cast<int64_t>(strict.problems.size()));
        for (const DescriptorProblem& problem : strict.problems) {
            EXPECT_FALSE(problem.field.empty());
            EXPECT_FALSE(problem.reason.empty());
        }
        EXPECT_FALSE(lossy.problems.empty());
        ReadBack(lossy.bytes, form);
    }
    return taken;
}

TEST(DescriptorWriterRoundTrip, EveryFixtureReadsBackInEveryFormThatHoldsIt) {
    // Fonts that every form holds; the others hold what the forms refuse (ids out of range,
    // 32-bit metrics, a face without quotes, missing padding) and are refused somewhere.
    const std::vector<std::string> heldByAll = {
        "bmfont_vegur.fnt", "worked-example.fnt", "worked-example.xml",
        "baked-dejavu.xml", "baked-dejavu.bin",
    };
    size_t fixtures = 0;
    for (const fs::path& path : FixtureFiles()) {
        SCOPED_TRACE(path.string());
        BitmapFont font;
        DescriptorFault fault;
        ASSERT_TRUE(ReadDescriptorFile(font, path.string(), fault));
        const std::vector<DescriptorForm> taken = ExpectRoundTrips(font);
        if (std::find(heldByAll.begin(), heldByAll.end(), path.filename()) != heldByAll.end()) {
            EXPECT_EQ(taken, ReadableForms());
        }
        ++fixtures;
    }
    EXPECT_GE(fixtures, 20u);
}

// Fonts the tests make: every kind of line, several pages, a distance field, values at the
// edges of every form's fields.
TEST(DescriptorWriterRoundTrip, MadeFontsReadBackInEveryForm) {
    const struct {
        const char* name;
        std::string text;
        size_t forms;  // How many of the forms read back take it, JSON aside.
    } cases[] = {
        {"worked example", std::string(kWorkedExample), 3},
        {"pages and a distance field",
         "info face=\"Two Pages\" charset=\"\" unicode=1 padding=1,2,3,4 spacing=0,0\n"
         "common pages=2 packed=1\ndistanceField fieldType=sdf distanceRange=8\n"
         "page id=0 file=\"two_0.png\"\npage id=1 file=\"two_1.png\"\n"
         "char id=65 x=1 page=1 chnl=4\n",
         2},  // Binary holds no distance field.
        {"edges of the binary fields",
         "info face=\"Edge\" size=-32768 charset=\"RUSSIAN\" unicode=0 stretchH=65535 aa=255 "
         "padding=255,0,255,0 spacing=255,255 outline=255 bold=1 italic=1 smooth=1\n"
         "common lineHeight=65535 base=0 scaleW=65535 scaleH=1 pages=65535 packed=1 "
         "alphaChnl=255 redChnl=0 greenChnl=1 blueChnl=2\n"
         "page id=0 file=\"e.png\"\n"
         "char id=1114111 x=65535 y=65535 width=65535 height=65535 xoffset=-32768 "
         "yoffset=32767 xadvance=-1 page=255 chnl=255\n"
         "kerning first=-2147483648 second=2147483647 amount=-32768\n"
         "kerning first=-1 second=0 amount=32767\n",
         3},
        {"an empty record at id 0",
         "info face=\"Z\" charset=\"\" unicode=1 padding=0,0,0,0 spacing=0,0\nchar id=0\n"
         "char id=2 x=1\n",
         3},
        {"32-bit values", "common lineHeight=-5 base=70000\nchar id=3 x=-1 xadvance=2147483647\n",
         2},
        {"texts the text form splits with care",
         "info face=\"a b=c\" charset=x\"y z\"w padding=\"1,2\"=3 spacing=\"\"\n"
         "page id=0 file=\"q \"uote.png\"\npage id=1 file=\"cr\r.png\"\n",
         2},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const BitmapFont font = ReadText(testCase.text);
        std::vector<DescriptorForm> taken = ExpectRoundTrips(font);
        taken.erase(std::remove(taken.begin(), taken.end(), DescriptorForm::kJson), taken.end());
        EXPECT_EQ(taken.size(), testCase.forms);
        EXPECT_NE(std::find(taken.begin(), taken.end(), DescriptorForm::kText), taken.end())
            << "a font read from the text form is one the text form holds";
    }
}

// The binary form holds the charset as its number, which reads back as the name of its table.
TEST(DescriptorWriterRoundTrip, BinaryHoldsTheCharsetAsItsNumber) {
    const struct {
        const char* charset;
        int32_t unicode;
        const char* readBack;
    } cases[] = {
        {"\"ANSI\"", 0, "\"ANSI\""},   {"\"OEM\"", 0, "\"OEM\""}, {"SHIFTJIS", 0, "\"SHIFTJIS\""},
        {"\"204\"", 0, "\"RUSSIAN\""}, {"\"3\"", 0, "\"3\""},     {"\"007\"", 0, "\"7\""},
        {"\"\"", 1, "\"\""},           {"", 1, "\"\""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.charset);
        BitmapFont font = SmallFont();
        font.charset = testCase.charset;
        font.unicode = testCase.unicode;
        const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kBinary);
        ASSERT_TRUE(writing.written) << ProblemLines(writing, WriteMode::kStrict);
        EXPECT_EQ(ReadBack(writing.bytes, DescriptorForm::kBinary).charset, testCase.readBack);
        EXPECT_EQ(ReadBackOf(font, DescriptorForm::kBinary).charset, testCase.readBack);
    }
}

// A writing names every page the record holds, so the window draws them alike: one page line
// read keeps every glyph on it, two or more give each glyph its own page.
TEST(DescriptorWriterRoundTrip, PageRecordsKeepTheirNumber) {
    const BitmapFont one = SmallFont();
    const BitmapFont three = ReadText(std::string(kWorkedExample) +
                                      "page id=1 file=\"vegur_1.png\"\n"
                                      "page id=2 file=\"vegur_2.png\"\n");
    for (const DescriptorForm form : ReadableForms()) {
        SCOPED_TRACE(FormName(form));
        EXPECT_EQ(ReadBack(WriteDescriptor(one, form).bytes, form).pagesCountReal, 1);
        EXPECT_EQ(ReadBack(WriteDescriptor(three, form).bytes, form).pagesCountReal, 3);
    }
}

// The report of the sample, read from each form written, is the report of the sample itself.
TEST(DescriptorWriterRoundTrip, TheProgramReportsEveryWritingOfTheSampleAlike) {
    const fs::path sample = kSourceDir / "sample" / "bmfont_vegur.fnt";
    const ProcessResult original = RunProcess({GLYPHVIEW_BINARY, sample.string(), "--dump"});
    ASSERT_EQ(original.exitStatus, 0);
    BitmapFont font;
    ASSERT_TRUE(ReadDescriptorFile(font, sample.string()));
    TempDir directory;
    for (const DescriptorForm form : ReadableForms()) {
        SCOPED_TRACE(FormName(form));
        const DescriptorWriting writing = WriteDescriptor(font, form);
        ASSERT_TRUE(writing.written) << ProblemLines(writing, WriteMode::kStrict);
        const fs::path written = directory.Write(FormName(form), writing.bytes);
        const ProcessResult report = RunProcess({GLYPHVIEW_BINARY, written.string(), "--dump"});
        EXPECT_EQ(report.exitStatus, 0);
        EXPECT_EQ(report.standardError, "");
        EXPECT_TRUE(report.standardOutput == original.standardOutput);
    }
}

}  // namespace
