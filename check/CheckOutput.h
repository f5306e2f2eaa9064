#pragma once

// What glyphview --check prints: for each font its diagnostics one a line, as compilers write
// them ("FILE:LINE: error: TEXT [ID]", "FILE: byte N: ..." for a binary descriptor, "FILE: ..."
// for the whole font), one line for each id past its shown diagnostics, and a last line
// "FILE: N errors, M warnings"; or with --json one document of every font.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "check/Diagnostics.h"
#include "font/Descriptor.h"

// The outcome of checking one font.
struct FontOutcome {
    std::string file;  // The name the diagnostics show.
    DescriptorForm form = DescriptorForm::kText;
    // Empty when the font was read; otherwise why it could not be checked at all.
    std::string unchecked;
    Diagnostics diagnostics;
};

// Whether the font fails the check: it could not be checked, or it has an error (with strict,
// or a warning).
bool FontFails(const FontOutcome& outcome, bool strict);

// The font's lines in the text output, each ending in LF; for a font that could not be checked
// (its message goes to standard error too) the one line "FILE: not checked: REASON".
std::string TextReport(const FontOutcome& outcome);

// The JSON document of every font: {"fonts": [{"file", "form", "errors", "warnings", "notes",
// "diagnostics": [{"file", "line" or "byte", "level", "id", "engine", "text"}], "unshown":
// [{"id", "level", "count"}]}]}, a font that could not be checked with "unchecked" instead;
// LF at its end.
std::string JsonReport(const std::vector<FontOutcome>& outcomes);

// The parts one after the other: the texts of diagnostics are put together so, since g++ 12
// warns falsely about chains of "literal" + std::string.
std::string Joined(std::initializer_list<std::string_view> parts);

// A glyph's id as a diagnostic names it: "U+0041 'A'", "U+000A" for a character that is not
// shown, "id -5" for an id that is no code point.
std::string CodePointName(int64_t id);

// "1 time", "3 times" and the like: the count and the word for one or for many.
std::string Counted(int64_t count, std::string_view one, std::string_view many);

// The text with control bytes and bytes that are no UTF-8 written as \xNN, cut to about limit
// bytes with "..." after it: a value from a descriptor made fit for a diagnostic's one line.
std::string ShownValue(std::string_view text, size_t limit = 48);
