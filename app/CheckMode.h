#pragma once

// glyphview --check [OPTIONS] FONT...: reads each font in any form with its pages and reports
// what is wrong with it, what the readers tolerated, and which characters it lacks, one
// diagnostic a line (or one JSON document); exit status 1 when a font has an error.

#include <string>
#include <vector>

#include "cli/CommandLine.h"

// The option table of --check, which also makes its --help.
extern const CommandTable kCheckCommand;

// Runs --check on the arguments after the switch; returns the exit status.
int RunCheck(const std::vector<std::string>& arguments);
