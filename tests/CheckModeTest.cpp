// glyphview --check on small fonts, each with one fault planted in a clean one: exactly the
// diagnostics it gives (id, level, place), the same fault in every form that can hold it, and
// clean fonts that give none.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CheckTestSupport.h"
#include "check/rules/FontChecks.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"

namespace fs = std::filesystem;

namespace {

// A diagnostic a case expects: its id, the level that id has, and its line (0: the whole font).
struct Expected {
    std::string id;
    std::string level;
    int64_t line = 0;
};

struct PlantedFault {
    std::string name;
    std::vector<std::pair<std::string, std::string>> edits;
    std::vector<Expected> expected;
    PageLook page = PageLook::kClean;
};

// Writes the font and its page (and a second page pp.png, for the cases that name it) into the
// folder and checks it.
FontOutcome CheckFont(const TempDir& dir, const std::string& text, PageLook page = PageLook::kClean,
                      const CheckSettings& settings = {}) {
    dir.Write("p.png", MakeCleanPage(page));
    dir.Write("pp.png", MakeCleanPage(page));
    return CheckPath(dir.Write("font.fnt", text).string(), settings);
}

void ExpectDiagnostics(const FontOutcome& outcome, const std::vector<Expected>& expected) {
    std::vector<Seen> wanted;
    for (const Expected& diagnostic : expected) {
        wanted.push_back(Seen{diagnostic.id, diagnostic.line, -1});
        const FindingKind* kind = FindKind(diagnostic.id);
        ASSERT_NE(kind, nullptr) << diagnostic.id;
        EXPECT_EQ(LevelName(kind->level), diagnostic.level) << diagnostic.id;
    }
    EXPECT_EQ(SeenOf(outcome.diagnostics), wanted) << TextReport(outcome);
}

const PlantedFault kPlantedFaults[] = {
    // What the text reader tolerates.
    {"byte-order mark", {{"info", "\xEF\xBB\xBFinfo"}}, {{"text-bom", "warning", 1}}},
    {"CR LF", {{"chars count=3\n", "chars count=3\r\n"}}, {{"text-crlf", "note", 4}}},
    {"tab between fields", {{" x=2 y=2", "\tx=2 y=2"}}, {{"text-tab", "warning", 6}}},
    {"unknown line",
     {{"kernings count", "glyph size=3\nkernings count"}},
     {{"text-unknown-line", "warning", 8}}},
    {"unknown key", {{"id=65 x=2", "id=65 zz=1 x=2"}}, {{"text-unknown-key", "warning", 6}}},
    {"key given twice", {{"id=65 x=2", "id=65 x=3 x=2"}}, {{"text-repeated-key", "warning", 6}}},
    {"missing space", {{"id=65 x=2", "id=65x=2"}}, {{"text-missing-space", "error", 6}}},
    {"unclosed quote", {{"file=\"p.png\"", "file=\"p.png"}}, {{"text-unclosed-quote", "error", 3}}},
    // Glyph Designer's quote glyph: the quote left open ends the line, which reads as it stands.
    {"letter of the quote glyph last",
     {{"xadvance=9 page=0 chnl=15\nchar id=66",
       "xadvance=9 page=0 chnl=15 letter=\"\"\"\nchar id=66"}},
     {{"text-unknown-key", "warning", 6}}},
    {"letter of the quote glyph before another field",
     {{"xadvance=9 page=0 chnl=15\nchar id=66",
       "xadvance=9 letter=\"\"\" page=0 chnl=15\nchar id=66"}},
     {{"text-unclosed-quote", "error", 6}}},
    {"fraction",
     {{"xadvance=9 page=0 chnl=15\nchar id=66",
       "xadvance=9.7 page=0 chnl=15\nchar "
       "id=66"}},
     {{"number-fraction", "warning", 6}}},
    {"junk suffix", {{"yoffset=4", "yoffset=4px"}}, {{"number-suffix", "warning", 6}}},
    {"second equals sign", {{"yoffset=4", "yoffset=4=5"}}, {{"number-suffix", "warning", 6}}},
    // Counts.
    {"chars count", {{"chars count=3", "chars count=4"}}, {{"count-chars", "warning", 4}}},
    {"kernings count",
     {{"kernings count=1", "kernings count=0"}},
     {{"count-kernings", "warning", 8}}},
    {"pages", {{"pages=1", "pages=2"}}, {{"count-pages", "warning", 2}}},
    {"page id with a gap",
     {{"pages=1", "pages=2"},
      {"page id=0 file=\"p.png\"",
       "page id=0 file=\"p.png\"\npage id=2 "
       "file=\"p.png\""}},
     {{"page-ids", "warning", 4}}},
    // Glyphs.
    {"glyph given twice",
     {{"char id=66", "char id=65"}, {"second=66", "second=65"}},
     {{"glyph-repeated", "warning", 7}}},
    {"id above U+10FFFF",
     {{"char id=66", "char id=1114112"}, {"second=66", "second=65"}},
     {{"glyph-id-range", "error", 7}}},
    {"id below 0",
     {{"char id=66", "char id=-5"}, {"second=66", "second=65"}},
     {{"glyph-id-range", "error", 7}}},
    {"BMFont's invalid-character glyph",
     {{"char id=66", "char id=-1"}, {"second=66", "second=65"}},
     {{"glyph-invalid-char", "note", 7}}},
    {"page without a record",
     {{"xadvance=9 page=0 chnl=15\nkernings",
       "xadvance=9 page=3 "
       "chnl=15\nkernings"}},
     {{"glyph-page-missing", "error", 7}}},
    {"no page record at all",
     {{"page id=0 file=\"p.png\"\n", ""}, {"pages=1", "pages=0"}},
     {{"glyph-page-missing", "error", 0}}},
    {"outside its page", {{"id=66 x=12", "id=66 x=28"}}, {{"glyph-outside-page", "error", 7}}},
    {"outside scaleW x scaleH without the page",
     {{"id=66 x=12", "id=66 x=28"}, {"file=\"p.png\"", "file=\"absent.png\""}},
     {{"page-missing", "error", 3}, {"glyph-outside-page", "error", 7}}},
    {"zero-size letter",
     {{"id=66 x=12 y=2 width=8 height=12", "id=66 x=12 y=2 width=0 height=0"}},
     {{"glyph-empty", "warning", 7}}},
    {"id above 255 without unicode",
     {{"unicode=1", "unicode=0"}, {"char id=66", "char id=300"}, {"second=66", "second=300"}},
     {{"glyph-above-255", "warning", 1}}},
    {"id above 255 without a unicode key",
     {{" unicode=1", ""}, {"char id=66", "char id=300"}, {"second=66", "second=300"}},
     {{"glyph-above-255", "warning", 1}}},
    // Kerning.
    {"pair given twice",
     {{"kernings count=1", "kernings count=2"},
      {"amount=-1\n",
       "amount=-1\nkerning first=65 "
       "second=66 amount=-2\n"}},
     {{"kerning-repeated", "warning", 10}}},
    {"pair of no glyph", {{"second=66", "second=67"}}, {{"kerning-no-glyph", "warning", 9}}},
    {"amount of 0", {{"amount=-1", "amount=0"}}, {{"kerning-zero", "note", 9}}},
    // Metrics.
    {"base below the line", {{"base=16", "base=21"}}, {{"base-above-line", "warning", 2}}},
    {"lineHeight 0", {{"lineHeight=20", "lineHeight=0"}}, {{"line-height-zero", "error", 2}}},
    {"negative size", {{"size=16", "size=-16"}}, {{"size-negative", "note", 1}}},
    {"glyph above the line",
     {{"xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\nchar id=66",
       "xoffset=0 yoffset=-3 xadvance=9 page=0 chnl=15\nchar id=66"}},
     {{"glyph-above-line", "warning", 6}}},
    {"glyph below lineHeight",
     {{"xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\nchar id=66",
       "xoffset=0 yoffset=14 xadvance=9 page=0 chnl=15\nchar id=66"}},
     {{"glyph-below-line", "warning", 6}}},
    // The ink, not the padded rectangle, is what reaches above or below the line; a glyph of no
    // ink reaches nowhere. Without its page the rectangle is all there is to measure.
    {"padded rectangle above the line, its ink within it",
     {{"id=65 x=2 y=2 width=8 height=12 xoffset=0 yoffset=4",
       "id=65 x=2 y=0 width=8 height=14 xoffset=0 yoffset=-2"}},
     {}},
    {"padded rectangle above the line, its page absent",
     {{"id=65 x=2 y=2 width=8 height=12 xoffset=0 yoffset=4",
       "id=65 x=2 y=0 width=8 height=14 xoffset=0 yoffset=-2"},
      {"file=\"p.png\"", "file=\"absent.png\""}},
     {{"page-missing", "error", 3}, {"glyph-above-line", "warning", 6}}},
    {"glyph without ink far below the line",
     {{"id=66 x=12 y=2 width=8 height=12 xoffset=0 yoffset=4",
       "id=66 x=22 y=16 width=8 height=12 xoffset=0 yoffset=30"}},
     {}},
    // Pages.
    {"page not beside the descriptor",
     {{"file=\"p.png\"", "file=\"absent.png\""}},
     {{"page-missing", "error", 3}}},
    {"page that names no file", {{"file=\"p.png\"", "file=\"\""}}, {{"page-missing", "error", 3}}},
    {"page that does not decode",
     {{"file=\"p.png\"", "file=\"font.fnt\""}},
     {{"page-undecodable", "error", 3}}},
    {"page of another size",
     {{"scaleW=32 scaleH=32", "scaleW=64 scaleH=32"}},
     {{"page-size", "error", 3}}},
    {"no page size: the page is taken at its own size",
     {{"scaleW=32 scaleH=32 ", ""}},
     {{"page-size-missing", "note", 2}}},
    {"glyphs in the alpha of a page without one",
     {},
     {{"page-channels", "error", 3}},
     PageLook::kRgb},
    {"colour channels that differ on a grey page",
     {{"redChnl=4", "redChnl=0"}},
     {{"page-channels", "error", 3}}},
    {"packed glyphs in colours of a grey page",
     {{"packed=0", "packed=1"},
      {"page=0 chnl=15\nchar id=66", "page=0 chnl=1\nchar id=66"},
      {"page=0 chnl=15\nkernings", "page=0 chnl=2\nkernings"}},
     {{"page-channels", "error", 3}}},
    {"page names of unequal lengths",
     {{"pages=1", "pages=2"}, {"file=\"p.png\"\n", "file=\"p.png\"\npage id=1 file=\"pp.png\"\n"}},
     {{"page-name-lengths", "warning", 0}}},
    {"black transparent texels around white glyphs",
     {},
     {{"page-fringe", "warning", 3}},
     PageLook::kBlackFringes},
    {"black transparent texels around faint glyph edges", {}, {}, PageLook::kFaintFringes},
    {"premultiplied page", {}, {{"page-premultiplied", "warning", 3}}, PageLook::kPremultiplied},
    {"distance field whose colours fade with it",
     {{"amount=-1\n", "amount=-1\ndistanceField fieldType=sdf distanceRange=4\n"}},
     {},
     PageLook::kPremultiplied},
    // Distance fields.
    {"distance field without pages",
     {{"page id=0 file=\"p.png\"\n", ""},
      {"pages=1", "pages=0"},
      {"amount=-1\n", "amount=-1\ndistanceField fieldType=msdf distanceRange=4\n"}},
     {{"glyph-page-missing", "error", 0}, {"distance-field-no-pages", "error", 9}}},
    {"page that looks like a distance field the font does not declare",
     {},
     {{"distance-field-undeclared", "note", 3}},
     PageLook::kDistanceField},
    {"distance field stored inverted",
     {{"amount=-1\n", "amount=-1\ndistanceField fieldType=sdf distanceRange=4\n"}},
     {{"distance-field-inverted", "note", 3}},
     PageLook::kInvertedField},
    {"distance range of 0",
     {{"amount=-1\n", "amount=-1\ndistanceField fieldType=sdf distanceRange=0\n"}},
     {{"distance-field-range", "error", 10}}},
};

TEST(CheckFonts, EachPlantedFaultGivesExactlyItsDiagnostics) {
    for (const PlantedFault& fault : kPlantedFaults) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        ExpectDiagnostics(CheckFont(dir, Edited(kCleanFont, fault.edits), fault.page),
                          fault.expected);
    }
}

