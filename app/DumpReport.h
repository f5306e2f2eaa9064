#pragma once

#include <cstddef>

#include "font/BitmapFont.h"

// Prints the font as plain text lines: fourteen header lines, then one line per glyph-table
// element and one per kerning pair. Output that cannot be written ends the program (PrintLine).
void DumpReport(const BitmapFont& font);

// How the report's body (the glyph and kerning lines) is made. A large body is formatted in
// blocks of blockLines lines by worker threads while this thread writes the finished blocks in
// order; a body of fewer than parallelLines lines, or threads below 2, is formatted here alone.
struct ReportPlan {
    size_t blockLines = 2048;
    size_t parallelLines = 1 << 16;
    unsigned threads = 0;  // 0: one per processor, up to 16.
};

// The same report, made as the plan says; every plan prints the same bytes.
void DumpReport(const BitmapFont& font, const ReportPlan& plan);
