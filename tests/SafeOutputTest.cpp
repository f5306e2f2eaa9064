// Files written through a temporary and a rename, on plain files: nothing half-written is ever
// seen, failures leave nothing, an input is never written over, an existing file only by leave.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"
#include "cli/SafeOutput.h"

namespace {

namespace fs = std::filesystem;

// In order, the fields are the inputs that must not be overwritten, leave to replace an existing
// file, and whether "-" stands for a standard stream. This one names no inputs, allows replacing
// and treats "-" as a plain file name. The {} used in other tests gives no leave to replace.
const OutputRules kForce = {{}, true, false};

// Only joins the name to the folder; nothing is created, unlike directory.Write, which makes the
// file. Tests use it for names that must still be free.
std::string Path(const TempDir& directory, const std::string& name) {
    return (directory.path() / name).string();
}

TEST(SafeOutput, FileAppearsWholeOnlyOnceItIsPlaced) {
    TempDir directory;
    const std::string out = Path(directory, "out.fnt");
    PendingFile file;
    OutputFailure failure;
    ASSERT_TRUE(BeginPendingFile(file, out, {}, failure)) << DescribeOutputFailure(failure);
    ASSERT_TRUE(WritePendingFile(file, "first ", failure));
    ASSERT_TRUE(WritePendingFile(file, "second", failure));
    // Meanwhile the file has no name at all: nothing is in the folder, nothing can be left.
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
    // Expects the nameless way to be taken, so the file system that holds the test folder has to
    // support files without a name.
    EXPECT_TRUE(file.anonymous);

    ASSERT_TRUE(PlacePendingFile(file, failure)) << DescribeOutputFailure(failure);
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{"out.fnt"});
    EXPECT_EQ(ReadFileBytes(out), "first second");
    KeepPendingFile(file);
    // Assigning a fresh PendingFile ends the old one's hold on the output. Had KeepPendingFile not
    // released the file first, it would be taken back here and the next read would find nothing.
    file = PendingFile{};
    EXPECT_EQ(ReadFileBytes(out), "first second");

    // A new file gets the usual permissions, not the private ones of a temporary.
    struct stat status {};
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(SafeOutput, WhatIsNotKeptIsTakenBack) {
    TempDir directory;
    const std::string out = Path(directory, "out.fnt");
    OutputFailure failure;
    {
        // The inner scope is the point of the test: the pending file is dropped by its destructor
        // at the closing brace, with no call to DiscardPendingFile.
        PendingFile written;
        ASSERT_TRUE(BeginPendingFile(written, out, {}, failure));
        ASSERT_TRUE(WritePendingFile(written, "bytes", failure));
    }  // Dropped before it was placed.
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
    {
        PendingFile placed;
        ASSERT_TRUE(BeginPendingFile(placed, out, {}, failure));
        // Nothing was written, so this places an empty file; a file without bytes is still
        // created, and still has to be taken back.
        ASSERT_TRUE(PlacePendingFile(placed, failure));
        EXPECT_TRUE(fs::exists(out));
        // Moved, it is still one file, taken back once.
        PendingFile moved = std::move(placed);
        EXPECT_TRUE(fs::exists(out));
        // Both objects are alive here. The discard removes the file through the new owner, and the
        // destructors that run at the closing brace must then find nothing left to do.
        DiscardPendingFile(moved);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
}

TEST(SafeOutput, ExistingFileIsReplacedOnlyWhenAllowed) {
    TempDir directory;
    const std::string out = directory.Write("out.fnt", "old").string();
    OutputFailure failure;
    EXPECT_FALSE(WriteOutputFile(out, "new", {}, failure));
    EXPECT_EQ(failure.fault, OutputFault::kExists);
    EXPECT_EQ(DescribeOutputFailure(failure), out + ": already exists; --force replaces it");
    EXPECT_EQ(ReadFileBytes(out), "old");
    // The refusal must leave no temporary beside the old file either.
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{"out.fnt"});

    ASSERT_TRUE(WriteOutputFile(out, "new", kForce, failure)) << DescribeOutputFailure(failure);
    EXPECT_EQ(ReadFileBytes(out), "new");
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{"out.fnt"});

    // A symbolic link that leads nowhere is a name that exists too.
    const std::string dangling = Path(directory, "dangling.fnt");
    fs::create_symlink(directory.path() / "nowhere", dangling);
    // fs::exists follows links and would call this name free, so the check has to look at the link
    // itself.
    EXPECT_FALSE(WriteOutputFile(dangling, "new", {}, failure));
    EXPECT_EQ(failure.fault, OutputFault::kExists);
}

