#pragma once

// glyphview --check [OPTIONS] FONT...: reads each font in any form with its pages and reports
// what is wrong with it, what the readers tolerated, and which characters it lacks, one
// diagnostic a line (or one JSON document); exit status 1 when a font has an error.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "CheckSources.h"
#include "CommandLine.h"
#include "Diagnostics.h"

// A code point of the text that --text and --text-file ask for, and how often it is used.
struct TextCodePoint {
    int32_t codePoint = 0;
    int64_t uses = 0;
};

// What the command line asks of every font.
struct CheckSettings {
    FindingFilter filter;
    bool json = false;
    bool strict = false;
    bool coverage = false;
    // The engines --target names, one bit each in the order of Engine (EngineChecks.h).
    uint32_t targets = 0;
    // The code points of the text asked for, each once, in the order of their first use.
    std::vector<TextCodePoint> text;
};

// A group of checks of one font, run in the order of kFontChecks (CheckMode.cpp): each reads
// the source (the pages' group also fills source.pages for the groups after it) and reports
// into the font's diagnostics.
using FontCheck = void (*)(FontSource& source, const CheckSettings& settings,
                           Diagnostics& diagnostics);

// The option table of --check, which also makes its --help.
extern const CommandTable kCheckCommand;

// Runs --check on the arguments after the switch; returns the exit status.
int RunCheck(const std::vector<std::string>& arguments);

// Checks one font that OpenFontSource has read, by every group of checks; the diagnostics come
// back in the order of their places.
Diagnostics CheckFontSource(FontSource& source, const CheckSettings& settings);

// Decodes the UTF-8 text into its code points, each once with its count, in the order of
// their first use, adding to those already in codePoints. Returns false, with the offset of the
// first byte that is no UTF-8 in badByte, when the text is not UTF-8.
bool AddTextCodePoints(std::string_view text, std::vector<TextCodePoint>& codePoints,
                       int64_t& badByte);
