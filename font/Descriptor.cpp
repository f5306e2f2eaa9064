#include "Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "Console.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether two texts hold the same bytes. Keys are a few bytes long, so a plain loop that the
// compiler keeps inline beats a call to memcmp.
bool SameText(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t index = 0; index < left.size(); ++index) {
        if (left[index] != right[index]) {
            return false;
        }
    }
    return true;
}

// Stores the field's value into record when its key is one of keys; false when it is not.
template <typename Record, size_t kCount>
bool StoreInteger(const IntegerKey<Record> (&keys)[kCount], const KeyValue& field, Record& record) {
    for (const IntegerKey<Record>& key : keys) {
        if (SameText(key.name, field.key)) {
            record.*key.field = ParseInteger(field.value);
            return true;
        }
    }
    return false;
}

// Stores the field's value text into the font when its key is one of keys.
template <size_t kCount>
void StoreText(const TextKey (&keys)[kCount], const KeyValue& field, BitmapFont& font) {
    for (const TextKey& key : keys) {
        if (SameText(key.name, field.key)) {
            font.*key.field = field.value;
            return;
        }
    }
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
    int32_t pageLines = 0;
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

// A page line is kept by the page id and file that the font holds once the line is applied,
// so that a key the line leaves out keeps its earlier value there too.
void StorePage(DescriptorReader& reader) {
    CountLine(reader.pageLines);
    BitmapFont& font = reader.font;
    if (font.pageId < 0 || font.pageId > kMaxPageId) {
        return;  // Kept in pageId and pageFile only.
    }
    const size_t index = static_cast<size_t>(font.pageId);
    if (index >= font.pageFiles.size()) {
        font.pageFiles.resize(index + 1);
    }
    font.pageFiles[index] = PageFile{true, font.pageFile};
}

// Pairs are written from index 0 on, the list growing where the count passes its end.
void StoreKerning(DescriptorReader& reader, const KerningPair& pair) {
    if (reader.kerningLines == std::numeric_limits<int32_t>::max()) {
        return;  // The list's upper bound is a signed 32-bit number.
    }
    std::vector<KerningPair>& kernings = reader.font.kernings;
    const size_t index = static_cast<size_t>(reader.kerningLines);
    CountLine(reader.kerningLines);
    if (index < kernings.size()) {
        kernings[index] = pair;
    } else if (index == kernings.size() && index < kernings.capacity()) {
        kernings.push_back(pair);  // The usual case: the list was sized for the file.
    } else if (GrowTable(kernings, static_cast<int32_t>(index))) {
        kernings[index] = pair;
    }
    // Out of memory: the line is counted and the list stays as it was.
}

// The fast path for the lines that make up nearly all of a large font: char and kerning lines
// without quotes, shorter than kShortLine bytes. Bit masks of the line's spaces and "=" signs,
// made 16 bytes at a time, find the same pieces as SplitFields without a branch per byte.
constexpr size_t kMaskWords = 4;
constexpr size_t kShortLine = kMaskWords * 64;

struct LineMasks {
    uint64_t spaces[kMaskWords] = {};
    uint64_t separators[kMaskWords] = {};  // Spaces and "=".
    size_t words = 0;
};

struct ChunkBits {
    uint32_t spaces = 0;
    uint32_t equals = 0;
    uint32_t quotes = 0;
};

// The bits of one 16-byte chunk: bit i set where byte i is a space, "=" or quote.
ChunkBits ClassifyChunk(const char* bytes) {
    ChunkBits bits;
#if defined(__SSE2__)
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const auto bitsOf = [&](char wanted) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(wanted))));
    };
    bits.spaces = bitsOf(' ');
    bits.equals = bitsOf('=');
    bits.quotes = bitsOf('"');
#else
    for (uint32_t index = 0; index < 16; ++index) {
        bits.spaces |= static_cast<uint32_t>(bytes[index] == ' ') << index;
        bits.equals |= static_cast<uint32_t>(bytes[index] == '=') << index;
        bits.quotes |= static_cast<uint32_t>(bytes[index] == '"') << index;
    }
#endif
    return bits;
}

