#pragma once

#include <cstddef>
#include <string_view>

// The text a user asks to draw is UTF-8, and it is decoded here and nowhere else.

// The code point that starts at index, moving index past it. A sequence that is not UTF-8
// (a stray byte, a cut sequence, an overlong form, a surrogate, a value past U+10FFFF) gives
// U+FFFD, one for each of its maximal parts, as Unicode recommends: so an invalid byte is
// U+FFFD, and a sequence cut short is one. index must be below the text's size.
char32_t NextCodePoint(std::string_view text, size_t& index);
