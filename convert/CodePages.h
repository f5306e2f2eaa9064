#pragma once

// The code pages of fonts that are not Unicode (unicode=0): their charset names the Windows code
// page that their ids 128 to 255 (and, for the double-byte ones, their ids of two bytes) stand
// for. The characters come from ICU's converters, whose library is loaded the first time one is
// asked for, so that no other path of the program loads it.

#include <cstdint>
#include <string>
#include <string_view>

// The ICU converter of the charset as a font holds it (quotes around it or not): "windows-1252"
// for ANSI, DEFAULT and the empty charset, and so on; empty for a charset of no code page
// (SYMBOL, a number no charset has).
std::string ConverterOfCharset(std::string_view charset);

// Whether the converter's code page has characters of two bytes (SHIFTJIS, GB2312, HANGUL,
// CHINESEBIG5, JOHAB; ICU's data as Debian builds it has no converter of JOHAB's, which is then
// refused as one that cannot be had).
bool IsDoubleByteConverter(std::string_view converter);

// Takes a font's id of the code page to the Unicode code point it stands for: one byte for ids
// up to 255, two (the high one first) for higher ids of a double-byte code page. Returns -1 when
// the code page has no character there, and -2, with the reason in error, when ICU or its
// converter cannot be had.
int32_t CodePageToUnicode(std::string_view converter, int32_t id, std::string& error);
