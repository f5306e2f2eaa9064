// The JSON form of the descriptor, read with RapidJSON's SAX reader: the members of the root
// object that hold what a text descriptor has as lines are applied as their values are read,
// through the same key tables, so that a document cut short or broken keeps everything before
// the fault. Numbers are handed over as their own text and read by ParseInteger's rules.

#include "JsonReader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace font_internal {
namespace {

// Nesting that no descriptor needs; deeper documents are refused, so that their levels cost
// neither stack nor memory.
constexpr size_t kMaximumDepth = 1000;
// The longest string read, as long as the longest text line: a longer one is a fault instead
// of memory.
constexpr size_t kLongestString = size_t{256} << 20;
constexpr std::string_view kStringTooLong = "a string longer than 256 MiB";
// The longest number read. A number is read by ParseInteger's rules, from its first bytes,
// which a reading in order keeps this many of from the block before.
constexpr size_t kLongestNumber = 4096;
// Of a number's text, what ParseInteger can read: a sign and the digits before its fraction,
// which RapidJSON refuses past the size of a double (about 310 digits).
constexpr size_t kNumberStart = 512;
// How much of a file is read at a time in order.
constexpr size_t kBlockSize = 1 << 20;

// Where a place of the input lies: its line and the offset of that line's first byte. LF,
// CR LF and a lone CR each end a line, as they do in XML.
struct LinePlace {
    int64_t line = 1;
    int64_t lineStart = 0;
    bool afterCr = false;  // The byte before was a CR, whose line end an LF may still join.
};

// Counts the line ends of bytes, which start at offset.
void CountLines(LinePlace& place, std::string_view bytes, int64_t offset) {
    for (size_t index = 0; index < bytes.size(); ++index) {
        const char byte = bytes[index];
        if (place.afterCr) {
            place.afterCr = false;
            if (byte != '\n') {
                ++place.line;
                place.lineStart = offset + static_cast<int64_t>(index);
            }
        }
        if (byte == '\n') {
            ++place.line;
            place.lineStart = offset + static_cast<int64_t>(index) + 1;
        } else if (byte == '\r') {
            place.afterCr = true;
        }
    }
}

// Thrown by a stream when a string outgrows its text region.
struct JsonStringTooLong {};

}  // namespace

JsonTextRegion::JsonTextRegion() {
    void* reserved = mmap(nullptr, kLongestString + 1, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved != MAP_FAILED) {
        begin = static_cast<char*>(reserved);
        limit = begin + kLongestString + 1;
    }
}

JsonTextRegion::~JsonTextRegion() {
    if (begin != nullptr) {
        munmap(begin, kLongestString + 1);
    }
}

namespace {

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

    char Peek() { return next != end || Refill() ? *next : '\0'; }
    char Take() { return next != end || Refill() ? *next++ : '\0'; }
    size_t Tell() const { return static_cast<size_t>(blockOffset + (next - block)); }

    // The writing side of the stream concept, where RapidJSON puts a string's decoded text.
    char* PutBegin() { return textNext = text->begin; }
    void Put(char byte) {
        if (textNext == text->limit) {
            throw JsonStringTooLong{};
        }
        *textNext++ = byte;
    }
    void Flush() {}
    size_t PutEnd(char* begin) { return static_cast<size_t>(textNext - begin); }

    // Makes the next bytes available; false at the end of the input.
    bool Refill() {
        if (ended) {
            return false;
        }
        if (cursor != nullptr) {
            const std::string_view passing(block, static_cast<size_t>(end - block));
            CountLines(passed, passing, blockOffset);
            tail.append(passing.substr(passing.size() - std::min(passing.size(), kLongestNumber)));
            tail.erase(0, tail.size() - std::min(tail.size(), kLongestNumber));
            Consume(*cursor, cursor->pending.size());
            const bool more = font_internal::Refill(*cursor);
            block = next = cursor->pending.data();
            end = block + cursor->pending.size();
            blockOffset = cursor->offset;
            ended = !more;
            return more;
        }
        if (source.file < 0) {
            ended = true;  // Memory is one block.
            return false;
        }
        blockOffset += end - block;
        const size_t got = ReadAt(source, blockOffset, buffer, bufferSize);
        block = next = buffer;
        end = block + got;
        ended = got == 0;
        return !ended;
    }

    // Whether every byte has been read.
    bool AtEnd() { return next == end && !Refill(); }

