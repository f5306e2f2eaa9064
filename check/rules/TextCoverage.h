#pragma once

// The checks of which characters a font has: each code point of the text --text and
// --text-file ask for that has no glyph, and with --coverage, for each Unicode block the font
// has glyphs in, how many of the block's assigned code points they cover (ICU's data).

#include "check/Checks.h"

void CheckTextGlyphs(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckCoverage(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
