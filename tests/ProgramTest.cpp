// The command line, run as a real process: exact standard output bytes and exit statuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Modes.h"
#include "ProcessRunner.h"

namespace {

constexpr const char* kUsage = "Usage: glyphview.exe [INPUT.fnt] [--dump]\r\n";

// The report header of a font whose only line is "info size=N".
std::string HeaderOfSize(int size) {
    return "filename    = \r\nface        = \r\ncharset     = \r\nunicode     = 0\r\n"
           "id          = 0\r\nsize        = " +
           std::to_string(size) +
           "\r\nlineHeight  = 0\r\nbase        = 0\r\nscaleW      = 0\r\n"
           "scaleH      = 0\r\nchars count           = 0\r\nchars count (Real)    = 0\r\n"
           "kernings count        = 0\r\nkernings count (Real) = 0\r\n";
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("bmfont_vegur.fnt", "info size=1\n");
        dir_.Write("other.fnt", "info size=2\n");
        dir_.Write("with blank.fnt", "info size=3\n");
    }

    ProcessResult Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {GLYPHVIEW_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.workingDirectory = dir_.path();
        // The demo must never wait for a person: no display, and a closed standard input.
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.setEnvironment = {"SDL_VIDEODRIVER=x11"};
        options.timeoutSeconds = 20;
        return RunProcess(argv, options);
    }

    TempDir dir_;
};

TEST_F(Program, ReportAndHelpPathsPrintExactBytes) {
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"--help"}, kUsage},
        {{"-h"}, kUsage},
        {{"/?"}, kUsage},
        {{"--help", "--dump"}, kUsage},
        {{"-h", "missing.fnt"}, kUsage},
        {{"--dump"}, HeaderOfSize(1)},
        {{"other.fnt", "--dump"}, HeaderOfSize(2)},
        {{"other.fnt", "--dump", "ignored"}, HeaderOfSize(2)},
        {{"--dump", "other.fnt"}, HeaderOfSize(1)},
        {{"", "--dump"}, HeaderOfSize(1)},
        {{"--dump", "--dump"}, HeaderOfSize(1)},
        {{"with blank.fnt", "--dump"}, HeaderOfSize(3)},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = Run(testCase.arguments);
        const std::string shown = ::testing::PrintToString(testCase.arguments);
        EXPECT_EQ(result.exitStatus, 0) << shown;
        EXPECT_EQ(result.standardOutput, testCase.output) << shown;
    }
}

// After the usage line, standard error lists every mode on a line of its own, each with the
// command that prints its help, and that command does print it; a help switch that is not in
// the first place lists nothing.
TEST_F(Program, HelpListsEveryModeAndWhereItsHelpIs) {
    const std::string list = ModeList();
    for (const char* helpSwitch : {"--help", "-h", "/?"}) {
        const ProcessResult result = Run({helpSwitch, "--dump"});
        EXPECT_EQ(result.standardOutput, kUsage) << helpSwitch;
        EXPECT_EQ(result.standardError, list) << helpSwitch;
    }
    EXPECT_EQ(Run({"other.fnt", "--help"}).standardError.find("--render"), std::string::npos);

    std::vector<std::string> lines;
    std::istringstream stream(list);
    for (std::string line; std::getline(stream, line);) {
        EXPECT_LE(line.size(), 110u) << line;
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("man glyphview"), std::string::npos) << lines.back();
    for (const Mode& mode : Modes()) {
        const std::string name(mode.name);
        const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("  " + name + " ") || line == "  " + name;
        });
        ASSERT_NE(found, lines.end()) << name << " is not listed:\n" << list;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find("  " + name + " ") == 0;
                                }),
                  1)
            << name;
        if (mode.command == nullptr) {
            continue;
        }
        const std::string help = "glyphview " + name + " --help";
        ASSERT_TRUE(found->ends_with("  " + help)) << *found;
        // The line names the operands the mode's own usage line names.
        EXPECT_NE(found->find(name + " " + std::string(mode.command->operands) + " "),
                  std::string::npos)
            << *found;
        const ProcessResult modeHelp = Run({name, "--help"});
        EXPECT_EQ(modeHelp.exitStatus, 0) << help;
        EXPECT_TRUE(modeHelp.standardOutput.starts_with("Usage: glyphview " + name + " "))
            << help << ":\n"
            << modeHelp.standardOutput;
    }
}

