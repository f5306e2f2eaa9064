// The binary form of the descriptor (version 3): a 4-byte header, "BMF" and the version, then
// blocks of a type byte, a 32-bit little-endian size and that many bytes, in any order. The
// bytes are streamed through the bounded cursor of the input: a block's size is a claim, and
// nothing is allocated for it before the bytes are there.

#include "BinaryReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "BinaryLayout.h"
#include "ReadingFaults.h"
#include "RecordStore.h"

namespace font_internal {
namespace {

constexpr uint32_t kGatheredCharsLimit = (kMaxGlyphId + 1u) * kCharSize;

enum class NameEnd { kZero, kBlockEnd, kInputEnd };

// Reads a zero-terminated name of at most left bytes (the zero included) into name, counting
// down left.
NameEnd ReadName(InputCursor& cursor, uint64_t& left, std::string& name) {
    name.clear();
    while (left > 0) {
        if (!Refill(cursor)) {
            return NameEnd::kInputEnd;
        }
        const size_t window = static_cast<size_t>(std::min<uint64_t>(left, cursor.pending.size()));
        const void* zero = std::memchr(cursor.pending.data(), '\0', window);
        const size_t part =
            zero != nullptr
                ? static_cast<size_t>(static_cast<const char*>(zero) - cursor.pending.data())
                : window;
        name.append(cursor.pending.data(), part);
        const size_t used = zero != nullptr ? part + 1 : part;
        Consume(cursor, used);
        left -= used;
        if (zero != nullptr) {
            return NameEnd::kZero;
        }
    }
    return NameEnd::kBlockEnd;
}

uint32_t Unsigned16(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8;
}

int32_t Signed16(const unsigned char* bytes) {
    return static_cast<int16_t>(static_cast<uint16_t>(Unsigned16(bytes)));
}

uint32_t Unsigned32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

std::string CharsetText(bool unicode, uint8_t number) {
    if (unicode) {
        return QuotedText("");
    }
    for (const CharsetName& charset : kCharsetNames) {
        if (charset.number == number) {
            return QuotedText(charset.name);
        }
    }
    return QuotedText(std::to_string(number));
}

// The info fields among the first got bytes of the block, each applied once it is whole. The
// bit field numbers its bits from the top, as BMFont's own table does: smooth is 0x80.
void ApplyInfoFields(BitmapFont& font, const unsigned char* fields, size_t got) {
    if (got >= 2) {
        font.size = Signed16(fields);
    }
    if (got >= 3) {
        const uint8_t bits = fields[2];
        font.smooth = (bits & kSmoothBit) != 0;
        font.unicode = (bits & kUnicodeBit) != 0;
        font.italic = (bits & kItalicBit) != 0;
        font.bold = (bits & kBoldBit) != 0;
    }
    if (got >= 4) {
        font.charset = CharsetText(font.unicode != 0, fields[3]);
    }
    if (got >= 6) {
        font.stretchH = static_cast<int32_t>(Unsigned16(fields + 4));
    }
    if (got >= 7) {
        font.aa = fields[6];
    }
    if (got >= 11) {
        font.padding = std::to_string(fields[7]) + "," + std::to_string(fields[8]) + "," +
                       std::to_string(fields[9]) + "," + std::to_string(fields[10]);
    }
    if (got >= 13) {
        font.spacing = std::to_string(fields[11]) + "," + std::to_string(fields[12]);
    }
    if (got >= 14) {
        font.outline = fields[13];
    }
}

void ApplyCommonFields(BitmapFont& font, const unsigned char* fields, size_t got) {
    int32_t BitmapFont::*const sizes[] = {&BitmapFont::lineHeight, &BitmapFont::base,
                                          &BitmapFont::scaleW, &BitmapFont::scaleH,
                                          &BitmapFont::pages};
    for (size_t index = 0; index < std::size(sizes); ++index) {
        if (got >= 2 * index + 2) {
            font.*sizes[index] = static_cast<int32_t>(Unsigned16(fields + 2 * index));
        }
    }
    if (got >= 11) {
        font.packed = (fields[10] & kPackedBit) != 0;
    }
    int32_t BitmapFont::*const channels[] = {&BitmapFont::alphaChnl, &BitmapFont::redChnl,
                                             &BitmapFont::greenChnl, &BitmapFont::blueChnl};
    for (size_t index = 0; index < std::size(channels); ++index) {
        if (got >= 12 + index) {
            font.*channels[index] = fields[11 + index];
        }
    }
}

GlyphInfo DecodeGlyph(const unsigned char* record) {
    GlyphInfo glyph;
    glyph.id = static_cast<int32_t>(Unsigned32(record));
    glyph.x = static_cast<int32_t>(Unsigned16(record + 4));
    glyph.y = static_cast<int32_t>(Unsigned16(record + 6));
    glyph.width = static_cast<int32_t>(Unsigned16(record + 8));
    glyph.height = static_cast<int32_t>(Unsigned16(record + 10));
    glyph.xoffset = Signed16(record + 12);
    glyph.yoffset = Signed16(record + 14);
    glyph.xadvance = Signed16(record + 16);
    glyph.page = record[18];
    glyph.chnl = record[19];
    return glyph;
}

KerningPair DecodeKerning(const unsigned char* record) {
    return KerningPair{static_cast<int32_t>(Unsigned32(record)),
                       static_cast<int32_t>(Unsigned32(record + 4)), Signed16(record + 8)};
}

// Makes room in the glyph table for the largest id among count char records at once, where
// growing it id by id would double it several times over and fill each copy. Only a hint:
// failure changes nothing, and StoreGlyph grows the table as memory allows.
void ReserveGlyphs(BitmapFont& font, const unsigned char* records, size_t count) {
    int64_t largestId = -1;
    for (size_t index = 0; index < count; ++index) {
        const auto id = static_cast<int32_t>(Unsigned32(records + index * kCharSize));
        if (id <= kMaxGlyphId) {
            largestId = std::max<int64_t>(largestId, id);
        }
    }
    const size_t capacity = font.glyphs.capacity();
    if (largestId >= 0 && ReserveTable(font.glyphs, static_cast<size_t>(largestId) + 1) &&
        font.glyphs.capacity() != capacity) {
        AdviseLargePages(font.glyphs.data(), font.glyphs.capacity() * sizeof(GlyphInfo));
    }
}

struct BinaryReader {
    InputCursor cursor;
    RecordStore store;
    int64_t knownSize = -1;
    DescriptorFault fault;
};

// Records the fault; returns false so that callers can stop with it.
bool Fail(BinaryReader& reader, int64_t position, std::string reason) {
    reader.fault.position = position;
    reader.fault.reason = std::move(reason);
    return false;
}

std::string BlockName(uint8_t type) {
    switch (type) {
        case kInfo:
            return "info block";
        case kCommon:
            return "common block";
        case kPages:
            return "pages block";
        case kChars:
            return "chars block";
        case kKernings:
            return "kerning pairs block";
        default:
            return "block of type " + std::to_string(type);
    }
}

bool RunsPastTheEnd(BinaryReader& reader, int64_t blockStart, uint8_t type, uint32_t size) {
    return Fail(
        reader, blockStart,
        BlockName(type) + " of " + std::to_string(size) + " bytes runs past the end of the file");
}

bool ReadInfo(BinaryReader& reader, int64_t blockStart, uint32_t size) {
    unsigned char fields[kInfoFieldsSize] = {};
    const size_t wanted = std::min<size_t>(size, kInfoFieldsSize);
    const size_t got = ReadBytes(reader.cursor, fields, wanted);
    ApplyInfoFields(reader.store.font, fields, got);
    if (got < wanted) {
        return RunsPastTheEnd(reader, blockStart, kInfo, size);
    }
    if (size < kInfoFieldsSize) {
        return Fail(reader, blockStart,
                    "info block of " + std::to_string(size) + " bytes is shorter than its " +
                        std::to_string(kInfoFieldsSize) + " bytes of fields");
    }
    uint64_t left = size - kInfoFieldsSize;
    const int64_t nameStart = reader.cursor.offset;
    std::string name;
    switch (ReadName(reader.cursor, left, name)) {
        case NameEnd::kZero:
            SetQuotedText(reader.store.font.face, name);
            break;
        case NameEnd::kBlockEnd:
            return Fail(reader, nameStart, "font name without a terminating zero");
        case NameEnd::kInputEnd:
            return RunsPastTheEnd(reader, blockStart, kInfo, size);
    }
    // Bytes after the name belong to later versions of the block.
    return SkipBytes(reader.cursor, left) == left ||
           RunsPastTheEnd(reader, blockStart, kInfo, size);
}

bool ReadCommon(BinaryReader& reader, int64_t blockStart, uint32_t size) {
    unsigned char fields[kCommonSize] = {};
    const size_t wanted = std::min<size_t>(size, kCommonSize);
    const size_t got = ReadBytes(reader.cursor, fields, wanted);
    ApplyCommonFields(reader.store.font, fields, got);
    if (got < wanted) {
        return RunsPastTheEnd(reader, blockStart, kCommon, size);
    }
    if (size < kCommonSize) {
        return Fail(reader, blockStart,
                    "common block of " + std::to_string(size) + " bytes is shorter than its " +
                        std::to_string(kCommonSize) + " bytes of fields");
    }
    const uint64_t left = size - kCommonSize;
    return SkipBytes(reader.cursor, left) == left ||
           RunsPastTheEnd(reader, blockStart, kCommon, size);
}

// Page names follow each other, each ended by a zero; their ids count from 0 in each block.
bool ReadPages(BinaryReader& reader, int64_t blockStart, uint32_t size) {
    BitmapFont& font = reader.store.font;
    uint64_t left = size;
    int32_t pageId = 0;
    std::string name;
    while (left > 0) {
        const int64_t nameStart = reader.cursor.offset;
        switch (ReadName(reader.cursor, left, name)) {
            case NameEnd::kZero:
                font.pageId = pageId;
                font.pageFile = name;
                if (reader.store.places != nullptr) {
                    reader.store.places->current = nameStart;
                }
                StorePage(reader.store);
                if (pageId < INT32_MAX) {
                    ++pageId;
                }
                break;
            case NameEnd::kBlockEnd:
                return Fail(reader, nameStart, "page name without a terminating zero");
            case NameEnd::kInputEnd:
                return RunsPastTheEnd(reader, blockStart, kPages, size);
        }
    }
    return true;
}

// Calls apply(record, offset) for each whole record of recordSize bytes in a block of size
// bytes, with the record's offset in the input, and before that prepare(records, count) for
// each run of records read at once (a record split across two reads is a run of its own).
template <size_t kRecordSize, typename Prepare, typename Apply>
bool ReadRecords(BinaryReader& reader, int64_t blockStart, uint8_t type, uint32_t size,
                 Prepare&& prepare, Apply&& apply) {
    InputCursor& cursor = reader.cursor;
    uint64_t records = size / kRecordSize;
    while (records > 0) {
        if (!Refill(cursor)) {
            return RunsPastTheEnd(reader, blockStart, type, size);
        }
        // Whole records at hand are decoded where they lie; one split across two reads is
        // put together first.
        const size_t atHand =
            static_cast<size_t>(std::min<uint64_t>(records, cursor.pending.size() / kRecordSize));
        const auto* bytes = reinterpret_cast<const unsigned char*>(cursor.pending.data());
        prepare(bytes, atHand);
        for (size_t index = 0; index < atHand; ++index) {
            apply(bytes + index * kRecordSize,
                  cursor.offset + static_cast<int64_t>(index * kRecordSize));
        }
        Consume(cursor, atHand * kRecordSize);
        records -= atHand;
        if (records > 0 && cursor.pending.size() < kRecordSize) {
            unsigned char record[kRecordSize];
            const int64_t recordStart = cursor.offset;
            if (ReadBytes(cursor, record, kRecordSize) < kRecordSize) {
                return RunsPastTheEnd(reader, blockStart, type, size);
            }
            prepare(record, 1);
            apply(record, recordStart);
            --records;
        }
    }
    const size_t rest = size % kRecordSize;
    const int64_t restStart = cursor.offset;
    if (SkipBytes(cursor, rest) < rest) {
        return RunsPastTheEnd(reader, blockStart, type, size);
    }
    if (rest > 0) {
        return Fail(reader, restStart,
                    BlockName(type) + " ends in a cut-off record of " + std::to_string(rest) +
                        " bytes (records are " + std::to_string(kRecordSize) + " bytes)");
    }
    return true;
}

// Notes a block that sets the font's own fields where it stands: the chars and kerning pairs
// blocks announce their counts by their sizes.
void NoteBinaryHeader(RecordPlaces& places, uint8_t type) {
    switch (type) {
        case kInfo:
            return NoteHeaderRecord(places, RecordKind::kInfo);
        case kCommon:
            return NoteHeaderRecord(places, RecordKind::kCommon);
        case kChars:
            return NoteHeaderRecord(places, RecordKind::kChars);
        case kKernings:
            return NoteHeaderRecord(places, RecordKind::kKernings);
        default:
            return;
    }
}

bool ReadBlock(BinaryReader& reader) {
    const int64_t blockStart = reader.cursor.offset;
    unsigned char header[kBlockHeaderSize];
    const size_t got = ReadBytes(reader.cursor, header, kBlockHeaderSize);
    if (got == 0) {
        return false;  // The input ends between blocks: nothing is wrong.
    }
    if (got < kBlockHeaderSize) {
        return Fail(reader, blockStart,
                    "block header cut off after " + std::to_string(got) + " of " +
                        std::to_string(kBlockHeaderSize) + " bytes");
    }
    const uint8_t type = header[0];
    const uint32_t size = Unsigned32(header + 1);
    BitmapFont& font = reader.store.font;
    RecordPlaces* places = reader.store.places;
    if (places != nullptr) {
        places->blocks.push_back(BlockPlace{type, blockStart, size});
        places->current = blockStart;
        NoteBinaryHeader(*places, type);
    }
    switch (type) {
        case kInfo:
            return ReadInfo(reader, blockStart, size);
        case kCommon:
            return ReadCommon(reader, blockStart, size);
        case kPages:
            return ReadPages(reader, blockStart, size);
        case kChars: {
            font.charsCount = static_cast<int32_t>(size / kCharSize);
            // A chars block that the file holds is read whole before its records are stored,
            // so that the glyph table is sized once for its largest id: grown read by read it
            // was filled twice over, and its page faults were most of the reading. Blocks of up
            // to one record for every code point are gathered.
            const bool cutShort = reader.knownSize >= 0 && size <= kGatheredCharsLimit &&
                                  int64_t{size} <= reader.knownSize - reader.cursor.offset &&
                                  !Gather(reader.cursor, size);
            const bool whole = ReadRecords<kCharSize>(
                reader, blockStart, type, size,
                [&](const unsigned char* records, size_t count) {
                    ReserveGlyphs(font, records, count);
                },
                [&](const auto* record, int64_t offset) {
                    if (places != nullptr) {
                        places->current = offset;
                    }
                    StoreGlyph(reader.store, DecodeGlyph(record));
                });
            if (cutShort) {
                // The file's size promised the block, whose records that came are kept: the
                // file was cut short while it was read.
                return Fail(reader, kWholeFile, kChangedWhileRead);
            }
            return whole;
        }
        case kKernings: {
            const int64_t pairs = size / kKerningSize;
            font.kerningsCount = static_cast<int32_t>(pairs);
            // The list is sized once for the pairs that the input can still hold.
            if (reader.knownSize >= 0) {
                const int64_t room = std::max<int64_t>(reader.knownSize - reader.cursor.offset, 0);
                ReserveKernings(font, reader.store.kerningRecords +
                                          std::min<int64_t>(pairs, room / kKerningSize));
            }
            return ReadRecords<kKerningSize>(
                reader, blockStart, type, size, [](const unsigned char*, size_t) {},
                [&](const auto* record, int64_t offset) {
                    if (places != nullptr) {
                        places->current = offset;
                    }
                    StoreKerning(reader.store, DecodeKerning(record));
                });
        }
        default:
            // Blocks of other types are skipped by their size.
            return SkipBytes(reader.cursor, size) == size ||
                   RunsPastTheEnd(reader, blockStart, type, size);
    }
}

}  // namespace

DescriptorFault ReadBinaryInput(BitmapFont& font, const ByteInput& input, RecordPlaces* places) {
    BinaryReader reader{CursorOf(input), RecordStore{font}, input.knownSize, DescriptorFault{}};
    reader.store.places = places;
    if (places != nullptr) {
        places->bytes = true;
    }
    reader.fault.form = DescriptorForm::kBinary;
    unsigned char header[4] = {};
    const size_t got = ReadBytes(reader.cursor, header, sizeof header);
    if (got < 3 || std::memcmp(header, "BMF", 3) != 0) {
        Fail(reader, 0, "no \"BMF\" at the start");
    } else if (got < sizeof header) {
        Fail(reader, static_cast<int64_t>(got), "the header ends before the version byte");
    } else if (header[3] != kBinaryVersion) {
        Fail(reader, 3,
             "version " + std::to_string(header[3]) + " is not read, only version " +
                 std::to_string(kBinaryVersion));
    } else if (!WithinMemory([&] {
                   while (ReadBlock(reader)) {
                   }
               })) {
        // What was stored before stays; the reason is short enough to need no memory.
        reader.fault.reason = kOutOfMemory;
        reader.fault.position = reader.cursor.offset;
    }
    FinishReading(reader.store);
    return reader.fault;
}

}  // namespace font_internal

DescriptorFault ReadDescriptorBinary(BitmapFont& font, std::string_view bytes) {
    return font_internal::ReadBinaryInput(font, font_internal::MemoryInput(bytes));
}
