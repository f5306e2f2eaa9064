#pragma once

// The text form's lines split into their keyword and fields: the one splitter of the form, which
// the text reader applies lines through and the checks of glyphview --check look at lines
// through, so that both see the same fields, with what those checks need to know of the form's
// lines: their keywords, the keys each keyword's line reads, and the byte-order mark. Used by
// nothing outside font/ but those checks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "DescriptorInput.h"
#include "TextFields.h"

// A line's keyword, as the readers tell it from the line's first piece.
using TextKeyword = font_internal::Keyword;

// The UTF-8 byte-order mark that may stand before a text descriptor's first keyword.
inline constexpr std::string_view kTextByteOrderMark = font_internal::kByteOrderMark;

// A key that a line of some keyword reads, and whether its value is a number (not a name, a
// file or a list of them).
struct TextKey {
    std::string_view name;
    bool number = true;
};

// The keys a line of the keyword reads, the keys the readers store, in BMFont's order; none for
// a line of no known keyword.
std::span<const TextKey> TextKeysOf(TextKeyword keyword);

// A field of a line: a piece split on spaces outside double quotes, and its key and value as
// the reader takes them (the first two pieces on "=" outside quotes).
struct TextField {
    std::string_view piece;
    std::string_view key;
    std::string_view value;
    int pieces = 0;     // The pieces on "=": more than two when a further "=" cuts the value.
    size_t column = 0;  // The field's first byte in the line's text, from 0.
};

// One line of a text descriptor.
struct TextLine {
    // The line without its line end (LF, and a CR before it), and on the first line without a
    // byte-order mark.
    std::string_view text;
    int64_t number = 0;          // From 1.
    bool crlf = false;           // It ended in CR LF (or a CR at the end of the file).
    bool lineFeed = false;       // It ended in LF: false for a last line without one.
    bool byteOrderMark = false;  // The first line began with a UTF-8 byte-order mark.
    TextKeyword keyword = TextKeyword::kNone;
    std::string_view keywordPiece;  // The first piece; empty for a blank line.
    std::span<const TextField> fields;
    size_t tab = std::string_view::npos;            // The first tab outside double quotes.
    size_t unclosedQuote = std::string_view::npos;  // The double quote the line leaves open.
    // A char or kerning line as BMFont writes it: its keys in BMFont's order, each once, as
    // key=NUMBER, single "=" and all. Its fields are not split (fields is empty): a reader
    // tolerates nothing in it.
    bool plain = false;
};

// Adds a piece of a field split on "=": the first is the key, the second the value; empty ones
// are dropped.
inline void AddFieldPart(TextField& field, std::string_view part) {
    if (part.empty()) {
        return;
    }
    if (field.pieces == 0) {
        field.key = part;
    } else if (field.pieces == 1) {
        field.value = part;
    }
    ++field.pieces;
}

// Calls visit(field) for each piece of the line in order, its keyword first, until visit returns
// false: pieces on spaces outside double quotes, each piece's key and value its first two pieces
// on "=" outside quotes, a quote flipping the state (and staying in its piece, so an unclosed
// quote runs to the end of the line). In one pass over the bytes visited it also finds the first
// tab outside quotes (tab) and the quote the line leaves open (unclosedQuote), npos for none.
// Nothing is held: a line of a million fields costs no memory.
template <typename Visit>
void ForEachTextField(std::string_view text, size_t& tab, size_t& unclosedQuote, Visit&& visit) {
    const size_t size = text.size();
    bool inQuotes = false;
    size_t openedAt = std::string_view::npos;
    size_t at = 0;
    tab = std::string_view::npos;
    unclosedQuote = std::string_view::npos;
    while (at < size) {
        while (at < size && text[at] == ' ') {
            ++at;  // A piece ends only outside quotes: here they are closed.
        }
        if (at == size) {
            break;
        }
        TextField field;
        field.column = at;
        size_t partStart = at;
        for (; at < size; ++at) {
            const char byte = text[at];
            if (byte == '"') {
                inQuotes = !inQuotes;
                openedAt = at;
            } else if (!inQuotes) {
                if (byte == ' ') {
                    break;
                }
                if (byte == '=') {
                    AddFieldPart(field, text.substr(partStart, at - partStart));
                    partStart = at + 1;
                } else if (byte == '\t' && tab == std::string_view::npos) {
                    tab = at;
                }
            }
        }
        AddFieldPart(field, text.substr(partStart, at - partStart));
        field.piece = text.substr(field.column, at - field.column);
        if (!visit(field)) {
            return;
        }
    }
    unclosedQuote = inQuotes ? openedAt : std::string_view::npos;
}

// Splits line.text into its keyword and its fields, held in fields (line.fields points into
// them), as every reader of the form takes them: pieces on spaces outside double quotes, each
// piece's key and value its first two pieces on "=" outside quotes, a quote flipping the state;
// it also finds the first tab outside quotes and the quote the line leaves open. A char or
// kerning line as BMFont writes it is only marked plain, its fields not split, unless
// splitEveryLine.
void SplitTextLine(TextLine& line, std::vector<TextField>& fields, bool splitEveryLine);