    // The first bytes of the number of length bytes just read (at most kLongestNumber), up to
    // kNumberStart of them.
    std::string_view NumberStart(size_t length) {
        const int64_t start = static_cast<int64_t>(Tell() - length);
        const size_t wanted = std::min(length, kNumberStart);
        if (start >= blockOffset) {
            return std::string_view(next - length, wanted);
        }
        if (cursor != nullptr) {
            // The tail ends where the block starts.
            numberStart = tail.substr(tail.size() - static_cast<size_t>(blockOffset - start));
            numberStart.append(block, static_cast<size_t>(end - block));
        } else {
            numberStart.resize(wanted);
            numberStart.resize(ReadAt(source, start, numberStart.data(), wanted));
        }
        return std::string_view(numberStart).substr(0, wanted);
    }
};

JsonStream StreamOf(InputCursor& cursor, JsonTextRegion& text) {
    JsonStream stream;
    stream.text = &text;
    stream.cursor = &cursor;
    stream.block = stream.next = cursor.pending.data();
    stream.end = stream.block + cursor.pending.size();
    return stream;
}

// A stream at offset of memory or of a regular file, read into the buffer of blockSize bytes.
JsonStream StreamAt(const PositionalInput& source, char* buffer, size_t blockSize,
                    JsonTextRegion& text, int64_t offset) {
    JsonStream stream;
    stream.text = &text;
    stream.source = source;
    if (source.file < 0) {
        stream.block = source.memory.data();
        stream.end = stream.block + source.memory.size();
        stream.next =
            stream.block + std::min<size_t>(static_cast<size_t>(offset), source.memory.size());
    } else {
        stream.buffer = buffer;
        stream.bufferSize = blockSize;
        stream.block = stream.next = stream.end = buffer;
        stream.blockOffset = offset;
    }
    return stream;
}

// Moves a stream at an offset (not one in order) to another offset.
void Seek(JsonStream& stream, int64_t offset) {
    if (stream.source.file < 0) {
        stream.next = stream.block +
                      std::min<size_t>(static_cast<size_t>(offset), stream.source.memory.size());
        return;
    }
    stream.block = stream.next = stream.end = stream.buffer;
    stream.blockOffset = offset;
    stream.ended = false;
}

// Passes over a UTF-8 byte-order mark at the stream's start; true when there was one.
bool SkipByteOrderMark(JsonStream& stream) {
    stream.Peek();
    const std::string_view start(stream.next, static_cast<size_t>(stream.end - stream.next));
    if (!start.starts_with(kByteOrderMark)) {
        return false;
    }
    stream.next += kByteOrderMark.size();
    return true;
}

// Passes over JSON's white space: blanks, tabs, CR and LF.
void SkipBlanks(JsonStream& stream) {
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

}  // namespace
}  // namespace font_internal

// RapidJSON's white space skipping, a byte at a time through Peek and Take, made a loop over the
// block as RapidJSON does for its own in-memory streams.
template <>
inline void rapidjson::SkipWhitespace(font_internal::JsonStream& stream) {
    font_internal::SkipBlanks(stream);
}

