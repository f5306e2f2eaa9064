// glyphview --check as a real process: exit statuses, --strict and --ignore, usage errors,
// fonts that cannot be opened, standard input, and fonts rebaked by glyphbake in every form and
// page format that give no diagnostic.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CheckTestSupport.h"

namespace {

// Runs the built glyphview binary with --check in a child process and compares its exit status,
// standard output and standard error with literal texts. GoogleTest builds a new fixture for each
// test, and SetUp fills its folder with one page and three descriptors: one without diagnostics,
// one with a warning and one with an error. Run makes that folder the working directory, so fonts
// are given, and shown in messages, by bare names. Tests that need other files write them to dir_
// before they call Run. JSON output is parsed and looked at field by field, while plain output is
// mostly compared whole.
class CheckProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("p.png", MakeCleanPage());
        dir_.Write("clean.fnt", std::string(kCleanFont));
        dir_.Write("warning.fnt", Edited(kCleanFont, {{"base=16", "base=21"}}));
        dir_.Write("error.fnt", Edited(kCleanFont, {{"lineHeight=20", "lineHeight=0"}}));
    }

    // Puts the arguments after "--check" and runs the binary in dir_. The options are copied
    // because the working directory is overwritten: one set by the caller has no effect, while its
    // other settings, such as the standard input, are kept.
    ProcessResult Run(const std::vector<std::string>& arguments, const RunOptions& given = {}) {
        std::vector<std::string> argv = {GLYPHVIEW_BINARY, "--check"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options = given;
        options.workingDirectory = dir_.path();
        return RunProcess(argv, options);
    }

    TempDir dir_;
};

TEST_F(CheckProgram, ExitStatusSaysWhetherAFontHasAnError) {
    // A warning alone leaves the status at 0 unless --strict is given, and an ignored diagnostic
    // no longer counts towards it. In the case of clean, error, clean, the last font must not set
    // the status back to 0. A font that cannot be opened gives 1, as an error does, and not the 2
    // of a wrong command line.
    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
    } cases[] = {
        {{"clean.fnt"}, 0},
        {{"warning.fnt"}, 0},
        {{"--strict", "warning.fnt"}, 1},
        {{"--strict", "--ignore", "base-above-line", "warning.fnt"}, 0},
        {{"error.fnt"}, 1},
        {{"--ignore=line-height-zero,text-crlf", "error.fnt"}, 0},
        {{"clean.fnt", "error.fnt", "clean.fnt"}, 1},
        {{"--json", "error.fnt"}, 1},
        {{"missing.fnt"}, 1},
        {{"clean.fnt", "missing.fnt"}, 1},
    };
    for (const auto& testCase : cases) {
        // The cases share one pair of source lines, so the trace is what tells which arguments
        // failed.
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        const ProcessResult result = Run(testCase.arguments);
        EXPECT_EQ(result.exitStatus, testCase.exitStatus) << result.standardOutput;
    }
}

TEST_F(CheckProgram, EachFontHasItsLinesAndALastLine) {
    // The fonts are reported in the order given, and the one that cannot be opened still gets its
    // last line on standard output as well as the message on standard error. The expected text
    // also holds the plural rule: "1 warning" but "0 warnings".
    const ProcessResult result = Run({"warning.fnt", "clean.fnt", "missing.fnt"});
    EXPECT_EQ(result.standardOutput,
              "warning.fnt:2: warning: base 21 is more than lineHeight 20: the baseline lies "
              "below the line [base-above-line]\n"
              "warning.fnt: 0 errors, 1 warning\n"
              "clean.fnt: 0 errors, 0 warnings\n"
              "missing.fnt: not checked: cannot open: No such file or directory\n");
    EXPECT_EQ(result.standardError,
              "glyphview: missing.fnt: cannot open: No such file or directory\n");
}

