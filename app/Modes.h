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
    std::string_view purpose;     // What it does, for the help switches' list of modes.
    const CommandTable* command;  // Its options and help; nullptr for a switch that has none.
    // Runs the mode on the arguments after the switch; returns the exit status.
    int (*run)(const std::vector<std::string>& arguments);
};

// Every mode, in the order glyphview(1) lists them.
std::span<const Mode> Modes();

// The mode the first argument chooses, compared byte for byte, or nullptr for the fixed form.
const Mode* FindMode(std::string_view firstArgument);

// The list the help switches print on standard error after the usage line, so that the modes
// can be found from the fixed form: what the fixed form does, one line for each mode (its
// operands, what it does, the command that prints its help), and where the manual is. Every
// line ends in LF.
std::string ModeList();

// The line --version prints: "glyphview VERSION", LF at its end.
std::string VersionLine();
