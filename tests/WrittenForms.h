#pragma once

// The forms a written descriptor is read back from, and what each form itself fixes of the
// record, written apart from the writers: the tests and the writers' fuzz check hold what a
// writing reads back as against these.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"

// Whether descriptors in the JSON form can be read, and so go through the round trips too.
inline constexpr bool kJsonFormReadable = true;

// The forms whose writings are read back: each form that glyphview reads.
inline std::vector<DescriptorForm> ReadableForms() {
    std::vector<DescriptorForm> forms = {DescriptorForm::kText, DescriptorForm::kXml,
                                         DescriptorForm::kBinary};
    if (kJsonFormReadable) {
        forms.push_back(DescriptorForm::kJson);
    }
    return forms;
}

// The Windows character-set name that the binary form's number stands for; the number itself
// where it has none.
inline std::string BinaryCharsetName(uint32_t number) {
    static constexpr struct {
        uint32_t number;
        const char* name;
    } kNames[] = {
        {0, "ANSI"},          {1, "DEFAULT"},      {2, "SYMBOL"},    {77, "MAC"},
        {128, "SHIFTJIS"},    {129, "HANGUL"},     {130, "JOHAB"},   {134, "GB2312"},
        {136, "CHINESEBIG5"}, {161, "GREEK"},      {162, "TURKISH"}, {163, "VIETNAMESE"},
        {177, "HEBREW"},      {178, "ARABIC"},     {186, "BALTIC"},  {204, "RUSSIAN"},
        {222, "THAI"},        {238, "EASTEUROPE"}, {255, "OEM"},
    };
    for (const auto& entry : kNames) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return std::to_string(number);
}

inline std::string_view WithoutOuterQuotes(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

inline std::string InQuotes(std::string_view text) {
    std::string quoted = "\"";
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// The record that reading a descriptor the form's writer accepted gives back: the font itself,
// but for what the form fixes. XML, JSON and binary hold face and charset in double quotes (one
// pair around the whole text is the form's own); binary holds the charset as its number (a name
// of its table, or a number in decimal; an empty one as ANSI) and none at all where unicode is
// set; JSON and binary
// announce the counts of what they hold.
inline BitmapFont ReadBackOf(const BitmapFont& font, DescriptorForm form) {
    BitmapFont expected = font;
    expected.pageImage = nullptr;
    expected.pageImages.clear();
    if (form == DescriptorForm::kText) {
        return expected;
    }
    expected.face = InQuotes(WithoutOuterQuotes(font.face));
    expected.charset = InQuotes(WithoutOuterQuotes(font.charset));
    if (form == DescriptorForm::kBinary) {
        const std::string_view charset = WithoutOuterQuotes(font.charset);
        if (font.unicode != 0) {
            expected.charset = "\"\"";
        } else if (charset.empty()) {
            expected.charset = "\"ANSI\"";
        } else if (!charset.empty() && charset.find_first_not_of("0123456789") == charset.npos) {
            expected.charset = InQuotes(BinaryCharsetName(std::stoul(std::string(charset))));
        }
    }
    if (form == DescriptorForm::kBinary || form == DescriptorForm::kJson) {
        expected.charsCount = font.charsCountReal;
        expected.kerningsCount = font.kerningsCountReal;
    }
    return expected;
}