// More than 256 MiB that is not a file is not held to be checked: the reason says what it came
// from (a device, a pipe), on standard error, as the font's last line and in the JSON.
TEST_F(CheckProgram, EndlessInputThatIsNoFileIsNamedForWhatItIs) {
    const std::string reason = "more than 256 MiB from a device, which is not held to be "
                               "checked; check a file of it instead";
    // /dev/zero never reaches an end, so this run finishes only because reading stops once the
    // limit is passed.
    const ProcessResult text = Run({"/dev/zero"});
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.standardOutput, "/dev/zero: not checked: " + reason + "\n");
    EXPECT_EQ(text.standardError, "glyphview: /dev/zero: " + reason + "\n");
    const ProcessResult json = Run({"--json", "/dev/zero"});
    rapidjson::Document document;
    document.Parse(json.standardOutput.c_str(), json.standardOutput.size());
    // An assertion, not an expectation: the lookups below need a parsed object, and RapidJSON does
    // not allow indexing a document that failed to parse.
    ASSERT_FALSE(document.HasParseError()) << json.standardOutput;
    EXPECT_EQ(std::string(document["fonts"][0]["unchecked"].GetString()), reason);
    // 300000000 bytes is more than 256 MiB, which is 268435456. The word after the script becomes
    // $0, so the binary's path reaches the shell as one quoted word and is not pasted into the
    // script. A pipeline's status is that of its last command, here glyphview. RunProcess is
    // called directly because Run would put the binary first.
    const ProcessResult piped =
        RunProcess({"/bin/sh", "-c", "head -c 300000000 /dev/zero | \"$0\" --check -",
                    GLYPHVIEW_BINARY});
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_EQ(piped.standardError,
              "glyphview: <stdin>: more than 256 MiB from a pipe, which is not held to be "
              "checked; check a file of it instead\n");
}

TEST_F(CheckProgram, UsageErrorsEndWithStatusTwoAndAHint) {
    dir_.Write("bad.txt", "\xFF");
    // Each case has one fault, and most also name clean.fnt, which could be checked. "\xC3" opens
    // a two-byte UTF-8 sequence that never continues, so the fault is at byte 1. In the last case
    // both the text and the font would have to come from the same stream.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{}, "missing operand FONT"},
        {{"--bogus", "clean.fnt"}, "unknown option --bogus"},
        {{"--ignore", "no-such-id", "clean.fnt"},
         "--ignore: no diagnostic has the id \"no-such-id\""},
        {{"--text", "\xC3", "clean.fnt"}, "--text: byte 1: the text is not UTF-8"},
        {{"--text-file", "", "clean.fnt"}, "--text-file: an empty value names no file"},
        {{"clean.fnt", ""}, "an empty operand names no file"},
        {{"--text-file", "-", "-"}, "standard input cannot be both a font and the text"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        const ProcessResult result = Run(testCase.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        // Nothing on standard output shows that the command line is refused before a font is
        // reported, even where clean.fnt is among the operands.
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError,
                  "glyphview: " + testCase.message + "\nTry 'glyphview --check --help'.\n");
    }
}

// A text file is input: one that cannot be read, is no UTF-8 or is longer than 256 MiB ends the
// run with 1 and its reason, as --render's text files do, not as a wrong command line.
TEST_F(CheckProgram, TextFilesThatCannotBeReadEndWithOne) {
    // The two letters before the bad byte make the expected place byte 3, counted from 1.
    dir_.Write("bad.txt", "AB\xFF");
    std::filesystem::create_directory(dir_.path() / "folder.txt");
    // Grows the empty file to 268435457 bytes, one more than the limit, without the test having to
    // build that much text.
    std::filesystem::resize_file(dir_.Write("huge.txt", ""), (uintmax_t{256} << 20) + 1);
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"bad.txt", "bad.txt: byte 3: the text is not UTF-8"},
        {"none.txt", "none.txt: cannot read the text: No such file or directory"},
        {"folder.txt", "folder.txt: cannot read the text: Is a directory"},
        {"huge.txt", "huge.txt: a text longer than 256 MiB"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.file);
        const ProcessResult result = Run({"--text-file", testCase.file, "clean.fnt"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "");
        // The whole stream is compared, so a "Try" line, which belongs to usage errors, would fail
        // here.
        EXPECT_EQ(result.standardError, "glyphview: " + testCase.message + "\n");
    }
}

