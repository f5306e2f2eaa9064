#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"

// Reads the text descriptor at path into the font. When the file cannot be opened it prints
// "Error: Cano not open " and the path, and ends the process with exit code -1.
void LoadDescriptor(BitmapFont& font, const std::string& path);

// Reads the text descriptor at path into the font, as LoadDescriptor does. Returns false, with
// nothing printed and the font untouched, when the file cannot be opened or read.
bool ReadDescriptorFile(BitmapFont& font, const std::string& path);

// Applies descriptor text already in memory to the font, line by line.
void ReadDescriptorText(BitmapFont& font, std::string_view text);

// Splits a line on the separator outside double quotes and appends every non-empty piece to
// pieces, quotes kept. An unclosed quote makes the rest of the line one piece.
void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces);

// Reads a number the lenient descriptor way: decimal with an optional sign, or "&H", "&O",
// "&B" and "&" forms; 32 bits, wrapping. Never fails: what cannot be read gives 0.
int32_t ParseInteger(std::string_view text);
