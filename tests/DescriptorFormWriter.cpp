#include "DescriptorFormWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Descriptor.h"

namespace {

// The glyph table entries a descriptor has to name for the table to read back the same.
std::vector<GlyphInfo> WrittenGlyphs(const BitmapFont& font) {
    std::vector<GlyphInfo> written;
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        if (font.glyphs[index] != GlyphInfo{} || index + 1 == font.glyphs.size()) {
            written.push_back(font.glyphs[index]);
        }
    }
    return written;
}

bool IsQuoted(std::string_view text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::string_view Unquoted(std::string_view text) {
    return IsQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

// Attribute text with the five characters XML gives a meaning escaped.
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (const char byte : text) {
        switch (byte) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += byte;
        }
    }
    return escaped;
}

void Attribute(std::string& xml, const char* name, std::string_view value) {
    xml += ' ';
    xml += name;
    xml += "=\"";
    xml += Escaped(value);
    xml += '"';
}

void Attribute(std::string& xml, const char* name, int32_t value) {
    Attribute(xml, name, std::to_string(value));
}

void AppendLittleEndian(std::string& bytes, uint32_t value, int byteCount) {
    for (int index = 0; index < byteCount; ++index) {
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
}

bool FitsUnsigned(int32_t value, int bits) {
    return value >= 0 && static_cast<int64_t>(value) < (int64_t{1} << bits);
}

bool FitsSigned16(int32_t value) {
    return value >= -32768 && value <= 32767;
}

// Reads "a,b,..." of exactly count numbers of 0 to 255.
bool ReadByteList(std::string_view text, size_t count, std::vector<uint8_t>& values) {
    values.clear();
    size_t start = 0;
    while (values.size() < count) {
        const size_t comma = text.find(',', start);
        const std::string_view item =
            text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (item.empty() || item.size() > 3 || item.find_first_not_of("0123456789") != item.npos) {
            return false;
        }
        const int value = std::stoi(std::string(item));
        if (value > 255) {
            return false;
        }
        values.push_back(static_cast<uint8_t>(value));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return values.size() == count;
}

struct CharsetNumber {
    std::string_view name;
    uint8_t number;
};
constexpr CharsetNumber kCharsets[] = {
    {"ANSI", 0},          {"DEFAULT", 1},      {"SYMBOL", 2},    {"MAC", 77},
    {"SHIFTJIS", 128},    {"HANGUL", 129},     {"JOHAB", 130},   {"GB2312", 134},
    {"CHINESEBIG5", 136}, {"GREEK", 161},      {"TURKISH", 162}, {"VIETNAMESE", 163},
    {"HEBREW", 177},      {"ARABIC", 178},     {"BALTIC", 186},  {"RUSSIAN", 204},
    {"THAI", 222},        {"EASTEUROPE", 238}, {"OEM", 255},
};

void AppendBlock(std::string& bytes, uint8_t type, const std::string& content) {
    bytes.push_back(static_cast<char>(type));
    AppendLittleEndian(bytes, static_cast<uint32_t>(content.size()), 4);
    bytes += content;
}

// A JSON string of the bytes: the quote, the backslash and the control characters escaped,
// every other byte as it is (the texts are UTF-8).
std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char byte : text) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += byte;
        } else if (code < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            json += "\\u00";
            json += kHex[code >> 4];
            json += kHex[code & 15];
        } else {
            json += byte;
        }
    }
    json += '"';
    return json;
}

void Member(std::string& json, const char* name, std::string_view value, bool first = false) {
    json += first ? "" : ", ";
    json += JsonString(name);
    json += ": ";
    json += value;
}

void Member(std::string& json, const char* name, int32_t value, bool first = false) {
    Member(json, name, std::to_string(value), first);
}

// "a,b,..." as a JSON array of each piece's number.
std::string JsonNumberList(std::string_view text) {
    std::string json = "[";
    size_t start = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',', start);
        json += std::to_string(ParseInteger(text.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            break;
        }
        json += ", ";
        start = comma + 1;
    }
    return json + "]";
}

// The character of a code point in UTF-8; empty for a value that is none.
std::string Utf8Of(int32_t id) {
    const auto code = static_cast<uint32_t>(id);
    std::string bytes;
    if (id < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return bytes;
    }
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | code >> 6);
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | code >> 12);
        bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | code >> 18);
        bytes += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

}  // namespace

