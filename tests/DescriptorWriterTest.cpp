// The descriptor writers: the bytes of each form on small fonts, every fixture font through each
// writer and back through the reader of that form, the values each form refuses, named by field
// and glyph, pair or page, and what a lossy writing makes of them.

#include "DescriptorWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "FontFields.h"
#include "ProcessRunner.h"
#include "WrittenForms.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = GLYPHVIEW_SOURCE_DIR;

// The worked example of the report, as BMFont writes it in the text form.
constexpr std::string_view kWorkedExample =
    "info face=\"Vegur\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
    "aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
    "common lineHeight=40 base=31 scaleW=256 scaleH=256 pages=1 packed=0 alphaChnl=0 redChnl=4 "
    "greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"vegur_0.png\"\n"
    "chars count=2\n"
    "char id=0 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
    "char id=2 x=10 y=20 width=5 height=7 xoffset=-1 yoffset=3 xadvance=4 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=2 second=0 amount=-1\n";

// A font that every form holds.
BitmapFont SmallFont() {
    return ReadText(kWorkedExample);
}

const char* FormName(DescriptorForm form) {
    return DescriptorFormName(form);
}

// Reads a writing back in its own form; the reading must be whole.
BitmapFont ReadBack(const std::string& bytes, DescriptorForm form) {
    BitmapFont font;
    const DescriptorFault fault = ReadDescriptorBytes(font, bytes);
    EXPECT_EQ(fault.form, form) << "the bytes do not start as the form does";
    EXPECT_FALSE(fault.broken()) << fault.reason << " at " << fault.position;
    return font;
}

// The problem lines of a writing, for a failure's message.
std::string ProblemLines(const DescriptorWriting& writing, WriteMode mode) {
    std::string lines;
    for (const DescriptorProblem& problem : writing.problems) {
        lines += DescribeDescriptorProblem(problem, mode) + "\n";
    }
    return lines;
}

// The strict writing of the font in the form, which must take it.
std::string Written(const BitmapFont& font, DescriptorForm form) {
    const DescriptorWriting writing = WriteDescriptor(font, form);
    EXPECT_TRUE(writing.written) << ProblemLines(writing, WriteMode::kStrict);
    EXPECT_TRUE(writing.problems.empty());
    EXPECT_EQ(writing.problemCount, 0);
    return writing.bytes;
}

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

// ---- Refusals -------------------------------------------------------------------------------

using Change = std::function<void(BitmapFont&)>;

// Gives the small font a second page, and makes it the page read last.
void AddPage(BitmapFont& font, const std::string& file) {
    font.pageFiles.push_back(PageFile{true, file});
    font.pageId = static_cast<int32_t>(font.pageFiles.size()) - 1;
    font.pageFile = file;
    ++font.pagesCountReal;
}

// A value a form cannot hold, in the small font: the problem that names it.
struct Refusal {
    const char* name;
    DescriptorForm form;
    Change change;
    const char* field;
    int32_t glyph;
    int32_t pair;
    int32_t page;
    const char* reason;  // Words of its reason.
    int64_t problems;    // How many values the change makes that the form cannot hold.
};

