// glyphview --convert as a real process on every font the project keeps or makes: the sample,
// the fonts of the fuzz corpora and regressions, fonts written here (one in msdf-bmfont-xml's
// JSON layout among them) and glyphbake's bakes in each form and page format. Each goes into
// every form, and from each of those into every form again: the 16 pairs of forms. A conversion
// must report as its input does, but for what the target form fixes; where the target cannot
// hold the font (or the input has a fault) nothing is written, and --lossy writes what the
// library's lossy writer writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "DescriptorFormWriter.h"
#include "font/DescriptorWriter.h"
#include "WrittenForms.h"

namespace {

namespace fs = std::filesystem;

constexpr DescriptorForm kForms[] = {DescriptorForm::kText, DescriptorForm::kXml,
                                     DescriptorForm::kBinary, DescriptorForm::kJson};

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font as msdf-bmfont-xml writes it: unrounded metrics, the baked characters as the charset,
// each glyph's index and character, a distance field and two pages.
constexpr std::string_view kMsdfJson = R"({
  "pages": ["sheet_0.png", "sheet_1.png"],
  "chars": [
    {"id": 86, "index": 57, "char": "V", "width": 21.25, "height": 26, "xoffset": -1.5,
     "yoffset": 4.75, "xadvance": 19.6, "chnl": 15, "x": 0, "y": 0, "page": 0},
    {"id": 65, "index": 36, "char": "A", "width": 22, "height": 26, "xoffset": -0.5,
     "yoffset": 4, "xadvance": 20.4, "chnl": 15, "x": 23, "y": 0, "page": 1},
    {"id": 32, "index": 3, "char": " ", "width": 0, "height": 0, "xoffset": 0,
     "yoffset": 0, "xadvance": 8.5, "chnl": 15, "x": 46, "y": 0, "page": 0}
  ],
  "info": {"face": "Roboto-Regular", "size": 42, "bold": 0, "italic": 0,
           "charset": ["V", "A", " "], "unicode": 1, "stretchH": 100, "smooth": 1, "aa": 1,
           "padding": [2, 2, 2, 2], "spacing": [0, 0]},
  "common": {"lineHeight": 49.2, "base": 39, "scaleW": 512, "scaleH": 512, "pages": 2,
             "packed": 0, "alphaChnl": 0, "redChnl": 0, "greenChnl": 0, "blueChnl": 0},
  "distanceField": {"fieldType": "msdf", "distanceRange": 4},
  "kernings": [
    {"first": 86, "second": 65, "amount": -1.7},
    {"first": 65, "second": 86, "amount": -1.2}
  ]
}
)";

// A text font with what only some forms hold: two pages, a face without quotes and with a
// space, a charset number, a distance field.
constexpr std::string_view kTwoPageText =
    "info face=\"Two Pages\" size=-18 bold=1 italic=0 charset=204 unicode=0 stretchH=90 "
    "smooth=0 aa=2 padding=1,2,3,4 spacing=2,0 outline=1\n"
    "common lineHeight=21 base=17 scaleW=64 scaleH=32 pages=2 packed=1 alphaChnl=1 redChnl=0 "
    "greenChnl=0 blueChnl=0\n"
    "page id=0 file=\"two_0.tga\"\n"
    "page id=1 file=\"two_1.tga\"\n"
    "distanceField fieldType=sdf distanceRange=6\n"
    "chars count=3\n"
    "char id=33 x=1 y=2 width=3 height=12 xoffset=1 yoffset=3 xadvance=5 page=1 chnl=4\n"
    "char id=34 x=5 y=2 width=6 height=5 xoffset=0 yoffset=3 xadvance=7 page=0 chnl=2\n"
    "kernings count=1\n"
    "kerning first=34 second=33 amount=-1\n";

// Where a font to convert comes from: a committed file, bytes written here, or a bake.
struct FixtureFont {
    std::string name;               // The test's name.
    fs::path file;                  // A font the project keeps.
    std::string bytes;              // A font written here, saved as savedAs.
    std::string savedAs;            // Its file name, and a bake's output.
    std::vector<std::string> bake;  // glyphbake's options, for a bake.
};

// Shown by its name where a test names its parameter.
void PrintTo(const FixtureFont& font, std::ostream* stream) {
    *stream << font.name;
}

std::string TestName(const fs::path& path) {
    std::string name = path.parent_path().filename().string() + "_" + path.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char byte) { return !std::isalnum(static_cast<unsigned char>(byte)); }, '_');
    return name;
}

