#include "render/ConsoleFallback.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "cli/Console.h"

namespace {

// Console colour indexes order their bits blue, green, red; ANSI orders them red, green, blue.
int AnsiColor(uint32_t value) {
    const uint32_t index = value & 0xFu;
    return static_cast<int>((index & 1u) << 2 | (index & 2u) | (index & 4u) >> 2);
}

bool Bright(uint32_t value) {
    return (value & 8u) != 0;
}

void ResetTerminalColors() {
    WriteAllBytes(STDOUT_FILENO, "\x1b[0m");
}

}  // namespace

void ConsoleSetColors(uint32_t foreground, uint32_t background) {
    if (isatty(STDOUT_FILENO) == 0) {
        return;
    }
    static bool resetRegistered = false;
    if (!resetRegistered) {
        // The shell should not inherit our colours after the program ends.
        resetRegistered = std::atexit(ResetTerminalColors) == 0;
    }
    const int foregroundCode = (Bright(foreground) ? 90 : 30) + AnsiColor(foreground);
    const int backgroundCode = (Bright(background) ? 100 : 40) + AnsiColor(background);
    FlushConsole();  // Lines already printed keep the colours they were printed in.
    WriteAllBytes(STDOUT_FILENO, "\x1b[" + std::to_string(foregroundCode) + ";" +
                                     std::to_string(backgroundCode) + "m");
}

void ConsoleClear() {
    if (isatty(STDOUT_FILENO) == 0) {
        return;
    }
    FlushConsole();
    WriteAllBytes(STDOUT_FILENO, "\x1b[2J\x1b[H");
}

void ConsoleWaitKey() {
    FlushConsole();  // The user sees every line before the wait.
    unsigned char key = 0;
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        // One key without Enter and without echo; signals stay on so Ctrl+C still ends us.
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}
