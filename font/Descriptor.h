#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"

// The four forms in which a BMFont descriptor is written: BMFont's own text, XML and binary
// forms, and the JSON form of the web's font tools.
enum class DescriptorForm { kText, kXml, kBinary, kJson };

// What was wrong with a descriptor: an XML, binary or JSON document that is broken, a text line
// too long to hold, a file that changed while it was read, or memory that ran out. Reading the
// text form is otherwise lenient by design: its content has no faults.
struct DescriptorFault {
    DescriptorForm form = DescriptorForm::kText;  // The form that was read.
    std::string reason;                           // Empty when the descriptor was whole.
    // Text, XML and JSON: the line of the fault, from 1. Binary: its byte offset. -1: the fault
    // is the file's as a whole ("changed while being read").
    int64_t position = 0;
    // When the file could not be opened or read: the system's error number (errno) saying why.
    int systemError = 0;
    int64_t column = 0;  // XML and JSON: the fault's byte in its line, from 1.

    bool broken() const { return !reason.empty(); }
};

// Reads the descriptor at path into the font, in whichever form it is written (the first bytes
// decide). Returns false, with the font untouched, when the file cannot be opened or read; the
// second form then gives the system's reason in fault.systemError. The second form also tells
// what was wrong with a broken descriptor, a file that changed while it was read or memory that
// ran out; what was read before the fault is kept. Nothing is ever printed or thrown.
bool ReadDescriptorFile(BitmapFont& font, const std::string& path);
bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault);

// The line that LoadDescriptor writes for a broken descriptor at path, without the program's
// name and the line end: "FILE:LINE: REASON" for text, "FILE: byte OFFSET: REASON" for
// binary, "FILE:LINE:COLUMN: REASON" for XML and JSON, "FILE: REASON" for a fault of the whole
// file.
std::string DescribeDescriptorFault(const std::string& path, const DescriptorFault& fault);

// The form that a descriptor starting with these bytes is in: binary when it starts with "BMF"
// and a version byte; XML when, after an optional UTF-8 byte-order mark and any blanks, tabs,
// CR and LF, it starts with "<?xml" or "<font", or when it is UTF-16 that says so after its
// byte-order mark; JSON when, after the same optional mark and blanks, it starts with "{"; the
// text form otherwise.
DescriptorForm DetectDescriptorForm(std::string_view bytes);

// Reads a descriptor already in memory into the font, in the form DetectDescriptorForm finds.
// Returns the fault, if any, with what was read before it kept.
DescriptorFault ReadDescriptorBytes(BitmapFont& font, std::string_view bytes);

// Applies descriptor text already in memory to the font, line by line. A line of more than
// 256 MiB ends the reading before it (ReadDescriptorBytes tells it as a fault).
void ReadDescriptorText(BitmapFont& font, std::string_view text);

// Reads an XML descriptor in memory into the font: info, common, chars, char, kernings,
// kerning and distanceField elements at any depth and page elements inside pages, their
// attributes by the text form's rules. The document is read in the encoding it declares
// (UTF-8, UTF-16, ISO-8859-1 or US-ASCII). A document that is not well-formed XML, or that
// declares another encoding, keeps what was read before the fault.
DescriptorFault ReadDescriptorXml(BitmapFont& font, std::string_view text);

// Reads a JSON descriptor in memory into the font: the pages, chars, kernings, info, common and
// distanceField members of the root object, their values by the text form's rules. A document
// that is not JSON (RFC 8259) keeps what was read before the fault, whose line and column come
// back.
DescriptorFault ReadDescriptorJson(BitmapFont& font, std::string_view text);

// Reads a binary (version 3) descriptor in memory into the font. A wrong version, a block that
// runs past the end or a cut-off record keeps what was read before the fault.
DescriptorFault ReadDescriptorBinary(BitmapFont& font, std::string_view bytes);

// Splits a line on the separator outside double quotes and appends every non-empty piece to
// pieces, quotes kept. An unclosed quote makes the rest of the line one piece.
void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces);

// Reads a number the lenient descriptor way: decimal with an optional sign, or "&H", "&O",
// "&B" and "&" forms; 32 bits, wrapping. Never fails: what cannot be read gives 0.
int32_t ParseInteger(std::string_view text);