const std::vector<Refusal>& FormRefusals() {
    using F = BitmapFont&;
    constexpr DescriptorForm kBinary = DescriptorForm::kBinary;
    constexpr DescriptorForm kText = DescriptorForm::kText;
    constexpr DescriptorForm kXml = DescriptorForm::kXml;
    constexpr DescriptorForm kJson = DescriptorForm::kJson;
    static const std::vector<Refusal> refusals = {
        {"size", kBinary, [](F f) { f.size = 40000; }, "size", -1, -1, -1, "signed 16 bits", 1},
        {"stretchH", kBinary, [](F f) { f.stretchH = -1; }, "stretchH", -1, -1, -1,
         "unsigned 16 bits", 1},
        {"aa", kBinary, [](F f) { f.aa = 256; }, "aa", -1, -1, -1, "unsigned 8 bits", 1},
        {"bold", kBinary, [](F f) { f.bold = 2; }, "bold", -1, -1, -1, "not 0 or 1", 1},
        {"packed", kBinary, [](F f) { f.packed = -1; }, "packed", -1, -1, -1, "not 0 or 1", 1},
        {"lineHeight", kBinary, [](F f) { f.lineHeight = 65536; }, "lineHeight", -1, -1, -1,
         "unsigned 16 bits", 1},
        {"alphaChnl", kBinary, [](F f) { f.alphaChnl = 300; }, "alphaChnl", -1, -1, -1,
         "unsigned 8 bits", 1},
        {"x", kBinary, [](F f) { f.glyphs[2].x = -1; }, "x", 2, -1, -1, "unsigned 16 bits", 1},
        {"xoffset", kBinary, [](F f) { f.glyphs[2].xoffset = -40000; }, "xoffset", 2, -1, -1,
         "signed 16 bits", 1},
        {"glyph page", kBinary, [](F f) { f.glyphs[0].page = 256; }, "page", 0, -1, -1,
         "unsigned 8 bits", 1},
        {"chnl", kBinary, [](F f) { f.glyphs[2].chnl = -1; }, "chnl", 2, -1, -1, "unsigned 8 bits",
         1},
        {"amount", kBinary, [](F f) { f.kernings[0].amount = 40000; }, "amount", -1, 0, -1,
         "signed 16 bits", 1},
        {"charset name", kBinary,
         [](F f) {
             f.charset = "\"FOO\"";
             f.unicode = 0;
         },
         "charset", -1, -1, -1, "character-set name", 1},
        {"charset number", kBinary,
         [](F f) {
             f.charset = "\"256\"";
             f.unicode = 0;
         },
         "charset", -1, -1, -1, "number from 0 to 255", 1},
        {"charset with unicode", kBinary, [](F f) { f.charset = "\"ANSI\""; }, "charset", -1, -1,
         -1, "unicode is set", 1},
        {"padding", kBinary, [](F f) { f.padding = "1,2,3"; }, "padding", -1, -1, -1,
         "4 numbers from 0 to 255", 1},
        {"spacing", kBinary, [](F f) { f.spacing = "1,256"; }, "spacing", -1, -1, -1,
         "2 numbers from 0 to 255", 1},
        {"face zero", kBinary, [](F f) { f.face = std::string("\"a\0b\"", 5); }, "face", -1, -1, -1,
         "zero byte", 1},
        {"page zero", kBinary, [](F f) { AddPage(f, std::string("vegur\0_1.png", 12)); },
         "pageFile", -1, -1, 1, "zero byte", 2},  // Also a name of another length.
        {"page lengths", kBinary, [](F f) { AddPage(f, "v_1.png"); }, "pageFile", -1, -1, 1,
         "share one length", 1},
        {"page gap", kBinary,
         [](F f) {
             AddPage(f, "");
             AddPage(f, "vegur_2.png");
             f.pageFiles[1].named = false;
             --f.pagesCountReal;
         },
         "pageFiles", -1, -1, 1, "numbers its pages 0, 1, 2", 2},  // And the record count.
        {"not the last page", kBinary,
         [](F f) {
             AddPage(f, "vegur_1.png");
             f.pageId = 0;
             f.pageFile = "vegur_0.png";
         },
         "pageId", -1, -1, -1, "the last page", 2},  // And its file.
        {"fieldType", kBinary, [](F f) { f.fieldType = "msdf"; }, "fieldType", -1, -1, -1,
         "distance field", 1},
        {"distanceRange", kBinary, [](F f) { f.distanceRange = 4; }, "distanceRange", -1, -1, -1,
         "distance field", 1},
        {"face line feed", kText, [](F f) { f.face = "\"a\nb\""; }, "face", -1, -1, -1, "line feed",
         1},
        {"face odd quotes", kText, [](F f) { f.face = "\"a\"b\""; }, "face", -1, -1, -1,
         "odd number of double quotes", 1},
        {"charset space", kText, [](F f) { f.charset = "a b"; }, "charset", -1, -1, -1,
         "space or = outside double quotes", 1},
        {"padding equals", kText, [](F f) { f.padding = "1=2"; }, "padding", -1, -1, -1,
         "space or = outside double quotes", 1},
        {"fieldType quote", kText, [](F f) { f.fieldType = "\"x"; }, "fieldType", -1, -1, -1,
         "starts or ends with a double quote", 1},
        {"fieldType line feed", kText, [](F f) { f.fieldType = "a\nb"; }, "fieldType", -1, -1, -1,
         "line feed", 1},
        {"page line feed", kText, [](F f) { f.pageFile = f.pageFiles[0].file = "a\nb.png"; },
         "pageFile", -1, -1, 0, "line feed", 1},
        {"page quote and space", kText, [](F f) { f.pageFile = f.pageFiles[0].file = "a\" b.png"; },
         "pageFile", -1, -1, 0, "space after an odd number of double quotes", 1},
        {"face not UTF-8", kXml, [](F f) { f.face = "\"\xFF\""; }, "face", -1, -1, -1, "not UTF-8",
         1},
        {"charset control", kXml, [](F f) { f.charset = std::string(1, '\x01'); }, "charset", -1,
         -1, -1, "XML cannot hold", 1},
        {"page U+FFFE", kXml, [](F f) { f.pageFile = f.pageFiles[0].file = "\xEF\xBF\xBE.png"; },
         "pageFile", -1, -1, 0, "XML cannot hold", 1},
        {"fieldType overlong", kXml, [](F f) { f.fieldType = "\xC0\x80"; }, "fieldType", -1, -1, -1,
         "not UTF-8", 1},
        {"JSON face", kJson, [](F f) { f.face = std::string(1, '\xFF'); }, "face", -1, -1, -1,
         "not UTF-8", 1},
        {"JSON padding", kJson, [](F f) { f.padding = "1,2"; }, "padding", -1, -1, -1,
         "4 whole numbers", 1},
        {"JSON spacing", kJson, [](F f) { f.spacing = "01,1"; }, "spacing", -1, -1, -1,
         "2 whole numbers", 1},
        {"JSON page gap", kJson,
         [](F f) {
             AddPage(f, "");
             AddPage(f, "vegur_2.png");
             f.pageFiles[1].named = false;
         },
         "pageFiles", -1, -1, 1, "numbers its pages 0, 1, 2", 1},
    };
    return refusals;
}

