// Safe output in real processes: a writer killed by SIGINT, SIGTERM or SIGHUP at each stage of
// a file, or ending by exit(), leaves nothing behind and ends with the signal's status.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// Waits until the process has said the word on standard output (the stage it reached).
bool WaitForWord(const BackgroundProcess& process, const std::string& word) {
    // The steady clock keeps a change of the system time from moving the limit. A probe that
    // failed early ends in a failed assertion after 30 seconds, not in a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole output must match, so a read that finds it still empty just means another
        // round.
        if (ReadFileBytes(process.outputDirectory / "stdout") == word + "\n") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Every signal whose default ends the process, SIGKILL among them (where only a file without a
// name leaves nothing); the writer runs without core files, which SIGQUIT would make.
TEST(SafeOutputProcess, SignalAtAnyStageLeavesNothingAndEndsByTheSignal) {
    const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,  SIGUSR2,
                           SIGALRM, SIGPIPE, SIGPROF, SIGVTALRM, SIGRTMIN, SIGRTMAX};
    for (const char* stage : {"written", "placed"}) {
        for (const int signalNumber : signals) {
            SCOPED_TRACE(std::string(stage) + " " + strsignal(signalNumber));
            TempDir directory;
            BackgroundProcess process =
                StartProcess({"/bin/sh", "-c", "ulimit -c 0; exec \"$0\" \"$@\"",
                              SAFE_OUTPUT_PROBE, stage, (directory.path() / "out.fnt").string()});
            ASSERT_TRUE(WaitForWord(process, stage));
            // Written, the file has no name yet; placed, it has the output's.
            EXPECT_EQ(DirectoryNames(directory.path()).size(), stage == std::string("placed"));
            kill(process.pid, signalNumber);
            const ProcessResult result = WaitProcess(process, 30);
            EXPECT_EQ(result.signal, signalNumber);
            EXPECT_EQ(result.standardError, "");
            EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
        }
    }
    // SIGKILL cannot be caught: before the file is placed, there is nothing to leave.
    TempDir directory;
    BackgroundProcess process =
        StartProcess({SAFE_OUTPUT_PROBE, "written", (directory.path() / "out.fnt").string()});
    ASSERT_TRUE(WaitForWord(process, "written"));
    kill(process.pid, SIGKILL);
    EXPECT_EQ(WaitProcess(process, 30).signal, SIGKILL);
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
}

TEST(SafeOutputProcess, KeptFileStaysAndExitTakesBackWhatIsPending) {
    TempDir directory;
    const fs::path out = directory.path() / "out.fnt";
    BackgroundProcess kept = StartProcess({SAFE_OUTPUT_PROBE, "kept", out.string()});
    ASSERT_TRUE(WaitForWord(kept, "kept"));
    kill(kept.pid, SIGTERM);
    EXPECT_EQ(WaitProcess(kept, 30).signal, SIGTERM);
    // The probe writes 8 blocks of 1 << 20 bytes, so the kept file has 8388608 bytes.
    EXPECT_EQ(fs::file_size(out), 8u << 20);

    TempDir other;
    // std::exit does not destroy main's PendingFile, so the removal cannot come from its
    // destructor.
    const ProcessResult exited =
        RunProcess({SAFE_OUTPUT_PROBE, "exit", (other.path() / "out.fnt").string()});
    EXPECT_EQ(exited.exitStatus, 3);
    EXPECT_EQ(DirectoryNames(other.path()), std::vector<std::string>{});
}

// A signal that was ignored when the writer started (nohup, a background job) stays ignored;
// the others still clean up.
TEST(SafeOutputProcess, IgnoredSignalStaysIgnored) {
    TempDir directory;
    // An ignored signal stays ignored across exec, and exec keeps the process id, so kill reaches
    // the probe and not a shell. The shell gets the probe's path as $0 and the output as $1.
    BackgroundProcess process =
        StartProcess({"/bin/sh", "-c", "trap '' INT; exec \"$0\" placed \"$1\"", SAFE_OUTPUT_PROBE,
                      (directory.path() / "out.fnt").string()});
    ASSERT_TRUE(WaitForWord(process, "placed"));
    kill(process.pid, SIGINT);
    // No event marks a signal that was ignored, so a fixed pause gives a wrongly handled SIGINT
    // time to remove the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{"out.fnt"});
    kill(process.pid, SIGTERM);
    EXPECT_EQ(WaitProcess(process, 30).signal, SIGTERM);
    EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
}

TEST(SafeOutputProcess, InputIsRefusedBeforeAnythingIsWritten) {
    TempDir directory;
    const fs::path input = directory.Write("in.fnt", "font");
    fs::create_symlink(input, directory.path() / "link.fnt");
    // The probe's rules allow replacing, so it is the input check that must refuse the link. If it
    // passed, the probe would wait for a signal instead of ending with 1.
    const ProcessResult result = RunProcess(
        {SAFE_OUTPUT_PROBE, "kept", (directory.path() / "link.fnt").string(), input.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError,
              "safe_output_probe: " + (directory.path() / "link.fnt").string() +
                  ": would overwrite the input " + input.string() + "; nothing written\n");
    EXPECT_EQ(ReadFileBytes(input), "font");
    EXPECT_EQ(DirectoryNames(directory.path()), (std::vector<std::string>{"in.fnt", "link.fnt"}));
}

}  // namespace
