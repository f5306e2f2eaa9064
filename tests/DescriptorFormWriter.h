#pragma once

#include <string>

#include "BitmapFont.h"

// Writes a font record in the XML and the binary descriptor form, for the tests and the
// benchmarks that read the same font in every form, through the library's strict writers.

// The XML form BMFont writes: a font element holding info, common, pages, chars and kernings.
// Empty when the form cannot hold the font.
std::string XmlDescriptorOf(const BitmapFont& font);

// The binary form, version 3, with its five blocks. Returns false when the form cannot hold the
// font (a size past 16 bits, page ids with gaps, a charset that has no number).
bool BinaryDescriptorOf(const BitmapFont& font, std::string& bytes);