std::vector<FixtureFont> FixtureFonts() {
    std::vector<FixtureFont> fonts;
    const fs::path source = GLYPHVIEW_SOURCE_DIR;
    fonts.push_back({"sample", source / "sample" / "bmfont_vegur.fnt", "", "", {}});
    std::vector<fs::path> kept;
    for (const fs::path& folder : {source / "fuzz" / "corpus", source / "tests" / "regressions"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (!entry.path().filename().string().starts_with("descriptor")) {
                continue;
            }
            for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
                kept.push_back(file.path());
            }
        }
    }
    std::sort(kept.begin(), kept.end());
    for (const fs::path& path : kept) {
        fonts.push_back({TestName(path), path, "", "", {}});
    }
    fonts.push_back({"msdf_bmfont_xml_json", {}, std::string(kMsdfJson), "msdf.json", {}});
    fonts.push_back({"two_pages_text", {}, std::string(kTwoPageText), "two.fnt", {}});
    for (const char* format : {"text", "xml", "binary", "json"}) {
        for (const char* image : {"bmp", "png", "tga"}) {
            fonts.push_back({std::string("bake_") + format + "_" + image,
                             {},
                             "",
                             "baked.fnt",
                             {"--format", format, "--image", image, "--size", "14"}});
        }
    }
    fonts.push_back(
        {"bake_binary_many_pages",
         {},
         "",
         "pages.fnt",
         {"--format", "binary", "--page", "32x32", "--size", "16", "--chars", "33-126,0xC0-0xFF"}});
    return fonts;
}

// The labels of the report's fourteen header lines, in order.
constexpr std::string_view kHeaderLabels[] = {
    "filename    = ",           "face        = ",           "charset     = ",
    "unicode     = ",           "id          = ",           "size        = ",
    "lineHeight  = ",           "base        = ",           "scaleW      = ",
    "scaleH      = ",           "chars count           = ", "chars count (Real)    = ",
    "kernings count        = ", "kernings count (Real) = ",
};

// The header lines that the target form may fix: face and charset (XML, JSON, binary) and the
// announced counts (JSON, binary).
std::set<std::string_view> FixedHeaderLines(DescriptorForm form) {
    std::set<std::string_view> fixed;
    if (form != DescriptorForm::kText) {
        fixed = {kHeaderLabels[1], kHeaderLabels[2]};
    }
    if (form == DescriptorForm::kBinary || form == DescriptorForm::kJson) {
        fixed.insert({kHeaderLabels[10], kHeaderLabels[12]});
    }
    return fixed;
}

// The report's fourteen header lines (LF, CR LF or a label inside a face or file name split no
// line: each line runs from its label to CR LF and the next label), and the body after them.
struct SplitReport {
    std::vector<std::string_view> header;
    std::string_view body;
};