// The fixed line stays as it is, on standard output; the system's reason follows it on
// standard error.
TEST_F(Program, DescriptorThatCannotBeOpenedEndsWithMinusOne) {
    std::filesystem::create_symlink("loop-b", dir_.path() / "loop-a");
    std::filesystem::create_symlink("loop-a", dir_.path() / "loop-b");
    const struct {
        std::vector<std::string> arguments;
        std::string name;
        std::string reason;
    } cases[] = {
        {{"missing.fnt", "--dump"}, "missing.fnt", "No such file or directory"},
        {{"missing.fnt"}, "missing.fnt", "No such file or directory"},
        // A switch that differs in any byte is a file name.
        {{"--HELP"}, "--HELP", "No such file or directory"},
        {{"-help", "--dump"}, "-help", "No such file or directory"},
        {{"/h"}, "/h", "No such file or directory"},
        {{"--dump "}, "--dump ", "No such file or directory"},
        {{"."}, ".", "Is a directory"},  // A directory opens but cannot be read.
        {{"loop-a", "--dump"}, "loop-a", "Too many levels of symbolic links"},
        {{"other.fnt/x"}, "other.fnt/x", "Not a directory"},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = Run(testCase.arguments);
        const std::string shown = ::testing::PrintToString(testCase.arguments);
        EXPECT_EQ(result.exitStatus, 255) << shown;
        EXPECT_EQ(result.standardOutput, "Error: Cano not open " + testCase.name + "\r\n") << shown;
        EXPECT_EQ(result.standardError,
                  "glyphview: " + testCase.name + ": " + testCase.reason + "\n")
            << shown;
    }
    // The superuser may read any file, so a refusal shows only for others.
    if (geteuid() != 0) {
        chmod(dir_.Write("locked.fnt", "info size=4\n").c_str(), 0);
        const ProcessResult result = Run({"locked.fnt", "--dump"});
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.standardError, "glyphview: locked.fnt: Permission denied\n");
    }

    std::filesystem::remove(dir_.path() / "bmfont_vegur.fnt");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--dump"}, {"", "x"}}) {
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_EQ(result.standardOutput, "Error: Cano not open bmfont_vegur.fnt\r\n");
        EXPECT_EQ(result.standardError, "glyphview: bmfont_vegur.fnt: No such file or directory\n");
    }
}

TEST_F(Program, WithoutDumpTheDemoPathReadsTheChosenFile) {
    // Which file the demo path reads shows in whether it can be opened.
    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
    } cases[] = {
        {{}, 0},
        {{""}, 0},
        {{"other.fnt"}, 0},
        {{"other.fnt", "--help"}, 0},
        {{"other.fnt", "--Dump"}, 0},
        {{"other.fnt", "missing.fnt"}, 0},
        {{"missing.fnt", "--help"}, 255},
        {{"missing.fnt", "other.fnt"}, 255},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = Run(testCase.arguments);
        const std::string shown = ::testing::PrintToString(testCase.arguments);
        EXPECT_FALSE(result.timedOut) << shown;
        EXPECT_EQ(result.exitStatus, testCase.exitStatus) << shown;
        EXPECT_EQ(result.standardOutput.find("filename    ="), std::string::npos) << shown;
    }
}

TEST_F(Program, ReportOfManyLinesIsComplete) {
    std::string text = "chars count=1\n";
    std::string expectedTail;
    for (int index = 0; index < 100000; ++index) {
        text += "kerning first=" + std::to_string(index) +
                " second=-1 amount=" + std::to_string(-index) + "\n";
    }
    dir_.Write("many.fnt", text);
    const ProcessResult result = Run({"many.fnt", "--dump"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.standardOutput.find("\r\n0: kerning 0,-1 amount=0\r\n"), std::string::npos);
    EXPECT_TRUE(result.standardOutput.ends_with("\r\n99999: kerning 99999,-1 amount=-99999\r\n"));
    size_t lineCount = 0;
    for (char byte : result.standardOutput) {
        lineCount += byte == '\n';
    }
    EXPECT_EQ(lineCount, 14u + 100000u);
}

// A mode switch counts only in the first place: --version prints the version and ignores what
// follows, as the help switches do; elsewhere, or not yet a mode, a switch is what the fixed
// form makes of it.
TEST_F(Program, ModeSwitchesCountOnlyInTheFirstPlace) {
    const std::string version = std::string("glyphview ") + GLYPHVIEW_VERSION + "\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"--version", "--dump"}, {"--version", "x.fnt"}}) {
        const ProcessResult result = Run(arguments);
        const std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(result.exitStatus, 0) << shown;
        EXPECT_EQ(result.standardOutput, version) << shown;
        EXPECT_EQ(result.standardError, "") << shown;
    }
    const ProcessResult second = Run({"--dump", "--version"});
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(second.standardOutput, HeaderOfSize(1));
    const ProcessResult demo = Run({"other.fnt", "--version"});
    EXPECT_EQ(demo.exitStatus, 0);
    EXPECT_EQ(demo.standardOutput.find("glyphview "), std::string::npos) << demo.standardOutput;
    for (const char* name :
         {"--check", "--convert", "--render", "--show", "--Version", "--version "}) {
        if (FindMode(name) != nullptr) {
            continue;  // A mode by now, with tests of its own.
        }
        const ProcessResult result = Run({name, "--dump"});
        EXPECT_EQ(result.exitStatus, 255) << name;
        EXPECT_EQ(result.standardOutput, std::string("Error: Cano not open ") + name + "\r\n");
    }

    const ProcessResult full =
        RunProcess({"/bin/sh", "-c", "exec \"$0\" --version > /dev/full", GLYPHVIEW_BINARY});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.standardError, "glyphview: write error: No space left on device\n");
}

