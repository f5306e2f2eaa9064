#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"

// Helpers shared by the fuzz checks: files in memory that the program's readers can open by
// name, capturing the console, and comparing whole fonts.

// A file that lives in memory (memfd), reused for every input so that a run of millions of
// inputs makes no files on disk. path opens it afresh, with its own offset.
struct ScratchFile {
    int descriptor = -1;
    std::string path;
};

// The scratch file of the BMP check, made on first use; descriptor stays -1 when none can be had.
ScratchFile& BmpScratchFile();

// The scratch file of the PNG and TGA checks, made on first use.
ScratchFile& PageScratchFile();

// Replaces the file's content with the bytes. Returns false when there is no file or the write
// fails.
bool RewriteScratchFile(ScratchFile& file, std::string_view bytes);

// Runs produce with standard output sent to a scratch file and stores what it wrote (the console
// buffer flushed) in output. Returns false, without running produce, when no scratch file can be
// had.
bool CaptureStandardOutput(const std::function<void()>& produce, std::string& output);

// Names the first field or table element in which the fonts differ; empty when they are equal
// in everything but pageImage and pageImages.
std::string DescribeFontDifference(const BitmapFont& got, const BitmapFont& expected);

// The pieces of a line split on separator outside double quotes, written character by
// character as the format describes it, independent of the reader's own splitter.
std::vector<std::string> ReferenceSplit(std::string_view line, char separator);

// The descriptor's lines as the reader sees them: split at LF, one CR before it (or at the very
// end) dropped.
std::vector<std::string_view> DescriptorLines(std::string_view text);

// The text without the UTF-8 byte-order mark at its start, which the reader skips.
std::string_view WithoutByteOrderMark(std::string_view text);

// The largest id any char line of the text gives (its last id field, read by ParseInteger); -1
// when there is none.
int64_t LargestCharId(std::string_view text);

// Descriptors with a larger char id are passed over by the descriptor checks. A large id makes a
// glyph table (up to 44 MB) and a report whose making and comparison, under the sanitizers, cost
// up to a thousand times an ordinary input, for the same loops; the regression tests read the
// largest tables instead.
constexpr int64_t kLargestFuzzedId = 4095;

// Reads the input a byte at a time as the choices of a recipe; zeros once it is used up.
struct Recipe {
    std::string_view bytes;
    size_t next = 0;
    bool Done() const { return next >= bytes.size(); }
    uint8_t Byte() { return next < bytes.size() ? static_cast<uint8_t>(bytes[next++]) : 0; }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Byte() % bound; }
};

// What the font tables must satisfy whatever was read: entries stored at their own id, the
// page list ending in a named page, one pair per kerning counted. Empty when they do.
std::string CheckTables(const BitmapFont& font);
