// The modes' command line: option tables parsed by the GNU conventions, the help made from the
// same table, and the message lines every mode and glyphbake print.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "ProcessRunner.h"

namespace {

// Tests the command-line parser, the help and the message lines inside the test process, mostly
// against one invented option table. ParseCommand fills a ParsedCommand or gives an error text,
// CommandHelp and FormatUsageError make their output from the same table, and ReadCommandLine
// joins these steps and sets an exit status. The option names overlap, so that --t fits three of
// them and --te two. A changed row therefore alters the expected prefixes, errors and help in
// several tests at once.
constexpr OptionEntry kOptions[] = {
    {"to", 0, "FORM", "the form to write"},
    {"force", 'f', "", "replace an existing OUTPUT"},
    {"text", 0, "STRING", "the text to draw"},
    {"text-file", 0, "FILE", "the text to draw, from a file"},
    {"scale", 's', "S", "the scale"},
    kHelpOption,
};
constexpr CommandTable kCommand = {"glyphview", "--try", "INPUT OUTPUT", "Tries the command line.",
                                   kOptions};

// The options as "name=value", in command-line order.
std::vector<std::string> Shown(const ParsedCommand& parsed) {
    // An option that takes no value shows as "force=", just as one given an empty value shows as
    // "to=".
    std::vector<std::string> shown;
    for (const GivenOption& given : parsed.options) {
        shown.push_back(std::string(given.name) + "=" + given.value);
    }
    return shown;
}

TEST(CommandLine, ReadsOptionsAndOperandsByTheGnuConventions) {
    // Short options are recorded under their long names, so -s3 becomes "scale=3". An option given
    // twice stays in the list twice; choosing between the values is left to LastValue.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> options;
        std::vector<std::string> operands;
    } cases[] = {
        {{"--to", "json", "in", "out"}, {"to=json"}, {"in", "out"}},
        {{"--to=json", "in", "out"}, {"to=json"}, {"in", "out"}},
        // Options and operands in any order, the operands kept in theirs.
        {{"in", "--force", "out", "--to", "xml"}, {"force=", "to=xml"}, {"in", "out"}},
        {{"-f", "in", "-s", "2", "out", "-s3"}, {"force=", "scale=2", "scale=3"}, {"in", "out"}},
        // A value may start with a dash, or be empty.
        {{"--text", "-x", "--to=", "in"}, {"text=-x", "to="}, {"in"}},
        {{"--text", "a b", "--text=c=d"}, {"text=a b", "text=c=d"}, {}},
        // "--" ends the options; "-" is an operand.
        {{"in", "--", "--force", "-f"}, {}, {"in", "--force", "-f"}},
        {{"-", "--force", "-"}, {"force="}, {"-", "-"}},
        // A unique prefix names its option; a whole name wins over longer ones.
        {{"--fo", "--sc", "1"}, {"force=", "scale=1"}, {}},
        {{"--text", "t", "--text-", "f"}, {"text=t", "text-file=f"}, {}},
        {{}, {}, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        ParsedCommand parsed;
        std::string error;
        ASSERT_TRUE(ParseCommand(kCommand, testCase.arguments, parsed, error)) << error;
        EXPECT_EQ(Shown(parsed), testCase.options);
        EXPECT_EQ(parsed.operands, testCase.operands);
        EXPECT_FALSE(parsed.help);
    }
}

TEST(CommandLine, RefusesWhatTheTableDoesNotAllowInPlainWords) {
    // In "-fx" the letters are read one by one: f is accepted and x is refused. Errors about a
    // known short option use its long name, so a bare -s is reported as --scale, and "--bogus=1"
    // is reported without its value.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--bogus", "in"}, "unknown option --bogus"},
        {{"in", "--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-fx"}, "unknown option -x"},
        {{"in", "--to"}, "option --to needs a value"},
        {{"-s"}, "option --scale needs a value"},
        {{"--force=yes"}, "option --force takes no value"},
        {{"--t", "x"}, "option --t is ambiguous (--to, --text, --text-file)"},
        {{"--te", "x"}, "option --te is ambiguous (--text, --text-file)"},
        // Capitals make another name.
        {{"--Force"}, "unknown option --Force"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        ParsedCommand parsed;
        std::string error;
        EXPECT_FALSE(ParseCommand(kCommand, testCase.arguments, parsed, error));
        EXPECT_EQ(error, testCase.error);
    }
}

TEST(CommandLine, HelpStopsTheReadingWhereItStands) {
    ParsedCommand parsed;
    std::string error;
    // The parse succeeds although --bogus is unknown, because it stands after --help and is not
    // reached.
    ASSERT_TRUE(ParseCommand(kCommand, {"in", "--help", "--bogus"}, parsed, error)) << error;
    EXPECT_TRUE(parsed.help);
    // Before it, a fault is still a fault.
    EXPECT_FALSE(ParseCommand(kCommand, {"--bogus", "--help"}, parsed, error));
    // A table without --help has no such option.
    constexpr OptionEntry kWithoutHelp[] = {{"force", 0, "", "replace"}};
    const CommandTable plain = {"glyphview", "--plain", "", "", kWithoutHelp};
    // The parser has no built-in --help: the option exists only where the table has a row for it.
    EXPECT_FALSE(ParseCommand(plain, {"--help"}, parsed, error));
    EXPECT_EQ(error, "unknown option --help");
}

TEST(CommandLine, ParsesAfreshEachTime) {
    // getopt_long keeps its place between calls; every parse must start at the beginning.
    for (int round = 0; round < 3; ++round) {
        ParsedCommand parsed;
        std::string error;
        ASSERT_TRUE(ParseCommand(kCommand, {"a", "--to", "x", "b"}, parsed, error)) << error;
        EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a", "b"}));
        // Ending each round with a failed parse means that the next one must also start cleanly
        // after an error.
        EXPECT_FALSE(ParseCommand(kCommand, {"--to"}, parsed, error));
    }
}

TEST(CommandLine, LastValueAndHasOptionFollowTheOrderGiven) {
    ParsedCommand parsed;
    std::string error;
    ASSERT_TRUE(ParseCommand(kCommand, {"--to", "xml", "-f", "--to=json"}, parsed, error));
    // LastValue returns null for an option that was not given, so the pointer is asserted before
    // it is read.
    ASSERT_NE(LastValue(parsed, "to"), nullptr);
    EXPECT_EQ(*LastValue(parsed, "to"), "json");
    EXPECT_TRUE(HasOption(parsed, "force"));
    EXPECT_FALSE(HasOption(parsed, "text"));
    EXPECT_EQ(LastValue(parsed, "text"), nullptr);
}

TEST(CommandLine, HelpComesFromTheTable) {
    // The help texts start two spaces after the longest option, "--text-file FILE", which puts
    // them at column 24 counted from 0. Options without a short letter are indented by six spaces
    // so that the long names line up.
    EXPECT_EQ(CommandHelp(kCommand),
              "Usage: glyphview --try [OPTIONS] INPUT OUTPUT\n"
              "Tries the command line.\n"
              "\n"
              "Options:\n"
              "      --to FORM         the form to write\n"
              "  -f, --force           replace an existing OUTPUT\n"
              "      --text STRING     the text to draw\n"
              "      --text-file FILE  the text to draw, from a file\n"
              "  -s, --scale S         the scale\n"
              "      --help            print this help and end\n");
    // Without options there is neither "[OPTIONS]" nor an options section, and without operands
    // the usage line ends after the mode.
    const CommandTable bare = {"glyphview", "--bare", "", "Does nothing.", {}};
    EXPECT_EQ(CommandHelp(bare), "Usage: glyphview --bare\nDoes nothing.\n");
}

TEST(CommandLine, UsageErrorIsOneLineAndTheTryLine) {
    EXPECT_EQ(FormatUsageError(kCommand, "unknown option --bogus"),
              "glyphview: unknown option --bogus\nTry 'glyphview --try --help'.\n");
    // A program without a mode gets a hint without one. The newline in the value is shown as \x0A,
    // which keeps the error on its one line.
    const CommandTable program = {"glyphbake", "", "FONT OUT", "", {}};
    EXPECT_EQ(FormatUsageError(program, "bad value " + QuotedValue("1\n2") + " for --size"),
              "glyphbake: bad value \"1\\x0A2\" for --size\nTry 'glyphbake --help'.\n");
}

// A mode's first step: the help on standard output, a usage error on standard error, or on.
TEST(CommandLine, ReadCommandLineEndsWithTheHelpOrTheUsageError) {
    ParsedCommand parsed;
    // Both start with values that the first call must change, so a call that leaves them alone
    // fails the test.
    int exitStatus = -1;
    bool goesOn = true;
    std::string printed = CaptureStandardOutput([&] {
        goesOn = ReadCommandLine(kCommand, {"in", "--help"}, parsed, exitStatus);
    });
    EXPECT_FALSE(goesOn);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(printed, CommandHelp(kCommand));

    printed = CaptureStandardOutput(
        [&] { goesOn = ReadCommandLine(kCommand, {"--to"}, parsed, exitStatus); });
    EXPECT_FALSE(goesOn);
    EXPECT_EQ(exitStatus, 2);
    // Only standard output is captured, so the empty string shows that the usage error did not go
    // there.
    EXPECT_EQ(printed, "");

    // parsed and exitStatus still come from the earlier calls. The status must go from 2 back to
    // 0, and the operands must be the single "in" of this call, with nothing left over from the
    // first.
    EXPECT_TRUE(ReadCommandLine(kCommand, {"in", "-f"}, parsed, exitStatus));
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(parsed.operands, std::vector<std::string>{"in"});
}

TEST(Messages, NameTheFileAndPlaceThenTheTextAndTheReason) {
    const struct {
        MessagePlace place;
        std::string text;
        int errorNumber;
        std::string line;
    } cases[] = {
        {{"font.xml", 12},
         "duplicate attribute",
         0,
         "glyphview: font.xml:12: duplicate attribute\n"},
        {{"font.fnt", 0, 4183},
         "block runs past the end",
         0,
         "glyphview: font.fnt: byte 4184: block runs past the end\n"},
        {{"font.fnt", 0, 0},
         "not a descriptor",
         0,
         "glyphview: font.fnt: byte 1: not a descriptor\n"},
        {{"out.png"},
         "cannot write",
         ENOSPC,
         "glyphview: out.png: cannot write: No space left on device\n"},
        {{}, "write error", EBADF, "glyphview: write error: Bad file descriptor\n"},
        // Control bytes in a name or a text cannot break the line.
        {{"a\nb.fnt", 3}, "bad\tvalue", 0, "glyphview: a\\x0Ab.fnt:3: bad\\x09value\n"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(FormatMessage("glyphview", testCase.place, testCase.text, testCase.errorNumber),
                  testCase.line);
    }
    // The length of 5 covers the bytes 01, space, 7F, C3 and A9. The first and third are escaped
    // as control bytes, while the last two, one UTF-8 letter, pass unchanged.
    EXPECT_EQ(EscapeControlBytes(std::string("\x01 \x7F\xC3\xA9", 5)), "\\x01 \\x7F\xC3\xA9");
}

}  // namespace
