// The descriptor in the XML and the binary form, beside the text form of BakeOutput.cpp: the
// same font, the same fields, so that glyphview reports all three the same.

#include <cstdint>
#include <string>
#include <string_view>

#include "GlyphBake.h"

namespace {

// Whether the text is UTF-8 that XML 1.0 can carry: no bytes that are not UTF-8, no control
// characters but tab, LF and CR (which are written as character references), and neither
// U+FFFE nor U+FFFF.
bool IsXmlText(std::string_view text) {
    size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') {
                return false;
            }
            ++index;
            continue;
        }
        size_t length = 0;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - index < length) {
            return false;
        }
        for (size_t part = 1; part < length; ++part) {
            const auto next = static_cast<unsigned char>(text[index + part]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (codePoint < smallest || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint > 0x10FFFF || codePoint == 0xFFFE || codePoint == 0xFFFF) {
            return false;
        }
        index += length;
    }
    return true;
}

// Attribute text: the characters XML gives a meaning, and those that it would turn into
// spaces, as references.
std::string XmlEscaped(std::string_view text) {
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
            case '\t':
                escaped += "&#9;";
                break;
            case '\n':
                escaped += "&#10;";
                break;
            case '\r':
                escaped += "&#13;";
                break;
            default:
                escaped += byte;
        }
    }
    return escaped;
}

void AppendAttribute(std::string& xml, const char* name, std::string_view value) {
    xml += ' ';
    xml += name;
    xml += "=\"";
    xml += XmlEscaped(value);
    xml += '"';
}

void AppendAttribute(std::string& xml, const char* name, int32_t value) {
    AppendAttribute(xml, name, std::to_string(value));
}

// Appends a 16-bit field; false when the value does not fit it.
bool AppendUnsigned16(std::string& bytes, int32_t value) {
    if (value < 0 || value > 0xFFFF) {
        return false;
    }
    AppendLittleEndian(bytes, static_cast<uint32_t>(value), 2);
    return true;
}

bool AppendSigned16(std::string& bytes, int32_t value) {
    if (value < -32768 || value > 32767) {
        return false;
    }
    AppendLittleEndian(bytes, static_cast<uint16_t>(value), 2);
    return true;
}

void AppendBlock(std::string& bytes, uint8_t type, const std::string& content) {
    bytes.push_back(static_cast<char>(type));
    AppendLittleEndian(bytes, static_cast<uint32_t>(content.size()), 4);
    bytes += content;
}

std::string MetricsError(const char* what) {
    return std::string("the font's ") + what + " do not fit the binary descriptor's fields";
}

}  // namespace

bool FormatDescriptorXml(const BakedFont& font, std::string& xml, std::string& error) {
    const std::vector<std::string> pageFiles = PageFileNames(font);
    for (const std::string& pageFile : pageFiles) {
        if (!IsXmlText(font.face) || !IsXmlText(pageFile)) {
            error = "the face name \"" + font.face + "\" or the page name \"" + pageFile +
                    "\" holds bytes that an XML descriptor cannot carry";
            return false;
        }
    }
    const PageChannels channels = ChannelsOf(font);
    const std::string padding = std::to_string(font.padding);
    const std::string spacing = std::to_string(font.spacing);
    xml = "<?xml version=\"1.0\"?>\n<font>\n  <info";
    AppendAttribute(xml, "face", font.face);
    AppendAttribute(xml, "size", font.size);
    AppendAttribute(xml, "bold", font.bold);
    AppendAttribute(xml, "italic", font.italic);
    AppendAttribute(xml, "charset", "");
    AppendAttribute(xml, "unicode", 1);
    AppendAttribute(xml, "stretchH", 100);
    AppendAttribute(xml, "smooth", 1);
    AppendAttribute(xml, "aa", 1);
    AppendAttribute(xml, "padding", padding + "," + padding + "," + padding + "," + padding);
    AppendAttribute(xml, "spacing", spacing + "," + spacing);
    AppendAttribute(xml, "outline", 0);
    xml += "/>\n  <common";
    AppendAttribute(xml, "lineHeight", font.lineHeight);
    AppendAttribute(xml, "base", font.base);
    AppendAttribute(xml, "scaleW", font.scaleW);
    AppendAttribute(xml, "scaleH", font.scaleH);
    AppendAttribute(xml, "pages", static_cast<int32_t>(pageFiles.size()));
    AppendAttribute(xml, "packed", 0);
    AppendAttribute(xml, "alphaChnl", channels.alpha);
    AppendAttribute(xml, "redChnl", channels.red);
    AppendAttribute(xml, "greenChnl", channels.green);
    AppendAttribute(xml, "blueChnl", channels.blue);
    xml += "/>\n";
    if (font.distanceRange > 0) {
        xml += "  <distanceField";
        AppendAttribute(xml, "fieldType", "sdf");
        AppendAttribute(xml, "distanceRange", font.distanceRange);
        xml += "/>\n";
    }
    xml += "  <pages>\n";
    for (size_t page = 0; page < pageFiles.size(); ++page) {
        xml += "    <page";
        AppendAttribute(xml, "id", static_cast<int32_t>(page));
        AppendAttribute(xml, "file", pageFiles[page]);
        xml += " />\n";
    }
    xml += "  </pages>\n  <chars";
    AppendAttribute(xml, "count", static_cast<int32_t>(font.glyphs.size()));
    xml += ">\n";
    for (const BakedGlyph& glyph : font.glyphs) {
        xml += "    <char";
        AppendAttribute(xml, "id", glyph.id);
        AppendAttribute(xml, "x", glyph.x);
        AppendAttribute(xml, "y", glyph.y);
        AppendAttribute(xml, "width", glyph.width);
        AppendAttribute(xml, "height", glyph.height);
        AppendAttribute(xml, "xoffset", glyph.xoffset);
        AppendAttribute(xml, "yoffset", glyph.yoffset);
        AppendAttribute(xml, "xadvance", glyph.xadvance);
        AppendAttribute(xml, "page", glyph.page);
        AppendAttribute(xml, "chnl", 15);
        xml += " />\n";
    }
    xml += "  </chars>\n  <kernings";
    AppendAttribute(xml, "count", static_cast<int32_t>(font.kernings.size()));
    xml += ">\n";
    for (const BakedKerning& pair : font.kernings) {
        xml += "    <kerning";
        AppendAttribute(xml, "first", pair.first);
        AppendAttribute(xml, "second", pair.second);
        AppendAttribute(xml, "amount", pair.amount);
        xml += " />\n";
    }
    xml += "  </kernings>\n</font>\n";
    return true;
}

