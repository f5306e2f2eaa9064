#include "Descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#include "Console.h"
#include "DescriptorStore.h"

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

using descriptor_store::IntegerKey;
using descriptor_store::kCharKeys;
using descriptor_store::kCharsKeys;
using descriptor_store::kCommonKeys;
using descriptor_store::kInfoIntegerKeys;
using descriptor_store::kInfoTextKeys;
using descriptor_store::kKerningKeys;
using descriptor_store::kKerningsKeys;
using descriptor_store::kPageKeys;
using descriptor_store::RecordStore;
using descriptor_store::TextKey;

// Stores the field's value into record when its key is one of keys; false when it is not.
template <typename Record, size_t kCount>
bool StoreInteger(const IntegerKey<Record> (&keys)[kCount], const KeyValue& field, Record& record) {
    return descriptor_store::StoreIntegerValue(keys, field.key, field.value, record);
}

// Stores the field's value text into the font when its key is one of keys.
template <size_t kCount>
void StoreText(const TextKey (&keys)[kCount], const KeyValue& field, BitmapFont& font) {
    descriptor_store::StoreTextValue(keys, field.key, field.value, font);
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

// The text reader's state: the record being filled, and whether the next line is the first.
struct DescriptorReader {
    RecordStore store;
    bool firstLine = true;
};

void StoreGlyph(DescriptorReader& reader, const GlyphInfo& glyph) {
    descriptor_store::StoreGlyph(reader.store, glyph);
}

void StorePage(DescriptorReader& reader) {
    descriptor_store::StorePage(reader.store);
}

void StoreKerning(DescriptorReader& reader, const KerningPair& pair) {
    descriptor_store::StoreKerning(reader.store, pair);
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
    BitmapFont& font = reader.store.font;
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
    descriptor_store::FinishReading(reader.store);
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

// Calls onLine for every line of already and then of the rest of an open file, read in large
// blocks; a line split across two blocks is joined first. Returns false when the very first
// read fails with nothing already read (a directory opens but cannot be read); a failure after
// that ends the input like its end.
template <typename OnLine>
bool ForEachFileLine(int descriptor, std::string_view already, OnLine&& onLine) {
    constexpr size_t kBlockSize = 1 << 20;
    std::vector<char> block(kBlockSize);
    std::string partial;
    bool anyRead = !already.empty();
    // Applies the lines that end in data and keeps its unfinished last line in partial.
    const auto applyBlock = [&](std::string_view data) {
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
    };
    if (!already.empty()) {
        applyBlock(already);
    }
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
        applyBlock(std::string_view(block.data(), static_cast<size_t>(got)));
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
    descriptor_store::ReserveKernings(font, kerningLines);
    DescriptorReader reader{{font}};
    if (!forEachLine([&](std::string_view line) { ApplyLine(reader, line); })) {
        return false;
    }
    FinishReading(reader);
    return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsXmlBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// The form that the first bytes of a descriptor tell, or nothing while more bytes could still
// change it (complete: there are no more bytes).
std::optional<DescriptorForm> FormOfStart(std::string_view bytes, bool complete) {
    constexpr std::string_view kBinaryMagic = "BMF";
    if (bytes.size() > kBinaryMagic.size() && bytes.starts_with(kBinaryMagic)) {
        return DescriptorForm::kBinary;  // The fourth byte is the version.
    }
    if (!complete && bytes.size() <= kBinaryMagic.size() && kBinaryMagic.starts_with(bytes)) {
        return std::nullopt;
    }
    size_t index = 0;
    if (bytes.starts_with(kByteOrderMark)) {
        index = kByteOrderMark.size();
    } else if (!complete && bytes.size() < kByteOrderMark.size() &&
               kByteOrderMark.starts_with(bytes)) {
        return std::nullopt;
    }
    while (index < bytes.size() && IsXmlBlank(bytes[index])) {
        ++index;
    }
    const std::string_view rest = bytes.substr(index);
    for (const std::string_view start : {std::string_view("<?xml"), std::string_view("<font")}) {
        if (rest.starts_with(start)) {
            return DescriptorForm::kXml;
        }
        if (!complete && rest.size() < start.size() && start.starts_with(rest)) {
            return std::nullopt;
        }
    }
    return DescriptorForm::kText;
}

// Folds the blank lines at the start of the bytes (after a byte-order mark), up to the last
// LF, into one LF, counting the XML line ends they held beyond that one: LF, CR LF and a lone CR
// each end a line.
void FoldBlankLines(descriptor_store::SniffedStart& start) {
    std::string& bytes = start.bytes;
    const size_t from = bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    const size_t lastLineEnd = bytes.rfind('\n');
    if (lastLineEnd == std::string::npos || lastLineEnd <= from) {
        return;
    }
    int64_t lineEnds = 0;
    for (size_t index = from; index <= lastLineEnd; ++index) {
        lineEnds += bytes[index] == '\n' || (bytes[index] == '\r' && bytes[index + 1] != '\n');
    }
    bytes[from] = '\n';
    bytes.erase(from + 1, lastLineEnd - from);
    start.foldedLineEnds += lineEnds - 1;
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

DescriptorForm DetectDescriptorForm(std::string_view bytes) {
    return FormOfStart(bytes, true).value_or(DescriptorForm::kText);
}

DescriptorFault ReadDescriptorBytes(BitmapFont& font, std::string_view bytes) {
    const descriptor_store::ByteInput input{bytes, -1, static_cast<int64_t>(bytes.size()), 0};
    switch (DetectDescriptorForm(bytes)) {
        case DescriptorForm::kXml:
            return descriptor_store::ReadXmlInput(font, input);
        case DescriptorForm::kBinary:
            return descriptor_store::ReadBinaryInput(font, input);
        case DescriptorForm::kText:
            break;
    }
    ReadDescriptorText(font, bytes);
    return DescriptorFault{};
}

DescriptorFault ReadDescriptorXml(BitmapFont& font, std::string_view text) {
    return descriptor_store::ReadXmlInput(
        font, descriptor_store::ByteInput{text, -1, static_cast<int64_t>(text.size()), 0});
}

DescriptorFault ReadDescriptorBinary(BitmapFont& font, std::string_view bytes) {
    return descriptor_store::ReadBinaryInput(
        font, descriptor_store::ByteInput{bytes, -1, static_cast<int64_t>(bytes.size()), 0});
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault) {
    fault = DescriptorFault{};
    FileDescriptor file;
    file.value = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file.value < 0 || fstat(file.value, &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    descriptor_store::SniffedStart start;
    if (!descriptor_store::SniffDescriptorForm(file.value, start)) {
        return false;
    }
    const bool regular = S_ISREG(status.st_mode);
    const descriptor_store::ByteInput input{start.bytes, file.value,
                                            regular ? static_cast<int64_t>(status.st_size) : -1,
                                            start.foldedLineEnds};
    switch (start.form) {
        case DescriptorForm::kXml:
            fault = descriptor_store::ReadXmlInput(font, input);
            return true;
        case DescriptorForm::kBinary:
            fault = descriptor_store::ReadBinaryInput(font, input);
            return true;
        case DescriptorForm::kText:
            break;
    }
    if (!regular) {
        // A pipe or device cannot be read twice: it is applied as it comes, starting with the
        // bytes that told its form.
        DescriptorReader reader{{font}};
        if (!ForEachFileLine(file.value, start.bytes,
                             [&](std::string_view line) { ApplyLine(reader, line); })) {
            return false;
        }
        FinishReading(reader);
        return true;
    }
    return ReadLines(font, [&](auto&& onLine) {
        return lseek(file.value, 0, SEEK_SET) == 0 && ForEachFileLine(file.value, "", onLine);
    });
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path) {
    DescriptorFault fault;
    return ReadDescriptorFile(font, path, fault);
}

std::string DescribeDescriptorFault(const std::string& path, const DescriptorFault& fault) {
    if (fault.form == DescriptorForm::kBinary) {
        return path + ": byte " + std::to_string(fault.position) + ": " + fault.reason;
    }
    return path + ":" + std::to_string(fault.position) + ": " + fault.reason;
}

bool LoadDescriptor(BitmapFont& font, const std::string& path) {
    DescriptorFault fault;
    if (!ReadDescriptorFile(font, path, fault)) {
        PrintLine("Error: Cano not open " + path);
        EndProgram(-1);
    }
    if (fault.broken()) {
        WriteAllBytes(STDERR_FILENO, "glyphview: " + DescribeDescriptorFault(path, fault) + "\n");
        return false;
    }
    return true;
}

namespace descriptor_store {

size_t ReadFully(int file, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(file, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

bool SniffDescriptorForm(int file, SniffedStart& start) {
    // A pipe hands over what it holds; the form is nearly always plain after the first read.
    constexpr size_t kReadSize = 64 << 10;
    constexpr size_t kFoldAbove = 1 << 20;
    bool anyRead = false;
    for (;;) {
        if (const std::optional<DescriptorForm> form = FormOfStart(start.bytes, false)) {
            start.form = *form;
            return true;
        }
        const size_t before = start.bytes.size();
        start.bytes.resize(before + kReadSize);
        ssize_t got;
        do {
            got = read(file, start.bytes.data() + before, kReadSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && !anyRead) {
            return false;
        }
        start.bytes.resize(before + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0) {
            start.form = FormOfStart(start.bytes, true).value_or(DescriptorForm::kText);
            return true;
        }
        anyRead = true;
        if (start.bytes.size() > kFoldAbove) {
            FoldBlankLines(start);
        }
    }
}

}  // namespace descriptor_store
