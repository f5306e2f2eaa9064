// The check of the JSON descriptor reader: the input read as a document, in order and in
// slices; then taken as a recipe for records written both as JSON (with escapes, decoys, every
// kind of value and blank) and as text, which must read into the same record, also when the
// JSON is cut short.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "font/JsonSlices.h"

namespace {

// Pieces of values. Integers as JSON numbers hold their own text; integers as strings hold no
// blank, quote or "=", which the text form would split on; texts hold no quote or line end.
constexpr std::string_view kNumbers[] = {"0",       "7",    "-3",      "12.7",       "-0.5",
                                         "1e3",     "2E-2", "99.9e+1", "4294967297", "-2147483649",
                                         "1114111", "65",   "0.000"};
constexpr std::string_view kIntegerPieces[] = {"0",  "1",  "7",  "32",         "-", "+",
                                               "&H", "&B", "&O", "&",          "F", "px",
                                               ".",  ",",  "\t", "4294967295", "x"};
// A text piece and how JSON may write it.
struct Piece {
    std::string_view text;
    std::string_view escaped;
};
constexpr Piece kTextPieces[] = {{"a", "\\u0061"},
                                 {"Z", "Z"},
                                 {" ", " "},
                                 {"=", "="},
                                 {"&", "&"},
                                 {"<", "<"},
                                 {"\\", "\\\\"},
                                 {"/", "\\/"},
                                 {"\t", "\\t"},
                                 {"\r", "\\r"},
                                 {"\b", "\\b"},
                                 {"\x01", "\\u0001"},
                                 {"}, {", "}, {"},
                                 {"],", "],"},
                                 {"\xC3\xA9", "\\u00e9"},
                                 {"\xF0\x9F\x98\x80", "\\ud83d\\ude00"},
                                 {"\xE4\xB8\xAD", "\xE4\xB8\xAD"}};
constexpr std::string_view kBlanks[] = {"", " ", "\n", "\r\n\t", "  "};

// JSON values that no record reads where a value is passed over; the containers also stand
// for nothing where a number or a text belongs.
constexpr std::string_view kDecoyValues[] = {
    "[]",
    "{}",
    "[{\"id\": 9, \"x\": 99}, {\"first\": 9}]",
    "{\"info\": {\"size\": 99}, \"chars\": [{\"id\": 3}]}",
    "[[[[{\"a\": [1, 2, {\"b\": null}]}]]]]",
    "\"}, {\\\"first\\\": 99}\"",
    "-1.5e-7",
};
constexpr size_t kDecoyContainers = 5;

std::string_view Decoy(Recipe& recipe, bool containersOnly) {
    return kDecoyValues[recipe.Below(containersOnly ? kDecoyContainers : std::size(kDecoyValues))];
}

// The JSON being written and its text twin: for every text line, where in the JSON it takes
// effect (the end of the value or record that makes it), and the places where the JSON may be
// cut with every line before them in effect.
struct JsonTwin {
    Recipe& recipe;
    std::string json;
    std::vector<std::pair<size_t, std::string>> lines;
    std::vector<size_t> cuts;