// What no form can hold: a table or a count that no records give.
const std::vector<Refusal>& TableRefusals() {
    using F = BitmapFont&;
    constexpr DescriptorForm kAny = DescriptorForm::kText;
    static const std::vector<Refusal> refusals = {
        {"id not the index", kAny, [](F f) { f.glyphs[2].id = 5; }, "id", 2, -1, -1,
         "not the glyph's index", 1},
        {"table ends empty", kAny, [](F f) { f.glyphs.resize(10); }, "id", 9, -1, -1,
         "not the glyph's index", 2},  // Its record would be one more than were read.
        {"charsCountReal", kAny, [](F f) { f.charsCountReal = 3; }, "charsCountReal", -1, -1, -1,
         "glyph records", 1},
        {"kerningsCountReal", kAny, [](F f) { f.kerningsCountReal = 0; }, "kerningsCountReal", -1,
         -1, -1, "pairs in the kerning list", 1},
        {"pagesCountReal", kAny, [](F f) { f.pagesCountReal = 2; }, "pagesCountReal", -1, -1, -1,
         "page records", 1},
        {"pageFiles and pageFile", kAny, [](F f) { f.pageFiles[0].file = "other.png"; },
         "pageFiles", -1, -1, 0, "the page read last", 1},
    };
    return refusals;
}

bool Names(const DescriptorProblem& problem, const Refusal& refusal) {
    return problem.field == refusal.field && problem.glyph == refusal.glyph &&
           problem.pair == refusal.pair && problem.page == refusal.page &&
           problem.reason.find(refusal.reason) != std::string::npos;
}

