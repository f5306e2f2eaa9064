#pragma once

// Whether a PNG page loads, shown without keeping its pixels: libpng decodes it row by row into
// the memory of one row, so that a page kept as it is costs no page's memory to be checked.

#include <string>

// Whether libpng reads the file at path whole: its header, every row of every pass and its end.
// False with libpng's or the system's reason otherwise.
bool PngReadsWhole(const std::string& path, std::string& reason);
