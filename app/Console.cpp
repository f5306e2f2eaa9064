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

void WriteAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // A closed or full output loses the rest; nobody checks console writes.
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void Append(ConsoleState& state, const char* data, size_t size) {
    if (state.used + size > kBufferSize) {
        WriteAll(state.buffer, state.used);
        state.used = 0;
        if (size > kBufferSize) {
            WriteAll(data, size);
            return;
        }
    }
    std::memcpy(state.buffer + state.used, data, size);
    state.used += size;
}

}  // namespace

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
    WriteAll(state.buffer, state.used);
    state.used = 0;
}

void EndProgram(int exitCode) {
    FlushConsole();
    ConsoleState& state = State();
    if (state.hooks.closeScreen != nullptr) {
        void (*closeScreen)() = state.hooks.closeScreen;
        state.hooks = {};
        closeScreen();
    }
    std::exit(exitCode);
}

void SetScreenLineHooks(ScreenLineHooks hooks) {
    State().hooks = hooks;
}