// Replacing keeps what the old file was: its permissions (as a copy over an existing file keeps
// them), and a symbolic link stays a link, its target written. A link that leads nowhere is
// refused, since there is no file to write through to.
TEST(SafeOutput, ReplacedFileKeepsItsPermissionsAndLinksAreWrittenThrough) {
    TempDir directory;
    // 0444 shows that replacing does not need write permission on the old file: a rename needs it
    // on the folder. The other modes differ from what a new file would usually get, so a mode that
    // was not carried over shows up.
    for (const mode_t mode : {0444, 0600, 0640, 0755}) {
        SCOPED_TRACE(mode);
        const std::string out = directory.Write("out.fnt", "old").string();
        ASSERT_EQ(chmod(out.c_str(), mode), 0);
        OutputFailure failure;
        ASSERT_TRUE(WriteOutputFile(out, "new", kForce, failure)) << DescribeOutputFailure(failure);
        EXPECT_EQ(ReadFileBytes(out), "new");
        struct stat status {};
        ASSERT_EQ(stat(out.c_str(), &status), 0);
        // The wider mask 07777 also takes in the set-id and sticky bits, so a stray one would fail
        // the comparison.
        EXPECT_EQ(status.st_mode & 07777, mode);
        // Each round starts from a free name. An ordinary user could not open the 0444 file of the
        // first round for writing again.
        fs::remove(out);
    }

    // The target lies in another folder than the link, so both folders are checked below for
    // leftovers.
    const fs::path target = directory.Write("real/target.fnt", "old");
    const std::string link = Path(directory, "link.fnt");
    fs::create_symlink(target, link);
    OutputFailure failure;
    EXPECT_FALSE(WriteOutputFile(link, "new", {}, failure));
    EXPECT_EQ(failure.fault, OutputFault::kExists);
    ASSERT_TRUE(WriteOutputFile(link, "new", kForce, failure)) << DescribeOutputFailure(failure);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"link.fnt", "real"}));
    EXPECT_EQ(DirectoryNames(target.parent_path()), std::vector<std::string>{"target.fnt"});

    const std::string dangling = Path(directory, "dangling.fnt");
    fs::create_symlink(directory.path() / "nowhere", dangling);
    EXPECT_FALSE(WriteOutputFile(dangling, "new", kForce, failure));
    // With leave to replace, a link that leads nowhere has a fault of its own; without leave the
    // same kind of link is reported as kExists.
    EXPECT_EQ(failure.fault, OutputFault::kDanglingLink);
    EXPECT_EQ(DescribeOutputFailure(failure),
              dangling + ": is a symbolic link to a file that does not exist; nothing written");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::exists(directory.path() / "nowhere"));
}

TEST(SafeOutput, FileThatAppearsMeanwhileIsNotReplacedWithoutLeave) {
    TempDir directory;
    const std::string out = Path(directory, "out.fnt");
    PendingFile file;
    OutputFailure failure;
    ASSERT_TRUE(BeginPendingFile(file, out, {}, failure));
    ASSERT_TRUE(WritePendingFile(file, "mine", failure));
    directory.Write("out.fnt", "theirs");
    // The name was free when BeginPendingFile looked, so only a check made at the moment of
    // placing can notice the newcomer.
    EXPECT_FALSE(PlacePendingFile(file, failure));
    EXPECT_EQ(failure.fault, OutputFault::kExists);
    // Discarding after a failed placement may remove only the pending bytes. The file that now has
    // the output's name belongs to someone else and must survive.
    DiscardPendingFile(file);
    EXPECT_EQ(ReadFileBytes(out), "theirs");
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{"out.fnt"});
}

