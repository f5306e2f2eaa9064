/*
 * Runs programs as child processes with fork and execve, and provides the temporary folders, file
 * reads and output captures that tests need around them. A run takes one of two paths: RunProcess
 * drains the child's output from pipes while it runs, whereas StartProcess sends it to files that
 * WaitProcess reads and deletes once the child has ended. Both paths build the argument and
 * environment arrays before the fork, so the child has only system calls left to make. The capture
 * functions start nothing: they swap the test process's own descriptor for a file and put it back
 * afterwards.
 */
#include "ProcessRunner.h"

#include "cli/Console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace {

// An inherited entry is dropped when its name is in either list, and the set entries are appended
// last, so a name in both lists ends up set. With LANG=C inherited and LANG=de set, the child sees
// the single entry LANG=de.
std::vector<std::string> BuildEnvironment(const RunOptions& options) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const std::string& unset : options.unsetEnvironment) {
            dropped = dropped || unset == name;
        }
        for (const std::string& set : options.setEnvironment) {
            dropped = dropped || set.substr(0, set.find('=')) == name;
        }
        if (!dropped) {
            environment.push_back(text);
        }
    }
    for (const std::string& set : options.setEnvironment) {
        environment.push_back(set);
    }
    return environment;
}

// The texts as execve wants them: pointers to their bytes, then a null pointer.
std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        // The pointers borrow the strings' own bytes, so texts must stay alive and unchanged until
        // execve has run. The cast only satisfies execve's parameter type.
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    int inPipe[2];
    // With O_CLOEXEC the original pipe ends close at execve, while the copies made by dup2 stay
    // open. Otherwise the program would hold a write end of its own input pipe and never see that
    // input end.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
        pipe2(inPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> environment = BuildEnvironment(options);
    std::vector<char*> argPointers = NullTerminated(argv);
    std::vector<char*> envPointers = NullTerminated(environment);

    pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        if (options.standardInput) {
            dup2(inPipe[0], STDIN_FILENO);
        } else {
            int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, STDIN_FILENO);
        }
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // _exit leaves out the exit handlers and the stdio flush, so text still buffered in the
        // test process is not written a second time by the child. The caller sees a failed chdir
        // or execve as exit status 127.
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        // No PATH search takes place, and a relative argv[0] is resolved after the chdir, so from
        // the working directory given.
        execve(argPointers[0], argPointers.data(), envPointers.data());
        _exit(127);
    }
    // While the parent held these write ends, the reads below would never report the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    if (options.standardInput) {
        // Test inputs are small: they fit the pipe, so writing them first cannot block.
        const std::string& bytes = *options.standardInput;
        ssize_t ignored = write(inPipe[1], bytes.data(), bytes.size());
        (void)ignored;
    }
    close(inPipe[1]);

    // The deadline covers the whole run rather than one wait: with 60 seconds allowed and output
    // arriving after 45, the next poll gets about 15000 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // Both pipes are watched together, since a child blocked on a full error pipe would never
    // finish the output that a reader of the other pipe waits for.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    int openCount = 2;
    while (openCount > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left is cut to 0 and counts as expired. What was read so far
        // stays in the result.
        if (left.count() <= 0) {
            kill(child, SIGKILL);
            result.timedOut = true;
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        for (int index = 0; index < 2; ++index) {
            // A closed pipe with nothing left in it may report POLLHUP without POLLIN, and the
            // read that returns 0 is what ends the stream.
            if (fds[index].fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                ssize_t got = read(fds[index].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[index]->append(buffer, static_cast<size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    close(fds[index].fd);
                    // poll skips a negative descriptor, and the clean-up after the loop does too.
                    fds[index].fd = -1;
                    --openCount;
                }
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Linux gives this in kilobytes, as the largest single process among the child and the
    // descendants it waited for, not their sum.
    result.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

TempDir::TempDir() {
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphview-test-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

std::vector<std::string> DirectoryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

size_t OpenFilesWithoutName(int pid, const std::filesystem::path& directory) {
    // The comparison is by text, so the directory must be spelt as the kernel shows it: absolute
    // and with symbolic links resolved.
    const std::string prefix = (directory / "#").string();
    size_t count = 0;
    std::error_code error;
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    // If the process is gone, the error leaves nothing to iterate and the count is 0. A descriptor
    // closed during the listing yields an empty target, which does not match.
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        count += target.starts_with(prefix) && target.ends_with(" (deleted)") ? 1 : 0;
    }
    return count;
}

bool WaitForFilesWithoutName(int pid, const std::filesystem::path& directory, size_t count,
                             const std::filesystem::path& stop) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           (stop.empty() || !std::filesystem::exists(stop))) {
        // Holding more files than asked for also counts, and a count of 0 succeeds at the first
        // check.
        if (OpenFilesWithoutName(pid, directory) >= count) {
            return true;
        }
        usleep(1000);
    }
    return false;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string CaptureStandardOutput(const std::function<void()>& body) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "stdout.txt";
    // Text buffered earlier must reach the real output first, or it would land in the capture
    // file.
    FlushConsole();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDOUT_FILENO);
    close(file);
    body();
    // The body's buffered text has to be flushed while the descriptor still points at the file.
    FlushConsole();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return ReadFileBytes(path);
}

std::string CaptureStandardError(const std::function<void()>& body) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "stderr.txt";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return ReadFileBytes(path);
}

// Files never fill up as a pipe does, so the child can run on with nobody reading. Its input is
// /dev/null whatever standardInput holds. WaitProcess must follow, because it alone reaps the
// child and removes the output directory.
BackgroundProcess StartProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    BackgroundProcess process;
    std::string pattern = (std::filesystem::temp_directory_path() / "glyphview-child-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    process.outputDirectory = pattern;
    const std::string outPath = (process.outputDirectory / "stdout").string();
    const std::string errPath = (process.outputDirectory / "stderr").string();
    std::vector<std::string> environment = BuildEnvironment(options);
    std::vector<char*> argPointers = NullTerminated(argv);
    std::vector<char*> envPointers = NullTerminated(environment);
    process.pid = fork();
    if (process.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (process.pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(127);
        }
        execve(argPointers[0], argPointers.data(), envPointers.data());
        _exit(127);
    }
    return process;
}

ProcessResult WaitProcess(BackgroundProcess& process, int timeoutSeconds) {
    ProcessResult result;
    // A process never started, or already waited for, gives the default result at once.
    if (process.pid < 0) {
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    struct rusage usage {};
    for (;;) {
        // WNOHANG returns 0 while the child runs. The check comes before the deadline test, so
        // even a timeout of 0 looks at the child once.
        const pid_t done = wait4(process.pid, &status, WNOHANG, &usage);
        if (done == process.pid) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(process.pid, SIGKILL);
            wait4(process.pid, &status, 0, &usage);
            result.timedOut = true;
            break;
        }
        usleep(10000);
    }
    result.peakKilobytes = usage.ru_maxrss;
    // The system may reuse the number of a reaped process, so it is forgotten here, and a second
    // call cannot signal a stranger.
    process.pid = -1;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.standardOutput = ReadFileBytes(process.outputDirectory / "stdout");
    result.standardError = ReadFileBytes(process.outputDirectory / "stderr");
    std::error_code ignored;
    std::filesystem::remove_all(process.outputDirectory, ignored);
    return result;
}