// Every id of the table but the engines' (their own tests plant those) is planted by some case
// above, by the tests of the forms' faults and of a line too long here, or by those of the text
// asked for and the coverage (CheckOutputTest). A file that changes while it is checked and
// memory that runs out are not planted here.
TEST(CheckFonts, TheCasesPlantEveryKindOfFinding) {
    std::vector<std::string> planted = {"xml-fault",     "binary-fault",  "json-fault",
                                        "line-too-long", "missing-glyph", "coverage"};
    planted.insert(planted.end(), {"file-changed", "out-of-memory"});  // Not planted.
    for (const PlantedFault& fault : kPlantedFaults) {
        for (const Expected& expected : fault.expected) {
            planted.push_back(expected.id);
        }
    }
    for (const FindingKind& kind : FindingKinds()) {
        if (IsEngineFinding(kind.finding)) {
            continue;
        }
        EXPECT_NE(std::find(planted.begin(), planted.end(), kind.id), planted.end()) << kind.id;
    }
}

// glyph-above-255 says whether the font gives unicode=0 or no unicode key at all.
TEST(CheckFonts, IdsAbove255SayWhetherUnicodeIsZeroOrAbsent) {
    const std::vector<std::pair<std::string, std::string>> above = {{"char id=66", "char id=300"},
                                                                    {"second=66", "second=300"}};
    for (const auto& [edit, said] :
         {std::pair{std::string("unicode=0"), std::string("unicode is 0, so ids")},
          std::pair{std::string(""), std::string("unicode is not given, so ids")}}) {
        SCOPED_TRACE(said);
        std::vector<std::pair<std::string, std::string>> edits = above;
        edits.emplace_back(edit.empty() ? " unicode=1" : "unicode=1", edit);
        TempDir dir;
        const FontOutcome outcome = CheckFont(dir, Edited(kCleanFont, edits));
        ASSERT_EQ(outcome.diagnostics.shown.size(), 1u) << TextReport(outcome);
        EXPECT_TRUE(outcome.diagnostics.shown[0].text.starts_with(said))
            << outcome.diagnostics.shown[0].text;
    }
}

