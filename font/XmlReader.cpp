// The XML form of the descriptor, read with expat: each element that the text form has as a
// line is applied as soon as its start tag is parsed, through the same key tables, so that a
// document cut short or broken keeps everything before the fault.

#include "XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ReadingFaults.h"
#include "RecordStore.h"

namespace font_internal {
namespace {

// Expat turns entity expansion off once the expanded text passes this many bytes and is more
// than kMaximumAmplification times the document's own bytes. Its default threshold of 8 MiB
// would let a small entity bomb build attribute values of that size; a descriptor has no use
// for entities beyond the five predefined ones and character references, which do not count.
constexpr unsigned long long kAmplificationThreshold = 1 << 20;
constexpr float kMaximumAmplification = 100.0f;

// How much of the file is handed to expat at a time.
constexpr size_t kReadSize = 1 << 20;

// What expat holds now on this thread, and whether it was refused more. A parser runs on the
// thread that made it, from its start to its end.
thread_local size_t expatHeld = 0;
thread_local size_t expatLimit = kLargestXmlHolding;
thread_local bool expatRefused = false;

// Each block carries its size before it, so that a free knows what it gives back.
struct alignas(std::max_align_t) BlockSize {
    size_t bytes = 0;
};

void* CountedMalloc(size_t bytes) {
    if (bytes > expatLimit - expatHeld) {
        expatRefused = true;
        return nullptr;
    }
    auto* block = static_cast<BlockSize*>(std::malloc(sizeof(BlockSize) + bytes));
    if (block == nullptr) {
        return nullptr;
    }
    block->bytes = bytes;
    expatHeld += bytes;
    return block + 1;
}

void CountedFree(void* pointer) {
    if (pointer != nullptr) {
        BlockSize* block = static_cast<BlockSize*>(pointer) - 1;
        expatHeld -= block->bytes;
        std::free(block);
    }
}

void* CountedRealloc(void* pointer, size_t bytes) {
    if (pointer == nullptr) {
        return CountedMalloc(bytes);
    }
    BlockSize* block = static_cast<BlockSize*>(pointer) - 1;
    const size_t before = block->bytes;
    if (bytes > before && bytes - before > expatLimit - expatHeld) {
        expatRefused = true;
        return nullptr;
    }
    auto* moved = static_cast<BlockSize*>(std::realloc(block, sizeof(BlockSize) + bytes));
    if (moved == nullptr) {
        return nullptr;  // The old block stays as it was.
    }
    moved->bytes = bytes;
    expatHeld = expatHeld - before + bytes;
    return moved + 1;
}

constexpr XML_Memory_Handling_Suite kCountedMemory = {CountedMalloc, CountedRealloc, CountedFree};

enum class Element {
    kOther,
    kInfo,
    kCommon,
    kPages,
    kPage,
    kChars,
    kChar,
    kKernings,
    kKerning,
    kDistanceField,
};

Element ClassifyElement(std::string_view name) {
    if (name == "char") {
        return Element::kChar;
    }
    if (name == "kerning") {
        return Element::kKerning;
    }
    if (name == "info") {
        return Element::kInfo;
    }
    if (name == "common") {
        return Element::kCommon;
    }
    if (name == "pages") {
        return Element::kPages;
    }
    if (name == "page") {
        return Element::kPage;
    }
    if (name == "chars") {
        return Element::kChars;
    }
    if (name == "kernings") {
        return Element::kKernings;
    }
    if (name == "distanceField") {
        return Element::kDistanceField;
    }
    return Element::kOther;
}

struct XmlReader {
    XML_Parser parser = nullptr;
    RecordStore store;
    // For every element open now, whether it is a pages element: a page counts only directly
    // inside one.
    std::vector<bool> openPages;
    std::string reason;           // Set when a handler stops the parser.
    std::string unknownEncoding;  // The name of a declared encoding that expat does not read.
    int64_t foldedLineEnds = 0;   // Line ends before the bytes expat is handed.
};

// Runs a handler's work; memory that runs out in it stops the parser with that reason. No
// exception may pass through expat, which is C.
template <typename Work>
void HandleWithinMemory(XmlReader& reader, Work&& work) {
    if (!WithinMemory(work)) {
        reader.reason = kOutOfMemory;  // Short enough to be stored in place.
        XML_StopParser(reader.parser, XML_FALSE);
    }
}

// Calls visit(name, value) for each attribute of a start tag; expat hands them over as
// alternating names and values, ended by a null.
template <typename Visit>
void ForEachAttribute(const XML_Char** attributes, Visit&& visit) {
    for (size_t index = 0; attributes[index] != nullptr && attributes[index + 1] != nullptr;
         index += 2) {
        visit(std::string_view(attributes[index]), std::string_view(attributes[index + 1]));
    }
}

void ApplyInfo(BitmapFont& font, const XML_Char** attributes, RecordPlaces* places) {
    ForEachAttribute(attributes, [&](std::string_view key, std::string_view value) {
        StoreInfoValue(font, key, value);
        if (places != nullptr && IsIntegerKey(kInfoIntegerKeys, key)) {
            NoteNumber(*places, RecordKind::kInfo, key, value);
        }
    });
}

// Notes an element that sets the font's own fields where it stands.
void NoteXmlHeader(RecordPlaces& places, Element element) {
    switch (element) {
        case Element::kInfo:
            return NoteHeaderRecord(places, RecordKind::kInfo);
        case Element::kCommon:
            return NoteHeaderRecord(places, RecordKind::kCommon);
        case Element::kChars:
            return NoteHeaderRecord(places, RecordKind::kChars);
        case Element::kKernings:
            return NoteHeaderRecord(places, RecordKind::kKernings);
        case Element::kDistanceField:
            return NoteHeaderRecord(places, RecordKind::kDistanceField);
        default:
            return;
    }
}

// With places, a number that does not read wholly is noted there too.
template <typename Record, size_t kCount>
void ApplyIntegers(const IntegerKey<Record> (&keys)[kCount], const XML_Char** attributes,
                   Record& record, RecordPlaces* places, RecordKind kind) {
    ForEachAttribute(attributes, [&](std::string_view key, std::string_view value) {
        if (StoreIntegerValue(keys, key, value, record) && places != nullptr) {
            NoteNumber(*places, kind, key, value);
        }
    });
}

// Applies an element by its start tag.
void ApplyElement(XmlReader& reader, const XML_Char* name, const XML_Char** attributes) {
    BitmapFont& font = reader.store.font;
    const bool insidePages = !reader.openPages.empty() && reader.openPages.back();
    const Element element = ClassifyElement(name);
    reader.openPages.push_back(element == Element::kPages);
    RecordPlaces* places = reader.store.places;
    if (places != nullptr) {
        // Expat counts columns from 0.
        places->columns = true;
        places->current = LineAndColumn(
            static_cast<int64_t>(XML_GetCurrentLineNumber(reader.parser)) + reader.foldedLineEnds,
            static_cast<int64_t>(XML_GetCurrentColumnNumber(reader.parser)) + 1);
        NoteXmlHeader(*places, element);
    }
    switch (element) {
        case Element::kChar: {
            GlyphInfo glyph;
            ApplyIntegers(kCharKeys, attributes, glyph, places, RecordKind::kChar);
            StoreGlyph(reader.store, glyph);
            break;
        }
        case Element::kKerning: {
            KerningPair pair;
            ApplyIntegers(kKerningKeys, attributes, pair, places, RecordKind::kKerning);
            StoreKerning(reader.store, pair);
            break;
        }
        case Element::kInfo:
            ApplyInfo(font, attributes, places);
            break;
        case Element::kCommon:
            ApplyIntegers(kCommonKeys, attributes, font, places, RecordKind::kCommon);
            break;
        case Element::kPage:
            if (insidePages) {
                // The file name is taken as it stands: XML has already removed its quotes.
                ForEachAttribute(attributes, [&](std::string_view key, std::string_view value) {
                    if (key == "file") {
                        font.pageFile = value;
                    } else if (StoreIntegerValue(kPageKeys, key, value, font) &&
                               places != nullptr) {
                        NoteNumber(*places, RecordKind::kPage, key, value);
                    }
                });
                StorePage(reader.store);
            }
            break;
        case Element::kChars:
            ApplyIntegers(kCharsKeys, attributes, font, places, RecordKind::kChars);
            break;
        case Element::kKernings:
            ApplyIntegers(kKerningsKeys, attributes, font, places, RecordKind::kKernings);
            break;
        case Element::kDistanceField:
            ForEachAttribute(attributes, [&](std::string_view key, std::string_view value) {
                StoreDistanceFieldValue(font, key, value);
            });
            break;
        case Element::kPages:
        case Element::kOther:
            break;
    }
}

void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    XmlReader& reader = *static_cast<XmlReader*>(userData);
    HandleWithinMemory(reader, [&] { ApplyElement(reader, name, attributes); });
}

void XMLCALL EndElement(void* userData, const XML_Char* name) {
    static_cast<void>(name);
    XmlReader& reader = *static_cast<XmlReader*>(userData);
    if (!reader.openPages.empty()) {
        reader.openPages.pop_back();
    }
}

// A document with an external DTD subset or a parameter entity reference could declare
// entities in a file that is never read, so their references could not be told from undefined
// ones: such a document is refused where its DOCTYPE ends.
int XMLCALL RefuseNotStandalone(void* userData) {
    static_cast<void>(userData);
    return XML_STATUS_ERROR;
}

// An external entity is never read: its reference is a fault, since what it holds (elements
// among them) would be missing.
int XMLCALL RefuseExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char* base,
                                 const XML_Char* systemId, const XML_Char* publicId) {
    static_cast<void>(parser);
    static_cast<void>(context);
    static_cast<void>(base);
    static_cast<void>(systemId);
    static_cast<void>(publicId);
    return XML_STATUS_ERROR;
}