std::string XmlDescriptorOf(const BitmapFont& font) {
    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n  <info";
    Attribute(xml, "face", Unquoted(font.face));
    Attribute(xml, "size", font.size);
    Attribute(xml, "bold", font.bold);
    Attribute(xml, "italic", font.italic);
    Attribute(xml, "charset", Unquoted(font.charset));
    Attribute(xml, "unicode", font.unicode);
    Attribute(xml, "stretchH", font.stretchH);
    Attribute(xml, "smooth", font.smooth);
    Attribute(xml, "aa", font.aa);
    Attribute(xml, "padding", font.padding);
    Attribute(xml, "spacing", font.spacing);
    Attribute(xml, "outline", font.outline);
    xml += "/>\n  <common";
    Attribute(xml, "lineHeight", font.lineHeight);
    Attribute(xml, "base", font.base);
    Attribute(xml, "scaleW", font.scaleW);
    Attribute(xml, "scaleH", font.scaleH);
    Attribute(xml, "pages", font.pages);
    Attribute(xml, "packed", font.packed);
    Attribute(xml, "alphaChnl", font.alphaChnl);
    Attribute(xml, "redChnl", font.redChnl);
    Attribute(xml, "greenChnl", font.greenChnl);
    Attribute(xml, "blueChnl", font.blueChnl);
    xml += "/>\n  <pages>\n";
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        if (font.pageFiles[id].named) {
            xml += "    <page";
            Attribute(xml, "id", static_cast<int32_t>(id));
            Attribute(xml, "file", font.pageFiles[id].file);
            xml += "/>\n";
        }
    }
    xml += "  </pages>\n  <chars";
    Attribute(xml, "count", font.charsCount);
    xml += ">\n";
    for (const GlyphInfo& glyph : WrittenGlyphs(font)) {
        xml += "    <char";
        Attribute(xml, "id", glyph.id);
        Attribute(xml, "x", glyph.x);
        Attribute(xml, "y", glyph.y);
        Attribute(xml, "width", glyph.width);
        Attribute(xml, "height", glyph.height);
        Attribute(xml, "xoffset", glyph.xoffset);
        Attribute(xml, "yoffset", glyph.yoffset);
        Attribute(xml, "xadvance", glyph.xadvance);
        Attribute(xml, "page", glyph.page);
        Attribute(xml, "chnl", glyph.chnl);
        xml += "/>\n";
    }
    xml += "  </chars>\n  <kernings";
    Attribute(xml, "count", font.kerningsCount);
    xml += ">\n";
    for (const KerningPair& pair : font.kernings) {
        xml += "    <kerning";
        Attribute(xml, "first", pair.first);
        Attribute(xml, "second", pair.second);
        Attribute(xml, "amount", pair.amount);
        xml += "/>\n";
    }
    xml += "  </kernings>\n</font>\n";
    return xml;
}

bool BinaryDescriptorOf(const BitmapFont& font, std::string& bytes) {
    bytes = "BMF";
    bytes.push_back(3);

    uint8_t charset = 0;
    if (!IsQuoted(font.face) || !IsQuoted(font.charset)) {
        return false;
    }
    if (font.unicode == 0) {
        bool known = false;
        for (const CharsetNumber& entry : kCharsets) {
            if (entry.name == Unquoted(font.charset)) {
                charset = entry.number;
                known = true;
            }
        }
        if (!known) {
            return false;
        }
    } else if (font.charset != "\"\"") {
        return false;
    }
    std::vector<uint8_t> padding;
    std::vector<uint8_t> spacing;
    const int32_t flags[] = {font.smooth, font.unicode, font.italic, font.bold};
    for (const int32_t flag : flags) {
        if (flag != 0 && flag != 1) {
            return false;
        }
    }
    if (!FitsSigned16(font.size) || !FitsUnsigned(font.stretchH, 16) || !FitsUnsigned(font.aa, 8) ||
        !FitsUnsigned(font.outline, 8) || !ReadByteList(font.padding, 4, padding) ||
        !ReadByteList(font.spacing, 2, spacing)) {
        return false;
    }
    std::string info;
    AppendLittleEndian(info, static_cast<uint16_t>(font.size), 2);
    info.push_back(static_cast<char>(font.smooth << 7 | font.unicode << 6 | font.italic << 5 |
                                     font.bold << 4));
    info.push_back(static_cast<char>(charset));
    AppendLittleEndian(info, static_cast<uint32_t>(font.stretchH), 2);
    info.push_back(static_cast<char>(font.aa));
    info.append(padding.begin(), padding.end());
    info.append(spacing.begin(), spacing.end());
    info.push_back(static_cast<char>(font.outline));
    info += Unquoted(font.face);
    info.push_back('\0');
    AppendBlock(bytes, 1, info);

    const int32_t sizes[] = {font.lineHeight, font.base, font.scaleW, font.scaleH, font.pages};
    const int32_t channels[] = {font.alphaChnl, font.redChnl, font.greenChnl, font.blueChnl};
    std::string common;
    for (const int32_t value : sizes) {
        if (!FitsUnsigned(value, 16)) {
            return false;
        }
        AppendLittleEndian(common, static_cast<uint32_t>(value), 2);
    }
    if (font.packed != 0 && font.packed != 1) {
        return false;
    }
    common.push_back(static_cast<char>(font.packed));
    for (const int32_t value : channels) {
        if (!FitsUnsigned(value, 8)) {
            return false;
        }
        common.push_back(static_cast<char>(value));
    }
    AppendBlock(bytes, 2, common);

    std::string pages;
    for (const PageFile& page : font.pageFiles) {
        if (!page.named || page.file.find('\0') != std::string::npos) {
            return false;  // Binary page ids are the names' places: no gaps.
        }
        pages += page.file;
        pages.push_back('\0');
    }
    AppendBlock(bytes, 3, pages);

    std::string chars;
    for (const GlyphInfo& glyph : WrittenGlyphs(font)) {
        const int32_t positions[] = {glyph.x, glyph.y, glyph.width, glyph.height};
        const int32_t offsets[] = {glyph.xoffset, glyph.yoffset, glyph.xadvance};
        AppendLittleEndian(chars, static_cast<uint32_t>(glyph.id), 4);
        for (const int32_t value : positions) {
            if (!FitsUnsigned(value, 16)) {
                return false;
            }
            AppendLittleEndian(chars, static_cast<uint32_t>(value), 2);
        }
        for (const int32_t value : offsets) {
            if (!FitsSigned16(value)) {
                return false;
            }
            AppendLittleEndian(chars, static_cast<uint16_t>(value), 2);
        }
        if (!FitsUnsigned(glyph.page, 8) || !FitsUnsigned(glyph.chnl, 8)) {
            return false;
        }
        chars.push_back(static_cast<char>(glyph.page));
        chars.push_back(static_cast<char>(glyph.chnl));
    }
    AppendBlock(bytes, 4, chars);

    std::string kernings;
    for (const KerningPair& pair : font.kernings) {
        if (!FitsSigned16(pair.amount)) {
            return false;
        }
        AppendLittleEndian(kernings, static_cast<uint32_t>(pair.first), 4);
        AppendLittleEndian(kernings, static_cast<uint32_t>(pair.second), 4);
        AppendLittleEndian(kernings, static_cast<uint16_t>(pair.amount), 2);
    }
    AppendBlock(bytes, 5, kernings);
    return true;
}

