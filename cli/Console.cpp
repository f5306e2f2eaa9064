#include "cli/Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBufferSize = 1 << 16;

struct ConsoleState {
    char buffer[kBufferSize] = {};
    size_t used = 0;
    ScreenLineHooks hooks;
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

// Closes the screen, if one is open, and ends the process; the console is not flushed again.
[[noreturn]] void EndProcess(ConsoleState& state, int exitCode) {
    if (state.hooks.closeScreen != nullptr) {
        void (*closeScreen)() = state.hooks.closeScreen;
        state.hooks = {};
        closeScreen();
    }
    std::exit(exitCode);
}

// Writes bytes to standard output. Output that cannot be written (a full disk, a closed
// descriptor, an I/O error) would be a report lost while the program says it succeeded, so
// the first failure ends the process with status 1 after one line on standard error. A reader
// that went away raises SIGPIPE first, which ends the process quietly, as for any filter.
void WriteOutput(ConsoleState& state, std::string_view bytes) {
    const int failure = WriteAllBytes(STDOUT_FILENO, bytes);
    if (failure != 0) {
        state.used = 0;
        const std::string line = std::string("glyphview: write error: ") + std::strerror(failure);
        WriteAllBytes(STDERR_FILENO, line + "\n");
        EndProcess(state, 1);
    }
}

void Append(ConsoleState& state, const char* data, size_t size) {
    if (state.used + size > kBufferSize) {
        const size_t used = state.used;
        state.used = 0;
        WriteOutput(state, std::string_view(state.buffer, used));
        if (size > kBufferSize) {
            WriteOutput(state, std::string_view(data, size));
            return;
        }
    }
    std::memcpy(state.buffer + state.used, data, size);
    state.used += size;
}

}  // namespace

int WriteAllBytes(int fileDescriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fileDescriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;  // Nothing taken and no reason given: retrying would spin.
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

void PrintLine(std::string_view text) {
    ConsoleState& state = State();
    if (state.hooks.printLine != nullptr) {
        state.hooks.printLine(text);
        return;
    }
    Append(state, text.data(), text.size());
    Append(state, "\r\n", 2);
}

void PrintLines(std::string_view lines) {
    ConsoleState& state = State();
    if (state.hooks.printLine != nullptr) {
        // The screen takes one line at a time.
        while (!lines.empty()) {
            const size_t end = lines.find("\r\n");
            state.hooks.printLine(lines.substr(0, end));
            lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
        }
        return;
    }
    Append(state, lines.data(), lines.size());
}

void PrepareForLargeOutput() {
#if defined(F_SETPIPE_SZ)
    // A pipe holds 64 KiB by default, so a report of many megabytes would make the writer and
    // the reader take turns every 64 KiB; a larger pipe lets each run longer. Only a wish: the
    // system may refuse it, and nothing else changes.
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    }
#endif
}

void FlushConsole() {
    ConsoleState& state = State();
    const size_t used = state.used;
    state.used = 0;
    if (used > 0) {
        WriteOutput(state, std::string_view(state.buffer, used));
    }
}

void EndProgram(int exitCode) {
    FlushConsole();
    EndProcess(State(), exitCode);
}

void SetScreenLineHooks(ScreenLineHooks hooks) {
    State().hooks = hooks;
}
