#pragma once

// Where the records of a descriptor stand in its file, for those that point at them (the
// checks of glyphview --check): the readers keep them only when they are handed a RecordPlaces,
// so that an ordinary reading costs nothing more. Places are lines (from 1) in the text, XML and
// JSON forms and byte offsets (from 0) in the binary form. Not installed with the library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"
#include "Descriptor.h"

// The records of a descriptor by their kind: a text line's keyword, an XML element, a JSON
// member or a binary block.
enum class RecordKind : uint8_t {
    kInfo,
    kCommon,
    kPage,
    kChars,  // The announced count of the chars.
    kChar,
    kKernings,  // The announced count of the kerning pairs.
    kKerning,
    kDistanceField,
};

// A run of records of one kind whose places step evenly: record firstRecord + k stands at
// firstPlace + k * step, for k below count.
struct PlaceRun {
    int64_t firstRecord = 0;
    int64_t firstPlace = 0;
    int64_t step = 0;
    int64_t count = 0;
};

// The places of every record of one kind in reading order, kept as runs: the records of a kind
// nearly always follow each other one a line (or one every 20 bytes), so that a million of them
// take a few runs.
struct PlaceList {
    std::vector<PlaceRun> runs;
    int64_t count = 0;  // The records placed.
};

// Adds the place of the next record of the list.
void AddPlace(PlaceList& list, int64_t place);

// Adds every record of other after those of list, each place moved by shift.
void AppendPlaces(PlaceList& list, const PlaceList& other, int64_t shift);

// The place of the record'th record of the list (from 0), or -1 when there is no such record.
int64_t PlaceOf(const PlaceList& list, int64_t record);

// A record that sets the font's own fields (info, common, chars, kernings, distanceField),
// where it stands.
struct HeaderPlace {
    RecordKind kind = RecordKind::kInfo;
    int64_t place = 0;
};

// A block of a binary descriptor: its type byte, where its header starts and the size it claims.
struct BlockPlace {
    uint8_t type = 0;
    int64_t offset = 0;
    uint32_t size = 0;
};

// How the text of a number reads by ParseInteger's rule: wholly as the number, or with a
// fraction that is dropped (12.7 reads 12), or with something else after it or no number at all
// that is dropped too (32px reads 32, "32" and 0x1F read 0).
enum class NumberReading : uint8_t { kWhole, kFraction, kSuffix };

// Tells how the text of a number reads. An empty text reads as 0 and counts as whole.
NumberReading ReadingOfNumber(std::string_view text);

// A number an XML or JSON descriptor gives that does not read wholly (the text form's lines are
// looked at by the checks themselves).
struct LenientNumber {
    int64_t place = 0;
    RecordKind record = RecordKind::kInfo;
    NumberReading reading = NumberReading::kFraction;
    std::string key;
    std::string value;  // At most kLongestKeptValue bytes of it.
    // The later records of the same kind whose same key read the same way (a fraction in the
    // x of every char), counted here rather than kept.
    int64_t repeats = 0;
};

// A place of the XML and JSON forms, which know the column too: the line times 2^32 plus the
// column (a byte of the line, from 1), so that places still compare in file order.
inline constexpr int64_t LineAndColumn(int64_t line, int64_t column) {
    return line * (int64_t{1} << 32) + (column & 0xFFFFFFFF);
}
inline constexpr int64_t LineOfPlace(int64_t place) {
    return place >> 32;
}
inline constexpr int64_t ColumnOfPlace(int64_t place) {
    return place & 0xFFFFFFFF;
}

// Where the records stand, in reading order, and what the readers noted on the way.
struct RecordPlaces {
    // The places count bytes (the binary form) rather than lines.
    bool bytes = false;
    // The places are lines and columns (LineAndColumn: the XML and JSON forms).
    bool columns = false;
    PlaceList chars;
    PlaceList kernings;
    PlaceList pages;
    // The id of every char record in reading order: the glyph table keeps only the last of
    // each id, and none of an id below 0 or above U+10FFFF.
    std::vector<int32_t> charIds;
    // The id of every page record in reading order (the binary form numbers its names).
    std::vector<int32_t> pageIds;
    std::vector<HeaderPlace> headers;
    std::vector<BlockPlace> blocks;  // The binary form's blocks, in file order.
    // The first kKeptNumbers numbers of each lenient reading, each key of a record kind once
    // with its repeats, and how many there were in all.
    std::vector<LenientNumber> lenientNumbers;
    int64_t fractionCount = 0;
    int64_t suffixCount = 0;
    // The places of the kerning records whose amount is a fraction that reads 0 (0.3125), in
    // reading order: number-fraction says those change nothing, not kerning-zero.
    std::vector<int64_t> fractionZeroAmounts;
    // The place of the record being read, set by the reader before it stores the record.
    int64_t current = 0;
};

// How many lenient numbers of each reading are kept with their places; the rest are counted.
inline constexpr size_t kKeptNumbers = 100;
inline constexpr size_t kLongestKeptValue = 64;

// Notes a record of a kind at the current place: a glyph with its id, a page with its id, or a
// header record.
void NoteGlyphRecord(RecordPlaces& places, int32_t id);
void NotePageRecord(RecordPlaces& places, int32_t id);
void NoteKerningRecord(RecordPlaces& places);
void NoteHeaderRecord(RecordPlaces& places, RecordKind kind);

// Notes the number that a record's key was given, when it does not read wholly.
void NoteNumber(RecordPlaces& places, RecordKind record, std::string_view key,
                std::string_view value);

namespace font_internal {
struct OpenedDescriptor;
}  // namespace font_internal
struct TextReadPlan;

// Reads an opened descriptor (font_internal::OpenDescriptor) into the font as
// ReadDescriptorFile does, by the plan, and keeps the places of its records in places when that
// is not null. A JSON file is then read in order, on this thread. Returns false, with the
// system's reason in fault.systemError, when it cannot be read.
bool ReadOpenedDescriptor(BitmapFont& font, font_internal::OpenedDescriptor& opened,
                          DescriptorFault& fault, const TextReadPlan& plan, RecordPlaces* places);

// Reads a descriptor in memory into the font as ReadDescriptorBytes does, keeping the places
// of its records in places when that is not null. The lines are numbered from lineOffset + 1:
// the line ends folded away before the bytes (SniffedStart), LF alone for the text form.
DescriptorFault ReadDescriptorBytesWithPlaces(BitmapFont& font, std::string_view bytes,
                                              RecordPlaces* places, int64_t lineOffset = 0,
                                              int64_t textLineOffset = 0);