TEST(CheckFonts, TheCleanFontAndTheSampleGiveNoDiagnostic) {
    TempDir dir;
    const FontOutcome clean = CheckFont(dir, std::string(kCleanFont));
    EXPECT_EQ(SeenOf(clean.diagnostics), std::vector<Seen>{}) << TextReport(clean);
    EXPECT_EQ(TextReport(clean), clean.file + ": 0 errors, 0 warnings\n");
    const FontOutcome sample =
        CheckPath((fs::path(GLYPHVIEW_SOURCE_DIR) / "sample" / "bmfont_vegur.fnt").string());
    EXPECT_EQ(SeenOf(sample.diagnostics), std::vector<Seen>{}) << TextReport(sample);
}

// The faults the records carry, written by the library's writers in the other forms: the same
// ids and texts, placed at a line of XML and JSON and a byte of the binary form.
TEST(CheckFonts, TheSameFaultGivesTheSameDiagnosticInEveryForm) {
    const std::vector<std::string> carried = {"outside its page",
                                              "zero-size letter",
                                              "page without a record",
                                              "pair of no glyph",
                                              "amount of 0",
                                              "base below the line",
                                              "lineHeight 0",
                                              "glyph above the line",
                                              "glyph below lineHeight",
                                              "page of another size",
                                              "page not beside the descriptor",
                                              "distance range of 0"};
    for (const PlantedFault& fault : kPlantedFaults) {
        if (std::find(carried.begin(), carried.end(), fault.name) == carried.end()) {
            continue;
        }
        SCOPED_TRACE(fault.name);
        const std::string text = Edited(kCleanFont, fault.edits);
        TempDir dir;
        const FontOutcome fromText = CheckFont(dir, text, fault.page);
        BitmapFont font;
        ReadDescriptorText(font, text);
        int formsChecked = 0;
        for (const DescriptorForm form :
             {DescriptorForm::kXml, DescriptorForm::kBinary, DescriptorForm::kJson}) {
            SCOPED_TRACE(DescriptorFormName(form));
            const DescriptorWriting writing = WriteDescriptor(font, form);
            if (!writing.written) {
                continue;  // The form cannot hold the fault.
            }
            ++formsChecked;
            const FontOutcome outcome = CheckFont(dir, writing.bytes, fault.page);
            EXPECT_EQ(outcome.form, form);
            ASSERT_EQ(outcome.diagnostics.shown.size(), fromText.diagnostics.shown.size())
                << TextReport(outcome);
            for (size_t at = 0; at < outcome.diagnostics.shown.size(); ++at) {
                const Diagnostic& diagnostic = outcome.diagnostics.shown[at];
                const Diagnostic& textual = fromText.diagnostics.shown[at];
                EXPECT_EQ(diagnostic.finding, textual.finding);
                EXPECT_EQ(diagnostic.text, textual.text);
                const bool placed = textual.place.line > 0;
                if (form == DescriptorForm::kBinary) {
                    EXPECT_EQ(diagnostic.place.byte >= 0, placed) << TextReport(outcome);
                } else {
                    EXPECT_EQ(diagnostic.place.line > 0, placed) << TextReport(outcome);
                }
            }
        }
        EXPECT_GE(formsChecked, 1);
    }
}

