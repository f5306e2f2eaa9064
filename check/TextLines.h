#pragma once

// The lines of a text descriptor as the checks of glyphview --check read them: each line split
// by the text form's one splitter (font/TextLineSplit.h), handed with its number and its line end
// to every line check. A large file is read in slices on threads, each slice with diagnostics of
// its own, put together in file order afterwards.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "check/Diagnostics.h"
#include "check/FontSource.h"
#include "font/TextLineSplit.h"

// One line of the keyword ("char line"), as the diagnostics that fold many such lines name them.
std::string_view LineNoun(TextKeyword keyword);

// What the lines' checks count beside their diagnostics, over the lines they are handed.
struct TextLineTally {
    int64_t lines = 0;
    int64_t crlfLines = 0;
    int64_t firstCrlfLine = 0;  // 0: none.
    int64_t charLines = 0;
    int64_t kerningLines = 0;
    bool changed = false;  // The file was not what its slices were cut from.
    // The kerning lines whose amount is a fraction that reads 0, in order (the first
    // kKeptFractionZeros of them), and how many there were.
    std::vector<int64_t> fractionZeroAmounts;
    int64_t fractionZeroCount = 0;
};

inline constexpr size_t kKeptFractionZeros = size_t{1} << 16;

// Notes a kerning line whose amount is a fraction that reads 0.
inline void NoteFractionZeroAmount(TextLineTally& tally, int64_t line) {
    if (tally.fractionZeroAmounts.size() < kKeptFractionZeros) {
        tally.fractionZeroAmounts.push_back(line);
    }
    ++tally.fractionZeroCount;
}

// What a line check reports into.
struct LineFindings {
    Diagnostics& diagnostics;
    TextLineTally& tally;
};

// A check of one line; it may be called for the lines of different slices at the same time,
// each with findings of its own.
using TextLineCheck = void (*)(const TextLine& line, LineFindings& findings);

// Reads every line of the text descriptor (up to the first line longer than the readers hold)
// and hands each to every check, in slices on threads for a large file; the diagnostics are
// merged into those of the font in file order and the tallies added up. Plain char and kerning
// lines are handed over unsplit unless splitEveryLine: checks that read such lines' fields ask
// for it.
void CheckTextLines(const FontSource& source, std::span<const TextLineCheck> checks,
                    Diagnostics& diagnostics, TextLineTally& tally, bool splitEveryLine = false);