// The strict writer writes nothing and names the value; the lossy one writes what the form
// holds, with one warning for it, and that reads back whole.
void ExpectRefusal(const Refusal& refusal, DescriptorForm form) {
    BitmapFont font = SmallFont();
    ASSERT_TRUE(WriteDescriptor(font, form).written);
    refusal.change(font);
    const DescriptorWriting strict = WriteDescriptor(font, form);
    EXPECT_FALSE(strict.written);
    EXPECT_TRUE(strict.bytes.empty());
    EXPECT_EQ(strict.problemCount, refusal.problems) << ProblemLines(strict, WriteMode::kStrict);
    ASSERT_FALSE(strict.problems.empty());
    EXPECT_TRUE(
        std::any_of(strict.problems.begin(), strict.problems.end(),
                    [&](const DescriptorProblem& problem) { return Names(problem, refusal); }))
        << ProblemLines(strict, WriteMode::kStrict);
    for (const DescriptorProblem& problem : strict.problems) {
        const std::string line = DescribeDescriptorProblem(problem, WriteMode::kStrict);
        EXPECT_NE(line.find(problem.field + " "), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    const DescriptorWriting lossy = WriteDescriptor(font, form, WriteMode::kLossy);
    EXPECT_TRUE(lossy.written);
    EXPECT_EQ(lossy.problems.size(), strict.problems.size());
    EXPECT_TRUE(std::any_of(lossy.problems.begin(), lossy.problems.end(),
                            [&](const DescriptorProblem& problem) {
                                return Names(problem, refusal) &&
                                       DescribeDescriptorProblem(problem, WriteMode::kLossy)
                                               .find("; " + problem.instead) != std::string::npos;
                            }))
        << ProblemLines(lossy, WriteMode::kLossy);
    if (form != DescriptorForm::kJson || kJsonFormReadable) {
        ReadBack(lossy.bytes, form);
    } else {
        EXPECT_TRUE(nlohmann::json::accept(lossy.bytes));
    }
}

TEST(DescriptorWriterRefusals, EachFormNamesTheFieldAndTheGlyphPairOrPage) {
    for (const Refusal& refusal : FormRefusals()) {
        SCOPED_TRACE(std::string(FormName(refusal.form)) + ": " + refusal.name);
        ExpectRefusal(refusal, refusal.form);
    }
}

TEST(DescriptorWriterRefusals, NoFormHoldsATableThatNoRecordsGive) {
    for (const Refusal& refusal : TableRefusals()) {
        for (const DescriptorForm form : {DescriptorForm::kText, DescriptorForm::kXml,
                                          DescriptorForm::kBinary, DescriptorForm::kJson}) {
            SCOPED_TRACE(std::string(FormName(form)) + ": " + refusal.name);
            ExpectRefusal(refusal, form);
        }
    }
}

TEST(DescriptorWriterRefusals, ProblemsReadAsOneLineEach) {
    BitmapFont font = SmallFont();
    font.glyphs[2].xoffset = -40000;
    font.kernings[0].amount = 40000;
    font.face = "\"a\nb\"";
    AddPage(font, "");
    AddPage(font, "vegur_2.png");
    font.pageFiles[1].named = false;
    --font.pagesCountReal;
    std::vector<std::string> lines;
    for (const DescriptorForm form : {DescriptorForm::kBinary, DescriptorForm::kText}) {
        const DescriptorWriting writing = WriteDescriptor(font, form);
        for (const DescriptorProblem& problem : writing.problems) {
            lines.push_back(DescribeDescriptorProblem(problem, WriteMode::kStrict));
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "page 1: pageFiles has no name for it, but the binary form numbers its "
                         "pages 0, 1, 2, ... by their places",
                         "glyph 2: xoffset -40000 does not fit the binary form's signed 16 bits "
                         "(-32768 to 32767)",
                         "kerning pair 0: amount 40000 does not fit the binary form's signed 16 "
                         "bits (-32768 to 32767)",
                         "pagesCountReal 2 is not 3, the number of page records the pages give (a "
                         "page named more than once is written once)",
                         "face \"\\\"a\\x0Ab\\\"\" holds a line feed, which ends a line of the "
                         "text form",
                     }));
}

// ---- Lossy writings -------------------------------------------------------------------------

// What a lossy writing puts where the form cannot hold a value, as it reads back.
TEST(DescriptorWriterLossy, WritesWhatTheFormHoldsInstead) {
    using F = BitmapFont&;
    const struct {
        const char* name;
        DescriptorForm form;
        Change change;
        std::function<std::string(const BitmapFont&)> field;
        std::string readBack;
    } cases[] = {
        {"xoffset", DescriptorForm::kBinary, [](F f) { f.glyphs[2].xoffset = -40000; },
         [](const BitmapFont& f) { return std::to_string(f.glyphs[2].xoffset); }, "-32768"},
        {"x", DescriptorForm::kBinary, [](F f) { f.glyphs[2].x = -5; },
         [](const BitmapFont& f) { return std::to_string(f.glyphs[2].x); }, "0"},
        {"bold", DescriptorForm::kBinary, [](F f) { f.bold = 7; },
         [](const BitmapFont& f) { return std::to_string(f.bold); }, "1"},
        {"charset", DescriptorForm::kBinary,
         [](F f) {
             f.charset = "\"FOO\"";
             f.unicode = 0;
         },
         [](const BitmapFont& f) { return f.charset; }, "\"ANSI\""},
        {"padding", DescriptorForm::kBinary, [](F f) { f.padding = "300,-1,2"; },
         [](const BitmapFont& f) { return f.padding; }, "255,0,2,0"},
        {"face zero", DescriptorForm::kBinary, [](F f) { f.face = std::string("\"a\0b\"", 5); },
         [](const BitmapFont& f) { return f.face; }, "\"ab\""},
        {"page gap", DescriptorForm::kBinary,
         [](F f) {
             AddPage(f, "");
             AddPage(f, "vegur_2.png");
             f.pageFiles[1].named = false;
         },
         [](const BitmapFont& f) { return std::to_string(f.pageFiles.at(1).named); }, "1"},
        {"distance field", DescriptorForm::kBinary,
         [](F f) {
             f.fieldType = "msdf";
             f.distanceRange = 4;
         },
         [](const BitmapFont& f) { return f.fieldType + std::to_string(f.distanceRange); }, "0"},
        {"face line feed", DescriptorForm::kText, [](F f) { f.face = "\"a\nb\""; },
         [](const BitmapFont& f) { return f.face; }, "\"ab\""},
        {"face odd quotes", DescriptorForm::kText, [](F f) { f.face = "\"a\"b\" c"; },
         [](const BitmapFont& f) { return f.face; }, "\"ab c\""},
        {"charset space", DescriptorForm::kText, [](F f) { f.charset = "a b"; },
         [](const BitmapFont& f) { return f.charset; }, "\"a b\""},
        {"page quote and space", DescriptorForm::kText,
         [](F f) { f.pageFile = f.pageFiles[0].file = "a\" b.png"; },
         [](const BitmapFont& f) { return f.pageFile; }, "a b.png"},
        {"fieldType quote", DescriptorForm::kText, [](F f) { f.fieldType = "\"m sdf\""; },
         [](const BitmapFont& f) { return f.fieldType; }, "m sdf"},
        {"face not UTF-8", DescriptorForm::kXml,
         [](F f) {
             f.face =
                 "\"\xFF"
                 "a\"";
         },
         [](const BitmapFont& f) { return f.face; },
         "\"\xEF\xBF\xBD"
         "a\""},
        {"id not the index", DescriptorForm::kXml, [](F f) { f.glyphs[2].id = 5; },
         [](const BitmapFont& f) { return std::to_string(f.glyphs.at(2).id); }, "2"},
        {"table ends empty", DescriptorForm::kText, [](F f) { f.glyphs.resize(10); },
         [](const BitmapFont& f) { return std::to_string(f.glyphs.at(9).id); }, "9"},
        {"charsCountReal", DescriptorForm::kText, [](F f) { f.charsCountReal = 3; },
         [](const BitmapFont& f) { return std::to_string(f.charsCountReal); }, "2"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(FormName(testCase.form)) + ": " + testCase.name);
        BitmapFont font = SmallFont();
        testCase.change(font);
        const DescriptorWriting lossy = WriteDescriptor(font, testCase.form, WriteMode::kLossy);
        ASSERT_TRUE(lossy.written);
        EXPECT_FALSE(lossy.problems.empty());
        EXPECT_EQ(testCase.field(ReadBack(lossy.bytes, testCase.form)), testCase.readBack);
    }
}

// Many values of one kind are one warning, which names the first and counts the rest; a strict
// writing names each, up to kListedProblems, and counts them all.
TEST(DescriptorWriterLossy, OneWarningForEachKindOfLoss) {
    BitmapFont font = SmallFont();
    font.glyphs.resize(600);
    font.charsCountReal = 600;
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        font.glyphs[index].id = static_cast<int32_t>(index);
        font.glyphs[index].xadvance = 1;
    }
    for (size_t index = 10; index < 60; ++index) {
        font.glyphs[index].xoffset = -40000;
    }
    for (size_t index = 100; index < 530; ++index) {
        font.glyphs[index].x = -5;
    }
    const DescriptorWriting lossy =
        WriteDescriptor(font, DescriptorForm::kBinary, WriteMode::kLossy);
    ASSERT_EQ(lossy.problems.size(), 2u) << ProblemLines(lossy, WriteMode::kLossy);
    EXPECT_EQ(lossy.problemCount, 480);
    EXPECT_EQ(lossy.problems[0].count, 50);
    EXPECT_EQ(DescribeDescriptorProblem(lossy.problems[0], WriteMode::kLossy),
              "glyph 10 and 49 more: xoffset -40000 does not fit the binary form's signed 16 "
              "bits (-32768 to 32767); written as the nearest value it holds");
    EXPECT_EQ(DescribeDescriptorProblem(lossy.problems[1], WriteMode::kLossy),
              "glyph 100 and 429 more: x -5 does not fit the binary form's unsigned 16 bits "
              "(0 to 65535); written as the nearest value it holds");

    const DescriptorWriting strict = WriteDescriptor(font, DescriptorForm::kBinary);
    EXPECT_FALSE(strict.written);
    EXPECT_EQ(strict.problemCount, 480);
    ASSERT_EQ(strict.problems.size(), kListedProblems);
    EXPECT_EQ(strict.problems[0].glyph, 10);
    EXPECT_EQ(strict.problems[50].glyph, 100);
    EXPECT_EQ(strict.problems[50].field, "x");
}

// ---- Limits -----------------------------------------------------------------------------------

// The address space this process takes now, in bytes.
uint64_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Memory that runs out while a font is written is a problem of the writing, in either mode:
// nothing is written and the program goes on. Run in a child process whose address space is
// bounded a little above what it holds.
TEST(DescriptorWriterLimits, MemoryThatRunsOutIsAProblemOfTheWriting) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the bound leaves";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BitmapFont font;
        font.kernings.assign(6'000'000, KerningPair{-1000000, -1000000, -1000000});
        font.kerningsCountReal = static_cast<int32_t>(font.kernings.size());
        // The text form takes 54 bytes a pair, 324 MB in all.
        const rlimit bound = {AddressSpaceInUse() + (160u << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &bound) != 0) {
            _exit(2);
        }
        bool sound = true;
        for (const WriteMode mode : {WriteMode::kStrict, WriteMode::kLossy}) {
            const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kText, mode);
            sound = sound && !writing.written && writing.bytes.empty() &&
                    writing.problemCount == 1 && writing.problems.size() == 1 &&
                    writing.problems[0].field == "font";
        }
        _exit(sound ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the writing did not say so; 2: no bound";
#endif
}

}  // namespace
