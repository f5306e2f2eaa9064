#pragma once

#include <string>

// A large, realistic descriptor such as a CJK font gives: 60,000 char lines with ids spread up
// to about 120,000, then 1,000,000 kerning lines, CR LF line ends, about 50 MB. The same bytes
// every time.
std::string MakeBigDescriptor();

// The same font in the XML, the binary and the JSON form: read from MakeBigDescriptor() and
// written out again by the library's writers, so that all four forms report the same. The JSON
// one, one record a line as msdf-bmfont-xml lays it out, is about 68 MB.
std::string MakeBigDescriptorXml();
std::string MakeBigDescriptorBinary();
std::string MakeBigDescriptorJson();