// A name that is no UTF-8 or holds control bytes is shown with \xNN in the JSON, as in the
// lines; file_bytes then gives its bytes, so that it names the file it is and not the file whose
// name is those four characters.
TEST_F(CheckProgram, JsonNamesThatAreNoUtf8KeepTheirBytes) {
    // The literal is in two pieces because a hex escape takes every hex digit that follows:
    // "\x01b" would be the single byte 0x1B.
    const std::string raw = "a\xFF\x01" "b.fnt";
    const std::string literal = "a\\xFF\\x01b.fnt";
    dir_.Write(raw, std::string(kCleanFont));
    // This second file has an error and the first has none, so the error counts below tell which
    // entry is which although both show the same name.
    dir_.Write(literal, Edited(kCleanFont, {{"lineHeight=20", "lineHeight=0"}}));
    const ProcessResult result = Run({"--json", raw, literal});
    rapidjson::Document document;
    document.Parse(result.standardOutput.c_str(), result.standardOutput.size());
    ASSERT_FALSE(document.HasParseError()) << result.standardOutput;
    // GetArray returns a small view by value, which the const reference keeps alive. The view
    // points into document, which must outlive it.
    const auto& fonts = document["fonts"].GetArray();
    ASSERT_EQ(fonts.Size(), 2u);
    for (const auto& font : fonts) {
        EXPECT_EQ(std::string(font["file"].GetString()), literal);
    }
    ASSERT_TRUE(fonts[0].HasMember("file_bytes"));
    std::string named;
    // The bytes come as numbers, for example 255 for 0xFF, and the cast turns each back into the
    // char it was.
    for (const auto& byte : fonts[0]["file_bytes"].GetArray()) {
        named += static_cast<char>(byte.GetInt());
    }
    EXPECT_EQ(named, raw);
    EXPECT_EQ(fonts[0]["errors"].GetInt64(), 0);
    // The second name is plain ASCII and already exact, so neither its entry nor its diagnostics
    // carry the extra field.
    EXPECT_FALSE(fonts[1].HasMember("file_bytes"));
    EXPECT_EQ(fonts[1]["errors"].GetInt64(), 1);
    for (const auto& diagnostic : fonts[1]["diagnostics"].GetArray()) {
        EXPECT_FALSE(diagnostic.HasMember("file_bytes"));
    }
}

// Standard input is a font named <stdin>, or the text asked for.
TEST_F(CheckProgram, StandardInputIsAFontOrTheText) {
    RunOptions options;
    // The same descriptor as warning.fnt, sent through the pipe, so only the name at the start of
    // the line differs.
    options.standardInput = Edited(kCleanFont, {{"base=16", "base=21"}});
    const ProcessResult font = Run({"-"}, options);
    EXPECT_EQ(font.exitStatus, 0);
    EXPECT_TRUE(font.standardOutput.starts_with("<stdin>:2: warning: base 21"))
        << font.standardOutput;
    // 'A' and 'B' have glyphs in the clean font and may repeat freely. Only '?' is missing, and
    // that one error turns the status to 1.
    options.standardInput = "ABBA?";
    const ProcessResult text = Run({"--text-file", "-", "clean.fnt"}, options);
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.standardOutput,
              "clean.fnt: error: U+003F '?' has no glyph, used 1 time [missing-glyph]\n"
              "clean.fnt: 1 error, 0 warnings\n");
}

