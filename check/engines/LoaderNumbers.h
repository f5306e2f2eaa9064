#pragma once

// How the engines' runtimes read numbers where glyphview's reader is lenient: C's scanf %i, and
// the strict integers of Java's parseInt and .NET's Convert.ToInt32.

#include <cstdint>
#include <string_view>
#include <vector>

// Matches text against a scanf pattern of literal bytes, blanks (a run of white space, or
// none) and %i (a C integer: decimal, 0x hex or 0 octal, with a sign); returns how many
// numbers were read, into values, before the first mismatch.
int ScanIntegers(std::string_view text, std::string_view pattern, std::vector<int64_t>& values);

// Whether the text is an integer as strict readers take it (Java's parseInt, .NET's
// Convert.ToInt32): a sign, then only decimal digits, within 32 bits.
bool IsStrictInteger(std::string_view text);

// What Godot's readers (to_int in Godot 3, the BMFont loader of Godot 4) make of a number: its
// digits one after the other up to a ".", whatever stands between them; -1 when that is what
// glyphview reads too.
int64_t GodotDigitsReading(std::string_view value);
