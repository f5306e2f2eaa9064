#pragma once

// What every group of checks of glyphview --check takes (the settings the command line made,
// the font's source) and the run of all groups over one font.

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/Diagnostics.h"
#include "check/FontSource.h"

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
    // The engines --target names, one bit each in the order of Engine (check/engines/Engine.h).
    uint32_t targets = 0;
    // The code points of the text asked for, each once, in the order of their first use.
    std::vector<TextCodePoint> text;
};

// A group of checks of one font, run in the order of kFontChecks (Checks.cpp): each reads the
// source (the pages' group also fills source.pages for the groups after it) and reports into
// the font's diagnostics.
using FontCheck = void (*)(FontSource& source, const CheckSettings& settings,
                           Diagnostics& diagnostics);

// Checks one font that OpenFontSource has read, by every group of checks; the diagnostics come
// back in the order of their places.
Diagnostics CheckFontSource(FontSource& source, const CheckSettings& settings);

// Decodes the UTF-8 text into its code points, each once with its count, in the order of
// their first use, adding to those already in codePoints. Returns false, with the offset of the
// first byte that is no UTF-8 in badByte, when the text is not UTF-8.
bool AddTextCodePoints(std::string_view text, std::vector<TextCodePoint>& codePoints,
                       int64_t& badByte);
