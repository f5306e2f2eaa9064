#pragma once

#include <string>

#include "BitmapFont.h"

// Writes a font record in the XML, the binary and the JSON descriptor form, for the tests and the
// benchmarks that read the same font in every form. glyphview itself only reads descriptors.
//
// The record is one that a text descriptor gave: face and charset in double quotes, pages in
// pageFiles. Every glyph table entry that is not all zero is written, and the last one, so that
// the table reads back at its size; pages are written in id order. The counts announced are
// charsCount and kerningsCount.

// The XML form BMFont writes: a font element holding info, common, pages, chars and kernings.
std::string XmlDescriptorOf(const BitmapFont& font);

// The binary form, version 3, with its five blocks. Returns false when a value does not fit
// its field (a size past 16 bits, page ids with gaps, a face without its quotes, a charset
// that has no number).
bool BinaryDescriptorOf(const BitmapFont& font, std::string& bytes);

// The JSON form as msdf-bmfont-xml lays it out: pages, chars (each with its index and, for a
// code point, its character), info, common, distanceField where the font has one, and
// kernings, one record a line. padding and spacing are written as arrays of their numbers
// (ParseInteger's reading of each comma-separated piece); face and charset without their
// quotes.
std::string JsonDescriptorOf(const BitmapFont& font);
