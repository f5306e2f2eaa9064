// glyphview --convert as a real process: the form it writes, wrong command lines, refusals,
// inputs that cannot be read, outputs that are the input by another name, writes that fail and
// interruptions, none of which leaves a file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ConvertTestSupport.h"
#include "WriterTestFonts.h"
#include "WrittenForms.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own holding in.fnt and runs glyphview inside it, so names on the
// command line are relative and come back in the messages as they were given. Most tests end by
// comparing the folder's whole listing, which is how a stray output or temporary file is noticed.
class ConvertProgram : public ::testing::Test {
protected:
    // The tests expect the output made from these bytes to equal Written(SmallFont(), form), so
    // the example text and SmallFont() have to describe the same font. Changing one without the
    // other breaks them.
    void SetUp() override { folder_.Write("in.fnt", std::string(kWorkedExample)); }

    ProcessResult Run(const std::vector<std::string>& arguments,
                      std::optional<std::string> standardInput = std::nullopt) {
        return RunGlyphview(folder_.path(), arguments, std::move(standardInput));
    }

    // Runs a shell command line in the folder, "$G" standing for glyphview.
    ProcessResult Shell(const std::string& commandLine) {
        // A shell is needed for redirections and for ulimit. The path of glyphview travels in the
        // environment instead of being pasted into the command, so with "$G" in double quotes a
        // space in the path does no harm.
        RunOptions options;
        options.workingDirectory = folder_.path();
        options.setEnvironment = {std::string("G=") + GLYPHVIEW_BINARY};
        return RunProcess({"/bin/sh", "-c", commandLine}, options);
    }

    std::vector<std::string> Names() const { return DirectoryNames(folder_.path()); }

    TempDir folder_;
};

TEST_F(ConvertProgram, WritesTheFormThatToOrTheOutputsNameAsksFor) {
    // A null output means the bytes are expected on standard output. Among the rows, "--lo" is
    // short for --lossy, and "--" ends the options so that "-out" can be a file name. An explicit
    // --to wins over the name: "out.json" with --to=text is written as text.
    const struct {
        std::vector<std::string> arguments;
        const char* output;
        DescriptorForm form;
    } cases[] = {
        {{"in.fnt", "out.json"}, "out.json", DescriptorForm::kJson},
        {{"in.fnt", "Out.XML"}, "Out.XML", DescriptorForm::kXml},
        {{"in.fnt", "out.bin"}, "out.bin", DescriptorForm::kBinary},
        {{"in.fnt", "out.txt"}, "out.txt", DescriptorForm::kText},
        {{"in.fnt", "out"}, "out", DescriptorForm::kText},
        {{"--to", "json", "in.fnt", "out.fnt"}, "out.fnt", DescriptorForm::kJson},
        {{"in.fnt", "--to=text", "out.json"}, "out.json", DescriptorForm::kText},
        // The last --to holds, and a unique beginning names the option (--t is no longer one,
        // with --target beside --to).
        {{"--to=xml", "in.fnt", "out.bin", "--to", "binary"}, "out.bin", DescriptorForm::kBinary},
        {{"--lo", "in.fnt", "out.bin"}, "out.bin", DescriptorForm::kBinary},
        {{"--to", "xml", "--", "in.fnt", "-out"}, "-out", DescriptorForm::kXml},
        {{"in.fnt", "-"}, nullptr, DescriptorForm::kText},
        {{"in.fnt", "-", "--to", "binary"}, nullptr, DescriptorForm::kBinary},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        std::vector<std::string> arguments = {"--convert"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardError, "");
        // The bytes are taken from where the row sends them, then held against one expected
        // writing, so a file and standard output must carry the same bytes for the same form.
        const std::string bytes = testCase.output == nullptr
                                      ? result.standardOutput
                                      : ReadFileBytes(folder_.path() / testCase.output);
        EXPECT_EQ(bytes, Written(SmallFont(), testCase.form));
        if (testCase.output != nullptr) {
            EXPECT_EQ(result.standardOutput, "");
            // Several rows share an output name, "out.bin" among them, and an existing output is
            // refused without --force. Without this removal the later rows would fail for that
            // reason.
            fs::remove(folder_.path() / testCase.output);
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"in.fnt"});
    }
}