TEST_F(CheckProgram, JsonIsOneDocumentOfEveryFont) {
    const ProcessResult result = Run({"--json", "clean.fnt", "error.fnt", "missing.fnt"});
    EXPECT_EQ(result.exitStatus, 1);
    rapidjson::Document document;
    document.Parse(result.standardOutput.c_str(), result.standardOutput.size());
    ASSERT_FALSE(document.HasParseError()) << result.standardOutput;
    const auto& fonts = document["fonts"].GetArray();
    // The size is asserted before the entries are indexed. The font that cannot be opened counts
    // too: it has an entry with "unchecked" in place of being left out.
    ASSERT_EQ(fonts.Size(), 3u);
    EXPECT_EQ(fonts[0]["diagnostics"].Size(), 0u);
    EXPECT_EQ(fonts[1]["errors"].GetInt64(), 1);
    EXPECT_EQ(std::string(fonts[1]["diagnostics"][0]["id"].GetString()), "line-height-zero");
    EXPECT_EQ(fonts[1]["diagnostics"][0]["line"].GetInt64(), 2);
    EXPECT_TRUE(fonts[2].HasMember("unchecked"));
}

#if defined(GLYPHBAKE_BINARY)
// What glyphbake makes is clean: every form, every page format, glyphs on several pages, padded
// glyphs and distance fields.
TEST_F(CheckProgram, RebakedFontsGiveNoDiagnostic) {
    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // An empty read is taken to mean that the face is not there, and the test is then skipped and
    // not failed.
    if (ReadFileBytes(face).empty()) {
        GTEST_SKIP() << face << " is not installed";
    }
    std::vector<std::string> fonts;
    for (const std::string form : {"text", "xml", "binary", "json"}) {
        for (const std::string image : {"bmp", "png", "tga"}) {
            // Every combination has a folder of its own, such as text-bmp, because the descriptor
            // is called font.fnt in all twelve.
            const std::string name = form + "-" + image + "/font.fnt";
            dir_.Write(name, "");
            const ProcessResult bake =
                RunProcess({GLYPHBAKE_BINARY, face, (dir_.path() / name).string(), "--format", form,
                            "--image", image, "--chars", "32-126,0xA0-0x17F"});
            // A failed bake ends the test here with glyphbake's own message, before it could show
            // up as a puzzling result of the check.
            ASSERT_EQ(bake.exitStatus, 0) << bake.standardError;
            fonts.push_back(name);
        }
    }
    const ProcessResult bake =
        RunProcess({GLYPHBAKE_BINARY, face, (dir_.path() / "pages.fnt").string(), "--page", "64x64",
                    "--image", "png"});
    ASSERT_EQ(bake.exitStatus, 0) << bake.standardError;
    fonts.push_back("pages.fnt");
    // Padded glyphs and distance fields, whose rectangles reach past their ink: the ink is what
    // is held to the line.
    const std::vector<std::vector<std::string>> padded = {
        {"--padding", "6", "--size", "16", "--image", "png"},
        {"--sdf", "8", "--size", "32", "--chars", "32-126,0xA0-0x17F", "--image", "png"},
        {"--sdf", "16", "--size", "48", "--image", "tga"},
        {"--sdf", "8", "--size", "24", "--padding", "4", "--format", "json"},
    };
    for (size_t at = 0; at < padded.size(); ++at) {
        const std::string name = "padded-" + std::to_string(at) + ".fnt";
        std::vector<std::string> argv = {GLYPHBAKE_BINARY, face, (dir_.path() / name).string()};
        argv.insert(argv.end(), padded[at].begin(), padded[at].end());
        const ProcessResult padding = RunProcess(argv);
        ASSERT_EQ(padding.exitStatus, 0) << padding.standardError;
        fonts.push_back(name);
    }
    std::string clean;
    for (const std::string& font : fonts) {
        clean += font + ": 0 errors, 0 warnings\n";
    }
    // One run checks all 17 fonts: twelve combinations, the one with small pages and four padded
    // ones. Comparing the whole output proves their order too, and that no diagnostic line stands
    // between the last lines.
    const ProcessResult result = Run(fonts);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, clean);
    EXPECT_EQ(result.standardError, "");
}
#endif

}  // namespace
