#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"

// The forms in which a BMFont descriptor is written: BMFont's three, and the JSON of the web's
// bakers.
enum class DescriptorForm { kText, kXml, kBinary, kJson };

// What was wrong with a descriptor: an XML or binary document that is broken, a text line too
// long to hold, a file that changed while it was read, or memory that ran out. Reading the text
// form is otherwise lenient by design: its content has no faults.
struct DescriptorFault {
    DescriptorForm form = DescriptorForm::kText;  // The form that was read.
    std::string reason;                           // Empty when the descriptor was whole.
    // Text and XML: the line of the fault, from 1. Binary: its byte offset. -1: the fault is the
    // file's as a whole ("changed while being read").
    int64_t position = 0;
    // When the file could not be opened or read: the system's error number (errno) saying why.
    int systemError = 0;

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
// name and the line end: "FILE:LINE: REASON" for text and XML, "FILE: byte OFFSET: REASON" for
// binary, "FILE: REASON" for a fault of the whole file.
std::string DescribeDescriptorFault(const std::string& path, const DescriptorFault& fault);

// The form that a descriptor starting with these bytes is in: binary when it starts with "BMF"
// and a version byte; XML when, after an optional UTF-8 byte-order mark and any blanks, tabs,
// CR and LF, it starts with "<?xml" or "<font"; the text form otherwise.
DescriptorForm DetectDescriptorForm(std::string_view bytes);

// Reads a descriptor already in memory into the font, in the form DetectDescriptorForm finds.
// Returns the fault, if any, with what was read before it kept.
DescriptorFault ReadDescriptorBytes(BitmapFont& font, std::string_view bytes);

// Applies descriptor text already in memory to the font, line by line. A line of more than
// 256 MiB ends the reading before it (ReadDescriptorBytes tells it as a fault).
void ReadDescriptorText(BitmapFont& font, std::string_view text);

// Reads an XML descriptor in memory into the font: info, common, chars, char, kernings and
// kerning elements at any depth and page elements inside pages, their attributes by the text
// form's rules. A document that is not well-formed XML keeps what was read before the fault.
DescriptorFault ReadDescriptorXml(BitmapFont& font, std::string_view text);

// Reads a binary (version 3) descriptor in memory into the font. A wrong version, a block that
// runs past the end or a cut-off record keeps what was read before the fault.
DescriptorFault ReadDescriptorBinary(BitmapFont& font, std::string_view bytes);

// Splits a line on the separator outside double quotes and appends every non-empty piece to
// pieces, quotes kept. An unclosed quote makes the rest of the line one piece.
void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces);

// Reads a number the lenient descriptor way: decimal with an optional sign, or "&H", "&O",
// "&B" and "&" forms; 32 bits, wrapping. Never fails: what cannot be read gives 0.
int32_t ParseInteger(std::string_view text);