// A wrong command line ends with 2, which keeps it apart from the 1 of a conversion that was
// refused or failed.
TEST_F(ConvertProgram, WrongCommandLineEndsWithTwoAndTouchesNothing) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{}, "expected INPUT OUTPUT, got 0 operands"},
        {{"in.fnt"}, "expected INPUT OUTPUT, got 1 operand"},
        {{"in.fnt", "a.fnt", "b.fnt"}, "expected INPUT OUTPUT, got 3 operands"},
        {{"--to", "png", "in.fnt", "a.fnt"},
         "bad value \"png\" for --to (text, xml, binary or json)"},
        {{"--to=JSON", "in.fnt", "a.fnt"},
         "bad value \"JSON\" for --to (text, xml, binary or json)"},
        {{"in.fnt", "a.fnt", "--to"}, "option --to needs a value"},
        {{"--lossy=yes", "in.fnt", "a.fnt"}, "option --lossy takes no value"},
        {{"--dump", "in.fnt", "a.fnt"}, "unknown option --dump"},
        {{"-f", "in.fnt", "a.fnt"}, "unknown option -f"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.arguments));
        // The first row adds nothing, so --convert stands alone and is told as 0 operands.
        std::vector<std::string> arguments = {"--convert"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.standardOutput, "");
        // The whole text is compared, so a wrong command line must give exactly two lines: what is
        // wrong, then where to find help.
        EXPECT_EQ(result.standardError, std::string("glyphview: ") + testCase.line +
                                            "\nTry 'glyphview --convert --help'.\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"in.fnt"});
    }
}

