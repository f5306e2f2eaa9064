#include "Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "Console.h"

namespace {

// Calls visit(piece) for every non-empty piece of text split on separator outside double
// quotes, in order, until visit returns false. A quote flips the in-quotes state and stays in
// its piece, so an unclosed quote runs to the end of the text.
template <typename Visit>
void ForEachPiece(std::string_view text, char separator, Visit&& visit) {
    bool inQuotes = false;
    size_t start = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte == '"') {
            inQuotes = !inQuotes;
        } else if (byte == separator && !inQuotes) {
            if (index > start && !visit(text.substr(start, index - start))) {
                return;
            }
            start = index + 1;
        }
    }
    if (text.size() > start) {
        visit(text.substr(start));
    }
}

struct KeyValue {
    std::string_view key;    // Empty when the field has no piece at all.
    std::string_view value;  // Empty when the field has no value piece.
};

// A field's first two pieces on "=": key and value. A further "=" ends the value.
KeyValue SplitField(std::string_view field) {
    KeyValue result;
    int pieceCount = 0;
    ForEachPiece(field, '=', [&](std::string_view piece) {
        if (pieceCount == 0) {
            result.key = piece;
        } else {
            result.value = piece;
        }
        return ++pieceCount < 2;
    });
    return result;
}

enum class Keyword { kNone, kInfo, kCommon, kPage, kChars, kChar, kKernings, kKerning };

Keyword ClassifyKeyword(std::string_view piece) {
    if (piece == "char") {
        return Keyword::kChar;
    }
    if (piece == "kerning") {
        return Keyword::kKerning;
    }
    if (piece == "info") {
        return Keyword::kInfo;
    }
    if (piece == "common") {
        return Keyword::kCommon;
    }
    if (piece == "page") {
        return Keyword::kPage;
    }
    if (piece == "chars") {
        return Keyword::kChars;
    }
    if (piece == "kernings") {
        return Keyword::kKernings;
    }
    return Keyword::kNone;
}

template <typename Record>
struct IntegerKey {
    std::string_view name;
    int32_t Record::*field;
};

struct TextKey {
    std::string_view name;
    std::string BitmapFont::*field;
};

constexpr IntegerKey<BitmapFont> kInfoIntegerKeys[] = {
    {"size", &BitmapFont::size},
    {"bold", &BitmapFont::bold},
    {"italic", &BitmapFont::italic},
    {"unicode", &BitmapFont::unicode},
    {"stretchH", &BitmapFont::stretchH},
    {"smooth", &BitmapFont::smooth},
    {"aa", &BitmapFont::aa},
    {"outline", &BitmapFont::outline},
};
constexpr TextKey kInfoTextKeys[] = {
    {"face", &BitmapFont::face},
    {"charset", &BitmapFont::charset},
    {"padding", &BitmapFont::padding},
    {"spacing", &BitmapFont::spacing},
};
constexpr IntegerKey<BitmapFont> kCommonKeys[] = {
    {"lineHeight", &BitmapFont::lineHeight}, {"base", &BitmapFont::base},
    {"scaleW", &BitmapFont::scaleW},         {"scaleH", &BitmapFont::scaleH},
    {"pages", &BitmapFont::pages},           {"packed", &BitmapFont::packed},
    {"alphaChnl", &BitmapFont::alphaChnl},   {"redChnl", &BitmapFont::redChnl},
    {"greenChnl", &BitmapFont::greenChnl},   {"blueChnl", &BitmapFont::blueChnl},
};
constexpr IntegerKey<BitmapFont> kPageKeys[] = {{"id", &BitmapFont::pageId}};
constexpr IntegerKey<BitmapFont> kCharsKeys[] = {{"count", &BitmapFont::charsCount}};
constexpr IntegerKey<BitmapFont> kKerningsKeys[] = {{"count", &BitmapFont::kerningsCount}};
constexpr IntegerKey<GlyphInfo> kCharKeys[] = {
    {"id", &GlyphInfo::id},
    {"x", &GlyphInfo::x},
    {"y", &GlyphInfo::y},
    {"width", &GlyphInfo::width},
    {"height", &GlyphInfo::height},
    {"xoffset", &GlyphInfo::xoffset},
    {"yoffset", &GlyphInfo::yoffset},
    {"xadvance", &GlyphInfo::xadvance},
    {"page", &GlyphInfo::page},
    {"chnl", &GlyphInfo::chnl},
};
constexpr IntegerKey<KerningPair> kKerningKeys[] = {
    {"first", &KerningPair::first},
    {"second", &KerningPair::second},
    {"amount", &KerningPair::amount},
};

// Stores the field's value into record when its key is one of keys; false when it is not.
template <typename Record, size_t kCount>
bool StoreInteger(const IntegerKey<Record> (&keys)[kCount], const KeyValue& field, Record& record) {
    for (const IntegerKey<Record>& key : keys) {
        if (key.name == field.key) {
            record.*key.field = ParseInteger(field.value);
            return true;
        }
    }
    return false;
}