// The line of the first line of the bytes that holds the needle, from 1; 0 for none.
int64_t LineHolding(const std::string& bytes, const std::string& needle) {
    const size_t at = bytes.find(needle);
    return at == std::string::npos ? 0 : 1 + std::count(bytes.begin(), bytes.begin() + at, '\n');
}

// A glyph's diagnostic points at its own record: the line that holds its id in XML and JSON,
// the byte where its record starts in the binary form (its id, x and y as the form packs them).
TEST(CheckFonts, DiagnosticsPointAtTheRecordInEveryForm) {
    const std::string text = Edited(kCleanFont, {{"id=66 x=12", "id=66 x=28"}});
    BitmapFont font;
    ReadDescriptorText(font, text);
    TempDir dir;
    const std::string binaryRecord("\x42\0\0\0\x1C\0\x02\0", 8);
    const struct {
        DescriptorForm form;
        std::string needle;
    } cases[] = {
        {DescriptorForm::kXml, "id=\"66\""},
        {DescriptorForm::kJson, "\"id\":66"},
        {DescriptorForm::kBinary, binaryRecord},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(DescriptorFormName(testCase.form));
        const DescriptorWriting writing = WriteDescriptor(font, testCase.form);
        ASSERT_TRUE(writing.written);
        const FontOutcome outcome = CheckFont(dir, writing.bytes);
        ASSERT_EQ(outcome.diagnostics.shown.size(), 1u) << TextReport(outcome);
        const DiagnosticPlace place = outcome.diagnostics.shown[0].place;
        std::string bytes = writing.bytes;
        bytes.erase(std::remove(bytes.begin(), bytes.end(), ' '), bytes.end());
        if (testCase.form == DescriptorForm::kBinary) {
            EXPECT_EQ(place.byte, static_cast<int64_t>(writing.bytes.find(testCase.needle)));
        } else {
            EXPECT_EQ(place.line, LineHolding(bytes, testCase.needle)) << writing.bytes;
        }
    }
}

