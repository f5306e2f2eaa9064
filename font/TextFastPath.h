#pragma once

// The fast path of the text reader, used by nothing outside font/: char and kerning lines
// without quotes, shorter than kShortLine bytes, which make up nearly all of a large font. Bit
// masks of the line's spaces and "=" signs, made 16 bytes at a time, find the same pieces as
// SplitFields without a branch per byte. Everything here is inline: it runs for every line.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "RecordStore.h"
#include "TextFields.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace font_internal {

inline constexpr size_t kMaskWords = 4;
inline constexpr size_t kShortLine = kMaskWords * 64;

struct LineMasks {
    uint64_t spaces[kMaskWords] = {};
    uint64_t separators[kMaskWords] = {};  // Spaces and "=".
    size_t words = 0;
};

struct ChunkBits {
    uint32_t spaces = 0;
    uint32_t equals = 0;
    uint32_t quotes = 0;
};

// The bits of one 16-byte chunk: bit i set where byte i is a space, "=" or quote.
inline ChunkBits ClassifyChunk(const char* bytes) {
    ChunkBits bits;
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const auto bitsOf = [&](char wanted) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(wanted))));
    };
    bits.spaces = bitsOf(' ');
    bits.equals = bitsOf('=');
    bits.quotes = bitsOf('"');
#else
    for (uint32_t index = 0; index < 16; ++index) {
        bits.spaces |= static_cast<uint32_t>(bytes[index] == ' ') << index;
        bits.equals |= static_cast<uint32_t>(bytes[index] == '=') << index;
        bits.quotes |= static_cast<uint32_t>(bytes[index] == '"') << index;
    }
#endif
    return bits;
}

// Fills the masks of a line shorter than kShortLine; the positions past its end count as
// spaces, so that every piece ends at a set bit. Returns false when the line holds a quote.
inline bool MaskLine(std::string_view line, LineMasks& masks) {
    masks.words = line.size() / 64 + 1;
    uint32_t quotes = 0;
    for (size_t word = 0; word < masks.words; ++word) {
        for (size_t part = 0; part < 4; ++part) {
            const size_t offset = word * 64 + part * 16;
            ChunkBits bits;
            if (offset + 16 <= line.size()) {
                bits = ClassifyChunk(line.data() + offset);
            } else if (offset < line.size()) {
                char tail[16];
                std::memset(tail, ' ', sizeof tail);
                std::memcpy(tail, line.data() + offset, line.size() - offset);
                bits = ClassifyChunk(tail);
            } else {
                bits.spaces = 0xFFFF;
            }
            quotes |= bits.quotes;
            masks.spaces[word] |= uint64_t{bits.spaces} << (part * 16);
            masks.separators[word] |= uint64_t{bits.spaces | bits.equals} << (part * 16);
        }
    }
    return quotes == 0;
}

// The first position at or after from whose bit in bits equals wanted; kWords * 64 when none.
// The word count is a template argument, so that the usual one-word line keeps everything in
// registers.
template <size_t kWords>
size_t NextBit(const uint64_t (&bits)[kMaskWords], size_t from, bool wanted) {
    for (size_t word = from / 64; word < kWords; ++word) {
        uint64_t pending = wanted ? bits[word] : ~bits[word];
        if (word == from / 64) {
            pending &= ~uint64_t{0} << (from % 64);
        }
        if (pending != 0) {
            return word * 64 + static_cast<size_t>(std::countr_zero(pending));
        }
    }
    return kWords * 64;
}

// Applies the fields of a masked char or kerning line that start at from. Pieces lie between
// separators: the first after a space is a field's key, the next one (after "=" only) its
// value, and any further one is ignored.
template <size_t kWords, typename Record, size_t kKeyCount>
void ApplyMaskedFields(const LineMasks& masks, std::string_view line, size_t from,
                       const IntegerKey<Record> (&keys)[kKeyCount], Record& record) {
    KeyValue field;
    bool inField = false;
    bool haveValue = false;
    for (size_t position = from;;) {
        const size_t start = NextBit<kWords>(masks.separators, position, false);
        if (start >= line.size()) {
            break;
        }
        const size_t end = NextBit<kWords>(masks.separators, start, true);
        const std::string_view piece = line.substr(start, end - start);
        if (NextBit<kWords>(masks.spaces, position, true) < start) {
            if (inField) {
                StoreIntegerValue(keys, field.key, field.value, record);
            }
            field = KeyValue{piece, {}};
            inField = true;
            haveValue = false;
        } else if (!haveValue) {
            field.value = piece;
            haveValue = true;
        }
        position = end;
    }
    if (inField) {
        StoreIntegerValue(keys, field.key, field.value, record);
    }
}

template <typename Record, size_t kKeyCount>
void ApplyMaskedFields(const LineMasks& masks, std::string_view line, size_t from,
                       const IntegerKey<Record> (&keys)[kKeyCount], Record& record) {
    switch (masks.words) {
        case 1:
            return ApplyMaskedFields<1>(masks, line, from, keys, record);
        case 2:
            return ApplyMaskedFields<2>(masks, line, from, keys, record);
        case 3:
            return ApplyMaskedFields<3>(masks, line, from, keys, record);
        default:
            return ApplyMaskedFields<kMaskWords>(masks, line, from, keys, record);
    }
}

// Applies a short char or kerning line without quotes, handing its record to the reader's
// StoreGlyph or StoreKerning; returns false, having changed nothing, for every other line,
// which the general path then reads.
template <typename Reader>
bool ApplyShortPlainLine(Reader& reader, std::string_view line) {
    LineMasks masks;
    if (line.size() >= kShortLine || !MaskLine(line, masks)) {
        return false;
    }
    const size_t keywordStart = NextBit<kMaskWords>(masks.spaces, 0, false);
    if (keywordStart >= line.size()) {
        return true;  // Only spaces: nothing to apply.
    }
    const size_t keywordEnd = NextBit<kMaskWords>(masks.spaces, keywordStart, true);
    const Keyword keyword = ClassifyKeyword(line.substr(keywordStart, keywordEnd - keywordStart));
    if (keyword == Keyword::kKerning) {
        KerningPair pair;
        ApplyMaskedFields(masks, line, keywordEnd, kKerningKeys, pair);
        StoreKerning(reader, pair);
        return true;
    }
    if (keyword == Keyword::kChar) {
        GlyphInfo glyph;
        ApplyMaskedFields(masks, line, keywordEnd, kCharKeys, glyph);
        StoreGlyph(reader, glyph);
        return true;
    }
    return false;
}

}  // namespace font_internal