TEST_F(ConvertProgram, ValueTheFormCannotHoldIsRefusedUnlessLossy) {
    // One glyph is added to the worked example, so exactly one value, -40000, is out of range and
    // the refusal counts "1 value". The output's name, wide.bin, picks the binary form.
    folder_.Write("wide.fnt", std::string(kWorkedExample) + "char id=7 xoffset=-40000\n");
    const ProcessResult refused = Run({"--convert", "wide.fnt", "wide.bin"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.standardError,
              "glyphview: wide.bin: glyph 7: xoffset -40000 does not fit the binary form's signed "
              "16 bits (-32768 to 32767)\n"
              "glyphview: wide.bin: nothing written: 1 value that the binary form cannot hold; "
              "--lossy writes what it holds instead\n");
    // The refusal must not leave wide.bin behind. The lossy run below relies on that too, since it
    // names the same output without --force.
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.fnt", "wide.fnt"}));

    const ProcessResult lossy = Run({"--convert", "--lossy", "wide.fnt", "wide.bin"});
    EXPECT_EQ(lossy.exitStatus, 0);
    EXPECT_EQ(lossy.standardError,
              "glyphview: wide.bin: warning: glyph 7: xoffset -40000 does not fit the binary "
              "form's signed 16 bits (-32768 to 32767); written as the nearest value it holds\n");
    const ProcessResult report = Run({"wide.bin", "--dump"});
    EXPECT_EQ(report.exitStatus, 0);
    // -40000 comes back as -32768, the nearest signed 16-bit value. The search starts with the
    // line break before "7:", so it matches the start of the glyph's own line and not digits
    // inside another one.
    EXPECT_NE(report.standardOutput.find("\r\n7: id=7,xy(0,0),wh(0,0),ofs(-32768,0),xadd=0,"),
              std::string::npos);
}

// Hiero, Glyph Designer and cocos write charset="": the binary form holds it as ANSI, which
// it reads back as; a charset it cannot hold is named as it stands, in its own quotes.
TEST_F(ConvertProgram, AnEmptyCharsetIsWrittenToBinaryAsAnsi) {
    std::string hiero(kWorkedExample);
    // The replacements below trust find to succeed: with npos, replace would throw. The lengths 9
    // and 10 are those of unicode=1 and charset="".
    ASSERT_NE(hiero.find("charset=\"\" unicode=1"), std::string::npos);
    hiero.replace(hiero.find("unicode=1"), 9, "unicode=0");
    folder_.Write("hiero.fnt", hiero);
    const ProcessResult written = Run({"--convert", "--to", "binary", "hiero.fnt", "hiero.bin"});
    EXPECT_EQ(written.exitStatus, 0) << written.standardError;
    EXPECT_EQ(written.standardError, "");
    const ProcessResult report = Run({"hiero.bin", "--dump"});
    EXPECT_NE(report.standardOutput.find("charset     = \"ANSI\"\r\n"), std::string::npos)
        << report.standardOutput;

    // The copy starts from the font that has just been converted, so the charset is the only thing
    // that differs between the run that works and the one that is refused.
    std::string other = hiero;
    other.replace(other.find("charset=\"\""), 10, "charset=\"FOO\"");
    folder_.Write("other.fnt", other);
    const ProcessResult refused = Run({"--convert", "--to", "binary", "other.fnt", "other.bin"});
    EXPECT_EQ(refused.exitStatus, 1);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text. The rest of the message is left open.
    EXPECT_EQ(refused.standardError.rfind("glyphview: other.bin: charset \"FOO\" is neither", 0),
              0u)
        << refused.standardError;
}

TEST_F(ConvertProgram, InputWithAFaultIsConvertedOnlyWhenLossy) {
    // The JSON ends after the comma that follows "base": 4, where another member's name is due.
    // The text is 59 characters long, so the fault is told at column 60, just past its end.
    folder_.Write("cut.json",
                  "{\"info\": {\"face\": \"Cut\", \"size\": 11}, \"common\": {\"base\": 4,");
    const ProcessResult refused = Run({"--convert", "cut.json", "cut.fnt"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.standardError,
              "glyphview: cut.json:1:60: missing a name for object member\n"
              "glyphview: cut.fnt: nothing written: cut.json has a fault; --lossy converts what "
              "was read before it\n");
    // cut.fnt must not exist after the refusal, or the lossy run below, which has no --force,
    // would be refused for another reason.
    EXPECT_EQ(Names(), (std::vector<std::string>{"cut.json", "in.fnt"}));

    const ProcessResult lossy = Run({"--convert", "cut.json", "cut.fnt", "--lossy"});
    EXPECT_EQ(lossy.exitStatus, 1);
    EXPECT_EQ(lossy.standardError,
              "glyphview: cut.json:1:60: missing a name for object member\n"
              "glyphview: cut.fnt: warning: holds only what was read of cut.json before its "
              "fault\n");
    // What was read before the fault reports as it does from the input.
    const ProcessResult fromInput = Run({"cut.json", "--dump"});
    const ProcessResult fromOutput = Run({"cut.fnt", "--dump"});
    EXPECT_EQ(fromOutput.exitStatus, 0);
    EXPECT_EQ(fromOutput.standardOutput, fromInput.standardOutput);
    // Two reports that both lost the size would still be equal, so the value read before the cut
    // is looked for by itself.
    EXPECT_NE(fromOutput.standardOutput.find("size        = 11\r\n"), std::string::npos);
}

TEST_F(ConvertProgram, InputThatCannotBeReadIsToldWithItsReason) {
    fs::create_directory(folder_.path() / "folder");
    // Three ways for reading to fail: no such name, a folder in place of a file, and a path that
    // goes through the regular file in.fnt as if it were a folder. The reasons are the system's
    // own error texts.
    const struct {
        const char* input;
        const char* reason;
    } cases[] = {
        {"missing.fnt", "No such file or directory"},
        {"folder", "Is a directory"},
        {"in.fnt/x", "Not a directory"},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = Run({"--convert", testCase.input, "out.fnt"});
        EXPECT_EQ(result.exitStatus, 1) << testCase.input;
        EXPECT_EQ(result.standardError, std::string("glyphview: ") + testCase.input +
                                            ": cannot read the font: " + testCase.reason + "\n");
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "in.fnt"}));
    }
    // The superuser may read any file, so a refusal shows only for others.
    if (geteuid() != 0) {
        // Mode 0 takes the right to read from the owner as well. The file can still be removed
        // later, because removing it depends on the folder's permissions and not on the file's.
        chmod(folder_.Write("locked.fnt", "info size=4\n").c_str(), 0);
        const ProcessResult result = Run({"--convert", "locked.fnt", "out.fnt"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError,
                  "glyphview: locked.fnt: cannot read the font: Permission denied\n");
    }
}

TEST_F(ConvertProgram, DashReadsStandardInput) {
    // Standard input has no file name, so the font's form has to be told from its bytes, while
    // out.xml picks the form that is written.
    const ProcessResult result = Run({"--convert", "-", "out.xml"}, std::string(kWorkedExample));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(ReadFileBytes(folder_.path() / "out.xml"),
              Written(SmallFont(), DescriptorForm::kXml));
    // And the other way, through both standard streams.
    const ProcessResult back =
        Run({"--convert", "-", "-", "--to", "text"}, ReadFileBytes(folder_.path() / "out.xml"));
    EXPECT_EQ(back.exitStatus, 0);
    // The expected text starts from the font as it reads back from XML, not from SmallFont()
    // itself, because passing through a form may settle fields such as the charset.
    EXPECT_EQ(back.standardOutput,
              Written(ReadBackOf(SmallFont(), DescriptorForm::kXml), DescriptorForm::kText));
}