// Fills the masks of a line shorter than kShortLine; the positions past its end count as
// spaces, so that every piece ends at a set bit. Returns false when the line holds a quote.
bool MaskLine(std::string_view line, LineMasks& masks) {
    masks.words = line.size() / 64 + 1;
    uint32_t quotes = 0;
    for (size_t word = 0; word < masks.words; ++word) {
        for (size_t part = 0; part < 4; ++part) {
            const size_t offset = word * 64 + part * 16;
            ChunkBits bits;
            if (offset + 16 <= line.size()) {
                bits = ClassifyChunk(line.data() + offset);
            } else if (offset < line.size()) {
                char tail[16];
                std::memset(tail, ' ', sizeof tail);
                std::memcpy(tail, line.data() + offset, line.size() - offset);
                bits = ClassifyChunk(tail);
            } else {
                bits.spaces = 0xFFFF;
            }
            quotes |= bits.quotes;
            masks.spaces[word] |= uint64_t{bits.spaces} << (part * 16);
            masks.separators[word] |= uint64_t{bits.spaces | bits.equals} << (part * 16);
        }
    }
    return quotes == 0;
}

// The first position at or after from whose bit in bits equals wanted; kWords * 64 when none.
// The word count is a template argument, so that the usual one-word line keeps everything in
// registers.
template <size_t kWords>
size_t NextBit(const uint64_t (&bits)[kMaskWords], size_t from, bool wanted) {
    for (size_t word = from / 64; word < kWords; ++word) {
        uint64_t pending = wanted ? bits[word] : ~bits[word];
        if (word == from / 64) {
            pending &= ~uint64_t{0} << (from % 64);
        }
        if (pending != 0) {
            return word * 64 + static_cast<size_t>(std::countr_zero(pending));
        }
    }
    return kWords * 64;
}

// Applies the fields of a masked char or kerning line that start at from. Pieces lie between
// separators: the first after a space is a field's key, the next one (after "=" only) its
// value, and any further one is ignored.
template <size_t kWords, typename Record, size_t kKeyCount>
void ApplyMaskedFields(const LineMasks& masks, std::string_view line, size_t from,
                       const IntegerKey<Record> (&keys)[kKeyCount], Record& record) {
    KeyValue field;
    bool inField = false;
    bool haveValue = false;
    for (size_t position = from;;) {
        const size_t start = NextBit<kWords>(masks.separators, position, false);
        if (start >= line.size()) {
            break;
        }
        const size_t end = NextBit<kWords>(masks.separators, start, true);
        const std::string_view piece = line.substr(start, end - start);
        if (NextBit<kWords>(masks.spaces, position, true) < start) {
            if (inField) {
                StoreInteger(keys, field, record);
            }
            field = KeyValue{piece, {}};
            inField = true;
            haveValue = false;
        } else if (!haveValue) {
            field.value = piece;
            haveValue = true;
        }
        position = end;
    }
    if (inField) {
        StoreInteger(keys, field, record);
    }
}

template <typename Record, size_t kKeyCount>
void ApplyMaskedFields(const LineMasks& masks, std::string_view line, size_t from,
                       const IntegerKey<Record> (&keys)[kKeyCount], Record& record) {
    switch (masks.words) {
        case 1:
            return ApplyMaskedFields<1>(masks, line, from, keys, record);
        case 2:
            return ApplyMaskedFields<2>(masks, line, from, keys, record);
        case 3:
            return ApplyMaskedFields<3>(masks, line, from, keys, record);
        default:
            return ApplyMaskedFields<kMaskWords>(masks, line, from, keys, record);
    }
}

// Applies a short char or kerning line without quotes; returns false, having changed nothing,
// for every other line, which the general path then reads.
bool ApplyShortPlainLine(DescriptorReader& reader, std::string_view line) {
    LineMasks masks;
    if (line.size() >= kShortLine || !MaskLine(line, masks)) {
        return false;
    }
    const size_t keywordStart = NextBit<kMaskWords>(masks.spaces, 0, false);
    if (keywordStart >= line.size()) {
        return true;  // Only spaces: nothing to apply.
    }
    const size_t keywordEnd = NextBit<kMaskWords>(masks.spaces, keywordStart, true);
    const Keyword keyword = ClassifyKeyword(line.substr(keywordStart, keywordEnd - keywordStart));
    if (keyword == Keyword::kKerning) {
        KerningPair pair;
        ApplyMaskedFields(masks, line, keywordEnd, kKerningKeys, pair);
        StoreKerning(reader, pair);
        return true;
    }
    if (keyword == Keyword::kChar) {
        GlyphInfo glyph;
        ApplyMaskedFields(masks, line, keywordEnd, kCharKeys, glyph);
        StoreGlyph(reader, glyph);
        return true;
    }
    return false;
}