// The faults of the forms themselves, at the place of the fault; what was read before it is
// still checked.
TEST(CheckFonts, FaultsOfTheFormsAreErrorsAtTheirPlace) {
    BitmapFont font;
    ReadDescriptorText(font, std::string(kCleanFont));
    const std::string xml = WriteDescriptor(font, DescriptorForm::kXml).bytes;
    const std::string json = WriteDescriptor(font, DescriptorForm::kJson).bytes;
    const std::string binary = WriteDescriptor(font, DescriptorForm::kBinary).bytes;
    const size_t charsEnd = xml.find("</chars>");
    ASSERT_NE(charsEnd, std::string::npos);
    const std::string brokenXml = xml.substr(0, charsEnd) + "</charz>" + xml.substr(charsEnd + 8);
    const size_t lastBrace = json.rfind('}');
    ASSERT_NE(lastBrace, std::string::npos);
    const std::string brokenJson = json.substr(0, lastBrace);
    TempDir dir;
    const FontOutcome xmlOutcome = CheckFont(dir, brokenXml);
    ASSERT_EQ(SeenOf(xmlOutcome.diagnostics).size(), 1u) << TextReport(xmlOutcome);
    EXPECT_EQ(SeenOf(xmlOutcome.diagnostics)[0],
              (Seen{"xml-fault", LineHolding(brokenXml, "</charz>"), -1}));
    const FontOutcome jsonOutcome = CheckFont(dir, brokenJson);
    ASSERT_EQ(SeenOf(jsonOutcome.diagnostics).size(), 1u) << TextReport(jsonOutcome);
    EXPECT_EQ(SeenOf(jsonOutcome.diagnostics)[0].id, "json-fault");
    EXPECT_GT(SeenOf(jsonOutcome.diagnostics)[0].line, 0);
    // The binary form cut inside its kerning block.
    const FontOutcome binaryOutcome = CheckFont(dir, binary.substr(0, binary.size() - 3));
    const std::vector<Seen> seen = SeenOf(binaryOutcome.diagnostics);
    ASSERT_FALSE(seen.empty()) << TextReport(binaryOutcome);
    EXPECT_EQ(seen[0].id, "binary-fault");
    EXPECT_GE(seen[0].byte, 0);
    EXPECT_LT(seen[0].byte, static_cast<int64_t>(binary.size()));
}

