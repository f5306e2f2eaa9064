/*
 * Reads integers from text in the differing ways of the loaders, so that a check can tell what an
 * engine makes of a value. ScanIntegers follows a pattern as C's scanf does, with ScanInteger
 * taking each number; IsStrictInteger accepts a whole 32-bit decimal and nothing else;
 * GodotDigitsReading gathers digits across other characters. The three do not call each other and
 * keep no state between calls.
 */
#include "check/engines/LoaderNumbers.h"

#include <algorithm>

namespace {

bool IsBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

int DigitValue(char byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    // Above every base in use, so the one test "below the base" also ends a number at a character
    // that is no digit.
    return 99;
}

// Reads a C integer as %i does at text[at]; false when no digit comes.
bool ScanInteger(std::string_view text, size_t& at, int64_t& value) {
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int base = 10;
    // The prefix counts only with a hex digit behind it: "0x1F" reads 31, while "0xg" reads the 0
    // and stops at the x.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        DigitValue(text[at + 2]) < 16) {
        base = 16;
        at += 2;
    } else if (at < text.size() && text[at] == '0') {
        // The 0 is not stepped over, so a lone "0" still counts as a digit read. "010" reads 8,
        // and "08" reads 0 and leaves the 8.
        base = 8;
    }
    const size_t first = at;
    // Held below 2^40, past every 32-bit value, so that no digit run overflows.
    int64_t magnitude = 0;
    while (at < text.size() && DigitValue(text[at]) < base) {
        magnitude = std::min<int64_t>(magnitude * base + DigitValue(text[at]), int64_t{1} << 40);
        ++at;
    }
    value = negative ? -magnitude : magnitude;
    return at > first;
}

}  // namespace

// Stops at the first mismatch and keeps what was read before it: "a=%i b=%i" on "a=5 c=6" returns
// 1, with 5 in values. Earlier contents of values are dropped.
int ScanIntegers(std::string_view text, std::string_view pattern, std::vector<int64_t>& values) {
    values.clear();
    size_t at = 0;
    for (size_t index = 0; index < pattern.size(); ++index) {
        const char wanted = pattern[index];
        if (wanted == '%' && index + 1 < pattern.size() && pattern[index + 1] == 'i') {
            ++index;
            int64_t value = 0;
            if (!ScanInteger(text, at, value)) {
                break;
            }
            values.push_back(value);
        } else if (IsBlank(wanted)) {
            // A blank in the pattern matches any run of blanks, even an empty one.
            while (at < text.size() && IsBlank(text[at])) {
                ++at;
            }
        } else if (at < text.size() && text[at] == wanted) {
            ++at;
        } else {
            break;
        }
    }
    return static_cast<int>(values.size());
}

bool IsStrictInteger(std::string_view text) {
    size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        at = 1;
    }
    // Refuses an empty text, a lone sign and more than 10 digits, leading zeros included; 10
    // digits cannot overflow the sum below.
    if (at == text.size() || text.size() - at > 10) {
        return false;
    }
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (text[at] - '0');
    }
    // The negative side reaches one further: "-2147483648" passes and "2147483648" does not.
    const int64_t limit = text[0] == '-' ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
    return magnitude <= limit;
}

int64_t GodotDigitsReading(std::string_view value) {
    size_t at = value.starts_with('-') ? 1 : 0;
    bool apart = false;  // A digit came after something else.
    bool other = false;
    int64_t number = 0;
    for (; at < value.size() && value[at] != '.'; ++at) {
        if (value[at] >= '0' && value[at] <= '9') {
            apart = apart || other;
            number = std::min<int64_t>(number * 10 + (value[at] - '0'), int64_t{1} << 40);
        } else {
            other = true;
        }
    }
    // A number is returned only when a digit follows another character: "66", a tab and "x=10"
    // give 6610, while "12", "-12", "12abc" and "1.5" give -1.
    return apart ? number : -1;
}