bool FormatDescriptorBinary(const BakedFont& font, std::string& bytes, std::string& error) {
    bytes = "BMF";
    bytes.push_back(3);  // Version 3.

    // info: fontSize, bitField (smooth 0x80, unicode 0x40, italic 0x20, bold 0x10, numbered
    // from the top as BMFont's table numbers them), charSet, stretchH, aa, padding up, right,
    // down, left, spacing horizontal, vertical, outline, then the zero-terminated name.
    std::string info;
    if (!AppendSigned16(info, font.size)) {
        error = MetricsError("size");
        return false;
    }
    info.push_back(static_cast<char>(0x80 | 0x40 | (font.italic != 0 ? 0x20 : 0) |
                                     (font.bold != 0 ? 0x10 : 0)));
    info.push_back(0);  // The character set has no meaning with unicode set.
    AppendLittleEndian(info, 100, 2);
    info.push_back(1);
    for (int side = 0; side < 4; ++side) {
        info.push_back(static_cast<char>(font.padding));  // At most kBakeMaxPadding.
    }
    info.push_back(static_cast<char>(font.spacing));  // At most kBakeMaxSpacing.
    info.push_back(static_cast<char>(font.spacing));
    info.push_back(0);
    if (font.face.find('\0') != std::string::npos) {
        error = "the face name holds a zero byte, which ends a name in the binary descriptor";
        return false;
    }
    info += font.face;
    info.push_back('\0');
    AppendBlock(bytes, 1, info);

    // common: lineHeight, base, scaleW, scaleH, pages, bitField (packed 0x01), then the alpha,
    // red, green and blue channels.
    std::string common;
    if (!AppendUnsigned16(common, font.lineHeight) || !AppendUnsigned16(common, font.base) ||
        !AppendUnsigned16(common, font.scaleW) || !AppendUnsigned16(common, font.scaleH)) {
        error = MetricsError("line height, base or page size");
        return false;
    }
    const std::vector<std::string> pageFiles = PageFileNames(font);
    AppendLittleEndian(common, static_cast<uint32_t>(pageFiles.size()), 2);
    const PageChannels channels = ChannelsOf(font);
    common.push_back(0);  // Not packed.
    for (const int32_t channel : {channels.alpha, channels.red, channels.green, channels.blue}) {
        common.push_back(static_cast<char>(channel));
    }
    AppendBlock(bytes, 2, common);

    std::string pages;
    for (const std::string& pageFile : pageFiles) {
        pages += pageFile;
        pages.push_back('\0');
    }
    AppendBlock(bytes, 3, pages);

    // chars: id (32 bits), x, y, width, height (16 bits), xoffset, yoffset, xadvance (16 bits,
    // signed), page, chnl; 20 bytes each.
    std::string chars;
    for (const BakedGlyph& glyph : font.glyphs) {
        AppendLittleEndian(chars, static_cast<uint32_t>(glyph.id), 4);
        if (!AppendUnsigned16(chars, glyph.x) || !AppendUnsigned16(chars, glyph.y) ||
            !AppendUnsigned16(chars, glyph.width) || !AppendUnsigned16(chars, glyph.height) ||
            !AppendSigned16(chars, glyph.xoffset) || !AppendSigned16(chars, glyph.yoffset) ||
            !AppendSigned16(chars, glyph.xadvance)) {
            error = MetricsError("glyph metrics");
            return false;
        }
        chars.push_back(static_cast<char>(glyph.page));  // Below kBakeMaxPages, 256.
        chars.push_back(15);
    }
    AppendBlock(bytes, 4, chars);

    // kerning pairs: first, second (32 bits), amount (16 bits, signed); 10 bytes each.
    std::string kernings;
    for (const BakedKerning& pair : font.kernings) {
        AppendLittleEndian(kernings, static_cast<uint32_t>(pair.first), 4);
        AppendLittleEndian(kernings, static_cast<uint32_t>(pair.second), 4);
        if (!AppendSigned16(kernings, pair.amount)) {
            error = MetricsError("kerning amounts");
            return false;
        }
    }
    AppendBlock(bytes, 5, kernings);
    return true;
}

bool FormatDescriptorAs(const BakedFont& font, BakeFormat format, std::string& bytes,
                        std::string& error) {
    switch (format) {
        case BakeFormat::kXml:
            return FormatDescriptorXml(font, bytes, error);
        case BakeFormat::kBinary:
            return FormatDescriptorBinary(font, bytes, error);
        case BakeFormat::kText:
            break;
    }
    bytes = FormatDescriptor(font);
    return true;
}
