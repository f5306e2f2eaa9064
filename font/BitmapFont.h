#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// The page image is owned by the graphics facility; the font only holds its handle.
struct Image;

// One glyph of the page image, as a char line describes it.
struct GlyphInfo {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xoffset = 0;
    int32_t yoffset = 0;
    int32_t xadvance = 0;
    int32_t page = 0;
    int32_t chnl = 0;

    // Field by field, written out rather than defaulted so that the header serves C++17 too.
    friend bool operator==(const GlyphInfo& left, const GlyphInfo& right) {
        return left.id == right.id && left.x == right.x && left.y == right.y &&
               left.width == right.width && left.height == right.height &&
               left.xoffset == right.xoffset && left.yoffset == right.yoffset &&
               left.xadvance == right.xadvance && left.page == right.page &&
               left.chnl == right.chnl;
    }
    friend bool operator!=(const GlyphInfo& left, const GlyphInfo& right) {
        return !(left == right);
    }
};
// A field added to the record must join its comparison too.
static_assert(sizeof(GlyphInfo) == 10 * sizeof(int32_t), "GlyphInfo's operator== lacks a field");

// One kerning pair: the right character's glyph moves by amount when kerning is applied.
struct KerningPair {
    int32_t first = 0;
    int32_t second = 0;
    int32_t amount = 0;

    // Field by field, written out rather than defaulted so that the header serves C++17 too.
    friend bool operator==(const KerningPair& left, const KerningPair& right) {
        return left.first == right.first && left.second == right.second &&
               left.amount == right.amount;
    }
    friend bool operator!=(const KerningPair& left, const KerningPair& right) {
        return !(left == right);
    }
};
static_assert(sizeof(KerningPair) == 3 * sizeof(int32_t), "KerningPair's operator== lacks a field");

// A page line's file, kept under the line's page id.
struct PageFile {
    bool named = false;  // Whether a page line gave this id.
    std::string file;    // As pageFile holds it, quotes removed.

    // Field by field, written out rather than defaulted so that the header serves C++17 too.
    friend bool operator==(const PageFile& left, const PageFile& right) {
        return left.named == right.named && left.file == right.file;
    }
    friend bool operator!=(const PageFile& left, const PageFile& right) { return !(left == right); }
};

// The in-memory font. Fields keep the descriptor's own key names. A default-constructed font
// is the empty font; copying duplicates the texts and tables and shares the page image handle.
struct BitmapFont {
    int32_t pageId = 0;
    std::string pageFile;
    // Every page line's file by its id, for ids 0 to kMaxPageId, up to the highest id named;
    // a later line for an id replaces the earlier one.
    std::vector<PageFile> pageFiles;
    int32_t pagesCountReal = 0;  // Number of page lines read.
    int32_t lineHeight = 0;
    int32_t base = 0;
    int32_t scaleW = 0;
    int32_t scaleH = 0;
    int32_t pages = 0;
    int32_t packed = 0;
    int32_t alphaChnl = 0;
    int32_t redChnl = 0;
    int32_t greenChnl = 0;
    int32_t blueChnl = 0;
    std::string face;
    int32_t size = 0;
    int32_t bold = 0;
    int32_t italic = 0;
    std::string charset;
    int32_t unicode = 0;
    int32_t stretchH = 0;
    int32_t smooth = 0;
    int32_t aa = 0;
    std::string padding;
    std::string spacing;
    int32_t outline = 0;
    // The distance field the pages hold, for fonts drawn by distance rather than as bitmaps: its
    // type as read ("sdf", "psdf" or "msdf"; empty for a bitmap font) and its range in page
    // pixels. The report does not show them.
    std::string fieldType;
    int32_t distanceRange = 0;
    int32_t charsCount = 0;
    int32_t kerningsCount = 0;
    int32_t charsCountReal = 0;
    int32_t kerningsCountReal = 0;
    std::vector<GlyphInfo> glyphs;      // Indexed by character id.
    std::vector<KerningPair> kernings;  // In file order.
    Image* pageImage = nullptr;         // Not owned: released by FreePageImage only.
    // A font of two or more page lines draws each glyph from the image of its page, indexed by
    // page id (null where no image was made); not owned, released by FreePageImage only.
    std::vector<Image*> pageImages;
};

// The largest glyph id the table stores: U+10FFFF, the last code point.
constexpr int32_t kMaxGlyphId = 1114111;
// The largest page id kept in pageFiles: a char's page is one byte in every descriptor form.
constexpr int32_t kMaxPageId = 255;

// Signed 32-bit sums and products that wrap as two's complement instead of overflowing, for
// the pen and line positions whose inputs come from a descriptor.
constexpr int32_t WrapAdd(int32_t left, int32_t right) {
    return static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(right));
}
constexpr int32_t WrapMultiply(int32_t left, int32_t right) {
    return static_cast<int32_t>(static_cast<uint32_t>(left) * static_cast<uint32_t>(right));
}

// Returns the table's upper bound: its number of elements minus one, -1 when empty.
template <typename Element>
int32_t UpperBound(const std::vector<Element>& table) {
    return static_cast<int32_t>(table.size()) - 1;
}

// Makes room in the table for newSize elements without changing them. Room is added by at
// least doubling, which keeps a rising run of ids, or many small blocks of records, linear in
// time; a doubling that would pass the largest glyph table stops there, so a font of every code
// point never holds twice the table it needs. Returns false, with the table as it was, when
// memory cannot be had.
template <typename Element>
bool ReserveTable(std::vector<Element>& table, size_t newSize) {
    if (newSize <= table.capacity()) {
        return true;
    }
    constexpr size_t kLargestGlyphTable = static_cast<size_t>(kMaxGlyphId) + 1;
    size_t capacity = table.capacity() * 2;
    if (table.capacity() < kLargestGlyphTable && capacity > kLargestGlyphTable) {
        capacity = kLargestGlyphTable;
    }
    if (capacity < newSize) {
        capacity = newSize;
    }
    try {
        table.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Grows the table so that its upper bound is newUpperBound, keeping every element and zeroing
// the new ones. Returns false, with the table exactly as it was, when newUpperBound is not above
// the current bound or memory cannot be had.
template <typename Element>
bool GrowTable(std::vector<Element>& table, int32_t newUpperBound) {
    if (newUpperBound <= UpperBound(table)) {
        return false;
    }
    const size_t newSize = static_cast<size_t>(newUpperBound) + 1;
    if (!ReserveTable(table, newSize)) {
        return false;
    }
    try {
        table.resize(newSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
