// A writer for the process tests of safe output: it takes a file to the stage it is asked for,
// says so on standard output, and waits there for a signal.
//
//   safe_output_probe written|placed|kept|exit OUTPUT [INPUT...]

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/Console.h"
#include "cli/SafeOutput.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const std::string_view stage = argv[1];
    OutputRules rules = {{}, true, false};
    for (int index = 3; index < argc; ++index) {
        rules.inputs.emplace_back(argv[index]);
    }
    PendingFile file;
    OutputFailure failure;
    // Large enough that writing it is not one instant.
    const std::string block(1 << 20, 'x');
    bool ok = BeginPendingFile(file, argv[2], rules, failure);
    for (int count = 0; ok && count < 8; ++count) {
        ok = WritePendingFile(file, block, failure);
    }
    if (ok && stage != "written" && stage != "exit") {
        ok = PlacePendingFile(file, failure);
    }
    if (ok && stage == "kept") {
        KeepPendingFile(file);
    }
    if (!ok) {
        WriteAllBytes(STDERR_FILENO, FormatOutputFailure("safe_output_probe", failure));
        return 1;
    }
    WriteAllBytes(STDOUT_FILENO, std::string(stage) + "\n");
    if (stage == "exit") {
        std::exit(3);  // Ends without the destructors: the end of the process removes the file.
    }
    for (;;) {
        pause();
    }
}
