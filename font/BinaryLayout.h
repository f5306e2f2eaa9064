#pragma once

// The layout of the binary form (version 3), used by nothing outside font/: the header, the
// block types and sizes, and the Windows character-set names its charset byte stands for. The
// reader and the writer of the form both follow it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace font_internal {

inline constexpr uint8_t kBinaryVersion = 3;
inline constexpr size_t kBlockHeaderSize = 5;  // The type byte and a 32-bit size.
inline constexpr size_t kInfoFieldsSize = 14;  // The info fields before the font name.
inline constexpr size_t kCommonSize = 15;
inline constexpr size_t kCharSize = 20;
inline constexpr size_t kKerningSize = 10;

enum BlockType : uint8_t { kInfo = 1, kCommon = 2, kPages = 3, kChars = 4, kKernings = 5 };

// The bits of the info block's bit field, counted from the top as BMFont's own table counts
// them, and of the common block's.
inline constexpr uint8_t kSmoothBit = 0x80;
inline constexpr uint8_t kUnicodeBit = 0x40;
inline constexpr uint8_t kItalicBit = 0x20;
inline constexpr uint8_t kBoldBit = 0x10;
inline constexpr uint8_t kPackedBit = 0x01;

// The Windows character-set names by their numbers, as BMFont writes them in the text form.
struct CharsetName {
    uint8_t number;
    std::string_view name;
};
inline constexpr CharsetName kCharsetNames[] = {
    {0, "ANSI"},          {1, "DEFAULT"},      {2, "SYMBOL"},    {77, "MAC"},
    {128, "SHIFTJIS"},    {129, "HANGUL"},     {130, "JOHAB"},   {134, "GB2312"},
    {136, "CHINESEBIG5"}, {161, "GREEK"},      {162, "TURKISH"}, {163, "VIETNAMESE"},
    {177, "HEBREW"},      {178, "ARABIC"},     {186, "BALTIC"},  {204, "RUSSIAN"},
    {222, "THAI"},        {238, "EASTEUROPE"}, {255, "OEM"},
};

}  // namespace font_internal
