// glyphbake as a command: its usage errors and causes in one line each, an output that is the
// font refused before anything is written, and bakes interrupted by signals that leave nothing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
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
        {{"--size=big", "a.ttf", "b.fnt"},
         "bad value \"big\" for --size: a whole number from 1 to 1024 (pixels)"},
        {{"a.ttf", "b.fnt", "--size", "1\n2"},
         "bad value \"1\\x0A2\" for --size: a whole number from 1 to 1024 (pixels)"},
        {{"a.ttf", "b.fnt", "--page", "64"},
         "bad value \"64\" for --page: WxH, each a whole number from 1 to 4096"},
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
    fs::copy_file(kFont, path("k_0.png"));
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
        {"k_0.png", "k.fnt", "k_0.png"},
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
        EXPECT_TRUE(ReadFileBytes(path("k_0.png")) == fontBytes);
    }
}

// The bake of the issue that left its temporary pages: every glyph of DejaVu Sans at 40 pixels
// on BMP pages of 1024x1024, five pages and the descriptor.
std::vector<std::string> LargeBake(const fs::path& directory) {
    return {GLYPHBAKE_BINARY,
            kFont,
            (directory / "k.fnt").string(),
            "--chars",
            "all",
            "--size",
            "40",
            "--page",
            "1024x1024",
            "--image",
            "bmp"};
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

    // Killed while its files are written, without a name yet: after the first page, then after
    // later ones with the earlier ones beside it; even SIGKILL leaves nothing. strace gives the
    // signal as the bake makes its next file in the folder, so the moment does not depend on
    // the machine's load.
    if (fs::exists("/usr/bin/strace")) {
        const struct {
            size_t files;
            int signalNumber;
            const char* name;
        } stages[] = {{1, SIGINT, "SIGINT"},
                      {3, SIGHUP, "SIGHUP"},
                      {5, SIGTERM, "SIGTERM"},
                      {2, SIGUSR1, "SIGUSR1"},
                      {4, SIGKILL, "SIGKILL"}};
        for (const auto& stage : stages) {
            SCOPED_TRACE(std::to_string(stage.files) + " " + strsignal(stage.signalNumber));
            TempDir directory;
            // The files are made in the folder as it is named, with a slash after it.
            std::vector<std::string> traced = {"/usr/bin/strace",
                                               "-f",
                                               "-o",
                                               "/dev/null",
                                               "-P",
                                               directory.path().string() + "/",
                                               "-e",
                                               "trace=openat",
                                               "-e",
                                               std::string("inject=openat:signal=") + stage.name +
                                                   ":when=" + std::to_string(stage.files + 1)};
            const std::vector<std::string> bake = LargeBake(directory.path());
            traced.insert(traced.end(), bake.begin(), bake.end());
            const ProcessResult result = RunProcess(traced);
            // strace ends by the signal that ended the bake.
            EXPECT_TRUE(result.signal == stage.signalNumber ||
                        result.exitStatus == 128 + stage.signalNumber)
                << result.exitStatus << " " << result.standardError;
            EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
        }
    }

    // Killed after a while, wherever it is then: the run either ends by the signal and leaves
    // nothing, or had put every file in place and leaves them all, whether the signal still
    // ended it or it exited first. How many are cut short depends on the machine's load (the
    // whole bake that set the delays may have run slower than these), so only one must be, and
    // the earliest delay is a twentieth of that bake.
    const double fractions[] = {0.05, 0.2, 0.5, 0.65, 0.8, 0.95};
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

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderContents(const fs::path& directory) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : DirectoryNames(directory)) {
        contents[name] = ReadFileBytes(directory / name);
    }
    return contents;
}

// A bake over an earlier one, given a signal by strace at its k-th rename (the moment its
// files start to replace the earlier ones), leaves one bake whole: the earlier one or, since
// the signals wait until every file is in place, the new one. Never a mix of the two.
TEST(GlyphBakeCommandLine, SignalWhileFilesGoIntoPlaceLeavesOneWholeBake) {
    if (!fs::exists(kFont)) {
        GTEST_SKIP() << kFont << " is not installed (fonts-dejavu-core)";
    }
    if (!fs::exists("/usr/bin/strace")) {
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    }
    // The earlier bake (five pages) and the new one (six pages, other glyph places).
    std::vector<std::string> newer = LargeBake("");
    newer.insert(newer.end(), {"--padding", "2"});
    TempDir earlierFolder;
    TempDir newerFolder;
    std::vector<std::string> earlier = LargeBake(earlierFolder.path());
    ASSERT_EQ(RunProcess(earlier).exitStatus, 0);
    newer[2] = (newerFolder.path() / "k.fnt").string();
    ASSERT_EQ(RunProcess(newer).exitStatus, 0);
    const auto earlierFiles = FolderContents(earlierFolder.path());
    const auto newerFiles = FolderContents(newerFolder.path());
    ASSERT_EQ(earlierFiles.size(), 6u);
    ASSERT_EQ(newerFiles.size(), 7u);

    for (const int when : {1, 3, 5, 7}) {
        SCOPED_TRACE("SIGTERM at rename " + std::to_string(when));
        TempDir directory;
        earlier[2] = (directory.path() / "k.fnt").string();
        ASSERT_EQ(RunProcess(earlier).exitStatus, 0);
        std::vector<std::string> traced = {
            "/usr/bin/strace",
            "-f",
            "-o",
            "/dev/null",
            "-e",
            "inject=rename,renameat,renameat2:signal=SIGTERM:when=" + std::to_string(when)};
        newer[2] = earlier[2];
        traced.insert(traced.end(), newer.begin(), newer.end());
        const ProcessResult result = RunProcess(traced);
        // strace ends by the signal that ended the bake.
        EXPECT_TRUE(result.signal == SIGTERM || result.exitStatus == 128 + SIGTERM)
            << result.exitStatus << " " << result.standardError;
        const auto left = FolderContents(directory.path());
        EXPECT_TRUE(left == newerFiles || left == earlierFiles) << left.size() << " files left";
    }
}

}  // namespace

namespace {

// A descriptor output that is no file of a folder (a device, a pipe, "-", or a link to one) is
// refused before anything is made: its pages would be named after it, outside any output.
TEST(GlyphBakeCommandLine, DescriptorOutputThatIsNoFileIsRefused) {
    if (!fs::exists(kFont)) {
        GTEST_SKIP() << kFont << " is not installed (fonts-dejavu-core)";
    }
    TempDir directory;
    fs::create_symlink("/dev/null", directory.path() / "device.fnt");
    ASSERT_EQ(mkfifo((directory.path() / "pipe.fnt").c_str(), 0600), 0);
    const std::vector<std::string> before = DirectoryNames(directory.path());
    const bool nullPageThere = fs::exists("/dev/null_0.bmp");
    for (const std::string output : {"-", "device.fnt", "pipe.fnt", "/dev/null"}) {
        SCOPED_TRACE(output);
        RunOptions options;
        options.workingDirectory = directory.path();
        options.timeoutSeconds = 20;
        const ProcessResult result =
            RunProcess({GLYPHBAKE_BINARY, kFont, output, "--chars", "65"}, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError,
                  "glyphbake: " + output +
                      ": is a device, a pipe or \"-\", not a file that pages can be named after; "
                      "nothing written\n");
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(DirectoryNames(directory.path()), before);
    }
    EXPECT_EQ(fs::exists("/dev/null_0.bmp"), nullPageThere);
}

}  // namespace
