/*
 * Turns a BitmapFont held in memory into the bytes of an XML, binary or JSON descriptor. XML and
 * binary are handed to WriteDescriptor, while the JSON text is put together here by appending to
 * one string. For JSON, the helpers first render each value as finished JSON text, and Member then
 * appends it with its name and separator. The font is only read and nothing is kept between calls.
 */
#include "DescriptorFormWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"

namespace {

// The glyph table entries a descriptor has to name for the table to read back the same.
std::vector<GlyphInfo> WrittenGlyphs(const BitmapFont& font) {
    std::vector<GlyphInfo> written;
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        // The last entry is kept even when it equals a default GlyphInfo, so a table that is not
        // empty never gives an empty list.
        if (font.glyphs[index] != GlyphInfo{} || index + 1 == font.glyphs.size()) {
            written.push_back(font.glyphs[index]);
        }
    }
    return written;
}

bool IsQuoted(std::string_view text) {
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Strips one pair of quotes at most. The result is a view into the caller's text and must not
// outlive it.
std::string_view Unquoted(std::string_view text) {
    return IsQuoted(text) ? text.substr(1, text.size() - 2) : text;
}

// A JSON string of the bytes: the quote, the backslash and the control characters escaped,
// every other byte as it is (the texts are UTF-8).
std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char byte : text) {
        // char may be signed: without the cast, UTF-8 bytes from 0x80 up would be negative and
        // pass the control character test below.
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

// The value goes in as it stands, so it must already be valid JSON: strings pass through
// JsonString first. Set first for the opening member of an object, or a comma would follow the
// brace.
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
    // The text never changes, so this condition only makes an empty list give "[]"; otherwise the
    // loop ends at the break.
    while (!text.empty()) {
        const size_t comma = text.find(',', start);
        // For the last piece comma is npos, and substr clamps the huge count to the end of the
        // text. "0,1,2,3" gives [0, 1, 2, 3].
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
    // Negative ids, control characters, surrogates and values past 0x10FFFF give no character.
    if (id < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return bytes;
    }
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | code >> 6);
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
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
    return WriteDescriptor(font, DescriptorForm::kXml).bytes;
}

// bytes is replaced whatever the result, so check the result before using them.
bool BinaryDescriptorOf(const BitmapFont& font, std::string& bytes) {
    DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kBinary);
    bytes = std::move(writing.bytes);
    return writing.written;
}

// The order of the sections matters to tests that cut or damage this text: pages and chars come
// before info and common, and kernings come last, so a fault after chars leaves no header read.
std::string JsonDescriptorOf(const BitmapFont& font) {
    std::string json = "{\n  \"pages\": [";
    // A flag rather than the index decides the comma, because pages without a name are skipped.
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
        // This is the position among the written glyphs, not the id: ids 0, 2 and 65 get 0, 1 and
        // 2.
        Member(json, "index", static_cast<int32_t>(index));
        // Glyphs whose id has no printable form, such as id 0, go without this member.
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
    // JsonString adds its own quotes, so a stored pair has to go first or it would be escaped into
    // the name.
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
    // Either value being set writes both members; a font with neither has no such section.
    if (!font.fieldType.empty() || font.distanceRange != 0) {
        json += "  \"distanceField\": {";
        Member(json, "fieldType", JsonString(font.fieldType), true);
        Member(json, "distanceRange", font.distanceRange);
        json += "},\n";
    }
    // This array is written even without pairs, so the comma that ends the section before it is
    // always followed by a member.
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