TEST(SafeOutput, OutputThatIsAnInputIsRefusedByAnyName) {
    TempDir directory;
    const fs::path input = directory.Write("in.fnt", "font");
    // A hard link has a path of its own that resolves to itself, so comparing resolved paths would
    // miss it; the files themselves have to be compared.
    fs::create_hard_link(input, directory.path() / "hard.fnt");
    fs::create_symlink(input, directory.path() / "soft.fnt");
    fs::create_directory(directory.path() / "real");
    fs::create_directory_symlink(directory.path() / "real", directory.path() / "alias");
    const struct {
        std::string output;
        std::string inputName;
    } cases[] = {
        {input.string(), input.string()},
        {(directory.path() / "." / "in.fnt").string(), input.string()},
        {Path(directory, "hard.fnt"), input.string()},
        {Path(directory, "soft.fnt"), input.string()},
        {input.string(), Path(directory, "soft.fnt")},
        // Neither exists yet: the same folder by another way.
        {Path(directory, "alias/new.fnt"), Path(directory, "real/new.fnt")},
        {Path(directory, "real/../alias/new.fnt"), Path(directory, "alias/new.fnt")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.output + " / " + testCase.inputName);
        // Leave to replace never extends to an input. Without leave, most of these outputs exist
        // already, so expecting kIsAnInput also shows that the input check comes before the one
        // for existing files.
        for (const bool force : {false, true}) {
            // The input that matches is second in the list, after a name that does not exist: a
            // missing input must neither stop the search nor count as a match.
            const OutputRules rules = {{"other.fnt", testCase.inputName}, force, false};
            OutputFailure failure;
            EXPECT_FALSE(WriteOutputFile(testCase.output, "report", rules, failure));
            EXPECT_EQ(failure.fault, OutputFault::kIsAnInput);
            // The message repeats both names as the caller gave them, not their resolved forms.
            EXPECT_EQ(DescribeOutputFailure(failure), testCase.output +
                                                          ": would overwrite the input " +
                                                          testCase.inputName + "; nothing written");
        }
    }
    EXPECT_EQ(ReadFileBytes(input), "font");
    EXPECT_EQ(DirectoryNames(directory.path() / "real"), std::vector<std::string>{});

    // A copy, or the same name in another folder, is another file.
    const fs::path copy = directory.Write("copy/in.fnt", "font");
    OutputFailure failure;
    // Same name and same content as the input, but a different file: neither likeness may cause a
    // refusal.
    EXPECT_TRUE(WriteOutputFile(copy.string(), "report", {{input.string()}, true, false}, failure))
        << DescribeOutputFailure(failure);
    EXPECT_TRUE(WriteOutputFile(Path(directory, "real/in.fnt"), "report",
                                {{input.string()}, false, false}, failure))
        << DescribeOutputFailure(failure);
}

TEST(SafeOutput, StandardInputAsAnInputIsComparedByWhatItIs) {
    TempDir directory;
    const fs::path input = directory.Write("in.fnt", "font");
    // Descriptor 0 belongs to the whole test process, so a duplicate is kept to restore it from
    // afterwards.
    const int saved = dup(STDIN_FILENO);
    const int opened = open(input.c_str(), O_RDONLY);
    ASSERT_GE(opened, 0);
    dup2(opened, STDIN_FILENO);
    close(opened);
    OutputFailure failure;
    // Descriptor 0 now refers to in.fnt, so "-" as an input must match that path although the
    // names have nothing in common. The results are stored and checked only once standard input is
    // back.
    const bool refused = !CheckOutputPath(input.string(), {{"-"}, true, true}, failure);
    const bool plainName = CheckOutputPath(input.string(), {{"-"}, true, false}, failure);
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_TRUE(refused);
    // Without the rule "-" is a file of that name, which is not there.
    EXPECT_TRUE(plainName);
}

TEST(SafeOutput, DashIsStandardOutputOnlyWhereTheRulesSaySo) {
    TempDir directory;
    OutputFailure failure;
    const std::string written = CaptureStandardOutput([&] {
        EXPECT_TRUE(WriteOutputFile("-", "to stdout", {{}, false, true}, failure));
    });
    EXPECT_EQ(written, "to stdout");

    // "-" is a relative name, so the working folder is moved into the test folder for the call. It
    // is shared by the whole process and is put back before the results are checked.
    const fs::path previous = fs::current_path();
    fs::current_path(directory.path());
    const bool plain = WriteOutputFile("-", "to a file", {}, failure);
    fs::current_path(previous);
    EXPECT_TRUE(plain);
    EXPECT_EQ(ReadFileBytes(directory.path() / "-"), "to a file");
}

