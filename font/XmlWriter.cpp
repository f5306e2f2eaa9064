// The XML form's writer: the document BMFont writes, a font element holding info, common, pages,
// chars and kernings, one element a line. Attribute values are UTF-8 text that XML 1.0 can
// carry, with the characters XML gives a meaning, and those it would turn into spaces, written
// as references.

#include <string>
#include <string_view>

#include "FormWriters.h"
#include "RecordStore.h"

namespace font_internal {
namespace {

// Whether XML 1.0 holds the character at all, as text or as a reference: no control
// characters but tab, LF and CR, and neither U+FFFE nor U+FFFF.
bool IsXmlCharacter(uint32_t codePoint) {
    if (codePoint < 0x20) {
        return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
    }
    return codePoint != 0xFFFE && codePoint != 0xFFFF;
}

// Appends the text as an attribute value's characters. Bytes that are no UTF-8, and characters
// that XML cannot hold, are problems of the field, each written as U+FFFD.
void AppendXmlText(std::string& out, std::string_view text, std::string_view field,
                   ProblemPlace place, ProblemLog& log) {
    bool notUtf8 = false;
    bool notXml = false;
    size_t index = 0;
    while (index < text.size()) {
        uint32_t codePoint = 0;
        const size_t length = Utf8Sequence(text.substr(index), codePoint);
        if (length == 0 || !IsXmlCharacter(codePoint)) {
            (length == 0 ? notUtf8 : notXml) = true;
            out += kReplacementCharacter;
            index += length == 0 ? 1 : length;
            continue;
        }
        switch (codePoint) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out.append(text.substr(index, length));
        }
        index += length;
    }
    if (notUtf8) {
        NoteProblem(log, field, place, ShownText(text),
                    "holds bytes that are not UTF-8, which the XML form is read as",
                    "each written as U+FFFD");
    }
    if (notXml) {
        NoteProblem(log, field, place, ShownText(text),
                    "holds a character that XML cannot hold (a control character other than tab, "
                    "line feed and carriage return, or U+FFFE or U+FFFF)",
                    "each written as U+FFFD");
    }
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value,
                     ProblemLog& log, ProblemPlace place = {}, std::string_view field = {}) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendXmlText(out, value, field.empty() ? name : field, place, log);
    out += '"';
}

void AppendAttribute(std::string& out, std::string_view name, int32_t value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendNumber(out, value);
    out += '"';
}

// Appends the record's fields of the key table as attributes, in the table's order, which is
// BMFont's.
template <typename Record, size_t kCount>
void AppendAttributes(std::string& out, const IntegerKey<Record> (&keys)[kCount],
                      const Record& record) {
    for (const IntegerKey<Record>& key : keys) {
        AppendAttribute(out, key.name, record.*key.field);
    }
}

}  // namespace

void WriteXmlForm(const BitmapFont& font, ProblemLog& log, std::string& out) {
    out += "<?xml version=\"1.0\"?>\n<font>\n  <info";
    // The reader puts face and charset in double quotes, as the text form holds them.
    AppendAttribute(out, "face", Unquoted(font.face), log);
    AppendAttribute(out, "size", font.size);
    AppendAttribute(out, "bold", font.bold);
    AppendAttribute(out, "italic", font.italic);
    AppendAttribute(out, "charset", Unquoted(font.charset), log);
    AppendAttribute(out, "unicode", font.unicode);
    AppendAttribute(out, "stretchH", font.stretchH);
    AppendAttribute(out, "smooth", font.smooth);
    AppendAttribute(out, "aa", font.aa);
    AppendAttribute(out, "padding", font.padding, log);
    AppendAttribute(out, "spacing", font.spacing, log);
    AppendAttribute(out, "outline", font.outline);
    out += "/>\n  <common";
    AppendAttributes(out, kCommonKeys, font);
    out += "/>\n";
    if (HasDistanceField(font)) {
        out += "  <distanceField";
        AppendAttribute(out, "fieldType", font.fieldType, log);
        AppendAttribute(out, "distanceRange", font.distanceRange);
        out += "/>\n";
    }
    out += "  <pages>\n";
    const std::vector<PageRecord> pages = PagesById(font, log);
    for (size_t index = 0; index < pages.size(); ++index) {
        // The last record is the page read last, whose name pageFile holds.
        const std::string_view field = index + 1 == pages.size() ? "pageFile" : "pageFiles";
        out += "    <page";
        AppendAttribute(out, "id", pages[index].id);
        AppendAttribute(out, "file", pages[index].file, log, PagePlace(pages[index].id), field);
        out += " />\n";
    }
    out += "  </pages>\n  <chars";
    AppendAttribute(out, "count", font.charsCount);
    out += ">\n";
    const int64_t charRecords =
        ForEachWrittenGlyph(font, log, [&out](const GlyphInfo& glyph, size_t) {
            out += "    <char";
            AppendAttributes(out, kCharKeys, glyph);
            out += " />\n";
        });
    out += "  </chars>\n  <kernings";
    AppendAttribute(out, "count", font.kerningsCount);
    out += ">\n";
    for (const KerningPair& pair : font.kernings) {
        out += "    <kerning";
        AppendAttributes(out, kKerningKeys, pair);
        out += " />\n";
    }
    out += "  </kernings>\n</font>\n";
    CheckRecordCounts(font, charRecords, static_cast<int64_t>(pages.size()), log);
}

}  // namespace font_internal
