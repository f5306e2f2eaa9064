#pragma once

#include "BitmapFont.h"

// Prints the font as plain text lines: fourteen header lines, then one line per glyph-table
// element and one per kerning pair. Console write errors are not looked at.
void DumpReport(const BitmapFont& font);