TEST_F(ConvertProgram, ExistingOutputIsReplacedOnlyWithForce) {
    folder_.Write("out.json", "old");
    const ProcessResult refused = Run({"--convert", "in.fnt", "out.json"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.standardError, "glyphview: out.json: already exists; --force replaces it\n");
    // The old bytes are checked as well as the message, since a run could truncate the file first
    // and complain afterwards.
    EXPECT_EQ(ReadFileBytes(folder_.path() / "out.json"), "old");
    const ProcessResult forced = Run({"--convert", "--force", "in.fnt", "out.json"});
    EXPECT_EQ(forced.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(folder_.path() / "out.json"),
              Written(SmallFont(), DescriptorForm::kJson));
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.fnt", "out.json"}));
}

// The input named again, by another path, a hard link or a symbolic link, is never written:
// with or without --force, and also as standard output or as the file standard input is.
TEST_F(ConvertProgram, OutputThatIsTheInputIsRefusedByAnyName) {
    // The folder is needed for "sub/../in.fnt" to resolve. A symbolic link's target is resolved
    // from the folder the link is in, so sub/up.fnt has to point to ../in.fnt, while soft.fnt
    // names in.fnt directly.
    fs::create_directory(folder_.path() / "sub");
    fs::create_hard_link(folder_.path() / "in.fnt", folder_.path() / "hard.fnt");
    fs::create_symlink("in.fnt", folder_.path() / "soft.fnt");
    fs::create_symlink("../in.fnt", folder_.path() / "sub" / "up.fnt");
    const std::string absolute = (folder_.path() / "in.fnt").string();
    const struct {
        const char* input;
        std::string output;
    } cases[] = {
        {"in.fnt", "in.fnt"},   {"in.fnt", "./in.fnt"}, {"in.fnt", "sub/../in.fnt"},
        {"in.fnt", absolute},   {"in.fnt", "hard.fnt"}, {"hard.fnt", "in.fnt"},
        {"in.fnt", "soft.fnt"}, {"soft.fnt", "in.fnt"}, {"sub/up.fnt", "hard.fnt"},
    };
    for (const auto& testCase : cases) {
        // Without --force the message must still be the one about the input, not "already exists",
        // so the check for the same file has to come before the check for an existing output. With
        // --force it has to hold all the same.
        for (const bool force : {false, true}) {
            SCOPED_TRACE(testCase.output + " " + (force ? "--force" : ""));
            // The input is text and the form asked for is JSON, so a write that slipped through
            // would change the bytes of in.fnt and show in the comparison below.
            std::vector<std::string> arguments = {"--convert", testCase.input, testCase.output,
                                                  "--to", "json"};
            if (force) {
                arguments.push_back("--force");
            }
            const ProcessResult result = Run(arguments);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.standardError, "glyphview: " + testCase.output +
                                                ": would overwrite the input " + testCase.input +
                                                "; nothing written\n");
            EXPECT_EQ(ReadFileBytes(folder_.path() / "in.fnt"), kWorkedExample);
        }
    }
    // The redirection appends, because with a single > the shell would empty in.fnt before
    // glyphview started. Here neither name gives the clash away: the output is just "-", yet it is
    // the input file.
    const ProcessResult appended = Shell("exec \"$G\" --convert in.fnt - >> in.fnt");
    EXPECT_EQ(appended.exitStatus, 1);
    EXPECT_EQ(appended.standardError,
              "glyphview: -: would overwrite the input in.fnt; nothing written\n");
    // Here the input is the one without a name: standard input is in.fnt, and hard.fnt is a second
    // name of the same file. The message shows the input as "-", as it was given.
    const ProcessResult fromStandardInput =
        Shell("exec \"$G\" --convert - hard.fnt --force < in.fnt");
    EXPECT_EQ(fromStandardInput.exitStatus, 1);
    EXPECT_EQ(fromStandardInput.standardError,
              "glyphview: hard.fnt: would overwrite the input -; nothing written\n");
    EXPECT_EQ(ReadFileBytes(folder_.path() / "in.fnt"), kWorkedExample);
    EXPECT_EQ(Names(), (std::vector<std::string>{"hard.fnt", "in.fnt", "soft.fnt", "sub"}));
}

