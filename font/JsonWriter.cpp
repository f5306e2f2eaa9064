// The JSON form's writer, in the layout the web's bakers and readers share: pages (the file
// names, ids 0, 1, 2, ...), chars, kernings, info (padding and spacing as arrays of numbers),
// common and distanceField, one glyph or pair a line. Strings are UTF-8 with JSON's escapes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FormWriters.h"
#include "RecordStore.h"

namespace font_internal {
namespace {

// Appends the text as a JSON string. Bytes that are no UTF-8 are a problem of the field, each
// written as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text, std::string_view field,
                      ProblemPlace place, ProblemLog& log) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    bool notUtf8 = false;
    out += '"';
    size_t index = 0;
    while (index < text.size()) {
        uint32_t codePoint = 0;
        const size_t length = Utf8Sequence(text.substr(index), codePoint);
        if (length == 0) {
            notUtf8 = true;
            out += kReplacementCharacter;
            ++index;
            continue;
        }
        switch (codePoint) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (codePoint < 0x20) {
                    out += "\\u00";
                    out += kHexDigits[codePoint >> 4];
                    out += kHexDigits[codePoint & 0x0F];
                } else {
                    out.append(text.substr(index, length));
                }
        }
        index += length;
    }
    out += '"';
    if (notUtf8) {
        NoteProblem(log, field, place, ShownText(text),
                    "holds bytes that are not UTF-8, which JSON strings are",
                    "each written as U+FFFD");
    }
}

void AppendKey(std::string& out, std::string_view key, bool first) {
    out += first ? "\"" : ", \"";
    out += key;
    out += "\": ";
}

void AppendMember(std::string& out, std::string_view key, int32_t value, bool first = false) {
    AppendKey(out, key, first);
    AppendNumber(out, value);
}

void AppendMember(std::string& out, std::string_view key, std::string_view value, ProblemLog& log) {
    AppendKey(out, key, false);
    AppendJsonString(out, value, key, {}, log);
}

// Padding and spacing are arrays of count numbers, which the reader joins again with commas
// in decimal; an empty text is left out, as a document without the key leaves it. Other texts
// are a problem; the numbers their items read as are written instead (0 for a missing one).
void AppendNumberList(std::string& out, std::string_view key, std::string_view text, size_t count,
                      ProblemLog& log) {
    if (text.empty()) {
        return;
    }
    bool exact = false;
    const std::vector<int32_t> values = NumberList(text, count, INT32_MIN, INT32_MAX, exact);
    if (!exact) {
        NoteProblem(log, key, {}, ShownText(text),
                    "is not " + std::to_string(count) +
                        " whole numbers in decimal, separated by commas, which the JSON form "
                        "holds as an array",
                    "the numbers its items read as written");
    }
    AppendKey(out, key, false);
    out += '[';
    for (size_t index = 0; index < count; ++index) {
        out += index == 0 ? "" : ", ";
        AppendNumber(out, values[index]);
    }
    out += ']';
}

// Appends the record's fields of the key table as an object's members, in the table's order,
// which is BMFont's.
template <typename Record, size_t kCount>
void AppendObject(std::string& out, const IntegerKey<Record> (&keys)[kCount],
                  const Record& record) {
    out += '{';
    for (const IntegerKey<Record>& key : keys) {
        AppendMember(out, key.name, record.*key.field, &key == keys);
    }
    out += '}';
}

}  // namespace

void WriteJsonForm(const BitmapFont& font, ProblemLog& log, std::string& out) {
    out += "{\n  \"pages\": [";
    const std::vector<PageRecord> files = PagesInOrder(font, log, "JSON");
    for (const PageRecord& page : files) {
        out += page.id == 0 ? "" : ", ";
        AppendJsonString(out, page.file, page.id == files.back().id ? "pageFile" : "pageFiles",
                         PagePlace(page.id), log);
    }
    out += "],\n  \"chars\": [";
    bool firstRecord = true;
    const int64_t charRecords = ForEachWrittenGlyph(font, log, [&](const GlyphInfo& glyph, size_t) {
        out += firstRecord ? "\n    {" : ",\n    {";
        firstRecord = false;
        AppendMember(out, "id", glyph.id, true);
        AppendMember(out, "x", glyph.x);
        AppendMember(out, "y", glyph.y);
        AppendMember(out, "width", glyph.width);
        AppendMember(out, "height", glyph.height);
        AppendMember(out, "xoffset", glyph.xoffset);
        AppendMember(out, "yoffset", glyph.yoffset);
        AppendMember(out, "xadvance", glyph.xadvance);
        AppendMember(out, "page", glyph.page);
        AppendMember(out, "chnl", glyph.chnl);
        out += '}';
    });
    out += charRecords == 0 ? "],\n  \"kernings\": [" : "\n  ],\n  \"kernings\": [";
    for (size_t index = 0; index < font.kernings.size(); ++index) {
        out += index == 0 ? "\n    " : ",\n    ";
        AppendObject(out, kKerningKeys, font.kernings[index]);
    }
    out += font.kernings.empty() ? "],\n" : "\n  ],\n";
    // The reader puts face and charset in double quotes, as the text form holds them.
    out += "  \"info\": {";
    AppendKey(out, "face", true);
    AppendJsonString(out, Unquoted(font.face), "face", {}, log);
    AppendMember(out, "size", font.size);
    AppendMember(out, "bold", font.bold);
    AppendMember(out, "italic", font.italic);
    AppendMember(out, "charset", Unquoted(font.charset), log);
    AppendMember(out, "unicode", font.unicode);
    AppendMember(out, "stretchH", font.stretchH);
    AppendMember(out, "smooth", font.smooth);
    AppendMember(out, "aa", font.aa);
    AppendNumberList(out, "padding", font.padding, 4, log);
    AppendNumberList(out, "spacing", font.spacing, 2, log);
    AppendMember(out, "outline", font.outline);
    out += "},\n  \"common\": ";
    AppendObject(out, kCommonKeys, font);
    if (HasDistanceField(font)) {
        out += ",\n  \"distanceField\": {";
        AppendKey(out, "fieldType", true);
        AppendJsonString(out, font.fieldType, "fieldType", {}, log);
        AppendMember(out, "distanceRange", font.distanceRange);
        out += '}';
    }
    out += "\n}\n";
    CheckRecordCounts(font, charRecords, static_cast<int64_t>(files.size()), log);
}

}  // namespace font_internal