namespace font_internal {
namespace {

struct FaultPlace {
    int64_t line = 1;
    int64_t column = 1;  // In bytes, from 1.
};

// The line and column of the offset in the stream's input. A stream in order knows the lines
// of what it has let go and counts the rest of its block; an offset before that block (a long
// number's start that a pipe has passed) is placed at the block's start.
FaultPlace PlaceOf(const JsonStream& stream, int64_t offset) {
    LinePlace place;
    if (stream.cursor != nullptr) {
        place = stream.passed;
        const int64_t counted =
            std::clamp<int64_t>(offset - stream.blockOffset, 0, stream.end - stream.block);
        CountLines(place, std::string_view(stream.block, static_cast<size_t>(counted)),
                   stream.blockOffset);
        offset = stream.blockOffset + counted;
    } else if (stream.source.file < 0) {
        CountLines(place, stream.source.memory.substr(0, static_cast<size_t>(offset)), 0);
    } else {
        std::vector<char> chunk(64 << 10);
        for (int64_t at = 0; at < offset;) {
            const size_t got = ReadAt(stream.source, at, chunk.data(),
                                      static_cast<size_t>(std::min<int64_t>(
                                          static_cast<int64_t>(chunk.size()), offset - at)));
            if (got == 0) {
                break;
            }
            CountLines(place, std::string_view(chunk.data(), got), at);
            at += static_cast<int64_t>(got);
        }
    }
    if (place.afterCr) {
        ++place.line;
        place.lineStart = offset;
    }
    return FaultPlace{place.line, offset - place.lineStart + 1};
}

using JsonParser = rapidjson::Reader;

// RFC 8259 JSON and nothing else (no comments, trailing commas, NaN), strings checked to be
// UTF-8 and put into the stream's text region, numbers handed over as their text.
constexpr unsigned kDocumentFlags = rapidjson::kParseValidateEncodingFlag |
                                    rapidjson::kParseNumbersAsStringsFlag |
                                    rapidjson::kParseInsituFlag;
// One element of an array at a time.
constexpr unsigned kElementFlags = kDocumentFlags | rapidjson::kParseStopWhenDoneFlag;

// RapidJSON's reason in the words of the other forms' faults: lower case, no full stop.
std::string ReasonOf(rapidjson::ParseErrorCode code) {
    std::string reason = rapidjson::GetParseError_En(code);
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z') {
        reason.front() = static_cast<char>(reason.front() - 'A' + 'a');
    }
    return reason;
}

// Whether a decoded string holds a UTF-16 surrogate. RapidJSON refuses such bytes in the
// document and a high surrogate escape without its low one, but turns a lone low surrogate
// escape (\uDC00) into them.
bool HoldsSurrogate(std::string_view text) {
    // Nearly every string is a key of a few bytes: a plain loop beats a call to memchr.
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == '\xED' && static_cast<unsigned char>(text[at + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// What the value being read belongs to.
enum class Frame : uint8_t {
    kRoot,
    kInfo,
    kCommon,
    kDistanceField,
    kPages,
    kChars,
    kKernings,
    kChar,
    kKerning,
    kNumbers,       // padding or spacing as an array of numbers.
    kPaddingSides,  // padding as an object of up, right, down and left.
    kSpacingSides,  // spacing as an object of horizontal and vertical.
};

constexpr std::string_view kPaddingSides[] = {"up", "right", "down", "left"};
constexpr std::string_view kSpacingSides[] = {"horizontal", "vertical"};

// The keys that mean something are short; a longer one is kept only as "no key".
constexpr size_t kLongestKey = 16;

// RapidJSON's SAX handler: it follows the document's nesting and applies each value it meets.
// Reading in order, records go to the store; reading a slice, to the slice's records.
struct JsonHandler {
    RecordStore* store = nullptr;
    JsonSliceRecords* slice = nullptr;
    JsonSliceShared* shared = nullptr;
    JsonStream* stream = nullptr;
    const JsonArrayReader* readArray = nullptr;
    std::vector<Frame> frames;
    size_t depthAbove = 0;  // Levels that frames leave out: a slice's root object.
    size_t skipped = 0;     // Levels of a value being passed over.
    bool rootSeen = false;
    char key[kLongestKey] = {};
    size_t keyLength = 0;
    bool keyKept = false;
    GlyphInfo glyph;
    KerningPair pair;
    std::string numbers;
    std::string BitmapFont::*numbersField = nullptr;
    int32_t sides[4] = {};
    int32_t pageIndex = 0;
    int64_t allowance = 0;  // Bytes a slice may keep before it takes more from the budget.
    bool overBudget = false;
    // A slice's element of the other kind's keys alone lies past the end of the array, most
    // likely (the kernings after the chars): the slice stops there.
    bool ownKey = false;
    bool otherKey = false;
    bool misplaced = false;
    std::string reason;  // Set when the handler stops the reading.
    int64_t stopOffset = 0;

    std::string_view Key() const {
        return keyKept ? std::string_view(key, keyLength) : std::string_view();
    }

    // Stops the reading at the byte before the stream's place (back: 1, the end of a string or
    // number just read) or at it.
    bool Stop(std::string_view why, int64_t back = 0) {
        reason = why;
        stopOffset = static_cast<int64_t>(stream->Tell()) - back;
        return false;
    }

    // Takes the bytes a slice keeps from the shared budget, a step at a time.
    void Keep(size_t bytes) {
        constexpr int64_t kStep = 64 << 10;
        allowance -= static_cast<int64_t>(bytes);
        if (allowance < 0) {
            if (shared->keptBudget.fetch_sub(kStep, std::memory_order_relaxed) < kStep) {
                overBudget = true;
            }
            allowance += kStep;
        }
    }

    void AddChar(const GlyphInfo& record) {
        if (slice != nullptr) {
            slice->glyphs.push_back(record);
            CountRecord(slice->elements);
            Keep(sizeof record);
            return;
        }
        StoreGlyph(*store, record);
        CountRecord(store->font.charsCount);
    }

    void AddKerning(const KerningPair& record) {
        if (slice != nullptr) {
            slice->kernings.push_back(record);
            CountRecord(slice->elements);
            Keep(sizeof record);
            return;
        }
        StoreKerning(*store, record);
        CountRecord(store->font.kerningsCount);
    }

    void AddPage(std::string_view name) {
        BitmapFont& font = store->font;
        font.pageId = pageIndex;
        font.pageFile = name;
        StorePage(*store);
        CountRecord(pageIndex);
    }

    void AddNumber(int32_t value) {
        if (!numbers.empty()) {
            numbers.push_back(',');
        }
        numbers += std::to_string(value);
    }

    const std::string& JoinedSides(size_t count) {
        numbers.clear();
        for (size_t index = 0; index < count; ++index) {
            AddNumber(sides[index]);
        }
        return numbers;
    }

    template <size_t kCount>
    void SetSide(const std::string_view (&names)[kCount], std::string_view value) {
        for (size_t index = 0; index < kCount; ++index) {
            if (Key() == names[index]) {
                sides[index] = ReadInteger(value);
            }
        }
    }

    // Notes, reading a slice, whether a record's key was its own kind's or the other's.
    template <typename Record, size_t kCount>
    void NoteKey(bool own, const IntegerKey<Record> (&other)[kCount]) {
        if (slice == nullptr || own) {
            ownKey = ownKey || own;
            return;
        }
        for (const IntegerKey<Record>& candidate : other) {
            otherKey = otherKey || SameText(candidate.name, Key());
        }
    }

    // A string, number, true, false or null, as the text it stands for.
    bool Scalar(std::string_view text) {
        if (skipped > 0 || frames.empty()) {
            return true;
        }
        switch (frames.back()) {
            case Frame::kChars:
                AddChar(GlyphInfo{});
                break;
            case Frame::kKernings:
                AddKerning(KerningPair{});
                break;
            case Frame::kPages:
                AddPage(text);
                break;
            case Frame::kNumbers:
                AddNumber(ReadInteger(text));
                break;
            case Frame::kChar:
                NoteKey(StoreIntegerValue(kCharKeys, Key(), text, glyph), kKerningKeys);
                break;
            case Frame::kKerning:
                NoteKey(StoreIntegerValue(kKerningKeys, Key(), text, pair), kCharKeys);
                break;
            case Frame::kInfo:
                StoreInfoValue(store->font, Key(), text);
                break;
            case Frame::kCommon:
                StoreIntegerValue(kCommonKeys, Key(), text, store->font);
                break;
            case Frame::kDistanceField:
                StoreDistanceFieldValue(store->font, Key(), text);
                break;
            case Frame::kPaddingSides:
                SetSide(kPaddingSides, text);
                break;
            case Frame::kSpacingSides:
                SetSide(kSpacingSides, text);
                break;
            case Frame::kRoot:
                break;
        }
        return true;
    }

    // The start of an object or an array.
    bool Open(bool object) {
        if (depthAbove + frames.size() + skipped >= kMaximumDepth) {
            return Stop("objects and arrays nested deeper than 1000 levels", 1);
        }
        if (skipped > 0) {
            ++skipped;
            return true;
        }
        if (frames.empty()) {
            if (object && !rootSeen) {
                frames.push_back(Frame::kRoot);
            } else {
                ++skipped;
            }
            rootSeen = true;
            return true;
        }
        const std::string_view name = Key();
        switch (frames.back()) {
            case Frame::kChars:
                if (object) {
                    glyph = GlyphInfo{};
                    ownKey = otherKey = false;
                    frames.push_back(Frame::kChar);
                    return true;
                }
                AddChar(GlyphInfo{});
                break;
            case Frame::kKernings:
                if (object) {
                    pair = KerningPair{};
                    ownKey = otherKey = false;
                    frames.push_back(Frame::kKerning);
                    return true;
                }
                AddKerning(KerningPair{});
                break;
            case Frame::kPages:
                AddPage("");
                break;
            case Frame::kNumbers:
                AddNumber(0);
                break;
            case Frame::kRoot:
                return OpenRootMember(object, name);
            case Frame::kInfo:
                if (name == "padding" || name == "spacing") {
                    const bool padding = name == "padding";
                    if (object) {
                        std::fill(std::begin(sides), std::end(sides), 0);
                        frames.push_back(padding ? Frame::kPaddingSides : Frame::kSpacingSides);
                    } else {
                        numbers.clear();
                        numbersField = padding ? &BitmapFont::padding : &BitmapFont::spacing;
                        frames.push_back(Frame::kNumbers);
                    }
                    return true;
                }
                if (name == "charset" && !object) {
                    // The characters a baker was asked for, which say nothing of a charset.
                    SetQuotedText(store->font.charset, "");
                }
                break;
            default:
                break;
        }
        ++skipped;  // A container where none belongs, or the inside of an element.
        return true;
    }

    bool OpenRootMember(bool object, std::string_view name) {
        BitmapFont& font = store->font;
        if (object && name == "info") {
            frames.push_back(Frame::kInfo);
        } else if (object && name == "common") {
            frames.push_back(Frame::kCommon);
        } else if (object && name == "distanceField") {
            frames.push_back(Frame::kDistanceField);
        } else if (!object && name == "pages") {
            pageIndex = 0;
            frames.push_back(Frame::kPages);
        } else if (!object && (name == "chars" || name == "kernings")) {
            const bool chars = name == "chars";
            (chars ? font.charsCount : font.kerningsCount) = 0;
            frames.push_back(chars ? Frame::kChars : Frame::kKernings);
            if (*readArray) {
                const int64_t resume =
                    (*readArray)(chars ? JsonRecordKind::kChar : JsonRecordKind::kKerning,
                                 static_cast<int64_t>(stream->Tell()), *store);
                Seek(*stream, resume);
            }
        } else {
            ++skipped;
        }
        return true;
    }

    // The end of an object or an array.
    bool Close() {
        if (skipped > 0) {
            --skipped;
            return true;
        }
        if (frames.empty()) {
            return true;
        }
        const Frame frame = frames.back();
        frames.pop_back();
        switch (frame) {
            case Frame::kChar:
                AddChar(glyph);
                misplaced = misplaced || (otherKey && !ownKey);
                break;
            case Frame::kKerning:
                AddKerning(pair);
                misplaced = misplaced || (otherKey && !ownKey);
                break;
            case Frame::kNumbers:
                store->font.*numbersField = numbers;
                break;
            case Frame::kPaddingSides:
                store->font.padding = JoinedSides(4);
                break;
            case Frame::kSpacingSides:
                store->font.spacing = JoinedSides(2);
                break;
            default:
                break;
        }
        return true;
    }

    // A string's or a key's text, checked for what RapidJSON lets through.
    bool Text(std::string_view text) {
        if (HoldsSurrogate(text)) {
            return Stop(ReasonOf(rapidjson::kParseErrorStringUnicodeSurrogateInvalid), 1);
        }
        return true;
    }

    // RapidJSON's handler concept.
    bool Null() { return Scalar(""); }
    bool Bool(bool value) { return Scalar(value ? "1" : "0"); }
    // Numbers come as RawNumber only (kParseNumbersAsStringsFlag).
    bool Int(int) { return true; }
    bool Uint(unsigned) { return true; }
    bool Int64(int64_t) { return true; }
    bool Uint64(uint64_t) { return true; }
    bool Double(double) { return true; }
    // The text RapidJSON hands over is not the number's (it is the stream's text region, where
    // nothing was put): the number is the length bytes just read.
    bool RawNumber(const char*, rapidjson::SizeType length, bool) {
        if (length > kLongestNumber) {
            return Stop("a number longer than 4096 bytes", 1);
        }
        return Scalar(stream->NumberStart(length));
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view value(text, length);
        return Text(value) && Scalar(value);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view value(text, length);
        keyKept = length <= kLongestKey;
        if (keyKept) {
            // Always the whole of key: text lies at the start of the stream's text region, which
            // is far longer, and a copy of a fixed size takes no call to memcpy.
            std::memcpy(key, text, kLongestKey);
            keyLength = length;
        }
        return Text(value);
    }
    bool StartObject() { return Open(true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(false); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
};

// How a parse ended: whole, or with a reason at an offset.
struct ParseOutcome {
    bool whole = true;
    std::string reason;
    int64_t offset = 0;
};

template <unsigned kFlags>
ParseOutcome Parse(JsonParser& parser, JsonStream& stream, JsonHandler& handler) {
    rapidjson::ParseResult result;
    try {
        result = parser.Parse<kFlags>(stream, handler);
    } catch (const JsonStringTooLong&) {
        return ParseOutcome{false, std::string(kStringTooLong),
                            static_cast<int64_t>(stream.Tell()) - 1};
    } catch (const std::exception&) {
        return ParseOutcome{false, "out of memory", static_cast<int64_t>(stream.Tell())};
    }
    if (!result.IsError()) {
        return ParseOutcome{};
    }
    if (result.Code() == rapidjson::kParseErrorTermination && !handler.reason.empty()) {
        return ParseOutcome{false, handler.reason, handler.stopOffset};
    }
    return ParseOutcome{false, ReasonOf(result.Code()), static_cast<int64_t>(result.Offset())};
}

// Reads the whole document from the stream into the font.
DescriptorFault ReadJson(BitmapFont& font, JsonStream& stream, const JsonArrayReader& readArray,
                         int64_t foldedLineEnds) {
    DescriptorFault fault;
    fault.form = DescriptorForm::kJson;
    const bool byteOrderMark = SkipByteOrderMark(stream);
    RecordStore store{font};
    JsonHandler handler;
    handler.store = &store;
    handler.stream = &stream;
    handler.readArray = &readArray;
    JsonParser parser;
    ParseOutcome outcome = stream.text->begin == nullptr
                               ? ParseOutcome{false, "out of memory", 0}
                               : Parse<kDocumentFlags>(parser, stream, handler);
    // RapidJSON takes a NUL byte for the end of the input: anything from there on is more.
    if (outcome.whole && !stream.AtEnd()) {
        outcome = ParseOutcome{false, ReasonOf(rapidjson::kParseErrorDocumentRootNotSingular),
                               static_cast<int64_t>(stream.Tell())};
    }
    FinishReading(store);
    if (!outcome.whole) {
        const FaultPlace place = PlaceOf(stream, outcome.offset);
        fault.reason = outcome.reason;
        fault.position = place.line + foldedLineEnds;
        // The byte-order mark is no part of the first line's text.
        const bool afterMark = byteOrderMark && place.line == 1;
        fault.column = place.column - (afterMark ? static_cast<int64_t>(kByteOrderMark.size()) : 0);
    }
    return fault;
}

}  // namespace

DescriptorFault ReadJsonInput(BitmapFont& font, const ByteInput& input) {
    InputCursor cursor = CursorOf(input);
    JsonTextRegion text;
    JsonStream stream = StreamOf(cursor, text);
    return ReadJson(font, stream, JsonArrayReader{}, input.foldedLineEnds);
}

DescriptorFault ReadJsonAt(BitmapFont& font, const PositionalInput& source,
                           const JsonArrayReader& readArray) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(source.file < 0 ? 0 : kBlockSize);
    JsonTextRegion text;
    JsonStream stream = StreamAt(source, buffer.get(), kBlockSize, text, 0);
    return ReadJson(font, stream, readArray, 0);
}

JsonSliceEnd ReadJsonSlice(const PositionalInput& source, JsonSliceBuffers& buffers,
                           JsonRecordKind kind, int64_t start, bool atArrayStart,
                           const std::vector<int64_t>& starts, size_t nextSlice,
                           JsonSliceShared& shared, JsonSliceRecords& records) {
    // The records are kept here while they are read and handed over at the end: the slices'
    // records lie side by side, and threads writing to one cache line slow each other down.
    JsonSliceRecords kept;
    // Room for the records of the bytes up to the next slice at the densest a writer of fonts
    // puts them, so that the list is not copied as it grows: memory that is not written to
    // costs nothing, and a list that grows back and forth makes the threads wait for each other
    // (large blocks are mapped and unmapped, which takes a lock every page fault needs).
    const int64_t span =
        (nextSlice < starts.size() ? starts[nextSlice] : start + (1 << 20)) - start;
    constexpr int64_t kDensestRecord = 24;
    if (kind == JsonRecordKind::kChar) {
        kept.glyphs.reserve(static_cast<size_t>(span / kDensestRecord));
    } else {
        kept.kernings.reserve(static_cast<size_t>(span / kDensestRecord));
    }
    JsonStream stream =
        StreamAt(source, buffers.block.get(), buffers.blockSize, buffers.text, start);
    JsonHandler handler;
    handler.slice = &kept;
    handler.shared = &shared;
    handler.stream = &stream;
    handler.frames = {kind == JsonRecordKind::kChar ? Frame::kChars : Frame::kKernings};
    handler.depthAbove = 1;
    handler.rootSeen = true;
    JsonParser parser;
    const auto finish = [&](JsonSliceEnd::Kind how, int64_t offset, size_t handOverTo = 0) {
        records = std::move(kept);
        return JsonSliceEnd{how, offset, handOverTo};
    };
    if (stream.text->begin == nullptr) {
        return finish(JsonSliceEnd::Kind::kUncertain, start);  // Out of memory.
    }
    // Where an element starts and what was kept before it.
    struct Mark {
        int64_t at = 0;
        size_t glyphs = 0;
        size_t kernings = 0;
        int32_t elements = 0;
    };
    // Leaves the elements from mark on to the reading in order, which tells what is wrong.
    const auto uncertain = [&](const Mark& mark) {
        kept.glyphs.resize(mark.glyphs);
        kept.kernings.resize(mark.kernings);
        kept.elements = mark.elements;
        return finish(JsonSliceEnd::Kind::kUncertain, mark.at);
    };
    Mark previous;
    for (bool first = true;; first = false) {
        SkipBlanks(stream);
        const Mark current{static_cast<int64_t>(stream.Tell()), kept.glyphs.size(),
                           kept.kernings.size(), kept.elements};
        if (first && atArrayStart && stream.Peek() == ']') {
            return finish(JsonSliceEnd::Kind::kArrayEnd, current.at);
        }
        if (!first) {
            while (nextSlice < starts.size() && starts[nextSlice] < current.at) {
                ++nextSlice;
            }
            if (nextSlice < starts.size() && starts[nextSlice] == current.at) {
                return finish(JsonSliceEnd::Kind::kHandOver, current.at, nextSlice);
            }
        }
        // A slice that starts past the chain's end is of no use.
        if (start > shared.chainEnd.load(std::memory_order_relaxed)) {
            return uncertain(current);
        }
        if (!Parse<kElementFlags>(parser, stream, handler).whole) {
            // After a comma this slice took, the reading in order starts at the element before
            // it, so that a missing element (a comma before "]") is a fault there too.
            return uncertain(first ? current : previous);
        }
        SkipBlanks(stream);
        const char next = stream.Peek();
        if (handler.overBudget || handler.misplaced || (next != ',' && next != ']')) {
            return uncertain(current);
        }
        if (next == ']') {
            return finish(JsonSliceEnd::Kind::kArrayEnd, static_cast<int64_t>(stream.Tell()));
        }
        stream.Take();
        previous = current;
    }
}

void StoreJsonSlice(RecordStore& store, JsonRecordKind kind, const JsonSliceRecords& records) {
    BitmapFont& font = store.font;
    for (const GlyphInfo& record : records.glyphs) {
        StoreGlyph(store, record);
    }
    std::vector<KerningPair>& kernings = font.kernings;
    const size_t next = static_cast<size_t>(store.kerningRecords);
    const int64_t after =
        int64_t{store.kerningRecords} + static_cast<int64_t>(records.kernings.size());
    if (next == kernings.size() && after < std::numeric_limits<int32_t>::max() &&
        kernings.capacity() >= static_cast<size_t>(after)) {
        // The usual case, the list sized for the pairs: all of them at once.
        kernings.insert(kernings.end(), records.kernings.begin(), records.kernings.end());
        store.kerningRecords = static_cast<int32_t>(after);
    } else {
        for (const KerningPair& record : records.kernings) {
            StoreKerning(store, record);
        }
    }
    int32_t& count = kind == JsonRecordKind::kChar ? font.charsCount : font.kerningsCount;
    count = static_cast<int32_t>(
        std::min<int64_t>(int64_t{count} + records.elements, std::numeric_limits<int32_t>::max()));
}

}  // namespace font_internal

DescriptorFault ReadDescriptorJson(BitmapFont& font, std::string_view text) {
    return font_internal::ReadJsonAt(font, font_internal::PositionalInput{text, -1},
                                     font_internal::JsonArrayReader{});
}