    void Blank() { json += kBlanks[recipe.Below(std::size(kBlanks))]; }
    // A token after which the JSON may be cut.
    void Token(std::string_view token) {
        json += token;
        cuts.push_back(json.size());
    }
    void Line(std::string line) { lines.emplace_back(json.size(), std::move(line)); }
};

// A key as JSON writes it: plain or, now and then, with its first letter escaped.
std::string JsonKey(std::string_view key, Recipe& recipe) {
    std::string json = "\"";
    if (!key.empty() && recipe.Below(6) == 0) {
        constexpr char kHex[] = "0123456789abcdef";
        const auto code = static_cast<unsigned char>(key[0]);
        json += "\\u00";
        json += kHex[code >> 4];
        json += kHex[code & 15];
        key.remove_prefix(1);
    }
    return json.append(key).append("\"");
}

// A string of text pieces: its text, and the JSON that says it.
std::pair<std::string, std::string> MakeText(Recipe& recipe) {
    std::string text;
    std::string json = "\"";
    const uint32_t pieces = recipe.Below(5);
    for (uint32_t index = 0; index < pieces; ++index) {
        const Piece& piece = kTextPieces[recipe.Below(std::size(kTextPieces))];
        text += piece.text;
        // A backslash is always escaped, and control characters are below; others as chosen.
        const bool asItIs = recipe.Below(2) == 0 && piece.text.find('\\') == std::string::npos;
        for (const char byte : asItIs ? piece.text : piece.escaped) {
            const auto code = static_cast<unsigned char>(byte);
            if (code < 0x20) {
                constexpr char kHex[] = "0123456789abcdef";
                json += "\\u00";
                json += kHex[code >> 4];
                json += kHex[code & 15];
            } else {
                json += byte;
            }
        }
    }
    return {text, json + "\""};
}

// An integer value: its text in the text form, and the JSON that gives it.
std::pair<std::string, std::string> MakeInteger(Recipe& recipe, bool isId) {
    std::string text;
    std::string json;
    switch (recipe.Below(6)) {
        case 0:
            text = "1";
            json = "true";
            break;
        case 1:
            text = "0";
            json = recipe.Below(2) == 0 ? "false" : "null";
            break;
        case 2: {
            const uint32_t pieces = recipe.Below(4);
            for (uint32_t index = 0; index < pieces; ++index) {
                text += kIntegerPieces[recipe.Below(std::size(kIntegerPieces))];
            }
            json = "\"";
            for (const char byte : text) {
                json += byte == '\t' ? std::string("\\t") : std::string(1, byte);
            }
            json += "\"";
            break;
        }
        default:
            text = kNumbers[recipe.Below(std::size(kNumbers))];
            json = text;
    }
    // Glyph tables as large as the largest ids cost more than the rest of a check.
    const int32_t number = ParseInteger(text);
    if (isId && number > kLargestFuzzedId && number <= kMaxGlyphId) {
        text = "0";
        json = "0";
    }
    return {text, json};
}

struct Key {
    const char* name;
    char kind;  // 'i' integer, 't' text in quotes, 'f' a name as it stands, 'l' padding list.
};

const std::vector<Key> kInfoKeys = {
    {"face", 't'},    {"size", 'i'},     {"bold", 'i'},   {"italic", 'i'}, {"charset", 't'},
    {"unicode", 'i'}, {"stretchH", 'i'}, {"smooth", 'i'}, {"aa", 'i'},     {"padding", 'l'},
    {"spacing", 'l'}, {"outline", 'i'},  {"style", 'i'}};
const std::vector<Key> kCommonKeys = {{"lineHeight", 'i'}, {"base", 'i'},       {"scaleW", 'i'},
                                      {"scaleH", 'i'},     {"pages", 'i'},      {"packed", 'i'},
                                      {"alphaChnl", 'i'},  {"redChnl", 'i'},    {"greenChnl", 'i'},
                                      {"blueChnl", 'i'},   {"totalHeight", 'i'}};
const std::vector<Key> kDistanceFieldKeys = {{"fieldType", 'f'}, {"distanceRange", 'i'}};
const std::vector<Key> kCharKeys = {{"id", 'i'},      {"x", 'i'},        {"y", 'i'},
                                    {"width", 'i'},   {"height", 'i'},   {"xoffset", 'i'},
                                    {"yoffset", 'i'}, {"xadvance", 'i'}, {"page", 'i'},
                                    {"chnl", 'i'},    {"index", 'i'},    {"char", 't'}};
const std::vector<Key> kKerningKeys = {
    {"first", 'i'}, {"second", 'i'}, {"amount", 'i'}, {"x", 'i'}};

// Whether the text form knows the key of this keyword: others are decoys.
bool Known(std::string_view keyword, std::string_view key) {
    if (key == "style" || key == "totalHeight" || key == "index" || key == "char" ||
        (keyword == "kerning" && key == "x")) {
        return false;
    }
    return true;
}

// The numbers of a padding or spacing list: the text form's value and the JSON.
std::pair<std::string, std::string> MakeList(Recipe& recipe, bool padding) {
    std::string text;
    std::string json;
    if (recipe.Below(3) == 0) {
        // An object of sides, in any order; those left out are 0.
        const char* paddingSides[] = {"up", "right", "down", "left"};
        const char* spacingSides[] = {"horizontal", "vertical"};
        const char** sides = padding ? paddingSides : spacingSides;
        const uint32_t sideCount = padding ? 4 : 2;
        int32_t values[4] = {};
        json = "{";
        const uint32_t count = recipe.Below(5);
        for (uint32_t index = 0; index < count; ++index) {
            const uint32_t side = recipe.Below(sideCount);
            const auto [value, valueJson] = MakeInteger(recipe, false);
            values[side] = ParseInteger(value);
            json += (index == 0 ? "" : ", ") + JsonKey(sides[side], recipe) + ": " + valueJson;
        }
        json += "}";
        for (uint32_t index = 0; index < sideCount; ++index) {
            text += (index == 0 ? "" : ",") + std::to_string(values[index]);
        }
        return {text, json};
    }
    json = "[";
    const uint32_t count = recipe.Below(6);
    for (uint32_t index = 0; index < count; ++index) {
        const auto [value, valueJson] = MakeInteger(recipe, false);
        text += (index == 0 ? "" : ",") + std::to_string(ParseInteger(value));
        json += (index == 0 ? "" : ",") + valueJson;
    }
    return {text, json + "]"};
}

// One object of keys from the recipe, the text line it makes given to line once it is whole
// (record) or value by value (a header object, whose values apply as they come).
void WriteObject(JsonTwin& twin, const std::string& keyword, const std::vector<Key>& keys,
                 bool record) {
    Recipe& recipe = twin.recipe;
    std::string recordLine = keyword;
    twin.Token("{");
    const uint32_t fields = recipe.Below(7);
    for (uint32_t field = 0; field < fields; ++field) {
        const Key& key = keys[recipe.Below(static_cast<uint32_t>(keys.size()))];
        twin.json += field == 0 ? "" : ",";
        twin.Blank();
        twin.Token(JsonKey(key.name, recipe));
        twin.Blank();
        twin.Token(":");
        twin.Blank();
        std::string line;
        const bool known = Known(keyword, key.name);
        // A decoy where a list belongs would be read as one (charset: the empty one).
        if (key.kind != 'l' && recipe.Below(10) == 0) {
            const std::string_view decoy = Decoy(recipe, known);
            twin.Token(decoy);
            if (std::string_view(key.name) == "charset" && decoy.starts_with('[')) {
                line = "charset=\"\"";
            }
        } else if (key.kind == 'i') {
            const auto [value, json] = MakeInteger(recipe, std::string_view(key.name) == "id");
            twin.Token(json);
            line = std::string(key.name) + "=" + value;
        } else if (key.kind == 'l') {
            const auto [value, json] = MakeList(recipe, std::string_view(key.name) == "padding");
            twin.Token(json);
            line = std::string(key.name) + "=" + value;
        } else {
            const auto [value, json] = MakeText(recipe);
            twin.Token(json);
            // face and charset are held in quotes; a name as it stands loses its quotes in the
            // text form.
            line = std::string(key.name) + "=\"" + value + "\"";
        }
        if (line.empty() || !known) {
            continue;
        }
        if (record) {
            recordLine += " " + line;
        } else {
            twin.Line(keyword + " " + line);
        }
    }
    twin.Blank();
    twin.Token("}");
    if (record) {
        twin.Line(recordLine);
    }
}

// A records array of the root: chars or kernings, with an element now and then that is no
// object, and the count the text form announces after each element.
void WriteRecords(JsonTwin& twin, const std::string& keyword, const std::vector<Key>& keys,
                  size_t& records) {
    Recipe& recipe = twin.recipe;
    const std::string countLine = keyword + "s count=";
    twin.Token("[");
    twin.Line(countLine + "0");
    const uint32_t elements = recipe.Below(9);
    for (uint32_t index = 0; index < elements && records < 64; ++index, ++records) {
        twin.json += index == 0 ? "" : ",";
        twin.Blank();
        if (recipe.Below(8) == 0) {
            twin.Token(Decoy(recipe, false));  // An element that is no object: a bare record.
            twin.Line(keyword);
        } else {
            WriteObject(twin, keyword, keys, true);
        }
        twin.Line(countLine + std::to_string(index + 1));
    }
    twin.Blank();
    twin.Token("]");
}

void WritePages(JsonTwin& twin) {
    Recipe& recipe = twin.recipe;
    twin.Token("[");
    const uint32_t pages = recipe.Below(4);
    for (uint32_t index = 0; index < pages; ++index) {
        twin.json += index == 0 ? "" : ",";
        twin.Blank();
        const auto [name, json] = MakeText(recipe);
        twin.Token(json);
        twin.Line("page id=" + std::to_string(index) + " file=\"" + name + "\"");
    }
    twin.Blank();
    twin.Token("]");
}

JsonTwin MakeJsonTwin(Recipe& recipe) {
    JsonTwin twin{recipe, {}, {}, {}};
    twin.json = recipe.Below(4) == 0 ? "\xEF\xBB\xBF" : "";
    twin.Blank();
    twin.Token("{");
    size_t records = 0;
    for (size_t member = 0; !recipe.Done() && records < 64; ++member) {
        twin.json += member == 0 ? "" : ",";
        twin.Blank();
        const uint32_t choice = recipe.Below(9);
        const char* names[] = {"info", "common", "distanceField", "pages", "chars", "kernings",
                               "font", "x",      "chars"};
        twin.Token(JsonKey(names[choice], recipe));
        twin.Blank();
        twin.Token(":");
        twin.Blank();
        switch (choice) {
            case 0:
                WriteObject(twin, "info", kInfoKeys, false);
                break;
            case 1:
                WriteObject(twin, "common", kCommonKeys, false);
                break;
            case 2:
                WriteObject(twin, "distanceField", kDistanceFieldKeys, false);
                break;
            case 3:
                WritePages(twin);
                break;
            case 4:
                WriteRecords(twin, "char", kCharKeys, records);
                break;
            case 5:
                WriteRecords(twin, "kerning", kKerningKeys, records);
                break;
            case 8:
                twin.Token("{\"id\": 5}");  // A member of the wrong kind.
                break;
            default:
                twin.Token(Decoy(recipe, false));
        }
        ++records;
    }
    twin.Blank();
    twin.json += "}";  // No cut here: the whole document is no fault.
    twin.Blank();
    return twin;
}

std::string TextOf(const JsonTwin& twin, size_t upTo) {
    std::string text;
    for (const auto& [offset, line] : twin.lines) {
        if (offset <= upTo) {
            text += line + "\n";
        }
    }
    return text;
}

// The same font and fault from the reading in order and from slices of a few bytes.
std::string CompareSlices(std::string_view json, const BitmapFont& inOrder,
                          const DescriptorFault& fault, uint8_t choice) {
    const int64_t sliceBytes = choice % 29 + 1;
    BitmapFont sliced;
    const DescriptorFault slicedFault =
        ReadDescriptorJsonInSlices(sliced, json, TextReadPlan{0, sliceBytes, 64, 1});
    if (slicedFault.reason != fault.reason || slicedFault.position != fault.position ||
        slicedFault.column != fault.column) {
        return "in slices of " + std::to_string(sliceBytes) + " bytes the fault is \"" +
               slicedFault.reason + "\" at " + std::to_string(slicedFault.position) + ":" +
               std::to_string(slicedFault.column) + ", in order \"" + fault.reason + "\" at " +
               std::to_string(fault.position) + ":" + std::to_string(fault.column);
    }
    if (std::string difference = DescribeFontDifference(sliced, inOrder); !difference.empty()) {
        return "read in slices of " + std::to_string(sliceBytes) + " bytes: " + difference;
    }
    return {};
}

}  // namespace