SplitReport SplitOf(std::string_view report) {
    SplitReport split;
    size_t start = 0;
    for (size_t index = 0; index < std::size(kHeaderLabels); ++index) {
        const std::string next = index + 1 < std::size(kHeaderLabels)
                                     ? "\r\n" + std::string(kHeaderLabels[index + 1])
                                     : "\r\n";
        const size_t end = report.find(next, start);
        if (!report.substr(start).starts_with(kHeaderLabels[index]) || end == report.npos) {
            return split;
        }
        split.header.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    split.body = report.substr(start);
    return split;
}

// Where two reports differ beyond the lines the form fixes; empty when they do not.
std::string ReportDifference(std::string_view input, std::string_view output, DescriptorForm form) {
    const SplitReport inputParts = SplitOf(input);
    const SplitReport outputParts = SplitOf(output);
    if (inputParts.header.size() != std::size(kHeaderLabels) ||
        outputParts.header.size() != std::size(kHeaderLabels)) {
        return "a report without its fourteen header lines";
    }
    const std::set<std::string_view> fixed = FixedHeaderLines(form);
    for (size_t index = 0; index < std::size(kHeaderLabels); ++index) {
        if (inputParts.header[index] != outputParts.header[index] &&
            !fixed.contains(kHeaderLabels[index])) {
            return std::string(inputParts.header[index]) + " became " +
                   std::string(outputParts.header[index]);
        }
    }
    if (inputParts.body != outputParts.body) {
        return "the glyph and kerning lines differ";
    }
    return {};
}

// The report's header, which the font's fields alone give.
std::string HeaderOf(const BitmapFont& font) {
    BitmapFont header = font;
    header.glyphs.clear();
    header.kernings.clear();
    return ReportOf(header);
}

class ConvertPairs : public ::testing::TestWithParam<FixtureFont> {
protected:
    // The fixture's font in the folder, or the path of the one the project keeps; empty when
    // it cannot be made here.
    fs::path Original() {
        const FixtureFont& fixture = GetParam();
        if (!fixture.file.empty()) {
            return fixture.file;
        }
        if (fixture.bake.empty()) {
            return folder_.Write(fixture.savedAs, fixture.bytes);
        }
#if defined(GLYPHBAKE_BINARY)
        if (!fs::exists(kDejaVuSans)) {
            return {};
        }
        std::vector<std::string> argv = {GLYPHBAKE_BINARY, kDejaVuSans, fixture.savedAs};
        argv.insert(argv.end(), fixture.bake.begin(), fixture.bake.end());
        RunOptions options;
        options.workingDirectory = folder_.path();
        const ProcessResult baked = RunProcess(argv, options);
        EXPECT_EQ(baked.exitStatus, 0) << baked.standardError;
        return folder_.path() / fixture.savedAs;
#else
        return {};
#endif
    }

    ProcessResult Convert(const fs::path& input, const fs::path& output, bool lossy) {
        std::vector<std::string> arguments = {"--convert", input.string(), output.string()};
        if (lossy) {
            arguments.push_back("--lossy");
        }
        return RunGlyphview(folder_.path(), arguments);
    }

    // The input in the form: the original in its own, a conversion of it in the others, lossy
    // where the form cannot hold it all.
    fs::path SourceIn(const fs::path& original, DescriptorForm form) {
        DescriptorFault fault;
        const BitmapFont font = FontIn(original, fault);
        if (fault.form == form) {
            return original;
        }
        const fs::path source = folder_.path() / (std::string("from.") + ExtensionOf(form));
        const bool lossy = fault.broken() || !WriteDescriptor(font, form).written;
        const ProcessResult made = Convert(original, source, lossy);
        EXPECT_EQ(made.exitStatus, fault.broken() ? 1 : 0) << made.standardError;
        return source;
    }

    // Converts the input, read as font with its fault, into the form and holds the result
    // against the library's writing and the input's report.
    void CheckPair(const fs::path& input, const BitmapFont& font, const DescriptorFault& fault,
                   const std::string& inputReport, DescriptorForm form) {
        const fs::path output = folder_.path() / (std::string("to.") + ExtensionOf(form));
        const std::string shownOutput = output.string();
        const DescriptorWriting strict = WriteDescriptor(font, form);
        const ProcessResult result = Convert(input, output, false);
        if (!fault.broken() && strict.written) {
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.standardError, "");
            EXPECT_TRUE(ReadFileBytes(output) == strict.bytes);
            const ProcessResult report = RunGlyphview(folder_.path(), {output.string(), "--dump"});
            EXPECT_EQ(report.exitStatus, 0);
            EXPECT_EQ(report.standardError, "");
            // The body as the input's, the header as the form fixes it.
            EXPECT_TRUE(report.standardOutput ==
                        HeaderOf(ReadBackOf(font, form)) + std::string(SplitOf(inputReport).body));
            EXPECT_EQ(ReportDifference(inputReport, report.standardOutput, form), "");
            fs::remove(output);
            return;
        }
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_FALSE(fs::exists(output));
        const std::vector<std::string> lines = LinesOf(result.standardError);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("nothing written"), std::string::npos) << lines.back();
        if (fault.broken()) {
            EXPECT_EQ(lines.front(),
                      "glyphview: " + DescribeDescriptorFault(input.string(), fault));
            EXPECT_EQ(lines.size(), 2u);
        } else {
            const size_t listed = std::min<size_t>(strict.problems.size(), 10);
            ASSERT_EQ(lines.size(), listed + 1) << result.standardError;
            for (size_t index = 0; index < listed; ++index) {
                EXPECT_EQ(lines[index], "glyphview: " + shownOutput + ": " +
                                            DescribeDescriptorProblem(strict.problems[index],
                                                                      WriteMode::kStrict));
            }
        }

        const DescriptorWriting lossy = WriteDescriptor(font, form, WriteMode::kLossy);
        const ProcessResult lossyResult = Convert(input, output, true);
        EXPECT_EQ(lossyResult.exitStatus, fault.broken() ? 1 : 0) << lossyResult.standardError;
        for (const std::string& line : LinesOf(lossyResult.standardError)) {
            EXPECT_TRUE(line.starts_with("glyphview: " + shownOutput + ": warning: ") ||
                        (fault.broken() && line.find(input.string()) != std::string::npos))
                << line;
        }
        EXPECT_TRUE(ReadFileBytes(output) == lossy.bytes);
        const ProcessResult report = RunGlyphview(folder_.path(), {output.string(), "--dump"});
        EXPECT_EQ(report.exitStatus, 0);
        EXPECT_EQ(report.standardError, "");
        BitmapFont readBack;
        ReadDescriptorBytes(readBack, lossy.bytes);
        // The header as the writing reads back, then a line for each glyph and pair.
        const SplitReport parts = SplitOf(report.standardOutput);
        EXPECT_EQ(
            std::string(report.standardOutput, 0, report.standardOutput.size() - parts.body.size()),
            HeaderOf(readBack));
        EXPECT_EQ(static_cast<size_t>(std::count(parts.body.begin(), parts.body.end(), '\n')),
                  readBack.glyphs.size() + readBack.kernings.size());
        fs::remove(output);
    }

    TempDir folder_;
};