// Expat reports an entity it knows no declaration of here only where that is no fault of its
// own; without the DTD that would declare it, its text is unknown, which makes it one.
void XMLCALL StopAtSkippedEntity(void* userData, const XML_Char* name, int isParameterEntity) {
    static_cast<void>(isParameterEntity);
    XmlReader& reader = *static_cast<XmlReader*>(userData);
    HandleWithinMemory(reader, [&] {
        reader.reason = std::string("undefined entity ") + name;
        XML_StopParser(reader.parser, XML_FALSE);
    });
}

// Expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII itself and asks here for any other
// encoding a document declares, which is refused by its name.
int XMLCALL RefuseUnknownEncoding(void* userData, const XML_Char* name, XML_Encoding* info) {
    static_cast<void>(info);
    static_cast<XmlReader*>(userData)->unknownEncoding = name;
    return XML_STATUS_ERROR;
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

DescriptorFault ReadXmlInput(BitmapFont& font, const ByteInput& input, RecordPlaces* places,
                             size_t holdingLimit) {
    DescriptorFault fault;
    fault.form = DescriptorForm::kXml;
    // The document is read in the encoding its byte-order mark or its declaration names, UTF-8
    // without either; what it holds reaches the font as UTF-8.
    expatLimit = holdingLimit;
    expatRefused = false;
    const std::unique_ptr<XML_ParserStruct, ParserFree> owned(
        XML_ParserCreate_MM(nullptr, &kCountedMemory, nullptr));
    XML_Parser parser = owned.get();
    if (parser == nullptr) {
        fault.reason = kOutOfMemory;
        return fault;
    }
    XmlReader reader{parser, RecordStore{font}, {}, {}, {}, input.foldedLineEnds};
    reader.store.places = places;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetNotStandaloneHandler(parser, RefuseNotStandalone);
    XML_SetExternalEntityRefHandler(parser, RefuseExternalEntity);
    XML_SetSkippedEntityHandler(parser, StopAtSkippedEntity);
    XML_SetUnknownEncodingHandler(parser, RefuseUnknownEncoding, &reader);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaximumAmplification);

    // Hands bytes to expat; false once it has found a fault or a handler has stopped it.
    const auto parse = [&](const char* bytes, size_t size, bool last) {
        while (size > 0 || last) {
            // Expat takes an int count: a block in memory is handed over in parts.
            const size_t part = std::min<size_t>(size, kReadSize);
            const bool final = last && part == size;
            if (XML_Parse(parser, bytes, static_cast<int>(part), final) != XML_STATUS_OK ||
                !reader.reason.empty()) {
                return false;
            }
            bytes += part;
            size -= part;
            if (final) {
                break;
            }
        }
        return true;
    };
    bool whole = parse(input.already.data(), input.already.size(), input.file < 0);
    if (whole && input.file >= 0) {
        for (;;) {
            void* buffer = XML_GetBuffer(parser, static_cast<int>(kReadSize));
            if (buffer == nullptr) {
                whole = false;
                break;
            }
            const size_t got = ReadFully(input.file, static_cast<char*>(buffer), kReadSize);
            if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK ||
                !reader.reason.empty()) {
                whole = false;
                break;
            }
            if (got == 0) {
                break;
            }
        }
    }
    FinishReading(reader.store);
    if (!whole) {
        const bool described = WithinMemory([&] {
            if (expatRefused) {
                reader.reason = "the document holds more than " +
                                std::to_string(holdingLimit >> 20) +
                                " MiB at once; reading stopped";
            } else if (!reader.unknownEncoding.empty()) {
                reader.reason = "encoding \"" + reader.unknownEncoding +
                                "\" is not read, only UTF-8, UTF-16, ISO-8859-1 and US-ASCII";
            }
        });
        if (!described) {
            reader.reason = kOutOfMemory;
        }
        fault.position =
            static_cast<int64_t>(XML_GetCurrentLineNumber(parser)) + input.foldedLineEnds;
        fault.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
        // Expat's reason is copied; when even that memory is not there, the fault says so.
        const bool stored = WithinMemory([&] {
            fault.reason = !reader.reason.empty() ? std::move(reader.reason)
                                                  : XML_ErrorString(XML_GetErrorCode(parser));
        });
        if (!stored) {
            fault.reason = kOutOfMemory;
        }
    }
    return fault;
}

}  // namespace font_internal

DescriptorFault ReadDescriptorXml(BitmapFont& font, std::string_view text) {
    return font_internal::ReadXmlInput(font, font_internal::MemoryInput(text));
}