// The page line's file value is the whole field from its sixth byte on (after "file="), so
// that a name holding "=" stays whole. Surrounding quotes are removed where they are there; an
// unquoted name is kept as written.
std::string_view PageFileName(std::string_view field) {
    constexpr size_t kValueStart = 5;
    std::string_view name = field.size() > kValueStart ? field.substr(kValueStart) : "";
    if (!name.empty() && name.front() == '"') {
        name.remove_prefix(1);
    }
    if (!name.empty() && name.back() == '"') {
        name.remove_suffix(1);
    }
    return name;
}

// Counters that reach the largest signed 32-bit value stay there.
void CountLine(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) {
        ++counter;
    }
}

struct DescriptorReader {
    BitmapFont& font;
    int32_t charLines = 0;
    int32_t kerningLines = 0;
    bool firstLine = true;
};

void StoreGlyph(DescriptorReader& reader, const GlyphInfo& glyph) {
    CountLine(reader.charLines);
    // Ids below 0 have no place in the table, and ids above U+10FFFF are not stored: no
    // character reaches them, and each would cost a table of up to 8 GiB.
    if (glyph.id < 0 || glyph.id > kMaxGlyphId) {
        return;
    }
    std::vector<GlyphInfo>& glyphs = reader.font.glyphs;
    if (glyph.id > UpperBound(glyphs) && !GrowTable(glyphs, glyph.id)) {
        return;  // Out of memory: the table stays as it was.
    }
    glyphs[static_cast<size_t>(glyph.id)] = glyph;
}

void StoreKerning(DescriptorReader& reader, const KerningPair& pair) {
    std::vector<KerningPair>& kernings = reader.font.kernings;
    if (reader.kerningLines == std::numeric_limits<int32_t>::max()) {
        return;  // The list's upper bound is a signed 32-bit number.
    }
    const int32_t index = UpperBound(kernings) + 1;
    if (GrowTable(kernings, index)) {
        kernings[static_cast<size_t>(index)] = pair;
    }
    CountLine(reader.kerningLines);
}

void ApplyLine(DescriptorReader& reader, std::string_view line) {
    if (reader.firstLine) {
        reader.firstLine = false;
        // A UTF-8 byte-order mark is no part of the first keyword.
        if (line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
    }
    BitmapFont& font = reader.font;
    Keyword keyword = Keyword::kNone;
    bool atKeyword = true;
    GlyphInfo glyph;
    KerningPair pair;
    ForEachPiece(line, ' ', [&](std::string_view piece) {
        if (atKeyword) {
            atKeyword = false;
            keyword = ClassifyKeyword(piece);
            return keyword != Keyword::kNone;
        }
        const KeyValue field = SplitField(piece);
        switch (keyword) {
            case Keyword::kChar:
                StoreInteger(kCharKeys, field, glyph);
                break;
            case Keyword::kKerning:
                StoreInteger(kKerningKeys, field, pair);
                break;
            case Keyword::kInfo:
                if (!StoreInteger(kInfoIntegerKeys, field, font)) {
                    for (const TextKey& key : kInfoTextKeys) {
                        if (key.name == field.key) {
                            font.*key.field = field.value;
                            break;
                        }
                    }
                }
                break;
            case Keyword::kCommon:
                StoreInteger(kCommonKeys, field, font);
                break;
            case Keyword::kPage:
                if (field.key == "file") {
                    font.pageFile = PageFileName(piece);
                } else {
                    StoreInteger(kPageKeys, field, font);
                }
                break;
            case Keyword::kChars:
                StoreInteger(kCharsKeys, field, font);
                break;
            case Keyword::kKernings:
                StoreInteger(kKerningsKeys, field, font);
                break;
            case Keyword::kNone:
                break;
        }
        return true;
    });
    if (keyword == Keyword::kChar) {
        StoreGlyph(reader, glyph);
    } else if (keyword == Keyword::kKerning) {
        StoreKerning(reader, pair);
    }
}

void FinishReading(DescriptorReader& reader) {
    reader.font.charsCountReal = reader.charLines;
    reader.font.kerningsCountReal = reader.kerningLines;
}

// A line ends at LF; a CR right before it, or at the very end of the file, is dropped. A CR
// anywhere else is an ordinary byte.
std::string_view DropLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Calls onLine for every line of text in memory.
template <typename OnLine>
void ForEachTextLine(std::string_view text, OnLine&& onLine) {
    size_t start = 0;
    while (start < text.size()) {
        const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t end = found != nullptr
                               ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                               : text.size();
        onLine(DropLineEnd(text.substr(start, end - start)));
        start = end + 1;
    }
}

// Calls onLine for every line of an open file, read in large blocks; a line split across two
// blocks is joined first. Returns false when the very first read fails (a directory opens but
// cannot be read); a failure after that ends the input like its end.
template <typename OnLine>
bool ForEachFileLine(int descriptor, OnLine&& onLine) {
    constexpr size_t kBlockSize = 1 << 20;
    std::vector<char> block(kBlockSize);
    std::string partial;
    bool anyRead = false;
    for (;;) {
        const ssize_t got = read(descriptor, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && !anyRead) {
            return false;
        }
        if (got <= 0) {
            break;
        }
        anyRead = true;
        std::string_view data(block.data(), static_cast<size_t>(got));
        const void* found;
        while ((found = std::memchr(data.data(), '\n', data.size())) != nullptr) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data.data());
            if (partial.empty()) {
                onLine(DropLineEnd(data.substr(0, end)));
            } else {
                partial.append(data.substr(0, end));
                onLine(DropLineEnd(partial));
                partial.clear();
            }
            data.remove_prefix(end + 1);
        }
        partial.append(data);
    }
    if (!partial.empty()) {
        onLine(DropLineEnd(partial));
    }
    return true;
}

