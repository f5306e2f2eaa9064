#pragma once

// Unicode's character data for the checks of glyphview --check, from ICU: the one file that
// talks to ICU's library, which is loaded (libicuuc of the version built against) the first
// time a check asks, so that no other path of the program loads it or its 30 MB of data.

#include <cstdint>
#include <string>
#include <vector>

// Whether ICU's library could be loaded; when it cannot, reason says why (once), and the
// functions below answer as for a code point they know nothing of.
bool UnicodeDataLoaded(std::string& reason);

// The same, and when the library cannot be loaded, the first call in the process says so on
// standard error: the checks that need Unicode's data are then left out.
bool UnicodeDataAtHand();

// Whether a glyph of no pixels is right for the code point: white space, a default-ignorable
// code point (joiners, variation selectors), a control or a format character.
bool IsSpaceLike(int32_t codePoint);

// A Unicode block: its name as ICU's property data gives it, with spaces for underscores
// ("Latin 1 Supplement", "Greek And Coptic"), and its code points.
struct UnicodeBlock {
    std::string name;
    int32_t first = 0;
    int32_t last = 0;
    // The graphic characters Unicode assigns in it (IsGraphic): what a font of the block can
    // draw.
    int64_t graphic = 0;
};

// The blocks that hold the code points (given in rising order), each once, in block order, with
// the index of the block of each code point in blockOf. Code points in no block are left out
// (blockOf -1).
std::vector<UnicodeBlock> BlocksOf(const std::vector<int32_t>& codePoints,
                                   std::vector<int32_t>& blockOf);

// Whether the code point is a graphic character Unicode assigns: a letter, mark, number,
// punctuation, symbol or space (general categories L, M, N, P, S and Z), not a control, format,
// surrogate, private-use or unassigned one.
bool IsGraphic(int32_t codePoint);
