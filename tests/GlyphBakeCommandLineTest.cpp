// glyphbake as a command: its usage errors and causes in one line each, an output that is the
// font refused before anything is written, and bakes interrupted by signals that leave nothing.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

ProcessResult Bake(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GLYPHBAKE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

TEST(GlyphBakeCommandLine, UsageErrorIsOneLineAndTheTryLine) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "expected a font file and an output .fnt file"},
        {{"a.ttf"}, "expected a font file and an output .fnt file"},
        {{"a.ttf", "b.fnt", "c"}, "expected a font file and an output .fnt file"},
        {{"a.ttf", "b.fnt", "--size"}, "option --size needs a value"},
        {{"--size=big", "a.ttf", "b.fnt"}, "bad value \"big\" for --size"},
        {{"a.ttf", "b.fnt", "--size", "1\n2"}, "bad value \"1\\x0A2\" for --size"},
        {{"a.ttf", "b.fnt", "--page", "64"}, "bad value \"64\" for --page"},
        {{"a.ttf", "b.fnt", "--chars", "x"},
         "bad character range \"x\" (use e.g. 32-126,0xA0-0xFF,U+20AC or all)"},
        {{"--bogus", "a.ttf", "b.fnt"}, "unknown option --bogus"},
        {{"-x", "a.ttf", "b.fnt"}, "unknown option -x"},
        {{"--s", "1", "a.ttf", "b.fnt"}, "option --s is ambiguous (--size, --spacing, --sdf)"},
        {{"--help=1"}, "option --help takes no value"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.args));
        const ProcessResult result = Bake(testCase.args);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError,
                  "glyphbake: " + testCase.line + "\nTry 'glyphbake --help'.\n");
    }
    // Operands after "--" may start with a dash.
    const ProcessResult dashed = Bake({"--", "-missing.ttf", "out.fnt"});
    EXPECT_EQ(dashed.exitStatus, 1);
    EXPECT_EQ(dashed.standardError,
              "glyphbake: cannot open font -missing.ttf: No such file or directory\n");
}

TEST(GlyphBakeCommandLine, FontThatCannotBeOpenedSaysWhy) {
    TempDir directory;
    directory.Write("junk.ttf", "this is not a font file at all");
    fs::create_directory(directory.path() / "folder.ttf");
    const struct {
        std::string font;
        std::string reason;
    } cases[] = {
        {"none.ttf", "No such file or directory"},
        {"folder.ttf", "Is a directory"},
        {"junk.ttf/inside", "Not a directory"},
        {"junk.ttf", "not a font that FreeType reads"},
    };
    for (const auto& testCase : cases) {
        const std::string font = (directory.path() / testCase.font).string();
        const ProcessResult result = Bake({font, (directory.path() / "out.fnt").string()});
        EXPECT_EQ(result.exitStatus, 1) << font;
        EXPECT_EQ(result.standardError,
                  "glyphbake: cannot open font " + font + ": " + testCase.reason + "\n");
        EXPECT_EQ(DirectoryNames(directory.path()),
                  (std::vector<std::string>{"folder.ttf", "junk.ttf"}));
    }
}

TEST(GlyphBakeCommandLine, OutputThatIsTheFontIsRefusedBeforeAnythingIsWritten) {
    if (!fs::exists(kFont)) {
        GTEST_SKIP() << kFont << " is not installed (fonts-dejavu-core)";
    }
    const std::string fontBytes = ReadFileBytes(kFont);
    TempDir directory;
    const auto path = [&directory](const std::string& name) {
        return (directory.path() / name).string();
    };
    fs::copy_file(kFont, path("m.ttf"));
    fs::copy_file(kFont, path("k_0.bmp"));
    fs::create_hard_link(path("m.ttf"), path("hard.ttf"));
    fs::create_symlink(path("m.ttf"), path("soft.ttf"));
    const std::vector<std::string> before = DirectoryNames(directory.path());
    const struct {
        std::string font;
        std::string output;
        std::string refused;  // The output named in the message: the descriptor or a page.
    } cases[] = {
        {"m.ttf", "m.ttf", "m.ttf"},
        {"m.ttf", "./m.ttf", "./m.ttf"},
        {"m.ttf", "hard.ttf", "hard.ttf"},
        {"m.ttf", "soft.ttf", "soft.ttf"},
        {"soft.ttf", "m.ttf", "m.ttf"},
        // The font is the page that the descriptor's name gives.
        {"k_0.bmp", "k.fnt", "k_0.bmp"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.font + " " + testCase.output);
        const ProcessResult result = Bake({path(testCase.font), path(testCase.output)});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "glyphbake: " + path(testCase.refused) +
                                            ": would overwrite the input " + path(testCase.font) +
                                            "; nothing written\n");
        EXPECT_EQ(DirectoryNames(directory.path()), before);
        EXPECT_TRUE(ReadFileBytes(path("m.ttf")) == fontBytes);
        EXPECT_TRUE(ReadFileBytes(path("k_0.bmp")) == fontBytes);
    }
}

