#pragma once

// The text form's reader, used by nothing outside font/: lines applied one by one, in memory,
// from a pipe or from a file read in order. ApplyLine is here, inline, for the reader in
// slices too, which applies the same lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordStore.h"
#include "TextFastPath.h"
#include "TextFields.h"
#include "TextLineSplit.h"

namespace font_internal {

// The page line's file value is the whole field from its sixth byte on (after "file="), so
// that a name holding "=" stays whole. Surrounding quotes are removed where they are there; an
// unquoted name is kept as written.
inline std::string_view PageFileName(std::string_view field) {
    constexpr size_t kValueStart = 5;
    return WithoutQuotes(field.size() > kValueStart ? field.substr(kValueStart) : "");
}

// The record kind of a header line's keyword (info, common, chars, kernings, distanceField).
inline RecordKind HeaderKindOf(Keyword keyword) {
    switch (keyword) {
        case Keyword::kCommon:
            return RecordKind::kCommon;
        case Keyword::kPage:
            return RecordKind::kPage;
        case Keyword::kChars:
            return RecordKind::kChars;
        case Keyword::kKernings:
            return RecordKind::kKernings;
        case Keyword::kDistanceField:
            return RecordKind::kDistanceField;
        default:
            return RecordKind::kInfo;
    }
}

// The text reader's state: the record being filled, and whether the next line is the first.
struct TextReader {
    RecordStore store;
    bool firstLine = true;
};

inline void StoreGlyph(TextReader& reader, const GlyphInfo& glyph) {
    StoreGlyph(reader.store, glyph);
}

inline void StorePage(TextReader& reader) {
    StorePage(reader.store);
}

inline void StoreKerning(TextReader& reader, const KerningPair& pair) {
    StoreKerning(reader.store, pair);
}

inline void FinishReading(TextReader& reader) {
    FinishReading(reader.store);
}

// Applies a field of a header line (info, common, page, chars, kernings, distanceField) to the
// font's own fields.
inline void ApplyHeaderField(BitmapFont& font, Keyword keyword, const TextField& field) {
    switch (keyword) {
        case Keyword::kInfo:
            if (!StoreIntegerValue(kInfoIntegerKeys, field.key, field.value, font)) {
                StoreTextValue(kInfoTextKeys, field.key, field.value, font);
            }
            break;
        case Keyword::kCommon:
            StoreIntegerValue(kCommonKeys, field.key, field.value, font);
            break;
        case Keyword::kPage:
            if (field.key == "file") {
                font.pageFile = PageFileName(field.piece);
            } else {
                StoreIntegerValue(kPageKeys, field.key, field.value, font);
            }
            break;
        case Keyword::kChars:
            StoreIntegerValue(kCharsKeys, field.key, field.value, font);
            break;
        case Keyword::kKernings:
            StoreIntegerValue(kKerningsKeys, field.key, field.value, font);
            break;
        case Keyword::kDistanceField:
            // The type is a name, not a text to show: quotes around it are no part of it.
            if (field.key == "fieldType") {
                font.fieldType = WithoutQuotes(field.value);
            } else {
                StoreIntegerValue(kDistanceFieldKeys, field.key, field.value, font);
            }
            break;
        case Keyword::kNone:
        case Keyword::kChar:
        case Keyword::kKerning:
            break;
    }
}

// Applies one line, without its line end, to the reader: a TextReader stores into its font at
// once; another reader (one slice of a file read in parallel) takes the records through its own
// StoreGlyph and StoreKerning and hands every header line to its DeferHeaderLine.
template <typename Reader>
void ApplyLine(Reader& reader, std::string_view line) {
    const std::string_view whole = line;
    if (reader.firstLine) {
        reader.firstLine = false;
        // A UTF-8 byte-order mark is no part of the first keyword.
        if (line.starts_with(kByteOrderMark)) {
            line.remove_prefix(kByteOrderMark.size());
        }
    }
    if (ApplyShortPlainLine(reader, line)) {
        return;
    }
    // The keyword first, then the fields, applied as they are split: nothing of the line is held.
    Keyword keyword = Keyword::kNone;
    bool atKeyword = true;
    GlyphInfo glyph;
    KerningPair pair;
    BitmapFont* font = nullptr;
    size_t tab = 0;
    size_t unclosedQuote = 0;
    bool deferred = false;
    ForEachTextField(line, tab, unclosedQuote, [&](const TextField& field) {
        if (atKeyword) {
            atKeyword = false;
            keyword = ClassifyKeyword(field.piece);
            if (IsHeaderKeyword(keyword)) {
                if constexpr (std::is_same_v<Reader, TextReader>) {
                    font = &reader.store.font;
                } else {
                    deferred = DeferHeaderLine(reader, whole, line);
                    return false;
                }
            }
            return keyword != Keyword::kNone;
        }
        if (keyword == Keyword::kChar) {
            StoreIntegerValue(kCharKeys, field.key, field.value, glyph);
        } else if (keyword == Keyword::kKerning) {
            StoreIntegerValue(kKerningKeys, field.key, field.value, pair);
        } else if constexpr (std::is_same_v<Reader, TextReader>) {
            ApplyHeaderField(*font, keyword, field);
        }
        return true;
    });
    if (deferred) {
        return;
    }
    if (keyword == Keyword::kChar) {
        StoreGlyph(reader, glyph);
    } else if (keyword == Keyword::kKerning) {
        StoreKerning(reader, pair);
    } else if constexpr (std::is_same_v<Reader, TextReader>) {
        if (keyword == Keyword::kPage) {
            StorePage(reader);
        } else if (reader.store.places != nullptr && IsHeaderKeyword(keyword)) {
            NoteHeaderRecord(*reader.store.places, HeaderKindOf(keyword));
        }
    }
}

// Applies text in memory to the font, reading it twice: the first pass counts the kerning lines
// so that the list is sized once. Stops before a line of more than lineLimit bytes; the fault
// that comes back numbers its lines from lineOffset + 1.
// With places, the places of the records are kept there.
DescriptorFault ReadTextInMemory(BitmapFont& font, std::string_view text, int64_t lineLimit,
                                 int64_t lineOffset, RecordPlaces* places = nullptr);

// Applies the lines of an open file as they come, starting with the bytes already read from it
// (start): the reader of a pipe, which cannot be read twice. Returns false, with the font
// untouched, when the very first read fails with nothing already read; otherwise true, with the
// fault of a line longer than lineLimit or of memory that ran out, if any.
bool ReadTextStream(BitmapFont& font, int file, const SniffedStart& start, int64_t lineLimit,
                    DescriptorFault& fault, RecordPlaces* places = nullptr);

// Reads an open regular file of size bytes (as it was opened) from its start in two passes, the
// first counting the kerning lines so that the list is sized once. Returns false, with the font
// untouched, when the file cannot be read from its start; otherwise true, with a fault when a
// line is longer than lineLimit, memory ran out, or the file changed meanwhile: the passes did
// not find the same lines, or the file ended before its size.
bool ReadTextFileInOrder(BitmapFont& font, int file, int64_t size, int64_t lineLimit,
                         DescriptorFault& fault, RecordPlaces* places = nullptr);

}  // namespace font_internal
