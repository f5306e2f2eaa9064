#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs a program as a real process for end-to-end tests: exact bytes out, exact exit status.

struct RunOptions {
    std::filesystem::path workingDirectory;     // Empty: the test's own.
    std::vector<std::string> setEnvironment;    // "NAME=VALUE" entries added or replaced.
    std::vector<std::string> unsetEnvironment;  // Names removed from the environment.
    std::optional<std::string> standardInput;   // Bytes fed to the child; none: /dev/null.
    int timeoutSeconds = 60;                    // The child is killed after this long.
};

struct ProcessResult {
    int exitStatus = -1;     // 0-255 when the child exited, -1 otherwise.
    int signal = 0;          // The signal that ended the child, 0 when it exited.
    bool timedOut = false;   // The child was killed for running too long.
    long peakKilobytes = 0;  // The child's peak resident memory, from the kernel's own count.
    std::string standardOutput;
    std::string standardError;
};

// Starts argv[0] (a path) with the arguments, waits for it and collects its output.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// A process started in the background, its output going to files until it is waited for.
struct BackgroundProcess {
    int pid = -1;
    std::filesystem::path outputDirectory;
};

// Starts argv[0] with the arguments and options (timeoutSeconds unused) without waiting.
BackgroundProcess StartProcess(const std::vector<std::string>& argv,
                               const RunOptions& options = {});

// Waits up to timeoutSeconds for the process to end (killing it after that, timedOut set) and
// returns its status and output.
ProcessResult WaitProcess(BackgroundProcess& process, int timeoutSeconds);

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes the bytes to a file inside the directory (folders made as needed); returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Runs body with standard output sent to a file (the console's buffer flushed before and after)
// and returns the bytes it wrote.
std::string CaptureStandardOutput(const std::function<void()>& body);

// Runs body with standard error sent to a file and returns the bytes it wrote there.
std::string CaptureStandardError(const std::function<void()>& body);

// The names in a directory, hidden ones too, sorted.
std::vector<std::string> DirectoryNames(const std::filesystem::path& directory);

// How many files without a name (made with O_TMPFILE) in the directory the process holds open:
// their entries in /proc read "DIRECTORY/#INODE (deleted)".
size_t OpenFilesWithoutName(int pid, const std::filesystem::path& directory);

// Waits up to a minute until the process holds that many files without a name in the
// directory, or until the file stop appears there (the run got past its writing); true when
// they are held.
bool WaitForFilesWithoutName(int pid, const std::filesystem::path& directory, size_t count,
                             const std::filesystem::path& stop = {});

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