// The bake of the issue that left its temporary pages: every glyph of DejaVu Sans at 40 pixels
// on pages of 1024x1024, five pages and the descriptor.
std::vector<std::string> LargeBake(const fs::path& directory) {
    return {GLYPHBAKE_BINARY,
            kFont,
            (directory / "k.fnt").string(),
            "--chars",
            "all",
            "--size",
            "40",
            "--page",
            "1024x1024"};
}

// Waits until a file whose name starts with the prefix is in the folder; false once the bake
// has put its descriptor in place.
bool WaitForName(const fs::path& directory, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !fs::exists(directory / "k.fnt")) {
        const std::vector<std::string> names = DirectoryNames(directory);
        if (std::any_of(names.begin(), names.end(),
                        [&](const std::string& name) { return name.starts_with(prefix); })) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The pages are named from the descriptor's name less its extension, whichever form it is.
TEST(GlyphBakeCommandLine, PagesAreNamedWithoutTheDescriptorsExtension) {
    if (!fs::exists(kFont)) {
        GTEST_SKIP() << kFont << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    const std::string output = (directory.path() / "sdf.json").string();
    const ProcessResult result =
        Bake({kFont, output, "--format", "json", "--size", "12", "--chars", "65-66"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> names = DirectoryNames(directory.path());
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.front(), "sdf.json");
    EXPECT_TRUE(names.back().starts_with("sdf_0.")) << names.back();
    EXPECT_NE(ReadFileBytes(output).find("\"" + names.back() + "\""), std::string::npos);
}

TEST(GlyphBakeCommandLine, InterruptedBakeLeavesNoFileAndEndsByTheSignal) {
    if (!fs::exists(kFont)) {
        GTEST_SKIP() << kFont << " is not installed (fonts-dejavu-core)";
    }
    // A whole bake first: how long it takes here, and what it leaves.
    TempDir whole;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult done = RunProcess(LargeBake(whole.path()));
    const auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(done.exitStatus, 0) << done.standardError;
    const std::vector<std::string> complete = DirectoryNames(whole.path());
    ASSERT_EQ(complete, (std::vector<std::string>{"k.fnt", "k_0.bmp", "k_1.bmp", "k_2.bmp",
                                                  "k_3.bmp", "k_4.bmp"}));

    // Killed while its temporary files are written: the first page's, then a later one's with
    // the earlier ones beside it.
    const struct {
        const char* prefix;
        int signalNumber;
    } stages[] = {{".k_0.bmp.tmp", SIGINT}, {".k_2.bmp.tmp", SIGHUP}, {".k_4.bmp.tmp", SIGTERM}};
    for (const auto& stage : stages) {
        SCOPED_TRACE(std::string(stage.prefix) + " " + strsignal(stage.signalNumber));
        TempDir directory;
        BackgroundProcess process = StartProcess(LargeBake(directory.path()));
        ASSERT_TRUE(WaitForName(directory.path(), stage.prefix));
        kill(process.pid, stage.signalNumber);
        const ProcessResult result = WaitProcess(process, 60);
        EXPECT_EQ(result.signal, stage.signalNumber);
        EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
    }

    // Killed after a while, wherever it is then: the run either ends by the signal and leaves
    // nothing, or had put every file in place and leaves them all, whether the signal still
    // ended it or it exited first. How many are cut short depends on the machine's load, so only
    // the earliest delay must be.
    const double fractions[] = {0.2, 0.5, 0.65, 0.8, 0.95};
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int interrupted = 0;
    for (size_t index = 0; index < std::size(fractions); ++index) {
        const int signalNumber = signals[index % std::size(signals)];
        const auto delay =
            std::chrono::duration_cast<std::chrono::microseconds>(duration * fractions[index]);
        SCOPED_TRACE(std::to_string(delay.count()) + " us, " + strsignal(signalNumber));
        TempDir directory;
        BackgroundProcess process = StartProcess(LargeBake(directory.path()));
        std::this_thread::sleep_for(delay);
        kill(process.pid, signalNumber);
        const ProcessResult result = WaitProcess(process, 60);
        const std::vector<std::string> left = DirectoryNames(directory.path());
        if (result.signal == signalNumber && left.empty()) {
            ++interrupted;
        } else {
            EXPECT_TRUE(result.signal == signalNumber || result.exitStatus == 0)
                << result.standardError;
            EXPECT_EQ(left, complete);
        }
    }
    EXPECT_GE(interrupted, 1);
}

}  // namespace
