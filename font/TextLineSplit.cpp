#include "TextLineSplit.h"

#include <algorithm>
#include <vector>

#include "RecordStore.h"
#include "TextFastPath.h"

namespace {

// Hands the piece to the line as its keyword, or as its next field.
void AddPiece(TextLine& line, TextField& field, std::vector<TextField>& fields) {
    if (line.keywordPiece.data() == nullptr) {
        line.keywordPiece = field.piece;
        line.keyword = font_internal::ClassifyKeyword(field.piece);
    } else {
        fields.push_back(field);
    }
}

// Whether the text from at on holds the keys of the table in its order, each once as
// key=NUMBER (digits after a minus sign at most), apart by spaces: a record line as BMFont writes
// it, in which a reader tolerates nothing. One look at each byte, as nearly every line of a large
// font is one.
template <typename Record, size_t kKeyCount>
bool HoldsPlainFields(std::string_view text, size_t at,
                      const font_internal::IntegerKey<Record> (&keys)[kKeyCount]) {
    const size_t size = text.size();
    for (size_t key = 0;; ++key) {
        while (at < size && text[at] == ' ') {
            ++at;
        }
        if (at == size) {
            return true;
        }
        const std::string_view name = keys[key < kKeyCount ? key : 0].name;
        if (key == kKeyCount || size - at <= name.size() ||
            text.compare(at, name.size(), name) != 0 || text[at + name.size()] != '=') {
            return false;
        }
        at += name.size() + 1;
        at += at < size && text[at] == '-' ? 1 : 0;
        const size_t digits = at;
        while (at < size && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == digits || (at < size && text[at] != ' ')) {
            return false;
        }
    }
}

// Whether the line is a plain char or kerning line (HoldsPlainFields) shorter than the reader's
// fast path takes, most lines of a large font; its keyword is then set, and no field is split.
bool IsPlainRecordLine(TextLine& line) {
    const std::string_view text = line.text;
    if (text.size() >= font_internal::kShortLine) {
        return false;
    }
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    size_t end = start;
    while (end < text.size() && text[end] != ' ') {
        ++end;
    }
    const std::string_view keyword = text.substr(start, end - start);
    bool plain = false;
    if (keyword == "kerning") {
        plain = HoldsPlainFields(text, end, font_internal::kKerningKeys);
    } else if (keyword == "char") {
        plain = HoldsPlainFields(text, end, font_internal::kCharKeys);
    }
    if (plain) {
        line.keywordPiece = keyword;
        line.keyword = font_internal::ClassifyKeyword(keyword);
        line.plain = true;
    }
    return plain;
}

using font_internal::kMaskWords;
using font_internal::NextBit;

// Splits a short line without quotes or tabs, nearly every line of a large font, by the bit
// masks of its spaces and "=" signs that the reader's fast path makes 16 bytes at a time; false
// for any other line.
bool SplitPlainLine(TextLine& line, std::vector<TextField>& fields, bool splitEveryLine) {
    if (!splitEveryLine && IsPlainRecordLine(line)) {
        return true;
    }
    const std::string_view text = line.text;
    font_internal::LineMasks masks;
    if (text.size() >= font_internal::kShortLine || text.find('\t') != std::string_view::npos ||
        !font_internal::MaskLine(text, masks)) {
        return false;
    }
    for (size_t position = 0;;) {
        const size_t start = NextBit<kMaskWords>(masks.spaces, position, false);
        if (start >= text.size()) {
            break;
        }
        // Past its end the line counts as spaces: every piece ends within it.
        const size_t end = NextBit<kMaskWords>(masks.spaces, start, true);
        TextField field;
        field.column = start;
        field.piece = text.substr(start, end - start);
        for (size_t partStart = start;;) {
            const size_t separator =
                std::min(NextBit<kMaskWords>(masks.separators, partStart, true), end);
            AddFieldPart(field, text.substr(partStart, separator - partStart));
            if (separator >= end) {
                break;
            }
            partStart = separator + 1;
        }
        AddPiece(line, field, fields);
        position = end;
    }
    line.fields = fields;
    return true;
}

// The keys each keyword's line reads, from the record store's tables.
struct KeyTables {
    std::vector<TextKey> keys[static_cast<size_t>(TextKeyword::kDistanceField) + 1];

    KeyTables() {
        using font_internal::Keyword;
        const auto add = [&](Keyword keyword, const auto& table, bool number) {
            for (const auto& key : table) {
                keys[static_cast<size_t>(keyword)].push_back(TextKey{key.name, number});
            }
        };
        add(Keyword::kInfo, font_internal::kInfoIntegerKeys, true);
        add(Keyword::kInfo, font_internal::kInfoTextKeys, false);
        add(Keyword::kCommon, font_internal::kCommonKeys, true);
        add(Keyword::kPage, font_internal::kPageKeys, true);
        keys[static_cast<size_t>(Keyword::kPage)].push_back(TextKey{"file", false});
        add(Keyword::kChars, font_internal::kCharsKeys, true);
        add(Keyword::kChar, font_internal::kCharKeys, true);
        add(Keyword::kKernings, font_internal::kKerningsKeys, true);
        add(Keyword::kKerning, font_internal::kKerningKeys, true);
        add(Keyword::kDistanceField, font_internal::kDistanceFieldKeys, true);
        keys[static_cast<size_t>(Keyword::kDistanceField)].push_back(TextKey{"fieldType", false});
    }
};

}  // namespace

std::span<const TextKey> TextKeysOf(TextKeyword keyword) {
    static const KeyTables tables;
    return tables.keys[static_cast<size_t>(keyword)];
}

void SplitTextLine(TextLine& line, std::vector<TextField>& fields, bool splitEveryLine) {
    fields.clear();
    if (SplitPlainLine(line, fields, splitEveryLine)) {
        return;
    }
    ForEachTextField(line.text, line.tab, line.unclosedQuote, [&](TextField& field) {
        AddPiece(line, field, fields);
        return true;
    });
    line.fields = fields;
}
