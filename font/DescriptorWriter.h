#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BitmapFont.h"
#include "Descriptor.h"

// The writers of the four descriptor forms. Each writes the font so that its own reader gives
// the record back as it was, except for what the form itself fixes: the XML, JSON and binary
// forms hold face and charset in double quotes, the binary form holds the charset as its
// number, and the JSON and binary forms announce the counts of what they hold. A value that the
// form cannot hold is a problem: the strict writer then writes nothing, the lossy one writes
// what the form holds instead.
//
// The writers take a record as the readers leave it: each page in pageFiles and the page read
// last in pageId and pageFile, and in the counts (Real) the records the tables hold. A record
// made by hand fills those as a reader would.

// What a writer does with a value its form cannot hold.
enum class WriteMode {
    kStrict,  // Writes nothing and names every such value.
    kLossy,   // Writes what the form holds instead, and names each kind of value so changed.
};

// A value that a form cannot hold: in a strict writing one value, in a lossy one a kind of
// value (a field and a reason), named by its first value and counted.
struct DescriptorProblem {
    std::string field;    // The record's field, as the record names it: "xoffset", "face".
    int32_t glyph = -1;   // The glyph table's index, for a glyph's field; otherwise -1.
    int32_t pair = -1;    // The kerning list's index, for a pair's field; otherwise -1.
    int32_t page = -1;    // The page id, for a page's file name; otherwise -1.
    std::string value;    // The value as the record holds it, shown on one line.
    std::string reason;   // Why the form cannot hold it, in plain words.
    std::string instead;  // What the lossy writer writes instead.
    int64_t count = 1;    // Lossy: how many values of this kind were changed.
};

// A writing: the descriptor's bytes, or why there are none.
struct DescriptorWriting {
    // False when a strict writer refused the font, or the bytes did not fit in memory.
    bool written = false;
    std::string bytes;  // The descriptor; empty when nothing was written.
    // Strict: the values the form cannot hold, in the order the form writes them, the first
    // kListedProblems of them. Lossy: one entry per kind of value that was changed.
    std::vector<DescriptorProblem> problems;
    int64_t problemCount = 0;  // Every value the form cannot hold, also those not listed.
};

// The most problems a strict writing lists; problemCount counts the rest.
constexpr size_t kListedProblems = 100;

// Writes the font in the form: text and XML as BMFont writes them (its key order, LF line ends,
// no byte-order mark), binary as version 3, JSON with the keys pages, chars, kernings, info,
// common and distanceField. Never fails but by the problems it names (memory that runs out is
// one, of the field "font"); nothing is printed and no file is written.
DescriptorWriting WriteDescriptor(const BitmapFont& font, DescriptorForm form,
                                  WriteMode mode = WriteMode::kStrict);

// The problem as one line without the program's name or a line end, for instance
// "glyph 65: xoffset -40000 does not fit the binary form's signed 16 bits (-32768 to 32767)";
// a lossy one also says what was written instead and how many values were changed.
std::string DescribeDescriptorProblem(const DescriptorProblem& problem, WriteMode mode);

// The form's name as the writers' messages give it: "text", "XML", "binary" or "JSON".
const char* DescriptorFormName(DescriptorForm form);
