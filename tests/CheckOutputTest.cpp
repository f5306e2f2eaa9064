// What glyphview --check prints: the lines, the cap of 100 per id, the JSON document read back
// with RapidJSON against the lines, --ignore, the text asked for, the coverage, and a large
// text font checked in slices on threads giving what one reading gives.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sstream>
#include <string>
#include <vector>

#include "CheckTestSupport.h"

namespace {

FontOutcome CheckText(const TempDir& dir, const std::string& text,
                      const CheckSettings& settings = {}, const TextReadPlan& plan = {}) {
    dir.Write("p.png", MakeCleanPage());
    return CheckPath(dir.Write("font.fnt", text).string(), settings, plan);
}

// The clean font with count more glyphs (ids from 200, lines 8 on) and a pair of amount 0 of
// each with 'A' after its own pair (lines 10 + count on).
std::string WithZeroPairs(int count) {
    std::string chars;
    std::string pairs;
    for (int at = 0; at < count; ++at) {
        const std::string id = std::to_string(200 + at);
        chars += "char id=" + id +
                 " x=2 y=2 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\n";
        pairs += "kerning first=" + id + " second=65 amount=0\n";
    }
    return Edited(kCleanFont,
                  {{"chars count=3", "chars count=" + std::to_string(count + 3)},
                   {"kernings count=1", chars + "kernings count=" + std::to_string(count + 1)},
                   {"amount=-1\n", "amount=-1\n" + pairs}});
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(CheckOutput, LinesAreWrittenAsCompilersWriteThem) {
    FontOutcome outcome;
    outcome.file = "dir/a.fnt";
    outcome.diagnostics = MakeDiagnostics(nullptr);
    Report(outcome.diagnostics, Finding::kTextTab, DiagnosticPlace{3, -1},
           [] { return std::string("a tab"); });
    Report(outcome.diagnostics, Finding::kGlyphOutsidePage, DiagnosticPlace{0, 40},
           [] { return std::string("outside"); });
    Report(outcome.diagnostics, Finding::kCoverage, DiagnosticPlace{},
           [] { return std::string("a block"); });
    EXPECT_EQ(TextReport(outcome),
              "dir/a.fnt:3: warning: a tab [text-tab]\n"
              "dir/a.fnt: byte 41: error: outside [glyph-outside-page]\n"
              "dir/a.fnt: note: a block [coverage]\n"
              "dir/a.fnt: 1 error, 1 warning\n");
    EXPECT_TRUE(FontFails(outcome, false));
}

// After 100 diagnostics of an id, one line counts the others; the totals count them all.
TEST(CheckOutput, EachIdShowsAHundredAndCountsTheRest) {
    TempDir dir;
    const FontOutcome outcome = CheckText(dir, WithZeroPairs(250));
    const std::vector<std::string> lines = LinesOf(TextReport(outcome));
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], outcome.file +
                            ":260: note: kerning pair U+00C8 '\xC3\x88', U+0041 'A' has an amount "
                            "of 0: it changes nothing [kerning-zero]");
    EXPECT_EQ(lines[99].substr(0, outcome.file.size() + 5), outcome.file + ":359:");
    EXPECT_EQ(lines[100], outcome.file + ": note: 150 more like these not shown [kerning-zero]");
    EXPECT_EQ(lines[101], outcome.file + ": 0 errors, 0 warnings");
    EXPECT_EQ(TotalsOf(outcome.diagnostics).notes, 250);
    EXPECT_FALSE(FontFails(outcome, true));
}

