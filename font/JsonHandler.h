#pragma once

// The JSON form's SAX handler, used by nothing outside font/ but the reader: it follows the
// document's nesting and applies each value it meets to the record by the text form's rules,
// through the same key tables, so that the same font reads the same in every form.

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"
#include "JsonReader.h"
#include "JsonStream.h"
#include "RecordStore.h"

namespace font_internal {

// Nesting that no descriptor needs; deeper documents are refused, so that their levels cost
// neither stack nor memory.
inline constexpr size_t kMaximumDepth = 1000;

// RapidJSON's reason in the words of the other forms' faults: lower case, no full stop.
inline std::string ReasonOf(rapidjson::ParseErrorCode code) {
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
inline bool HoldsSurrogate(std::string_view text) {
    // Nearly every string is a key of a few bytes: a plain loop beats a call to memchr.
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] == '\xED' && static_cast<unsigned char>(text[at + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// What the value being read belongs to.
enum class JsonFrame : uint8_t {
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

inline constexpr std::string_view kPaddingSides[] = {"up", "right", "down", "left"};
inline constexpr std::string_view kSpacingSides[] = {"horizontal", "vertical"};

// The keys that mean something are short; a longer one is kept only as "no key".
inline constexpr size_t kLongestKey = 16;

// RapidJSON's SAX handler: it follows the document's nesting and applies each value it meets.
// Reading in order, records go to the store; reading a slice, to the slice's records.
struct JsonHandler {
    RecordStore* store = nullptr;
    JsonSliceRecords* slice = nullptr;
    JsonSliceShared* shared = nullptr;
    JsonStream* stream = nullptr;
    const JsonArrayReader* readArray = nullptr;
    std::vector<JsonFrame> frames;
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
    // Reading in order with the places of the records kept: the lines counted so far, and the
    // line ends folded away before the stream's bytes.
    LineCounter lines;
    int64_t lineOffset = 0;
    // The bytes of a byte-order mark before the first line's text, which its columns leave out.
    int64_t markBytes = 0;

    RecordPlaces* Places() const { return store != nullptr ? store->places : nullptr; }

    // Sets the current place to the line and column the stream has reached, where the places
    // are kept.
    void MarkPlace() {
        if (RecordPlaces* places = Places()) {
            const auto offset = static_cast<int64_t>(stream->Tell());
            const int64_t line = LineAt(lines, *stream, offset);
            // Just after a CR the next line has begun, at its first byte.
            const int64_t column = lines.place.afterCr ? 1
                                                       : offset - lines.place.lineStart + 1 -
                                                             (line == 1 ? markBytes : 0);
            places->columns = true;
            places->current = LineAndColumn(line + lineOffset, std::max<int64_t>(column, 1));
        }
    }

    // Notes the number a record's key was given, at the line the stream has reached, where the
    // places are kept; the record keeps its own place.
    void NoteNumberHere(RecordKind kind, std::string_view text) {
        if (RecordPlaces* places = Places()) {
            const int64_t recordPlace = places->current;
            MarkPlace();
            NoteNumber(*places, kind, Key(), text);
            places->current = recordPlace;
        }
    }

    // Notes a record that sets the font's own fields, where the places are kept.
    void NoteHeaderHere(RecordKind kind) {
        if (RecordPlaces* places = Places()) {
            MarkPlace();
            NoteHeaderRecord(*places, kind);
        }
    }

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
            case JsonFrame::kChars:
                MarkPlace();
                AddChar(GlyphInfo{});
                break;
            case JsonFrame::kKernings:
                MarkPlace();
                AddKerning(KerningPair{});
                break;
            case JsonFrame::kPages:
                MarkPlace();
                AddPage(text);
                break;
            case JsonFrame::kNumbers:
                AddNumber(ReadInteger(text));
                break;
            case JsonFrame::kChar: {
                const bool own = StoreIntegerValue(kCharKeys, Key(), text, glyph);
                NoteKey(own, kKerningKeys);
                if (own) {
                    NoteNumberHere(RecordKind::kChar, text);
                }
                break;
            }
            case JsonFrame::kKerning: {
                const bool own = StoreIntegerValue(kKerningKeys, Key(), text, pair);
                NoteKey(own, kCharKeys);
                if (own) {
                    NoteNumberHere(RecordKind::kKerning, text);
                }
                break;
            }
            case JsonFrame::kInfo:
                StoreInfoValue(store->font, Key(), text);
                if (Places() != nullptr && IsIntegerKey(kInfoIntegerKeys, Key())) {
                    NoteNumberHere(RecordKind::kInfo, text);
                }
                break;
            case JsonFrame::kCommon:
                if (StoreIntegerValue(kCommonKeys, Key(), text, store->font)) {
                    NoteNumberHere(RecordKind::kCommon, text);
                }
                break;
            case JsonFrame::kDistanceField:
                StoreDistanceFieldValue(store->font, Key(), text);
                break;
            case JsonFrame::kPaddingSides:
                SetSide(kPaddingSides, text);
                break;
            case JsonFrame::kSpacingSides:
                SetSide(kSpacingSides, text);
                break;
            case JsonFrame::kRoot:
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
                frames.push_back(JsonFrame::kRoot);
            } else {
                ++skipped;
            }
            rootSeen = true;
            return true;
        }
        const std::string_view name = Key();
        switch (frames.back()) {
            case JsonFrame::kChars:
                MarkPlace();
                if (object) {
                    glyph = GlyphInfo{};
                    ownKey = otherKey = false;
                    frames.push_back(JsonFrame::kChar);
                    return true;
                }
                AddChar(GlyphInfo{});
                break;
            case JsonFrame::kKernings:
                MarkPlace();
                if (object) {
                    pair = KerningPair{};
                    ownKey = otherKey = false;
                    frames.push_back(JsonFrame::kKerning);
                    return true;
                }
                AddKerning(KerningPair{});
                break;
            case JsonFrame::kPages:
                MarkPlace();
                AddPage("");
                break;
            case JsonFrame::kNumbers:
                AddNumber(0);
                break;
            case JsonFrame::kRoot:
                return OpenRootMember(object, name);
            case JsonFrame::kInfo:
                if (name == "padding" || name == "spacing") {
                    const bool padding = name == "padding";
                    if (object) {
                        std::fill(std::begin(sides), std::end(sides), 0);
                        frames.push_back(padding ? JsonFrame::kPaddingSides
                                                 : JsonFrame::kSpacingSides);
                    } else {
                        numbers.clear();
                        numbersField = padding ? &BitmapFont::padding : &BitmapFont::spacing;
                        frames.push_back(JsonFrame::kNumbers);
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
            NoteHeaderHere(RecordKind::kInfo);
            frames.push_back(JsonFrame::kInfo);
        } else if (object && name == "common") {
            NoteHeaderHere(RecordKind::kCommon);
            frames.push_back(JsonFrame::kCommon);
        } else if (object && name == "distanceField") {
            NoteHeaderHere(RecordKind::kDistanceField);
            frames.push_back(JsonFrame::kDistanceField);
        } else if (!object && name == "pages") {
            pageIndex = 0;
            frames.push_back(JsonFrame::kPages);
        } else if (!object && (name == "chars" || name == "kernings")) {
            const bool chars = name == "chars";
            NoteHeaderHere(chars ? RecordKind::kChars : RecordKind::kKernings);
            (chars ? font.charsCount : font.kerningsCount) = 0;
            frames.push_back(chars ? JsonFrame::kChars : JsonFrame::kKernings);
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
        const JsonFrame frame = frames.back();
        frames.pop_back();
        switch (frame) {
            case JsonFrame::kChar:
                AddChar(glyph);
                misplaced = misplaced || (otherKey && !ownKey);
                break;
            case JsonFrame::kKerning:
                AddKerning(pair);
                misplaced = misplaced || (otherKey && !ownKey);
                break;
            case JsonFrame::kNumbers:
                store->font.*numbersField = numbers;
                break;
            case JsonFrame::kPaddingSides:
                store->font.padding = JoinedSides(4);
                break;
            case JsonFrame::kSpacingSides:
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

}  // namespace font_internal
