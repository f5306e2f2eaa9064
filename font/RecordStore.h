#pragma once

// The shared record store of the descriptor readers, used by nothing outside font/: the key
// tables that map a key to its field, and the rules by which a glyph, a kerning pair and a page
// are stored and counted and the tables grow. Every form fills the record through these, so
// that the same font reads the same whatever its form.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "BitmapFont.h"
#include "RecordPlaces.h"
#include "TextFields.h"

namespace font_internal {

// The keys of each line or element, in the order BMFont writes them, which is the order the
// writers write them in; the readers take them in any order.
template <typename Record>
struct IntegerKey {
    std::string_view name;
    int32_t Record::*field;
};

struct TextKey {
    std::string_view name;
    std::string BitmapFont::*field;
};

inline constexpr IntegerKey<BitmapFont> kInfoIntegerKeys[] = {
    {"size", &BitmapFont::size},
    {"bold", &BitmapFont::bold},
    {"italic", &BitmapFont::italic},
    {"unicode", &BitmapFont::unicode},
    {"stretchH", &BitmapFont::stretchH},
    {"smooth", &BitmapFont::smooth},
    {"aa", &BitmapFont::aa},
    {"outline", &BitmapFont::outline},
};
inline constexpr TextKey kInfoTextKeys[] = {
    {"face", &BitmapFont::face},
    {"charset", &BitmapFont::charset},
    {"padding", &BitmapFont::padding},
    {"spacing", &BitmapFont::spacing},
};
inline constexpr IntegerKey<BitmapFont> kCommonKeys[] = {
    {"lineHeight", &BitmapFont::lineHeight}, {"base", &BitmapFont::base},
    {"scaleW", &BitmapFont::scaleW},         {"scaleH", &BitmapFont::scaleH},
    {"pages", &BitmapFont::pages},           {"packed", &BitmapFont::packed},
    {"alphaChnl", &BitmapFont::alphaChnl},   {"redChnl", &BitmapFont::redChnl},
    {"greenChnl", &BitmapFont::greenChnl},   {"blueChnl", &BitmapFont::blueChnl},
};
inline constexpr IntegerKey<BitmapFont> kPageKeys[] = {{"id", &BitmapFont::pageId}};
inline constexpr IntegerKey<BitmapFont> kDistanceFieldKeys[] = {
    {"distanceRange", &BitmapFont::distanceRange}};
inline constexpr IntegerKey<BitmapFont> kCharsKeys[] = {{"count", &BitmapFont::charsCount}};
inline constexpr IntegerKey<BitmapFont> kKerningsKeys[] = {{"count", &BitmapFont::kerningsCount}};
inline constexpr IntegerKey<GlyphInfo> kCharKeys[] = {
    {"id", &GlyphInfo::id},
    {"x", &GlyphInfo::x},
    {"y", &GlyphInfo::y},
    {"width", &GlyphInfo::width},
    {"height", &GlyphInfo::height},
    {"xoffset", &GlyphInfo::xoffset},
    {"yoffset", &GlyphInfo::yoffset},
    {"xadvance", &GlyphInfo::xadvance},
    {"page", &GlyphInfo::page},
    {"chnl", &GlyphInfo::chnl},
};
inline constexpr IntegerKey<KerningPair> kKerningKeys[] = {
    {"first", &KerningPair::first},
    {"second", &KerningPair::second},
    {"amount", &KerningPair::amount},
};

// Whether two texts hold the same bytes. Keys are a few bytes long, so a plain loop that the
// compiler keeps inline beats a call to memcmp.
inline bool SameText(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t index = 0; index < left.size(); ++index) {
        if (left[index] != right[index]) {
            return false;
        }
    }
    return true;
}

// Stores the value, read as ParseInteger reads it, into record when key is one of keys; false
// when it is not.
template <typename Record, size_t kCount>
bool StoreIntegerValue(const IntegerKey<Record> (&keys)[kCount], std::string_view key,
                       std::string_view value, Record& record) {
    for (const IntegerKey<Record>& candidate : keys) {
        if (SameText(candidate.name, key)) {
            record.*candidate.field = ReadInteger(value);
            return true;
        }
    }
    return false;
}

// Whether key is one of keys.
template <typename Record, size_t kCount>
bool IsIntegerKey(const IntegerKey<Record> (&keys)[kCount], std::string_view key) {
    for (const IntegerKey<Record>& candidate : keys) {
        if (SameText(candidate.name, key)) {
            return true;
        }
    }
    return false;
}

// Stores the value text into the font when key is one of keys; false when it is not.
template <size_t kCount>
bool StoreTextValue(const TextKey (&keys)[kCount], std::string_view key, std::string_view value,
                    BitmapFont& font) {
    for (const TextKey& candidate : keys) {
        if (SameText(candidate.name, key)) {
            font.*candidate.field = value;
            return true;
        }
    }
    return false;
}

// Sets text to the value in double quotes, as a text descriptor holds face and charset. Made
// in place, so that a long value is not copied once more; appended piece by piece, since g++ 12
// wrongly warns about the inlined copies of operator+.
inline void SetQuotedText(std::string& text, std::string_view value) {
    text.clear();
    text.reserve(value.size() + 2);
    text.push_back('"');
    text.append(value);
    text.push_back('"');
}

inline std::string QuotedText(std::string_view value) {
    std::string quoted;
    SetQuotedText(quoted, value);
    return quoted;
}

