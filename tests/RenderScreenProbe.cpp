// A small program for the screen tests: it drives the screen the way the demo does and ends
// through EndProgram, so tests can watch the process from outside (exit status, exact bytes).
//   console: no display is expected; prints, sets colours, clears, waits for a key, ends with 0.
//   screen:  a window is expected; prints one line on it and ends with 3.

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "cli/Console.h"
#include "render/GraphicsScreen.h"

namespace {

// Runs after EndProgram has done its work: tells whether the screen was closed by then.
void ReportScreenAtExit() {
    const std::string_view text = ScreenIsOpen() ? "screen still open\n" : "screen closed\n";
    static_cast<void>(write(STDOUT_FILENO, text.data(), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const bool opened = OpenScreen(640, 480, 32, 1, 0, 0);
    if (mode == "screen") {
        std::atexit(ReportScreenAtExit);
        PrintLine(opened ? "open" : "no screen");
        EndProgram(3);
    }
    PrintLine(opened ? "open" : "no screen");
    SetColors(0xFFFFFFFFu, 0xFF2850A0u);
    ClearScreen();
    PrintLine("cleared");
    WaitKey();
    PrintLine("key");
    EndProgram(0);
}