TEST_P(ConvertPairs, EveryFormIntoEveryFormReportsAsItsInput) {
    const fs::path original = Original();
    if (original.empty()) {
        GTEST_SKIP() << "glyphbake or DejaVu Sans (fonts-dejavu-core) is not here to bake with";
    }
    ASSERT_TRUE(fs::exists(original));
    const std::vector<std::string> namesBefore = DirectoryNames(folder_.path());
    std::vector<std::string> pageBytes;
    for (const std::string& name : namesBefore) {
        pageBytes.push_back(ReadFileBytes(folder_.path() / name));
    }

    for (const DescriptorForm from : kForms) {
        const fs::path input = SourceIn(original, from);
        SCOPED_TRACE(std::string("from ") + DescriptorFormName(from) + " " + input.string());
        DescriptorFault fault;
        const BitmapFont font = FontIn(input, fault);
        ASSERT_EQ(fault.form, from);
        const ProcessResult inputReport = RunGlyphview(folder_.path(), {input.string(), "--dump"});
        ASSERT_EQ(inputReport.exitStatus, fault.broken() ? 1 : 0);
        ASSERT_TRUE(inputReport.standardOutput.starts_with(HeaderOf(font)));
        ASSERT_EQ(ReportDifference(inputReport.standardOutput, inputReport.standardOutput,
                                   DescriptorForm::kText),
                  "");
        for (const DescriptorForm to : kForms) {
            SCOPED_TRACE(std::string("to ") + DescriptorFormName(to));
            CheckPair(input, font, fault, inputReport.standardOutput, to);
        }
    }

    // The page files and what the folder held are as they were, and no temporary file is left:
    // besides them only the inputs made in the other forms.
    std::vector<std::string> namesAfter = DirectoryNames(folder_.path());
    std::erase_if(namesAfter, [](const std::string& name) { return name.starts_with("from."); });
    EXPECT_EQ(namesAfter, namesBefore);
    for (size_t index = 0; index < namesBefore.size(); ++index) {
        EXPECT_TRUE(ReadFileBytes(folder_.path() / namesBefore[index]) == pageBytes[index])
            << namesBefore[index];
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ConvertPairs, ::testing::ValuesIn(FixtureFonts()),
                         [](const ::testing::TestParamInfo<FixtureFont>& fixture) {
                             return fixture.param.name;
                         });

// The sample written by the tests' own JSON writer, in msdf-bmfont-xml's layout, converts like
// the sample: into text it reports as the sample does.
TEST(ConvertMsdfLayout, SampleInMsdfBmfontXmlLayoutConvertsBackToItsReport) {
    TempDir folder;
    DescriptorFault fault;
    const fs::path sample = fs::path(GLYPHVIEW_SOURCE_DIR) / "sample" / "bmfont_vegur.fnt";
    const BitmapFont font = FontIn(sample, fault);
    ASSERT_FALSE(fault.broken());
    folder.Write("vegur.json", JsonDescriptorOf(font));
    const ProcessResult converted =
        RunGlyphview(folder.path(), {"--convert", "vegur.json", "vegur.fnt"});
    ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
    const ProcessResult report = RunGlyphview(folder.path(), {"vegur.fnt", "--dump"});
    const ProcessResult sampleReport = RunGlyphview(folder.path(), {sample.string(), "--dump"});
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_TRUE(report.standardOutput == sampleReport.standardOutput);
}

}  // namespace
