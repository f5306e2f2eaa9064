#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "render/DrawRules.h"

// Pictures written as PNG files, with libpng: the canvas's rows go to libpng as they are (its
// own transforms reorder the bytes), and the file's bytes come out in pieces, so that nothing
// but the canvas is held whole.

// How hard zlib works, which row filters libpng may choose from (PNG_FILTER_* bits) and zlib's
// strategy (0 its default, 1 filtered, 3 run-length).
struct PngCompression {
    int level = 0;
    int filters = 0;
    int strategy = 0;
};

// The compression glyphview writes with: zlib's level 6 and no row filter. Rendered text is flat
// colour with sharp edges, where the filters only add noise: without them the demo screen and
// a text came out smallest of every filter and level up to 6, and two to three times faster
// than libpng's own adaptive choice (bench/PngWriteBench.cpp measures them all).
PngCompression DefaultPngCompression();

// Receives a piece of the file; returns false when it cannot be written, which ends the writing.
using PngSink = std::function<bool(std::string_view bytes)>;

// Writes the canvas as an 8-bit PNG: RGBA when withAlpha (each pixel's own alpha), RGB otherwise
// (the alpha byte left out), top row first, without colour-space chunks. Returns false with the
// reason in error when libpng fails, memory runs out or the sink refuses a piece; the sink may
// have been given some of the file by then.
bool WritePng(const Canvas& canvas, bool withAlpha, const PngSink& sink, std::string& error,
              PngCompression compression = DefaultPngCompression());

// The same into memory: the file's bytes, or empty with the reason in error.
std::string EncodePngToMemory(const Canvas& canvas, bool withAlpha, std::string& error,
                              PngCompression compression = DefaultPngCompression());