void ApplyLine(DescriptorReader& reader, std::string_view line) {
    if (reader.firstLine) {
        reader.firstLine = false;
        // A UTF-8 byte-order mark is no part of the first keyword.
        if (line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
    }
    if (ApplyShortPlainLine(reader, line)) {
        return;
    }
    BitmapFont& font = reader.font;
    Keyword keyword = Keyword::kNone;
    bool atKeyword = true;
    GlyphInfo glyph;
    KerningPair pair;
    auto applyPiece = [&](std::string_view piece) {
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
                    StoreText(kInfoTextKeys, field, font);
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
    };
    ForEachPiece(line, ' ', applyPiece);
    if (keyword == Keyword::kChar) {
        StoreGlyph(reader, glyph);
    } else if (keyword == Keyword::kKerning) {
        StoreKerning(reader, pair);
    } else if (keyword == Keyword::kPage) {
        StorePage(reader);
    }
}

void FinishReading(DescriptorReader& reader) {
    reader.font.charsCountReal = reader.charLines;
    reader.font.kerningsCountReal = reader.kerningLines;
    reader.font.pagesCountReal = reader.pageLines;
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
    // Pairs are written from index 0 on, so a font that holds pairs already needs no more room
    // than this file's lines or what it has.
    const int64_t wanted = std::max(static_cast<int64_t>(font.kernings.size()), kerningLines);
    if (kerningLines == 0 || wanted > std::numeric_limits<int32_t>::max()) {
        return;
    }
    try {
        font.kernings.reserve(static_cast<size_t>(wanted));
    } catch (const std::exception&) {
    }
}

// Reads the lines that forEachLine(onLine) delivers twice: a first pass counts the kerning
// lines, so that the list is sized once (and proves the input readable before anything is
// applied), the second applies them. Returns false when a pass cannot start reading, which
// leaves the font untouched.
template <typename ForEachLine>
bool ReadLines(BitmapFont& font, ForEachLine&& forEachLine) {
    int64_t kerningLines = 0;
    if (!forEachLine([&](std::string_view line) { kerningLines += IsKerningLine(line); })) {
        return false;
    }
    ReserveKernings(font, kerningLines);
    DescriptorReader reader{font};
    if (!forEachLine([&](std::string_view line) { ApplyLine(reader, line); })) {
        return false;
    }
    FinishReading(reader);
    return true;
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
    for (; index < text.size(); ++index) {
        const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(text[index])) - '0';
        if (digit > 9) {
            break;
        }
        value = value * 10 + digit;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int32_t>(value);  // Two's complement reading of the 32 bits.
}

void ReadDescriptorText(BitmapFont& font, std::string_view text) {
    ReadLines(font, [&](auto&& onLine) {
        ForEachTextLine(text, onLine);
        return true;
    });
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path) {
    FileDescriptor file;
    file.value = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file.value < 0 || fstat(file.value, &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // A pipe or device cannot be read twice: it is applied as it comes.
        DescriptorReader reader{font};
        if (!ForEachFileLine(file.value, [&](std::string_view line) { ApplyLine(reader, line); })) {
            return false;
        }
        FinishReading(reader);
        return true;
    }
    return ReadLines(font, [&](auto&& onLine) {
        return lseek(file.value, 0, SEEK_SET) == 0 && ForEachFileLine(file.value, onLine);
    });
}

void LoadDescriptor(BitmapFont& font, const std::string& path) {
    if (!ReadDescriptorFile(font, path)) {
        PrintLine("Error: Cano not open " + path);
        EndProgram(-1);
    }
}
