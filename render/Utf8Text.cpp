#include "render/Utf8Text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

char32_t NextCodePoint(std::string_view text, size_t& index) {
    // ICU's macro counts in int32_t: it is given the at most four bytes a code point can take,
    // whatever the text's size.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + index);
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size() - index, 4));
    int32_t offset = 0;
    UChar32 codePoint = 0;
    U8_NEXT_OR_FFFD(bytes, offset, length, codePoint);
    index += static_cast<size_t>(offset);
    return static_cast<char32_t>(codePoint);
}
