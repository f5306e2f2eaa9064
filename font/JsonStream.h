#pragma once

// The input of the JSON form's reader, used by nothing outside font/ but the reader: the stream
// that RapidJSON reads the document through, a byte at a time from blocks, and that it puts the
// decoded strings into, and the lines of the input, counted for the place of a fault.

#include <rapidjson/reader.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DescriptorInput.h"
#include "JsonReader.h"

namespace font_internal {

// The longest string read, as long as the longest text line: a longer one is a fault instead
// of memory. The text region is reserved at this size and the NUL after it.
inline constexpr size_t kLongestString = size_t{256} << 20;
// The longest number read. A number is read by ParseInteger's rules, from its first bytes,
// which a reading in order keeps this many of from the block before.
inline constexpr size_t kLongestNumber = 4096;
// Of a number's text, what ParseInteger can read: a sign and the digits before its fraction,
// which RapidJSON refuses past the size of a double (about 310 digits).
inline constexpr size_t kNumberStart = 512;

// Where a place of the input lies: its line and the offset of that line's first byte. LF,
// CR LF and a lone CR each end a line, as they do in XML.
struct LinePlace {
    int64_t line = 1;
    int64_t lineStart = 0;
    bool afterCr = false;  // The byte before was a CR, whose line end an LF may still join.
};

// Counts the line ends of bytes, which start at offset.
void CountLines(LinePlace& place, std::string_view bytes, int64_t offset);

// The memory a reader decodes strings into (RapidJSON's kParseInsituFlag hands every string to
// the input stream's Put, and then a pointer to what was put): reserved at the longest string's
// size, 256 MiB and the NUL after it, so that it never moves while RapidJSON holds that
// pointer; the system gives it pages only as strings fill them. Each thread has one, kept
// while the thread lasts (reserving and giving back address space takes a lock that every page
// fault of the process waits for). begin is null when the address space could not be had.
struct JsonTextRegion {
    char* begin = nullptr;
    char* limit = nullptr;

    JsonTextRegion();
    JsonTextRegion(const JsonTextRegion&) = delete;
    JsonTextRegion& operator=(const JsonTextRegion&) = delete;
    ~JsonTextRegion();
};

// This thread's text region. RapidJSON needs a string's text only until the handler has it,
// so the streams of one thread can share it, the reading in order and the slices it hands its
// records arrays to.
JsonTextRegion& ThreadTextRegion();

// Thrown by a stream when a string outgrows its text region.
struct JsonStringTooLong {};

// The input as RapidJSON reads it, a byte at a time from blocks: in order from a cursor, or at
// any offset from memory or a regular file. The end of the input reads as a NUL byte.
struct JsonStream {
    using Ch = char;

    const char* block = nullptr;
    const char* next = nullptr;
    const char* end = nullptr;
    int64_t blockOffset = 0;  // The offset of block's first byte in the input.
    InputCursor* cursor = nullptr;
    PositionalInput source;
    char* buffer = nullptr;  // The block of a file read at an offset.
    size_t bufferSize = 0;
    bool ended = false;
    LinePlace passed;  // In order: the line ends of the blocks already let go.
    // In order: the last bytes before block, where a number that block ends may have begun.
    std::string tail;
    std::string numberStart;  // A number's start gathered from the tail or the file.
    JsonTextRegion* text = nullptr;
    char* textNext = nullptr;
    char* textHigh = nullptr;  // How far the strings before the last one filled the region.

    char Peek() { return next != end || Refill() ? *next : '\0'; }
    char Take() { return next != end || Refill() ? *next++ : '\0'; }
    size_t Tell() const { return static_cast<size_t>(blockOffset + (next - block)); }

    // The writing side of the stream concept, where RapidJSON puts a string's decoded text.
    char* PutBegin() {
        textHigh = std::max(textHigh, textNext);
        return textNext = text->begin;
    }
    void Put(char byte) {
        if (textNext == text->limit) {
            throw JsonStringTooLong{};
        }
        *textNext++ = byte;
    }
    void Flush() {}
    size_t PutEnd(char* begin) { return static_cast<size_t>(textNext - begin); }

    // Makes the next bytes available; false at the end of the input.
    bool Refill();

    // Whether every byte has been read.
    bool AtEnd() { return next == end && !Refill(); }

    // The first bytes of the number of length bytes just read (at most kLongestNumber), up to
    // kNumberStart of them.
    std::string_view NumberStart(size_t length) {
        if (static_cast<int64_t>(Tell() - length) >= blockOffset) {
            return std::string_view(next - length, std::min(length, kNumberStart));
        }
        return NumberStartBefore(length);
    }
    // The same for a number that began before the block.
    std::string_view NumberStartBefore(size_t length);
};

// A stream in order from the cursor, putting strings into this thread's text region.
JsonStream StreamOf(InputCursor& cursor);

// A stream at offset of memory or of a regular file, read into the buffer of blockSize bytes,
// putting strings into this thread's text region.
JsonStream StreamAt(const PositionalInput& source, char* buffer, size_t blockSize, int64_t offset);

// Gives back the pages of the text region that a long string took, past its first MiB, so that
// a thread keeps no more than that once its reading is done.
void LetGoOfLongText(JsonStream& stream);

// Moves a stream at an offset (not one in order) to another offset.
void Seek(JsonStream& stream, int64_t offset);

// Passes over a UTF-8 byte-order mark at the stream's start; true when there was one.
bool SkipByteOrderMark(JsonStream& stream);

// Passes over JSON's white space: blanks, tabs, CR and LF.
inline void SkipBlanks(JsonStream& stream) {
    for (;;) {
        const char* at = stream.next;
        while (at != stream.end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) {
            ++at;
        }
        stream.next = at;
        if (at != stream.end || !stream.Refill()) {
            return;
        }
    }
}

struct FaultPlace {
    int64_t line = 1;
    int64_t column = 1;  // In bytes, from 1.
};

// How far a reading in order (or of memory) has counted its lines, for the places of records.
struct LineCounter {
    int64_t offset = 0;
    LinePlace place;
};

// The line of an offset at or after the counter's and within the stream's block, counting on
// from where the counter stopped: every byte is counted once, however many places are asked.
int64_t LineAt(LineCounter& counter, const JsonStream& stream, int64_t offset);

// The line and column of the offset in the stream's input. A stream in order knows the lines
// of what it has let go and counts the rest of its block; an offset before that block (a long
// number's start that a pipe has passed) is placed at the block's start.
FaultPlace PlaceOf(const JsonStream& stream, int64_t offset);

}  // namespace font_internal

// RapidJSON's white space skipping, a byte at a time through Peek and Take, made a loop over the
// block as RapidJSON does for its own in-memory streams.
template <>
inline void rapidjson::SkipWhitespace(font_internal::JsonStream& stream) {
    font_internal::SkipBlanks(stream);
}
