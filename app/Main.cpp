#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "app/DemoScreen.h"
#include "app/DumpReport.h"
#include "app/LoadDescriptor.h"
#include "app/Modes.h"
#include "cli/Console.h"
#include "font/BitmapFont.h"

namespace {

constexpr std::string_view kUsage = "Usage: glyphview.exe [INPUT.fnt] [--dump]";
constexpr std::string_view kDefaultFile = "bmfont_vegur.fnt";

}  // namespace

// The command line: a mode switch in the first place, or else [INPUT.fnt] [--dump]. Arguments
// are compared as whole byte strings; the help switches count only in the first place,
// "--dump" in the first or second.
int main(int argc, char** argv) {
    // Past a file-size limit the kernel would end the process in the middle of a write, before
    // it could say why or remove what it left; ignored, the write fails with EFBIG and the run
    // says "File too large" with exit status 1, in every mode.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string_view first = argc > 1 ? argv[1] : "";
    const std::string_view second = argc > 2 ? argv[2] : "";
    if (const Mode* mode = FindMode(first)) {
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        EndProgram(mode->run(arguments));
    }
    // A broken XML or binary descriptor ends the run with 1 instead of 0, once what was read
    // before the fault has been shown.
    int exitCode = 0;
    {
        std::string fileName(kDefaultFile);
        if (first == "/?" || first == "--help" || first == "-h") {
            // Standard output holds the usage line alone; the modes follow on standard error,
            // once the line is out, so that a terminal shows them in that order and a failed
            // write ends the run with its own message only.
            PrintLine(kUsage);
            FlushConsole();
            WriteAllBytes(STDERR_FILENO, ModeList());
            EndProgram(0);
        }
        if (!first.empty() && first != "--dump") {
            fileName = first;
        }

        BitmapFont font;
        // Ends the process when the file cannot be opened.
        if (!LoadDescriptor(font, fileName)) {
            exitCode = 1;
        }

        if (first == "--dump" || second == "--dump") {
            DumpReport(font);
            EndProgram(exitCode);
        }
        RunDemo(font, fileName);
    }  // The demo path releases the font, then the file name; the screen stays open.
    EndProgram(exitCode);
}
