#include "check/CheckOutput.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/Messages.h"
#include "font/DescriptorWriter.h"

namespace {

// "FILE:LINE: ", "FILE: byte N: " or "FILE: ".
std::string PlacePrefix(std::string_view file, const DiagnosticPlace& place) {
    std::string prefix = EscapeControlBytes(file);
    if (place.line > 0) {
        prefix += ':' + std::to_string(place.line);
        if (place.column > 0) {
            prefix += ':' + std::to_string(place.column);
        }
    } else if (place.byte >= 0) {
        // Bytes are counted from 1, as columns are (and as cmp counts them).
        prefix += ": byte " + std::to_string(place.byte + 1);
    }
    prefix += ": ";
    return prefix;
}

// The document is made with nlohmann's JSON library: RapidJSON's Writer offsets its stack's
// null pointer on its first value, which is undefined behaviour.
using Json = nlohmann::ordered_json;

// The name's bytes, for a name that is not written as it is: one number from 0 to 255 a byte.
Json BytesOf(std::string_view name) {
    Json bytes = Json::array();
    for (const char byte : name) {
        bytes.push_back(static_cast<unsigned char>(byte));
    }
    return bytes;
}

Json FontDocument(const FontOutcome& outcome) {
    // Names are shown as the text output shows them: the JSON holds UTF-8 only. A name that is
    // no UTF-8 or holds control bytes is shown with \xNN in their place, which could be another
    // file's name: file_bytes then gives its bytes, so that it names the file it is.
    const std::string file = ShownValue(outcome.file, std::string::npos);
    const bool escaped = file != outcome.file;
    const Json fileBytes = escaped ? BytesOf(outcome.file) : Json();
    Json font = Json::object();
    font["file"] = file;
    if (escaped) {
        font["file_bytes"] = fileBytes;
    }
    if (!outcome.unchecked.empty()) {
        font["unchecked"] = outcome.unchecked;
        return font;
    }
    font["form"] = DescriptorFormName(outcome.form);
    const Diagnostics& diagnostics = outcome.diagnostics;
    const LevelTotals totals = TotalsOf(diagnostics);
    font["errors"] = totals.errors;
    font["warnings"] = totals.warnings;
    font["notes"] = totals.notes;
    Json shown = Json::array();
    for (const Diagnostic& diagnostic : diagnostics.shown) {
        const FindingKind& kind = KindOf(diagnostic.finding);
        Json item = Json::object();
        item["file"] = file;
        if (escaped) {
            item["file_bytes"] = fileBytes;
        }
        if (diagnostic.place.line > 0) {
            item["line"] = diagnostic.place.line;
            if (diagnostic.place.column > 0) {
                item["column"] = diagnostic.place.column;
            }
        } else if (diagnostic.place.byte >= 0) {
            item["byte"] = diagnostic.place.byte + 1;  // From 1, as in the lines.
        }
        item["level"] = LevelName(kind.level);
        item["id"] = kind.id;
        if (!diagnostic.engine.empty()) {
            item["engine"] = diagnostic.engine;
        }
        item["text"] = diagnostic.text;
        shown.push_back(std::move(item));
    }
    font["diagnostics"] = std::move(shown);
    Json unshown = Json::array();
    for (const FindingKind& kind : FindingKinds()) {
        const auto index = static_cast<size_t>(kind.finding);
        const int64_t count = diagnostics.found[index] - diagnostics.kept[index];
        if (count > 0) {
            unshown.push_back(
                Json{{"id", kind.id}, {"level", LevelName(kind.level)}, {"count", count}});
        }
    }
    font["unshown"] = std::move(unshown);
    return font;
}

}  // namespace

bool FontFails(const FontOutcome& outcome, bool strict) {
    if (!outcome.unchecked.empty()) {
        return true;
    }
    const LevelTotals totals = TotalsOf(outcome.diagnostics);
    return totals.errors > 0 || (strict && totals.warnings > 0);
}

std::string TextReport(const FontOutcome& outcome) {
    // A font that could not be checked has its last line too, so that no font goes unmentioned.
    if (!outcome.unchecked.empty()) {
        return PlacePrefix(outcome.file, {}) + "not checked: " +
               EscapeControlBytes(outcome.unchecked) + "\n";
    }
    const Diagnostics& diagnostics = outcome.diagnostics;
    std::string text;
    for (const Diagnostic& diagnostic : diagnostics.shown) {
        const FindingKind& kind = KindOf(diagnostic.finding);
        text += PlacePrefix(outcome.file, diagnostic.place);
        text += LevelName(kind.level);
        text += ": ";
        if (!diagnostic.engine.empty()) {
            text += diagnostic.engine;
            text += ": ";
        }
        text += diagnostic.text;
        text += " [";
        text += kind.id;
        text += "]\n";
    }
    for (const FindingKind& kind : FindingKinds()) {
        const auto index = static_cast<size_t>(kind.finding);
        const int64_t unshown = diagnostics.found[index] - diagnostics.kept[index];
        if (unshown > 0) {
            text += PlacePrefix(outcome.file, {});
            text += LevelName(kind.level);
            text += ": ";
            text += std::to_string(unshown);
            text += " more like these not shown [";
            text += kind.id;
            text += "]\n";
        }
    }
    const LevelTotals totals = TotalsOf(diagnostics);
    text += PlacePrefix(outcome.file, {});
    text += Counted(totals.errors, "error", "errors");
    text += ", ";
    text += Counted(totals.warnings, "warning", "warnings");
    text += '\n';
    return text;
}

std::string JsonReport(const std::vector<FontOutcome>& outcomes) {
    Json fonts = Json::array();
    for (const FontOutcome& outcome : outcomes) {
        fonts.push_back(FontDocument(outcome));
    }
    // Every text is UTF-8 by now; a byte that is not would be replaced rather than thrown at.
    std::string document =
        Json{{"fonts", std::move(fonts)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    document += '\n';
    return document;
}

std::string Counted(int64_t count, std::string_view one, std::string_view many) {
    return Joined({std::to_string(count), " ", count == 1 ? one : many});
}

std::string CodePointName(int64_t id) {
    if (id < 0 || id > UCHAR_MAX_VALUE) {
        return "id " + std::to_string(id);
    }
    char code[16] = {};
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(id));
    const bool shown = id >= 0x20 && !(id >= 0x7F && id < 0xA0) && !U_IS_SURROGATE(id);
    if (!shown) {
        return code;
    }
    uint8_t character[U8_MAX_LENGTH] = {};
    int32_t length = 0;
    U8_APPEND_UNSAFE(character, length, static_cast<UChar32>(id));
    return Joined(
        {code, " '",
         std::string_view(reinterpret_cast<const char*>(character), static_cast<size_t>(length)),
         "'"});
}

std::string Joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

std::string ShownValue(std::string_view text, size_t limit) {
    std::string shown;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    int32_t index = 0;
    while (index < length) {
        if (shown.size() >= limit) {
            shown += "...";
            break;
        }
        const int32_t start = index;
        UChar32 codePoint = 0;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0 || codePoint < 32 || codePoint == 127) {
            // Each byte of a sequence that is no UTF-8 is written on its own.
            index = codePoint < 0 ? start + 1 : index;
            char code[5] = {};
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(bytes[start]));
            shown += code;
        } else {
            shown.append(text.data() + start, static_cast<size_t>(index - start));
        }
    }
    return shown;
}
