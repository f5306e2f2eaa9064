#pragma once

// The pieces of a text descriptor's lines, used by nothing outside font/: fields split on
// spaces outside double quotes, keys and values split on "=", the keywords and the line ends.
// Numbers are read as ParseInteger (Descriptor.h) reads them, in every form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace font_internal {

// A line of more than this many bytes before its LF is never held: reading stops before it, as
// at a fault of the other forms. No descriptor needs such a line, and without a limit endless
// input without a line end (/dev/zero) would take all memory.
inline constexpr int64_t kLongestLine = int64_t{1} << 28;

// The reason given for a line longer than limit bytes: "line longer than 256 MiB; reading
// stopped" for the usual limit.
std::string LongLineReason(int64_t limit);

// Calls visit(piece) for every non-empty piece of text split on separator outside double
// quotes, in order, until visit returns false. A quote flips the in-quotes state and stays in
// its piece, so an unclosed quote runs to the end of the text.
template <typename Visit>
void ForEachPiece(std::string_view text, char separator, Visit&& visit) {
    bool inQuotes = false;
    size_t start = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte == '"') {
            inQuotes = !inQuotes;
        } else if (byte == separator && !inQuotes) {
            if (index > start && !visit(text.substr(start, index - start))) {
                return;
            }
            start = index + 1;
        }
    }
    if (text.size() > start) {
        visit(text.substr(start));
    }
}

// Appends bytes to the line being put together, which the caller has checked stays within
// limit bytes. A line that outgrows a few megabytes is given room for the limit at once: room
// that is never written takes no memory, and growing by doubling would hold the old copy and a
// new one of up to twice the limit at the same time.
inline void AppendToLine(std::string& line, std::string_view bytes, int64_t limit) {
    constexpr size_t kRoomAtOnceAbove = size_t{16} << 20;
    const size_t needed = line.size() + bytes.size();
    if (needed > line.capacity() && needed > kRoomAtOnceAbove &&
        static_cast<int64_t>(needed) <= limit) {
        line.reserve(static_cast<size_t>(limit));
    }
    line.append(bytes);
}

struct KeyValue {
    std::string_view key;    // Empty when the field has no piece at all.
    std::string_view value;  // Empty when the field has no value piece.
};

enum class Keyword {
    kNone,
    kInfo,
    kCommon,
    kPage,
    kChars,
    kChar,
    kKernings,
    kKerning,
    kDistanceField,
};

inline Keyword ClassifyKeyword(std::string_view piece) {
    if (piece == "char") {
        return Keyword::kChar;
    }
    if (piece == "kerning") {
        return Keyword::kKerning;
    }
    if (piece == "info") {
        return Keyword::kInfo;
    }
    if (piece == "common") {
        return Keyword::kCommon;
    }
    if (piece == "page") {
        return Keyword::kPage;
    }
    if (piece == "chars") {
        return Keyword::kChars;
    }
    if (piece == "kernings") {
        return Keyword::kKernings;
    }
    if (piece == "distanceField") {
        return Keyword::kDistanceField;
    }
    return Keyword::kNone;
}

// The value without a double quote at its start and at its end, each only where it is there.
inline std::string_view WithoutQuotes(std::string_view value) {
    if (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
    }
    if (!value.empty() && value.back() == '"') {
        value.remove_suffix(1);
    }
    return value;
}

// Whether lines of the keyword set the font's own fields rather than adding a record.
inline bool IsHeaderKeyword(Keyword keyword) {
    return keyword != Keyword::kNone && keyword != Keyword::kChar && keyword != Keyword::kKerning;
}

// A line ends at LF; a CR right before it, or at the very end of the file, is dropped. A CR
// anywhere else is an ordinary byte.
inline std::string_view DropLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// ParseInteger's reading, inline for the readers, which read every value of a font with it.
inline int32_t ReadInteger(std::string_view text) {
    size_t index = 0;
    while (index < text.size() && text[index] == ' ') {
        ++index;
    }
    if (index == text.size()) {
        return 0;
    }
    uint32_t value = 0;  // Unsigned, so that overflow wraps modulo 2^32 as the format wants.
    if (text.size() - index >= 2 && text[index] == '&') {
        uint32_t radix = 8;
        switch (text[index + 1]) {
            case 'H':
            case 'h':
                radix = 16;
                index += 2;
                break;
            case 'O':
            case 'o':
                index += 2;
                break;
            case 'B':
            case 'b':
                radix = 2;
                index += 2;
                break;
            default:
                index += 1;  // "&17" is octal too.
                break;
        }
        for (; index < text.size(); ++index) {
            const char byte = text[index];
            uint32_t digit;
            if (byte >= '0' && byte <= '9') {
                digit = static_cast<uint32_t>(byte - '0');
            } else if (byte >= 'a' && byte <= 'f') {
                digit = static_cast<uint32_t>(byte - 'a' + 10);
            } else if (byte >= 'A' && byte <= 'F') {
                digit = static_cast<uint32_t>(byte - 'A' + 10);
            } else {
                break;
            }
            if (digit >= radix) {
                break;
            }
            value = value * radix + digit;
        }
        return static_cast<int32_t>(value);
    }
    while (index < text.size() &&
           (text[index] == ' ' || (text[index] >= '\t' && text[index] <= '\r'))) {
        ++index;
    }
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    for (; index < text.size(); ++index) {
        const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(text[index])) - '0';
        if (digit > 9) {
            break;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int32_t>(value);  // Two's complement reading of the 32 bits.
}

}  // namespace font_internal
