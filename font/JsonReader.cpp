// The JSON form of the descriptor, read with RapidJSON's SAX reader: the members of the root
// object that hold what a text descriptor has as lines are applied as their values are read,
// through the same key tables, so that a document cut short or broken keeps everything before
// the fault. Numbers are handed over as their own text and read by ParseInteger's rules.

#include "JsonReader.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "JsonHandler.h"
#include "JsonStream.h"

namespace font_internal {
namespace {

constexpr std::string_view kStringTooLong = "a string longer than 256 MiB";
// How much of a file is read at a time in order.
constexpr size_t kBlockSize = 1 << 20;

using JsonParser = rapidjson::Reader;

// RFC 8259 JSON and nothing else (no comments, trailing commas, NaN), strings checked to be
// UTF-8 and put into the stream's text region, numbers handed over as their text.
constexpr unsigned kDocumentFlags = rapidjson::kParseValidateEncodingFlag |
                                    rapidjson::kParseNumbersAsStringsFlag |
                                    rapidjson::kParseInsituFlag;
// One element of an array at a time.
constexpr unsigned kElementFlags = kDocumentFlags | rapidjson::kParseStopWhenDoneFlag;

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
                         int64_t foldedLineEnds, RecordPlaces* places) {
    DescriptorFault fault;
    fault.form = DescriptorForm::kJson;
    const bool byteOrderMark = SkipByteOrderMark(stream);
    RecordStore store{font};
    store.places = places;
    JsonHandler handler;
    handler.store = &store;
    handler.stream = &stream;
    handler.lineOffset = foldedLineEnds;
    handler.markBytes = byteOrderMark ? static_cast<int64_t>(kByteOrderMark.size()) : 0;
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
    LetGoOfLongText(stream);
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

DescriptorFault ReadJsonInput(BitmapFont& font, const ByteInput& input, RecordPlaces* places) {
    InputCursor cursor = CursorOf(input);
    JsonStream stream = StreamOf(cursor);
    return ReadJson(font, stream, JsonArrayReader{}, input.foldedLineEnds, places);
}

DescriptorFault ReadJsonAt(BitmapFont& font, const PositionalInput& source,
                           const JsonArrayReader& readArray) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(source.file < 0 ? 0 : kBlockSize);
    JsonStream stream = StreamAt(source, buffer.get(), kBlockSize, 0);
    return ReadJson(font, stream, readArray, 0, nullptr);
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
    // The last slice's end is the array's, not known: it starts as large as its slice would be.
    const int64_t span = nextSlice < starts.size() ? starts[nextSlice] - start
                         : starts.size() > 1       ? starts[1] - starts[0]
                                                   : 0;
    constexpr int64_t kDensestRecord = 24;
    if (kind == JsonRecordKind::kChar) {
        kept.glyphs.reserve(static_cast<size_t>(span / kDensestRecord));
    } else {
        kept.kernings.reserve(static_cast<size_t>(span / kDensestRecord));
    }
    JsonStream stream = StreamAt(source, buffers.block.get(), buffers.blockSize, start);
    JsonHandler handler;
    handler.slice = &kept;
    handler.shared = &shared;
    handler.stream = &stream;
    handler.frames = {kind == JsonRecordKind::kChar ? JsonFrame::kChars : JsonFrame::kKernings};
    handler.depthAbove = 1;
    handler.rootSeen = true;
    JsonParser parser;
    const auto finish = [&](JsonSliceEnd::Kind how, int64_t offset, size_t handOverTo = 0) {
        LetGoOfLongText(stream);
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