TEST_F(ConvertProgram, DevicesAreWrittenWhereTheyAreAndFailedWritesLeaveNothing) {
    // /dev/null exists already, yet no --force is asked for: a device is written into, not
    // replaced.
    const ProcessResult toNull = Run({"--convert", "in.fnt", "/dev/null"});
    EXPECT_EQ(toNull.exitStatus, 0);
    EXPECT_EQ(toNull.standardError, "");
    const struct {
        const char* commandLine;
        const char* message;
    } cases[] = {
        {"exec \"$G\" --convert in.fnt /dev/full",
         "glyphview: /dev/full: cannot write: No space left on device\n"},
        {"exec \"$G\" --convert in.fnt - > /dev/full",
         "glyphview: write error: No space left on device\n"},
        {"exec \"$G\" --convert in.fnt no/such/out.fnt",
         "glyphview: no/such/out.fnt: cannot write: No such file or directory\n"},
        {"exec \"$G\" --convert in.fnt in.fnt/out.fnt",
         "glyphview: in.fnt/out.fnt: cannot write: Not a directory\n"},
        // Past a file-size limit the write fails, and the run cleans up and says so.
        {"ulimit -f 1; exec \"$G\" --convert in.fnt big.xml", nullptr},
    };
    // A font whose XML form is larger than a block of the file-size limit.
    std::string large(kWorkedExample);
    // Ids 10 to 199 make 190 glyphs. Their text lines alone come to more than 8000 bytes, far past
    // the 512 or 1024 bytes that a shell takes as one block.
    for (int id = 10; id < 200; ++id) {
        large += "char id=" + std::to_string(id) + " x=1 y=2 width=3 height=4 xadvance=5\n";
    }
    // This replaces the small in.fnt and has to come before the loop, whose last row needs a font
    // too large for the limit.
    folder_.Write("in.fnt", large);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.commandLine);
        // The limit set by ulimit holds for this shell and the glyphview that takes its place
        // through exec, not for the test. Writing past it raises SIGXFSZ, which by default ends a
        // process, so a status of 1 with a message means that the run lived on to report the
        // failed write.
        const ProcessResult result = Shell(testCase.commandLine);
        EXPECT_EQ(result.exitStatus, 1);
        // A null message in the table stands for the "File too large" line of the row with the
        // limit.
        EXPECT_EQ(result.standardError,
                  testCase.message != nullptr
                      ? std::string(testCase.message)
                      : std::string("glyphview: big.xml: cannot write: File too large\n"));
        EXPECT_EQ(Names(), std::vector<std::string>{"in.fnt"});
    }
}

// A folder its user may not write to, as a user other than the superuser (who may write to any
// folder): run through setpriv as nobody when the test runs as root.
TEST_F(ConvertProgram, UnwritableFolderLeavesNothing) {
    fs::create_directory(folder_.path() / "locked");
    // Another user must be able to get through the test's folder and read in.fnt, or the run would
    // fail on its input and never reach the output. Mode 0555 on "locked" lets it be entered and
    // listed but takes no new names.
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(folder_.path() / "locked", fs::perms(0555));
    fs::permissions(folder_.path() / "in.fnt", fs::perms(0644));
    std::string prefix = "exec ";
    // Permission bits do not stop the superuser, so as root the write would succeed and prove
    // nothing. Without setpriv there is no other user to run as, and the test is skipped instead
    // of failing.
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "running as root without setpriv to run as another user";
        }
        prefix += "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const ProcessResult result = Shell(prefix + "\"$G\" --convert in.fnt locked/out.fnt");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError, "glyphview: locked/out.fnt: cannot write: Permission denied\n");
    // The folder is listed by the test itself, so even a leftover under a temporary name would be
    // seen.
    EXPECT_EQ(DirectoryNames(folder_.path() / "locked"), std::vector<std::string>{});
}

// A text font whose JSON form takes some tens of megabytes, so that writing it is no instant.
std::string LargeFont() {
    std::string text = "info face=\"Large\" size=16 charset=\"\" unicode=1\n";
    for (int id = 0; id < 2000; ++id) {
        text += "char id=" + std::to_string(id) + " x=1 y=2 width=7 height=9 xadvance=8\n";
    }
    // 2000 and 1999 share no factor, so a pair comes back only after 3998000 steps and all 600000
    // pairs differ: index 0 gives 0 and 0, index 2000 gives 0 and 1. Both remainders stay below
    // 2000, so they name glyphs made above.
    for (int index = 0; index < 600000; ++index) {
        text += "kerning first=" + std::to_string(index % 2000) +
                " second=" + std::to_string(index % 1999) + " amount=-1\n";
    }
    return text;
}