std::string JsonDescriptorOf(const BitmapFont& font) {
    std::string json = "{\n  \"pages\": [";
    bool firstPage = true;
    for (const PageFile& page : font.pageFiles) {
        if (page.named) {
            json += firstPage ? "\n    " : ",\n    ";
            json += JsonString(page.file);
            firstPage = false;
        }
    }
    json += "\n  ],\n  \"chars\": [";
    const std::vector<GlyphInfo> glyphs = WrittenGlyphs(font);
    for (size_t index = 0; index < glyphs.size(); ++index) {
        const GlyphInfo& glyph = glyphs[index];
        json += index == 0 ? "\n    {" : ",\n    {";
        Member(json, "id", glyph.id, true);
        Member(json, "index", static_cast<int32_t>(index));
        if (const std::string character = Utf8Of(glyph.id); !character.empty()) {
            Member(json, "char", JsonString(character));
        }
        Member(json, "width", glyph.width);
        Member(json, "height", glyph.height);
        Member(json, "xoffset", glyph.xoffset);
        Member(json, "yoffset", glyph.yoffset);
        Member(json, "xadvance", glyph.xadvance);
        Member(json, "chnl", glyph.chnl);
        Member(json, "x", glyph.x);
        Member(json, "y", glyph.y);
        Member(json, "page", glyph.page);
        json += "}";
    }
    json += "\n  ],\n  \"info\": {";
    Member(json, "face", JsonString(Unquoted(font.face)), true);
    Member(json, "size", font.size);
    Member(json, "bold", font.bold);
    Member(json, "italic", font.italic);
    Member(json, "charset", JsonString(Unquoted(font.charset)));
    Member(json, "unicode", font.unicode);
    Member(json, "stretchH", font.stretchH);
    Member(json, "smooth", font.smooth);
    Member(json, "aa", font.aa);
    Member(json, "padding", JsonNumberList(font.padding));
    Member(json, "spacing", JsonNumberList(font.spacing));
    Member(json, "outline", font.outline);
    json += "},\n  \"common\": {";
    Member(json, "lineHeight", font.lineHeight, true);
    Member(json, "base", font.base);
    Member(json, "scaleW", font.scaleW);
    Member(json, "scaleH", font.scaleH);
    Member(json, "pages", font.pages);
    Member(json, "packed", font.packed);
    Member(json, "alphaChnl", font.alphaChnl);
    Member(json, "redChnl", font.redChnl);
    Member(json, "greenChnl", font.greenChnl);
    Member(json, "blueChnl", font.blueChnl);
    json += "},\n";
    if (!font.fieldType.empty() || font.distanceRange != 0) {
        json += "  \"distanceField\": {";
        Member(json, "fieldType", JsonString(font.fieldType), true);
        Member(json, "distanceRange", font.distanceRange);
        json += "},\n";
    }
    json += "  \"kernings\": [";
    for (size_t index = 0; index < font.kernings.size(); ++index) {
        const KerningPair& pair = font.kernings[index];
        json += index == 0 ? "\n    {" : ",\n    {";
        Member(json, "first", pair.first, true);
        Member(json, "second", pair.second);
        Member(json, "amount", pair.amount);
        json += "}";
    }
    json += "\n  ]\n}\n";
    return json;
}