// Stores one value of an info record given by name, as XML and JSON give them: the integers by
// ParseInteger's rules, face and charset in double quotes as a text descriptor holds them,
// padding and spacing as text. Other names are ignored.
inline void StoreInfoValue(BitmapFont& font, std::string_view key, std::string_view value) {
    if (StoreIntegerValue(kInfoIntegerKeys, key, value, font)) {
        return;
    }
    if (key == "face") {
        SetQuotedText(font.face, value);
    } else if (key == "charset") {
        SetQuotedText(font.charset, value);
    } else {
        StoreTextValue(kInfoTextKeys, key, value, font);
    }
}

// Stores one value of a distance field record given by name, as XML and JSON give them: the
// type as it stands, the range by ParseInteger's rules.
inline void StoreDistanceFieldValue(BitmapFont& font, std::string_view key,
                                    std::string_view value) {
    if (key == "fieldType") {
        font.fieldType = value;
    } else {
        StoreIntegerValue(kDistanceFieldKeys, key, value, font);
    }
}

// Counters that reach the largest signed 32-bit value stay there.
inline void CountRecord(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) {
        ++counter;
    }
}

// The font being filled and the numbers of char, kerning and page records read into it so far
// (lines of the text form, elements of XML, records of the binary form).
struct RecordStore {
    BitmapFont& font;
    int32_t charRecords = 0;
    int32_t kerningRecords = 0;
    int32_t pageRecords = 0;
    // Where the records stand, kept only when someone asks (the checks); the reader sets its
    // current place before each record.
    RecordPlaces* places = nullptr;
};

inline void StoreGlyph(RecordStore& store, const GlyphInfo& glyph) {
    CountRecord(store.charRecords);
    if (store.places != nullptr) {
        NoteGlyphRecord(*store.places, glyph.id);
    }
    // Ids below 0 have no place in the table, and ids above U+10FFFF are not stored: no
    // character reaches them, and each would cost a table of up to 8 GiB.
    if (glyph.id < 0 || glyph.id > kMaxGlyphId) {
        return;
    }
    std::vector<GlyphInfo>& glyphs = store.font.glyphs;
    if (glyph.id > UpperBound(glyphs) && !GrowTable(glyphs, glyph.id)) {
        return;  // Out of memory: the table stays as it was.
    }
    glyphs[static_cast<size_t>(glyph.id)] = glyph;
}

// A page record is kept by the page id and file that the font holds once the record is
// applied, so that a key the record leaves out keeps its earlier value there too.
inline void StorePage(RecordStore& store) {
    CountRecord(store.pageRecords);
    BitmapFont& font = store.font;
    if (store.places != nullptr) {
        NotePageRecord(*store.places, font.pageId);
    }
    if (font.pageId < 0 || font.pageId > kMaxPageId) {
        return;  // Kept in pageId and pageFile only.
    }
    const size_t index = static_cast<size_t>(font.pageId);
    if (index >= font.pageFiles.size()) {
        font.pageFiles.resize(index + 1);
    }
    font.pageFiles[index] = PageFile{true, font.pageFile};
}

// Pairs are written from index 0 on, the list growing where the count passes its end.
inline void StoreKerning(RecordStore& store, const KerningPair& pair) {
    if (store.kerningRecords == std::numeric_limits<int32_t>::max()) {
        return;  // The list's upper bound is a signed 32-bit number.
    }
    std::vector<KerningPair>& kernings = store.font.kernings;
    const size_t index = static_cast<size_t>(store.kerningRecords);
    CountRecord(store.kerningRecords);
    if (store.places != nullptr) {
        NoteKerningRecord(*store.places);
    }
    if (index < kernings.size()) {
        kernings[index] = pair;
    } else if (index == kernings.size() && index < kernings.capacity()) {
        kernings.push_back(pair);  // The usual case: the list was sized for the file.
    } else if (GrowTable(kernings, static_cast<int32_t>(index))) {
        kernings[index] = pair;
    }
    // Out of memory: the record is counted and the list stays as it was.
}

// Sets the counted numbers once every record has been applied.
inline void FinishReading(RecordStore& store) {
    store.font.charsCountReal = store.charRecords;
    store.font.kerningsCountReal = store.kerningRecords;
    store.font.pagesCountReal = store.pageRecords;
}

// Asks for the memory of a large table that is about to be filled to be backed by large pages
// where the system offers them on request: a 12 MB list then costs a few page faults instead of
// three thousand. Only advice; nothing depends on it being taken.
void AdviseLargePages(void* data, size_t bytes);

// Reserves the kerning list for the pairs to come, so that a million pairs cost exactly their
// own size instead of a doubling's worth on top; a list that has room already grows by
// doubling, as one that is not told does. Only a hint: failure changes nothing.
inline void ReserveKernings(BitmapFont& font, int64_t pairsToCome) {
    // Pairs are written from index 0 on, so a font that holds pairs already needs no more room
    // than this file's pairs or what it has.
    const int64_t wanted = std::max(static_cast<int64_t>(font.kernings.size()), pairsToCome);
    if (pairsToCome == 0 || wanted > std::numeric_limits<int32_t>::max()) {
        return;
    }
    const size_t capacity = font.kernings.capacity();
    if (ReserveTable(font.kernings, static_cast<size_t>(wanted)) &&
        font.kernings.capacity() != capacity) {
        AdviseLargePages(font.kernings.data(), font.kernings.capacity() * sizeof(KerningPair));
    }
}

}  // namespace font_internal