// Watches a folder for files made in it.
// Interrupted while it writes a large font to its file without a name, the run leaves nothing
// and ends by the signal. The signal is sent as soon as the file is open; a run that ended
// first keeps a whole output, and is tried again.
TEST_F(ConvertProgram, SignalWhileWritingAFileLeavesNothing) {
    folder_.Write("large.fnt", LargeFont());
    // With in.fnt gone, the expected listings hold only large.fnt and, after a run that finished,
    // large.json.
    fs::remove(folder_.path() / "in.fnt");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        bool caughtWriting = false;
        for (int attempt = 0; attempt < 5 && !caughtWriting; ++attempt) {
            // The paths are absolute because this process is not started in the test's folder.
            BackgroundProcess process = StartProcess({GLYPHVIEW_BINARY, "--convert",
                                                      (folder_.path() / "large.fnt").string(),
                                                      (folder_.path() / "large.json").string()});
            // The signal has to wait for this. Sent earlier, it could end the run before a file
            // was open, and an empty folder would then say nothing about cleaning up.
            WaitForFilesWithoutName(process.pid, folder_.path(), 1,
                                    folder_.path() / "large.json");
            kill(process.pid, signalNumber);
            const ProcessResult result = WaitProcess(process, 60);
            const std::vector<std::string> names = Names();
            // Both must hold: the run ended by this very signal, and the folder shows the input
            // alone. A run that was ended but left another name behind goes to the other branch
            // and fails its check of the listing.
            if (result.signal == signalNumber && names == std::vector<std::string>{"large.fnt"}) {
                caughtWriting = true;
            } else {
                // Too late: the output was already kept, whole.
                EXPECT_EQ(result.exitStatus, 0) << result.standardError;
                EXPECT_EQ(names, (std::vector<std::string>{"large.fnt", "large.json"}));
                // The next attempt writes to the same name without --force, so a finished output
                // has to go first.
                fs::remove(folder_.path() / "large.json");
            }
        }
        // If all five attempts came too late, the interruption was not tested, and that counts as
        // a failure.
        EXPECT_TRUE(caughtWriting);
    }
}

// Interrupted while a reader that does not read holds up its writing into a pipe, the run ends
// by the signal, and nothing is made beside the pipe.
TEST_F(ConvertProgram, SignalWhileWritingIntoASlowPipeEndsTheRun) {
    folder_.Write("large.fnt", LargeFont());
    const fs::path pipePath = folder_.path() / "pipe";
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // The reading end is opened before the process starts, because a writer's open of a pipe
        // waits for a reader. O_NONBLOCK lets this open return with no writer there yet, and
        // O_CLOEXEC keeps the started process from inheriting a reading end of its own.
        const int reader = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The name "pipe" has no ending and would give text, so --to asks for JSON, whose tens of
        // megabytes are far more than a pipe holds.
        BackgroundProcess process =
            StartProcess({GLYPHVIEW_BINARY, "--convert", "--to", "json",
                          (folder_.path() / "large.fnt").string(), pipePath.string()});
        // Once the pipe is full the writer waits for its reader.
        int buffered = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // FIONREAD tells how many bytes lie unread in the pipe, and 65536 is the usual capacity of
        // a pipe on Linux. A failed ioctl counts as not full yet, and the deadline keeps a run
        // that writes too little from holding the test forever.
        while (std::chrono::steady_clock::now() < deadline &&
               (ioctl(reader, FIONREAD, &buffered) != 0 || buffered < 65536)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(buffered, 65536);
        kill(process.pid, signalNumber);
        const ProcessResult result = WaitProcess(process, 60);
        // The reader is closed only after the process has ended. Closed earlier, the blocked write
        // would fail with a broken pipe and the run could end for that reason instead of the
        // signal. With both ends closed the unread bytes are dropped, so the next signal starts
        // with an empty pipe.
        close(reader);
        EXPECT_EQ(result.signal, signalNumber);
        EXPECT_EQ(result.standardError, "");
        // The pipe itself stays: it was there before the run, so cleaning up must not remove it.
        EXPECT_EQ(Names(), (std::vector<std::string>{"in.fnt", "large.fnt", "pipe"}));
    }
}

}  // namespace