// A text line longer than the reader holds ends the reading at it; the checks see the lines
// before it and no more.
TEST(CheckFonts, ALineLongerThanTheReaderHoldsIsAnError) {
    TempDir dir;
    dir.Write("p.png", MakeCleanPage());
    const std::string text = Edited(
        kCleanFont, {{"kernings count=1\n", "kernings count=1 " + std::string(300, 'x') + "\n"}});
    // Read where it lies, as a large file is, so that the plan's limit holds.
    TextReadPlan plan;
    plan.wholeFileLimit = 64;
    plan.lineLimit = 200;
    const FontOutcome outcome = CheckPath(dir.Write("font.fnt", text).string(), {}, plan);
    EXPECT_EQ(SeenOf(outcome.diagnostics), (std::vector<Seen>{{"line-too-long", 8, -1}}))
        << TextReport(outcome);
}

}  // namespace

// The pairs given again, found by hashes on threads, are those a plain map of the pairs finds.
TEST(CheckFonts, RepeatedPairsAreThoseAMapFinds) {
    std::vector<KerningPair> pairs;
    uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<int32_t>((state >> 8) % 700);
    };
    for (int at = 0; at < 200000; ++at) {
        pairs.push_back(KerningPair{next(), next(), -1});
    }
    pairs.push_back(KerningPair{-7, 70000, 2});
    pairs.push_back(KerningPair{-7, 70000, 3});
    std::map<std::pair<int32_t, int32_t>, size_t> first;
    std::vector<std::pair<size_t, size_t>> expected;
    for (size_t at = 0; at < pairs.size(); ++at) {
        const auto [found, added] = first.emplace(std::pair{pairs[at].first, pairs[at].second}, at);
        if (!added) {
            expected.emplace_back(at, found->second);
        }
    }
    ASSERT_GT(expected.size(), 1000u);
    for (const unsigned threads : {1u, 4u, 16u}) {
        EXPECT_EQ(RepeatedPairs(pairs, threads), expected) << threads;
    }
}

// Numbers that XML and JSON give with a fraction or a suffix are read in part: each is said at
// the line of its record.
TEST(CheckFonts, NumbersThatDoNotReadWhollyInXmlAndJson) {
    BitmapFont font;
    ReadDescriptorText(font, std::string(kCleanFont));
    TempDir dir;
    const struct {
        DescriptorForm form;
        std::string from;
        std::string to;
        std::string id;
    } cases[] = {
        {DescriptorForm::kXml, "xadvance=\"9\"", "xadvance=\"9.7\"", "number-fraction"},
        {DescriptorForm::kXml, "yoffset=\"4\"", "yoffset=\"4px\"", "number-suffix"},
        {DescriptorForm::kJson, "\"xadvance\": 9", "\"xadvance\": 9.7", "number-fraction"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.to);
        const std::string written = WriteDescriptor(font, testCase.form).bytes;
        std::string bytes = written;
        const size_t at = bytes.find(testCase.from);
        ASSERT_NE(at, std::string::npos) << written;
        bytes.replace(at, testCase.from.size(), testCase.to);
        const FontOutcome outcome = CheckFont(dir, bytes);
        EXPECT_EQ(SeenOf(outcome.diagnostics),
                  (std::vector<Seen>{{testCase.id, LineHolding(bytes, testCase.to), -1}}))
            << TextReport(outcome);
    }
}
