/*
 * Gathers text lines in one buffer for standard output, or passes them to a hook when a screen has
 * set one. PrintLine makes that choice for each line; buffered bytes go out when the next piece
 * would not fit, on FlushConsole and in EndProgram, and stay unwritten if the process ends another
 * way.
 */
#include "Console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

void Append(ConsoleState& state, const char* data, size_t size) {
    if (state.used + size > kBufferSize) {
        WriteAllBytes(STDOUT_FILENO, std::string_view(state.buffer, state.used));
        state.used = 0;
        // A piece larger than the whole buffer is written directly, after the older bytes so that
        // the order holds.
        if (size > kBufferSize) {
            WriteAllBytes(STDOUT_FILENO, std::string_view(data, size));
            return;
        }
    }
    std::memcpy(state.buffer + state.used, data, size);
    state.used += size;
}

}  // namespace

void WriteAllBytes(int fileDescriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fileDescriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Any other failure drops the remaining bytes, and the caller is not told.
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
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

void FlushConsole() {
    ConsoleState& state = State();
    WriteAllBytes(STDOUT_FILENO, std::string_view(state.buffer, state.used));
    state.used = 0;
}

void EndProgram(int exitCode) {
    FlushConsole();
    ConsoleState& state = State();
    if (state.hooks.closeScreen != nullptr) {
        void (*closeScreen)() = state.hooks.closeScreen;
        // Cleared before the call, so an EndProgram reached from closeScreen does not call it
        // again.
        state.hooks = {};
        closeScreen();
    }
    std::exit(exitCode);
}

void SetScreenLineHooks(ScreenLineHooks hooks) {
    State().hooks = hooks;
}