// Whether the line's keyword is "kerning"; used only to size the kerning list up front.
bool IsKerningLine(std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return false;
    }
    line.remove_prefix(start);
    return line.starts_with("kerning") && (line.size() == 7 || line[7] == ' ');
}

// Reserves the kerning list for the lines to come, so that a million pairs cost exactly their
// own size instead of a doubling's worth on top. Only a hint: failure changes nothing.
void ReserveKernings(BitmapFont& font, int64_t kerningLines) {
    const int64_t wanted = static_cast<int64_t>(font.kernings.size()) + kerningLines;
    if (kerningLines == 0 || wanted > std::numeric_limits<int32_t>::max()) {
        return;
    }
    try {
        font.kernings.reserve(static_cast<size_t>(wanted));
    } catch (const std::exception&) {
    }
}

struct FileDescriptor {
    int value = -1;
    ~FileDescriptor() {
        if (value >= 0) {
            close(value);
        }
    }
};

}  // namespace

void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces) {
    ForEachPiece(line, separator, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
}

int32_t ParseInteger(std::string_view text) {
    size_t index = 0;
    while (index < text.size() && text[index] == ' ') {
        ++index;
    }
    if (index == text.size()) {
        return 0;
    }
    uint32_t value = 0;  // Unsigned, so that overflow wraps modulo 2^32 as the format wants.
    if (text.size() - index >= 2 && text[index] == '&') {
        uint32_t radix = 8;
        switch (text[index + 1]) {
            case 'H':
            case 'h':
                radix = 16;
                index += 2;
                break;
            case 'O':
            case 'o':
                index += 2;
                break;
            case 'B':
            case 'b':
                radix = 2;
                index += 2;
                break;
            default:
                index += 1;  // "&17" is octal too.
                break;
        }
        for (; index < text.size(); ++index) {
            const char byte = text[index];
            uint32_t digit;
            if (byte >= '0' && byte <= '9') {
                digit = static_cast<uint32_t>(byte - '0');
            } else if (byte >= 'a' && byte <= 'f') {
                digit = static_cast<uint32_t>(byte - 'a' + 10);
            } else if (byte >= 'A' && byte <= 'F') {
                digit = static_cast<uint32_t>(byte - 'A' + 10);
            } else {
                break;
            }
            if (digit >= radix) {
                break;
            }
            value = value * radix + digit;
        }
        return static_cast<int32_t>(value);
    }
    while (index < text.size() &&
           (text[index] == ' ' || (text[index] >= '\t' && text[index] <= '\r'))) {
        ++index;
    }
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) {
        value = value * 10 + static_cast<uint32_t>(text[index] - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int32_t>(value);  // Two's complement reading of the 32 bits.
}

void ReadDescriptorText(BitmapFont& font, std::string_view text) {
    int64_t kerningLines = 0;
    ForEachTextLine(text, [&](std::string_view line) { kerningLines += IsKerningLine(line); });
    ReserveKernings(font, kerningLines);
    DescriptorReader reader{font};
    ForEachTextLine(text, [&](std::string_view line) { ApplyLine(reader, line); });
    FinishReading(reader);
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path) {
    FileDescriptor file;
    file.value = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file.value < 0 || fstat(file.value, &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    DescriptorReader reader{font};
    auto apply = [&](std::string_view line) { ApplyLine(reader, line); };
    if (S_ISREG(status.st_mode)) {
        // A first pass counts the kerning lines, so that the list is sized once; it also
        // proves the file readable before anything is applied.
        int64_t kerningLines = 0;
        if (!ForEachFileLine(file.value,
                             [&](std::string_view line) { kerningLines += IsKerningLine(line); })) {
            return false;
        }
        if (lseek(file.value, 0, SEEK_SET) != 0) {
            return false;
        }
        ReserveKernings(font, kerningLines);
        ForEachFileLine(file.value, apply);
    } else if (!ForEachFileLine(file.value, apply)) {
        return false;  // A pipe or device is read once, as it comes.
    }
    FinishReading(reader);
    return true;
}

void LoadDescriptor(BitmapFont& font, const std::string& path) {
    if (!ReadDescriptorFile(font, path)) {
        PrintLine("Error: Cano not open " + path);
        EndProgram(-1);
    }
}
