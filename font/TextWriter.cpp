// The text form's writer: BMFont's lines and keys in its order, one space between fields, LF
// line ends. Numbers always read back; a text value reads back only where the reader's
// splitting leaves it whole, so each is checked against the rules the reader splits by.

#include <algorithm>
#include <string>
#include <string_view>

#include "FormWriters.h"
#include "RecordStore.h"

namespace font_internal {
namespace {

void AppendField(std::string& out, std::string_view key, int32_t value) {
    out += ' ';
    out += key;
    out += '=';
    AppendNumber(out, value);
}

// Appends the record's fields of the key table, in the table's order, which is BMFont's.
template <typename Record, size_t kCount>
void AppendFields(std::string& out, const IntegerKey<Record> (&keys)[kCount],
                  const Record& record) {
    for (const IntegerKey<Record>& key : keys) {
        AppendField(out, key.name, record.*key.field);
    }
}

std::string Without(std::string_view text, char byte) {
    std::string kept(text);
    kept.erase(std::remove(kept.begin(), kept.end(), byte), kept.end());
    return kept;
}

// Whether a space or "=" stands outside double quotes, where it would end the field or its
// value.
bool HasSeparatorOutsideQuotes(std::string_view text) {
    bool inQuotes = false;
    for (const char byte : text) {
        if (byte == '"') {
            inQuotes = !inQuotes;
        } else if ((byte == ' ' || byte == '=') && !inQuotes) {
            return true;
        }
    }
    return false;
}

void NoteLineFeed(ProblemLog& log, std::string_view field, ProblemPlace place,
                  std::string_view value) {
    NoteProblem(log, field, place, ShownText(value),
                "holds a line feed, which ends a line of the text form", "line feeds left out");
}

// A value as a field holds it, key=value, with more fields after it: no line feed, which ends
// the line; double quotes even in number, or the quote left open would join the fields after
// it; no space or "=" outside them, which would end the field or its value. What breaks one of
// these is written without it (quoted, for a separator).
std::string HeldValue(std::string_view field, std::string_view value, ProblemLog& log) {
    std::string kept(value);
    if (kept.find('\n') != std::string::npos) {
        NoteLineFeed(log, field, {}, value);
        kept = Without(kept, '\n');
    }
    if (std::count(kept.begin(), kept.end(), '"') % 2 != 0) {
        NoteProblem(log, field, {}, ShownText(value),
                    "holds an odd number of double quotes, which would join the text form's "
                    "fields after it",
                    "double quotes left out");
        kept = Without(kept, '"');
    }
    if (HasSeparatorOutsideQuotes(kept)) {
        NoteProblem(log, field, {}, ShownText(value),
                    "holds a space or = outside double quotes, which ends a field of the text "
                    "form",
                    "written in double quotes, without any of its own");
        kept = QuotedText(Without(kept, '"'));
    }
    return kept;
}

void AppendTextField(std::string& out, std::string_view key, std::string_view value,
                     ProblemLog& log) {
    out += ' ';
    out += key;
    out += '=';
    out += HeldValue(key, value, log);
}

// The distance field's type loses a double quote at each end when it is read, so a type that
// needs quotes (a space or "=") is written in them where it holds none of its own.
std::string HeldFieldType(std::string_view type, ProblemLog& log) {
    std::string kept(type);
    if (kept.find('\n') != std::string::npos) {
        NoteLineFeed(log, "fieldType", {}, type);
        kept = Without(kept, '\n');
    }
    if (!kept.empty() && (kept.front() == '"' || kept.back() == '"')) {
        NoteProblem(log, "fieldType", {}, ShownText(type),
                    "starts or ends with a double quote, which the text form's reader takes off",
                    "double quotes left out");
        kept = Without(kept, '"');
    }
    if (kept.find('"') == std::string::npos) {
        return HasSeparatorOutsideQuotes(kept) ? QuotedText(kept) : kept;
    }
    return HeldValue("fieldType", kept, log);
}

// A page line's file is its last field, written in double quotes: a line feed would end the
// line, and a space after an odd number of the name's own quotes would end the field.
std::string HeldPageFile(std::string_view field, std::string_view file, int32_t id,
                         ProblemLog& log) {
    std::string kept(file);
    if (kept.find('\n') != std::string::npos) {
        NoteLineFeed(log, field, PagePlace(id), file);
        kept = Without(kept, '\n');
    }
    bool afterOddQuotes = false;
    for (const char byte : kept) {
        if (byte == '"') {
            afterOddQuotes = !afterOddQuotes;
        } else if (byte == ' ' && afterOddQuotes) {
            NoteProblem(log, field, PagePlace(id), ShownText(file),
                        "holds a space after an odd number of double quotes, which ends the "
                        "text form's page field",
                        "double quotes left out");
            return Without(kept, '"');
        }
    }
    return kept;
}

}  // namespace

void WriteTextForm(const BitmapFont& font, ProblemLog& log, std::string& out) {
    out += "info";
    AppendTextField(out, "face", font.face, log);
    AppendField(out, "size", font.size);
    AppendField(out, "bold", font.bold);
    AppendField(out, "italic", font.italic);
    AppendTextField(out, "charset", font.charset, log);
    AppendField(out, "unicode", font.unicode);
    AppendField(out, "stretchH", font.stretchH);
    AppendField(out, "smooth", font.smooth);
    AppendField(out, "aa", font.aa);
    AppendTextField(out, "padding", font.padding, log);
    AppendTextField(out, "spacing", font.spacing, log);
    AppendField(out, "outline", font.outline);
    out += "\ncommon";
    AppendFields(out, kCommonKeys, font);
    out += '\n';
    if (HasDistanceField(font)) {
        out += "distanceField fieldType=";
        out += HeldFieldType(font.fieldType, log);
        AppendField(out, "distanceRange", font.distanceRange);
        out += '\n';
    }
    const std::vector<PageRecord> pages = PagesById(font, log);
    for (size_t index = 0; index < pages.size(); ++index) {
        // The last record is the page read last, whose name pageFile holds.
        const std::string_view field = index + 1 == pages.size() ? "pageFile" : "pageFiles";
        out += "page";
        AppendField(out, "id", pages[index].id);
        out += " file=\"";
        out += HeldPageFile(field, pages[index].file, pages[index].id, log);
        out += "\"\n";
    }
    out += "chars";
    AppendField(out, "count", font.charsCount);
    out += '\n';
    const int64_t charRecords =
        ForEachWrittenGlyph(font, log, [&out](const GlyphInfo& glyph, size_t) {
            out += "char";
            AppendFields(out, kCharKeys, glyph);
            out += '\n';
        });
    out += "kernings";
    AppendField(out, "count", font.kerningsCount);
    out += '\n';
    for (const KerningPair& pair : font.kernings) {
        out += "kerning";
        AppendFields(out, kKerningKeys, pair);
        out += '\n';
    }
    CheckRecordCounts(font, charRecords, static_cast<int64_t>(pages.size()), log);
}

}  // namespace font_internal