// Standard output that cannot be written: the report is lost, so the program says so on standard
// error and ends with 1, whether the output is full, closed or failing; a short report that
// fits the console's buffer fails at the final flush, a long one while it is written.
TEST_F(Program, OutputThatCannotBeWrittenEndsWithAWriteError) {
    std::string many;
    for (int index = 0; index < 20000; ++index) {
        many += "kerning first=" + std::to_string(index) + "\n";
    }
    dir_.Write("many.fnt", many);
    const struct {
        std::string command;
        std::string reason;
    } cases[] = {
        {"exec \"$0\" --help > /dev/full", "No space left on device"},
        {"exec \"$0\" --dump > /dev/full", "No space left on device"},
        {"exec \"$0\" many.fnt --dump > /dev/full", "No space left on device"},
        {"exec \"$0\" --dump >&-", "Bad file descriptor"},
        {"exec \"$0\" many.fnt --dump >&-", "Bad file descriptor"},
        {"exec \"$0\" missing.fnt > /dev/full", "No space left on device"},
    };
    for (const auto& testCase : cases) {
        RunOptions options;
        options.workingDirectory = dir_.path();
        const ProcessResult result =
            RunProcess({"/bin/sh", "-c", testCase.command, GLYPHVIEW_BINARY}, options);
        EXPECT_EQ(result.exitStatus, 1) << testCase.command;
        EXPECT_EQ(result.standardError, "glyphview: write error: " + testCase.reason + "\n")
            << testCase.command;
    }
}

// A reader that goes away ends the report at once and quietly, by SIGPIPE, as for any filter.
TEST_F(Program, ReaderThatGoesAwayEndsTheReportBySigpipe) {
    std::string many;
    for (int index = 0; index < 100000; ++index) {
        many += "kerning first=" + std::to_string(index) + "\n";
    }
    dir_.Write("many.fnt", many);
    RunOptions options;
    options.workingDirectory = dir_.path();
    // The shell prints the status of glyphview, the first command of the pipe; head's line goes
    // to standard error so that it stays apart from it.
    const ProcessResult result = RunProcess(
        {"/bin/bash", "-c", "\"$0\" many.fnt --dump | head -n 1 >&2; echo \"${PIPESTATUS[0]}\"",
         GLYPHVIEW_BINARY},
        options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(result.standardError, "filename    = \r\n");
}

// The report, the help and the open error never load the display libraries: glyphview names
// no SDL library to the dynamic linker, and a setting that makes loading SDL fail goes unnoticed
// on these paths, since they never try.
TEST_F(Program, PathsWithoutAWindowLoadNoDisplayLibrary) {
    const ProcessResult linked = RunProcess({"/usr/bin/ldd", GLYPHVIEW_BINARY});
    ASSERT_EQ(linked.exitStatus, 0) << linked.standardError;
    EXPECT_NE(linked.standardOutput.find("libc.so"), std::string::npos) << linked.standardOutput;
    EXPECT_EQ(linked.standardOutput.find("SDL"), std::string::npos) << linked.standardOutput;

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--dump"}, {"--help"}, {"missing.fnt"}}) {
        RunOptions options;
        options.workingDirectory = dir_.path();
        options.setEnvironment = {"GLYPHVIEW_SDL2_LIBRARY=/nonexistent/libSDL2.so",
                                  "LD_DEBUG=files"};
        std::vector<std::string> argv = {GLYPHVIEW_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ProcessResult result = RunProcess(argv, options);
        const std::string shown = ::testing::PrintToString(arguments);
        // Nothing from glyphview but the reason a missing file cannot be opened.
        const std::string cause = "glyphview: missing.fnt: No such file or directory\n";
        const size_t causeAt = result.standardError.find(cause);
        EXPECT_EQ(causeAt != std::string::npos, arguments[0] == "missing.fnt") << shown;
        std::string others = result.standardError;
        if (causeAt != std::string::npos) {
            others.erase(causeAt, cause.size());
        }
        EXPECT_EQ(others.find("glyphview:"), std::string::npos) << shown;
        // The dynamic linker's own account of every file it opened.
        EXPECT_NE(result.standardError.find("libc.so"), std::string::npos) << shown;
        EXPECT_EQ(result.standardError.find("SDL"), std::string::npos) << shown;
    }
}

}  // namespace