std::string CheckDescriptorJson(std::string_view input) {
    // The input as a document, as it comes: whatever it holds, the tables stay sound, a fault
    // names a line and column of it, and the slices read what the reading in order reads.
    BitmapFont raw;
    const DescriptorFault rawFault = ReadDescriptorJson(raw, input);
    if (rawFault.form != DescriptorForm::kJson) {
        return "the JSON reader's fault names another form";
    }
    if (std::string failure = CheckTables(raw); !failure.empty()) {
        return failure;
    }
    const int64_t lines = 1 + std::count(input.begin(), input.end(), '\n') +
                          std::count(input.begin(), input.end(), '\r');
    if (rawFault.broken() &&
        (rawFault.position < 1 || rawFault.position > lines || rawFault.column < 1 ||
         rawFault.column > static_cast<int64_t>(input.size()) + 1)) {
        return "fault \"" + rawFault.reason + "\" at " + std::to_string(rawFault.position) + ":" +
               std::to_string(rawFault.column) + " of a document of " + std::to_string(lines) +
               " lines";
    }
    const uint8_t first = input.empty() ? 0 : static_cast<uint8_t>(input[0]);
    if (raw.glyphs.size() <= static_cast<size_t>(kLargestFuzzedId) + 1) {
        if (std::string failure = CompareSlices(input, raw, rawFault, first); !failure.empty()) {
            return "the input as it comes: " + failure;
        }
    }

    // The input as a recipe of records, written both as JSON and as text: the two read the
    // same, in order and in slices.
    Recipe recipe{input};
    const JsonTwin twin = MakeJsonTwin(recipe);
    BitmapFont fromJson;
    const DescriptorFault fault = ReadDescriptorJson(fromJson, twin.json);
    if (fault.broken()) {
        return "the JSON twin is refused at " + std::to_string(fault.position) + ":" +
               std::to_string(fault.column) + ": " + fault.reason + "\n" + twin.json;
    }
    BitmapFont fromText;
    ReadDescriptorText(fromText, TextOf(twin, twin.json.size()));
    if (std::string difference = DescribeFontDifference(fromJson, fromText); !difference.empty()) {
        return "the JSON and text twins differ: " + difference + "\n" + twin.json;
    }
    if (std::string failure = CompareSlices(twin.json, fromJson, fault, first); !failure.empty()) {
        return "the JSON twin: " + failure + "\n" + twin.json;
    }

    // Cut short after any of its tokens, the document keeps what those tokens made, and is
    // broken.
    if (twin.cuts.empty()) {
        return {};
    }
    const size_t cut = twin.cuts[first * twin.cuts.size() / 256];
    const std::string cutJson = twin.json.substr(0, cut);
    BitmapFont fromCut;
    const DescriptorFault cutFault = ReadDescriptorJson(fromCut, cutJson);
    if (!cutFault.broken()) {
        return "the JSON twin cut at byte " + std::to_string(cut) + " is not broken";
    }
    BitmapFont fromKept;
    ReadDescriptorText(fromKept, TextOf(twin, cut));
    if (std::string difference = DescribeFontDifference(fromCut, fromKept); !difference.empty()) {
        return "the JSON twin cut at byte " + std::to_string(cut) +
               " does not keep what came before: " + difference + "\n" + cutJson;
    }
    return CompareSlices(cutJson, fromCut, cutFault, first);
}
