#pragma once

#include <string>

#include "font/BitmapFont.h"

// Writes a font record in the XML, the binary and the JSON descriptor form, for the tests and the
// benchmarks that read the same font in every form: XML and binary through the library's strict
// writers, JSON as msdf-bmfont-xml lays it out (below).

// The XML form BMFont writes: a font element holding info, common, pages, chars and kernings.
// Empty when the form cannot hold the font.
std::string XmlDescriptorOf(const BitmapFont& font);

// The binary form, version 3, with its five blocks. Returns false when the form cannot hold the
// font (a size past 16 bits, page ids with gaps, a charset that has no number).
bool BinaryDescriptorOf(const BitmapFont& font, std::string& bytes);

// The JSON form as msdf-bmfont-xml lays it out: pages, chars (each with its index and, for a
// code point, its character), info, common, distanceField where the font has one, and
// kernings, one record a line. padding and spacing are written as arrays of their numbers
// (ParseInteger's reading of each comma-separated piece); face and charset without their
// quotes.
std::string JsonDescriptorOf(const BitmapFont& font);