TEST(SafeOutput, DevicesAndPipesAreWrittenWhereTheyAre) {
    OutputFailure failure;
    // The device exists and no leave is given, yet it is accepted: writing to a device replaces
    // nothing.
    EXPECT_TRUE(WriteOutputFile("/dev/null", "gone", {}, failure))
        << DescribeOutputFailure(failure);
    EXPECT_FALSE(WriteOutputFile("/dev/full", "lost", kForce, failure));
    EXPECT_EQ(failure.fault, OutputFault::kCannotWrite);
    EXPECT_EQ(DescribeOutputFailure(failure), "/dev/full: cannot write: No space left on device");
    struct stat status {};
    ASSERT_EQ(stat("/dev/full", &status), 0);
    // Had the output been put in place by a rename, /dev/full would now be a regular file.
    EXPECT_TRUE(S_ISCHR(status.st_mode));

    TempDir directory;
    const std::string pipe = Path(directory, "pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a named pipe blocks until the other end is opened too, so the reader needs its own
    // thread; reading on this one would wait forever.
    std::thread reader([&] { received = ReadFileBytes(pipe); });
    EXPECT_TRUE(WriteOutputFile(pipe, "through the pipe", {}, failure))
        << DescribeOutputFailure(failure);
    // The join comes before the check because the thread writes to received until it ends.
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{"pipe"});
}

TEST(SafeOutput, FailuresSayWhyAndLeaveNothing) {
    TempDir directory;
    fs::create_directory(directory.path() / "folder");
    // Linux file systems usually limit a name to 255 bytes. At 254, a temporary named by adding
    // even two characters to the output's name would be too long, while the 256 in the table is
    // over the limit by itself.
    const std::string longName(254, 'n');
    const struct {
        std::string output;
        int errorNumber;
    } cases[] = {
        {Path(directory, "missing/out.fnt"), ENOENT},
        {Path(directory, "folder"), EISDIR},
        {Path(directory, "folder/"), EISDIR},
        {Path(directory, "folder/.."), EISDIR},
        {Path(directory, std::string(256, 'n')), ENAMETOOLONG},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.output);
        OutputFailure failure;
        // With leave to replace, an existing folder cannot be turned down as kExists, so the
        // system's own error has to come through.
        EXPECT_FALSE(WriteOutputFile(testCase.output, "bytes", kForce, failure));
        EXPECT_EQ(failure.fault, OutputFault::kCannotWrite);
        EXPECT_EQ(failure.errorNumber, testCase.errorNumber);
        EXPECT_EQ(failure.path, testCase.output);
    }
    // A name as long as a name can be still gets a temporary beside it.
    OutputFailure failure;
    EXPECT_TRUE(WriteOutputFile(Path(directory, longName), "bytes", {}, failure))
        << DescribeOutputFailure(failure);
    // Besides the long name, this shows that none of the failed cases above left anything in the
    // folder.
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"folder", longName}));

    // The rename fails when a folder took the output's place meanwhile: the temporary goes.
    const std::string out = Path(directory, "late.fnt");
    PendingFile file;
    ASSERT_TRUE(BeginPendingFile(file, out, kForce, failure));
    // The folder is given content so that it is not empty; a file cannot be renamed over it, even
    // with leave to replace.
    fs::create_directories(directory.path() / "late.fnt" / "inside");
    EXPECT_FALSE(PlacePendingFile(file, failure));
    EXPECT_EQ(failure.fault, OutputFault::kCannotWrite);
    DiscardPendingFile(file);
    EXPECT_EQ(DirectoryNames(directory.path()),
              (std::vector<std::string>{"folder", "late.fnt", longName}));
}

// The fields are the fault, the output, the input and the error number. The last case has an empty
// output path, and its line then reads "write error" in place of a name and "cannot write".
TEST(SafeOutput, FailuresReadAsMessageLines) {
    const struct {
        OutputFailure failure;
        std::string line;
    } cases[] = {
        {{OutputFault::kIsAnInput, "a.fnt", "b.fnt", 0},
         "glyphview: a.fnt: would overwrite the input b.fnt; nothing written\n"},
        {{OutputFault::kExists, "a.fnt", "", 0},
         "glyphview: a.fnt: already exists; --force replaces it\n"},
        {{OutputFault::kCannotWrite, "a.fnt", "", ENOSPC},
         "glyphview: a.fnt: cannot write: No space left on device\n"},
        {{OutputFault::kCannotWrite, "", "", EPIPE}, "glyphview: write error: Broken pipe\n"},
    };
    for (const auto& testCase : cases) {
        // The formatted line is the program's name, the description and a line end, so it can be
        // written to standard error as it is.
        EXPECT_EQ(FormatOutputFailure("glyphview", testCase.failure), testCase.line);
    }
}

}  // namespace
