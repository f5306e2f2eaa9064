#pragma once

// The modes of glyphview: each is chosen by a switch in the first place of the command line and
// takes the arguments after it by its own option table. Anywhere else a mode switch keeps the
// meaning the fixed form [INPUT.fnt] [--dump] gives it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"

struct Mode {
    std::string_view name;        // The switch: "--version".
    const CommandTable* command;  // Its options and help; nullptr for a switch that has none.
    // Runs the mode on the arguments after the switch; returns the exit status.
    int (*run)(const std::vector<std::string>& arguments);
};

// Every mode, in the order glyphview(1) lists them.
std::span<const Mode> Modes();

// The mode the first argument chooses, compared byte for byte, or nullptr for the fixed form.
const Mode* FindMode(std::string_view firstArgument);

// The line --version prints: "glyphview VERSION", LF at its end.
std::string VersionLine();
