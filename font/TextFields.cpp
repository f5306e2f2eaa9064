#include "TextFields.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Descriptor.h"

void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces) {
    font_internal::ForEachPiece(line, separator, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
}

int32_t ParseInteger(std::string_view text) {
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