// The clean font with count more glyphs (ids from 200, lines 8 on), each line ending in tail.
std::string WithCharLines(int count, const std::string& tail) {
    std::string chars;
    for (int at = 0; at < count; ++at) {
        chars += "char id=" + std::to_string(200 + at) +
                 " x=2 y=2 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15" + tail +
                 "\n";
    }
    return Edited(kCleanFont, {{"chars count=3", "chars count=" + std::to_string(count + 3)},
                               {"kernings count=1", chars + "kernings count=1"}});
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// One finding over many records of one kind (Glyph Designer's letter= on every char line, a
// fraction in one key, a tab) is one diagnostic at its first place that counts the others, in
// one reading and in slices on threads alike; findings that differ keep a diagnostic each.
TEST(CheckOutput, OneFindingOverManyRecordsIsOneDiagnostic) {
    std::string text = WithCharLines(400, " letter=\"x\"");
    text = Replace(text, "xadvance=9 page=0 chnl=15 letter", "xadvance=9.5 page=0 chnl=15 letter");
    text = Edited(text, {{"id=300 x=2", "id=300 other=1 x=2"},
                         {"id=350 x=2", "id=350\tx=2"},
                         {"id=360 x=2", "id=360\tx=2"}});
    text += "glyphset a=1\nglyphset b=2\nglyphset c=3\n";
    TempDir dir;
    const FontOutcome whole = CheckText(dir, text);
    const std::string report = TextReport(whole);
    EXPECT_EQ(CountOf(report, "[text-unknown-key]"), 2u) << report;
    EXPECT_NE(report.find(":8: warning: letter is no key of a char line; it is skipped, and on 397 "
                          "more char lines [text-unknown-key]"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(":108: warning: other is no key of a char line; it is skipped "
                          "[text-unknown-key]"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(":8: warning: xadvance=9.5 has a fraction, which is dropped: it reads 9, "
                          "and on 397 more char lines [number-fraction]"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(":158: warning: a tab (column 12) is no field separator: the fields "
                          "around it are read as one, and on 1 more char line [text-tab]"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(":410: warning: a line of the unknown keyword \"glyphset\" is skipped, "
                          "and on 2 more such lines [text-unknown-line]"),
              std::string::npos)
        << report;
    EXPECT_EQ(TotalsOf(whole.diagnostics).warnings, 5);
    TextReadPlan plan;
    plan.wholeFileLimit = 1024;
    plan.sliceBytes = 1024;
    plan.threads = 4;
    const FontOutcome sliced = CheckText(dir, text, {}, plan);
    EXPECT_EQ(TextReport(sliced), report);
    EXPECT_EQ(TotalsOf(sliced.diagnostics).warnings, 5);
    // 150 different unknown keys: a hundred shown, the others counted.
    std::string keys = kCleanFont.data();
    for (int at = 0; at < 150; ++at) {
        keys += "char id=" + std::to_string(300 + at) + " key" + std::to_string(at) +
                "=1 x=2 y=2 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0\n";
    }
    const FontOutcome differing = CheckText(dir, keys);
    const std::string differingReport = TextReport(differing);
    EXPECT_EQ(
        CountOf(differingReport, "is no key of a char line; it is skipped [text-unknown-key]"),
        100u);
    EXPECT_NE(differingReport.find("warning: 50 more like these not shown [text-unknown-key]"),
              std::string::npos);
}

// A kerning amount under 1 reads 0 once its fraction is dropped: number-fraction says so, and
// kerning-zero, which is for amounts written as 0, says nothing, in the text and the XML form.
TEST(CheckOutput, AFractionThatLeavesNoKerningIsTheFractionsFindingAlone) {
    TempDir dir;
    const FontOutcome text = CheckText(dir, Edited(kCleanFont, {{"amount=-1", "amount=0.3125"}}));
    ASSERT_EQ(SeenOf(text.diagnostics), (std::vector<Seen>{{"number-fraction", 9, -1}}));
    EXPECT_EQ(text.diagnostics.shown[0].text,
              "amount=0.3125 has a fraction, which is dropped: it reads 0, so the pair changes "
              "nothing");
    // Many such pairs, and a few of amount 0, in one reading and in slices on threads.
    std::string many = Replace(WithZeroPairs(300), "amount=0\n", "amount=0.25\n");
    many = Edited(many, {{"first=210 second=65 amount=0.25", "first=210 second=65 amount=0"},
                         {"first=450 second=65 amount=0.25", "first=450 second=65 amount=0"}});
    TextReadPlan plan;
    plan.wholeFileLimit = 1024;
    plan.sliceBytes = 1024;
    plan.threads = 4;
    for (const TextReadPlan& reading : {TextReadPlan{}, plan}) {
        const FontOutcome outcome = CheckText(dir, many, {}, reading);
        EXPECT_EQ(SeenOf(outcome.diagnostics), (std::vector<Seen>{{"number-fraction", 310, -1},
                                                                  {"kerning-zero", 320, -1},
                                                                  {"kerning-zero", 560, -1}}))
            << TextReport(outcome);
        EXPECT_EQ(TotalsOf(outcome.diagnostics).notes, 2);
        EXPECT_EQ(TotalsOf(outcome.diagnostics).warnings, 1);
    }
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<font>\n"
        "<info face=\"T\" size=\"16\" unicode=\"1\"/>\n"
        "<common lineHeight=\"20\" base=\"16\" scaleW=\"32\" scaleH=\"32\" pages=\"1\" "
        "packed=\"0\" alphaChnl=\"0\" redChnl=\"4\" greenChnl=\"4\" blueChnl=\"4\"/>\n"
        "<pages><page id=\"0\" file=\"p.png\"/></pages>\n<chars count=\"2\">\n"
        "<char id=\"65\" x=\"2\" y=\"2\" width=\"8\" height=\"12\" xoffset=\"0\" yoffset=\"4\" "
        "xadvance=\"9\" page=\"0\" chnl=\"15\"/>\n"
        "<char id=\"66\" x=\"12\" y=\"2\" width=\"8\" height=\"12\" xoffset=\"0\" yoffset=\"4\" "
        "xadvance=\"9\" page=\"0\" chnl=\"15\"/>\n</chars>\n<kernings count=\"3\">\n"
        "<kerning first=\"65\" second=\"66\" amount=\"0.3125\"/>\n"
        "<kerning first=\"66\" second=\"65\" amount=\"0\"/>\n"
        "<kerning first=\"65\" second=\"65\" amount=\"-0.5\"/>\n</kernings>\n</font>\n";
    dir.Write("p.png", MakeCleanPage());
    const FontOutcome fromXml = CheckPath(dir.Write("font.xml", xml).string());
    EXPECT_EQ(SeenOf(fromXml.diagnostics),
              (std::vector<Seen>{{"number-fraction", 11, -1}, {"kerning-zero", 12, -1}}))
        << TextReport(fromXml);
}

TEST(CheckOutput, IgnoredIdsAreNeitherShownNorCounted) {
    TempDir dir;
    CheckSettings settings;
    settings.filter.ignored[static_cast<size_t>(Finding::kKerningZero)] = true;
    const std::string text = Edited(WithZeroPairs(3), {{"chars count=6", "chars count=9"}});
    const FontOutcome outcome = CheckText(dir, text, settings);
    EXPECT_EQ(SeenOf(outcome.diagnostics), (std::vector<Seen>{{"count-chars", 4, -1}}));
    EXPECT_EQ(TotalsOf(outcome.diagnostics).warnings, 1);
    EXPECT_EQ(TotalsOf(outcome.diagnostics).notes, 0);
    EXPECT_FALSE(FontFails(outcome, false));
    EXPECT_TRUE(FontFails(outcome, true));
}

// A large text font read in slices on threads gives the diagnostics, in order, and the counts
// that one reading in order gives.
TEST(CheckOutput, SlicesOnThreadsGiveWhatOneReadingGives) {
    std::string text = WithZeroPairs(400);
    text += "unknown line=1\n";
    text = Edited(text, {{"id=65 x=2", "id=65 x=2 x=2"},
                         {"kerning first=300", "kerning\tfirst=300"},
                         {"first=350 second=65 amount=0\n", "first=350 second=65 amount=0\r\n"}});
    TempDir dir;
    const FontOutcome whole = CheckText(dir, text);
    TextReadPlan plan;
    plan.wholeFileLimit = 1024;
    plan.sliceBytes = 1024;
    plan.threads = 4;
    const FontOutcome sliced = CheckText(dir, text, {}, plan);
    EXPECT_EQ(SeenOf(sliced.diagnostics), SeenOf(whole.diagnostics));
    EXPECT_EQ(TextReport(sliced), TextReport(whole));
    const std::vector<std::string> lines = LinesOf(TextReport(whole));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[0].find(":6: warning: x is given twice"), std::string::npos) << lines[0];
    EXPECT_NE(TextReport(whole).find(":510: warning: a tab (column 8)"), std::string::npos);
    EXPECT_NE(TextReport(whole).find(":560: note: 1 of 810 lines end in CR LF"), std::string::npos);
    EXPECT_NE(TextReport(whole).find(":810: warning: a line of the unknown keyword"),
              std::string::npos);
}

// The JSON document read back: every diagnostic's file, place, level, id and text as the lines
// show them, the unshown counts, the totals, and a font that could not be checked.
TEST(CheckOutput, JsonHoldsWhatTheLinesShow) {
    TempDir dir;
    std::vector<FontOutcome> outcomes;
    outcomes.push_back(CheckText(dir, Edited(WithZeroPairs(120), {{"base=16", "base=21"}})));
    FontOutcome unchecked;
    unchecked.file = "gone\x01.fnt";
    unchecked.unchecked = "cannot open: No such file or directory";
    outcomes.push_back(unchecked);
    const std::string json = JsonReport(outcomes);
    ASSERT_TRUE(json.ends_with("}\n"));
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    ASSERT_FALSE(document.HasParseError()) << json;
    const auto& fonts = document["fonts"].GetArray();
    ASSERT_EQ(fonts.Size(), 2u);
    const auto& font = fonts[0];
    EXPECT_EQ(std::string(font["file"].GetString()), outcomes[0].file);
    EXPECT_EQ(std::string(font["form"].GetString()), "text");
    EXPECT_EQ(font["errors"].GetInt64(), 0);
    EXPECT_EQ(font["warnings"].GetInt64(), 1);
    EXPECT_EQ(font["notes"].GetInt64(), 120);
    // Each diagnostic, put back into its line, is the line of the text output.
    const std::vector<std::string> lines = LinesOf(TextReport(outcomes[0]));
    const auto& diagnostics = font["diagnostics"].GetArray();
    ASSERT_EQ(diagnostics.Size(), 101u);
    for (rapidjson::SizeType at = 0; at < diagnostics.Size(); ++at) {
        const auto& diagnostic = diagnostics[at];
        std::string line = diagnostic["file"].GetString();
        if (diagnostic.HasMember("line")) {
            line += ":" + std::to_string(diagnostic["line"].GetInt64());
        }
        EXPECT_FALSE(diagnostic.HasMember("byte"));
        line += std::string(": ") + diagnostic["level"].GetString() + ": " +
                diagnostic["text"].GetString() + " [" + diagnostic["id"].GetString() + "]";
        EXPECT_EQ(line, lines[at]);
    }
    const auto& unshown = font["unshown"].GetArray();
    ASSERT_EQ(unshown.Size(), 1u);
    EXPECT_EQ(std::string(unshown[0]["id"].GetString()), "kerning-zero");
    EXPECT_EQ(std::string(unshown[0]["level"].GetString()), "note");
    EXPECT_EQ(unshown[0]["count"].GetInt64(), 20);
    EXPECT_EQ(std::string(fonts[1]["file"].GetString()), "gone\\x01.fnt");
    EXPECT_EQ(std::string(fonts[1]["unchecked"].GetString()), unchecked.unchecked);
    EXPECT_FALSE(fonts[1].HasMember("diagnostics"));
}

TEST(CheckOutput, BinaryPlacesAreBytesInJson) {
    FontOutcome outcome;
    outcome.file = "a.fnt";
    outcome.form = DescriptorForm::kBinary;
    outcome.diagnostics = MakeDiagnostics(nullptr);
    Report(outcome.diagnostics, Finding::kKerningZero, DiagnosticPlace{0, 0},
           [] { return std::string("zero"); });
    rapidjson::Document document;
    const std::string json = JsonReport({outcome});
    document.Parse(json.c_str(), json.size());
    const auto& diagnostic = document["fonts"][0]["diagnostics"][0];
    // Counted from 1, as the text lines count it: the byte at offset 0 is byte 1.
    EXPECT_EQ(diagnostic["byte"].GetInt64(), 1);
    EXPECT_FALSE(diagnostic.HasMember("line"));
    EXPECT_EQ(std::string(document["fonts"][0]["form"].GetString()), "binary");
}

// Each code point of the text without a glyph once, with its uses, in the order of first use;
// line ends and tabs are not looked up (the layout moves for them), other controls are, and a
// text that is no UTF-8 is refused at its first bad byte.
TEST(CheckOutput, TheTextAskedForNamesEachMissingCodePointOnce) {
    CheckSettings settings;
    int64_t badByte = -1;
    ASSERT_TRUE(
        AddTextCodePoints("AB\xC3\xBC\xC3\xBC\n\xF0\x9F\x98\x80 C", settings.text, badByte));
    ASSERT_TRUE(AddTextCodePoints("C\t\r\x01\x7F", settings.text, badByte));
    TempDir dir;
    const FontOutcome outcome = CheckText(dir, std::string(kCleanFont), settings);
    std::vector<std::string> texts;
    for (const Diagnostic& diagnostic : outcome.diagnostics.shown) {
        EXPECT_EQ(diagnostic.finding, Finding::kMissingGlyph);
        texts.push_back(diagnostic.text);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"U+00FC '\xC3\xBC' has no glyph, used 2 times",
                                        "U+1F600 '\xF0\x9F\x98\x80' has no glyph, used 1 time",
                                        "U+0043 'C' has no glyph, used 2 times",
                                        "U+0001 has no glyph, used 1 time",
                                        "U+007F has no glyph, used 1 time"}));
    std::vector<TextCodePoint> codePoints;
    EXPECT_FALSE(AddTextCodePoints("ok\xC3", codePoints, badByte));
    EXPECT_EQ(badByte, 2);
    EXPECT_FALSE(AddTextCodePoints("\xED\xA0\x80", codePoints, badByte));  // A surrogate.
    EXPECT_EQ(badByte, 0);
}

// The coverage of each block the font touches, from ICU: the glyphs in it and the graphic
// characters it assigns (letters, marks, numbers, punctuation, symbols and spaces); glyphs at
// controls, formats and unassigned code points are counted apart.
TEST(CheckOutput, CoverageNamesEachBlockWithItsGraphicCharacters) {
    const std::string glyphLine =
        " x=0 y=0 width=0 height=0 xoffset=0 yoffset=16 xadvance=5 "
        "page=0 chnl=15\n";
    const struct {
        const char* name;
        std::vector<int32_t> ids;  // Besides 'A', 'B' and the space.
        std::vector<std::string> texts;
    } cases[] = {
        {"three blocks, one glyph unassigned",
         {1025, 888},
         {"Basic Latin (U+0000-U+007F): 3 of its 95 graphic characters have a glyph",
          // U+0378 is unassigned in Greek and Coptic, whose 144 code points Unicode 15 assigns
          // 135 of, all of them graphic.
          "Greek And Coptic (U+0370-U+03FF): 0 of its 135 graphic characters have a glyph, and 1 "
          "glyph is at code points that are no graphic character (unassigned, controls, "
          "formats, private use)",
          "Cyrillic (U+0400-U+04FF): 1 of its 256 graphic characters has a glyph"}},
        {"a control and a format character",
         {0x7F, 0x09, 0x200B, 0x2010},
         {"Basic Latin (U+0000-U+007F): 3 of its 95 graphic characters have a glyph, and 2 "
          "glyphs are at code points that are no graphic character (unassigned, controls, "
          "formats, private use)",
          // General Punctuation assigns 111 of its 112 code points; 25 of them are formats
          // (U+200B-U+200F, U+202A-U+202E, U+2060-U+2064, U+2066-U+206F).
          "General Punctuation (U+2000-U+206F): 1 of its 86 graphic characters has a glyph, and 1 "
          "glyph is at code points that are no graphic character (unassigned, controls, formats, "
          "private use)"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string added;
        for (const int32_t id : testCase.ids) {
            added += "char id=" + std::to_string(id) + glyphLine;
        }
        const std::string text =
            Edited(kCleanFont,
                   {{"chars count=3", "chars count=" + std::to_string(3 + testCase.ids.size())},
                    {"char id=32", added + "char id=32"}});
        CheckSettings settings;
        settings.coverage = true;
        settings.filter.ignored[static_cast<size_t>(Finding::kGlyphEmpty)] = true;
        TempDir dir;
        const FontOutcome outcome = CheckText(dir, text, settings);
        std::vector<std::string> texts;
        for (const Diagnostic& diagnostic : outcome.diagnostics.shown) {
            EXPECT_EQ(diagnostic.finding, Finding::kCoverage);
            texts.push_back(diagnostic.text);
        }
        EXPECT_EQ(texts, testCase.texts);
    }
}

// A font of the whole of printable ASCII covers Basic Latin whole: its controls are nothing to
// draw.
TEST(CheckOutput, PrintableAsciiCoversBasicLatin) {
    std::string text =
        "common lineHeight=20 base=16 scaleW=32 scaleH=32 pages=1\npage id=0 file=\"p.png\"\n";
    for (int32_t id = 0x20; id <= 0x7E; ++id) {
        text += "char id=" + std::to_string(id) +
                " x=0 y=0 width=0 height=0 xoffset=0 yoffset=16 xadvance=5 page=0 chnl=15\n";
    }
    CheckSettings settings;
    settings.coverage = true;
    for (const FindingKind& kind : FindingKinds()) {
        settings.filter.ignored[static_cast<size_t>(kind.finding)] =
            kind.finding != Finding::kCoverage;
    }
    TempDir dir;
    const FontOutcome outcome = CheckText(dir, text, settings);
    ASSERT_EQ(outcome.diagnostics.shown.size(), 1u);
    EXPECT_EQ(outcome.diagnostics.shown[0].text,
              "Basic Latin (U+0000-U+007F): 95 of its 95 graphic characters have a glyph");
}

// In a descriptor of one line (XML and JSON as tools write them) the line alone tells nothing:
// each diagnostic of a record carries the column its record stands at, in the text output
// (FILE:LINE:COLUMN) and as the JSON document's column. The text form gives none.
TEST(CheckOutput, DiagnosticsOfOneLineXmlAndJsonCarryTheirRecordsColumns) {
    const struct {
        const char* name;
        std::string text;
        std::string firstRecord;  // Where the glyph 'A' is given, and where it ends.
        std::string firstEnd;
        std::string secondRecord;  // The same for 'B'.
        std::string secondEnd;
    } cases[] = {
        {"XML",
         "<font><common lineHeight=\"10\" scaleW=\"32\" scaleH=\"32\" pages=\"1\"/><pages><page "
         "id=\"0\" file=\"p.png\"/></pages><chars count=\"2\"><char id=\"65\" x=\"40\" y=\"0\" "
         "width=\"4\" height=\"4\"/><char id=\"66\" x=\"50\" y=\"0\" width=\"4\" "
         "height=\"4\"/></chars></font>",
         "<char id=\"65\"", "/>", "<char id=\"66\"", "/>"},
        {"JSON",
         "{\"common\":{\"lineHeight\":10,\"scaleW\":32,\"scaleH\":32,\"pages\":1},\"pages\":"
         "[\"p.png\"],\"chars\":[{\"id\":65,\"x\":40,\"y\":0,\"width\":4,\"height\":4},{\"id\":66,"
         "\"x\":50,\"y\":0,\"width\":4,\"height\":4}]}",
         "{\"id\":65", "}", "{\"id\":66", "}"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDir dir;
        CheckSettings settings;
        const FontOutcome outcome = CheckText(dir, testCase.text, settings);
        std::vector<int64_t> columns;
        for (const Diagnostic& diagnostic : outcome.diagnostics.shown) {
            if (diagnostic.finding == Finding::kGlyphOutsidePage) {
                EXPECT_EQ(diagnostic.place.line, 1);
                columns.push_back(diagnostic.place.column);
            }
        }
        ASSERT_EQ(columns.size(), 2u) << TextReport(outcome);
        const auto within = [&](int64_t column, const std::string& record, const std::string& end) {
            const size_t start = testCase.text.find(record);
            const size_t stop = testCase.text.find(end, start) + end.size();
            return column >= static_cast<int64_t>(start) + 1 &&
                   column <= static_cast<int64_t>(stop);
        };
        EXPECT_TRUE(within(columns[0], testCase.firstRecord, testCase.firstEnd)) << columns[0];
        EXPECT_TRUE(within(columns[1], testCase.secondRecord, testCase.secondEnd)) << columns[1];
        const std::string prefix = outcome.file + ":1:" + std::to_string(columns[0]) + ": error: ";
        EXPECT_NE(TextReport(outcome).find(prefix + "glyph U+0041"), std::string::npos)
            << TextReport(outcome);
        const std::string document = JsonReport({outcome});
        EXPECT_NE(document.find("\"line\":1,\"column\":" + std::to_string(columns[1]) +
                                ",\"level\":\"error\",\"id\":\"glyph-outside-page\""),
                  std::string::npos)
            << document;
    }
    // The text form's lines have no column.
    TempDir dir;
    const FontOutcome text =
        CheckText(dir, Edited(kCleanFont, {{"id=65 x=2", "id=65 x=30"}}), CheckSettings{});
    ASSERT_FALSE(text.diagnostics.shown.empty());
    EXPECT_EQ(text.diagnostics.shown[0].place.column, 0);
    EXPECT_EQ(JsonReport({text}).find("\"column\""), std::string::npos);
}

}  // namespace
