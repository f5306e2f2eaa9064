// The binary form's writer (version 3): the header and the five blocks in BMFont's order, each
// field in its published width. A value outside its field's width or sign, a flag that is no
// single bit, a character set that has no number, padding or spacing that are not bytes, names
// that the form cannot end or number, and a distance field are what the form cannot hold.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "BinaryLayout.h"
#include "FormWriters.h"
#include "TextFields.h"

namespace font_internal {
namespace {

// The most bytes a block holds: its size is 32 bits.
constexpr uint64_t kLargestBlock = std::numeric_limits<uint32_t>::max();

void AppendLittleEndian(std::string& out, uint32_t value, int byteCount) {
    for (int index = 0; index < byteCount; ++index) {
        out.push_back(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
}

// One field's width and sign, as the problems name it.
struct FieldRange {
    int64_t low;
    int64_t high;
    const char* what;
};
constexpr FieldRange kUnsigned8 = {0, 255, "unsigned 8 bits (0 to 255)"};
constexpr FieldRange kUnsigned16 = {0, 65535, "unsigned 16 bits (0 to 65535)"};
constexpr FieldRange kSigned16 = {-32768, 32767, "signed 16 bits (-32768 to 32767)"};

// The value within the field's range: itself, or the nearest value the field holds, which is a
// problem of the field.
uint32_t Fitted(int32_t value, const FieldRange& range, std::string_view field, ProblemPlace place,
                ProblemLog& log) {
    if (value < range.low || value > range.high) {
        NoteProblem(log, field, place, ShownNumber(value),
                    std::string("does not fit the binary form's ") + range.what,
                    "written as the nearest value it holds");
        return static_cast<uint32_t>(std::clamp<int64_t>(value, range.low, range.high));
    }
    return static_cast<uint32_t>(value);
}

void AppendFitted(std::string& out, int32_t value, const FieldRange& range, std::string_view field,
                  ProblemPlace place, ProblemLog& log) {
    AppendLittleEndian(out, Fitted(value, range, field, place, log), range.high > 255 ? 2 : 1);
}

// The bit of a flag that the form holds in one bit: 0 or 1, anything else a problem.
uint8_t FlagBit(int32_t value, uint8_t bit, std::string_view field, ProblemLog& log) {
    if (value != 0 && value != 1) {
        NoteProblem(log, field, {}, ShownNumber(value),
                    "is not 0 or 1, which the binary form holds in one bit", "written as 1");
    }
    return value != 0 ? bit : 0;
}

// A name without zero bytes, which end a name in the binary form.
std::string HeldName(std::string_view name, std::string_view field, ProblemPlace place,
                     ProblemLog& log) {
    std::string kept(name);
    if (kept.find('\0') != std::string::npos) {
        NoteProblem(log, field, place, ShownText(name),
                    "holds a zero byte, which ends a name in the binary form",
                    "zero bytes left out");
        kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
    }
    return kept;
}

// The charset byte: the number of the name in the table or the number itself, written in
// decimal, and 0 where the unicode bit is set, which reads back as no character set at all. An
// empty charset (as Hiero, Glyph Designer and cocos write it) is 0 too: readers take an empty
// name for ANSI.
uint8_t CharsetNumber(const BitmapFont& font, ProblemLog& log) {
    const std::string_view name = Unquoted(font.charset);
    if (font.unicode != 0) {
        if (!name.empty()) {
            NoteProblem(log, "charset", {}, ShownText(font.charset),
                        "is not empty, but the binary form reads no character set where "
                        "unicode is set",
                        "left out");
        }
        return 0;
    }
    if (name.empty()) {
        return 0;
    }
    for (const CharsetName& charset : kCharsetNames) {
        if (charset.name == name) {
            return charset.number;
        }
    }
    if (name.size() <= 3 && name.find_first_not_of("0123456789") == std::string_view::npos &&
        ReadInteger(name) <= 255) {
        return static_cast<uint8_t>(ReadInteger(name));
    }
    NoteProblem(log, "charset", {}, ShownText(font.charset),
                "is neither a character-set name of the binary form (ANSI, DEFAULT, SYMBOL, MAC, "
                "SHIFTJIS, HANGUL, JOHAB, GB2312, CHINESEBIG5, GREEK, TURKISH, VIETNAMESE, "
                "HEBREW, ARABIC, BALTIC, RUSSIAN, THAI, EASTEUROPE, OEM) nor a number from 0 "
                "to 255",
                "written as ANSI (0)");
    return 0;
}

// Padding and spacing: count numbers from 0 to 255, in decimal, separated by commas, as the
// reader makes the text of the bytes. Anything else is a problem; what the items read as,
// within the bytes, is written instead (0 for a missing one).
void AppendByteList(std::string& out, std::string_view text, size_t count, std::string_view field,
                    ProblemLog& log) {
    bool exact = false;
    const std::vector<int32_t> values = NumberList(text, count, 0, 255, exact);
    if (!exact) {
        NoteProblem(log, field, {}, ShownText(text),
                    "is not " + std::to_string(count) +
                        " numbers from 0 to 255, separated by commas, which the binary form "
                        "holds in bytes",
                    "the numbers its items read as written, within 0 to 255");
    }
    for (const int32_t value : values) {
        out.push_back(static_cast<char>(value));
    }
}

// Appends a block of the type; content larger than a block holds was cut to fit before.
void AppendBlock(std::string& out, BlockType type, std::string_view content) {
    out.push_back(static_cast<char>(type));
    AppendLittleEndian(out, static_cast<uint32_t>(content.size()), 4);
    out += content;
}

std::string InfoBlock(const BitmapFont& font, ProblemLog& log) {
    std::string info;
    AppendFitted(info, font.size, kSigned16, "size", {}, log);
    info.push_back(static_cast<char>(FlagBit(font.smooth, kSmoothBit, "smooth", log) |
                                     FlagBit(font.unicode, kUnicodeBit, "unicode", log) |
                                     FlagBit(font.italic, kItalicBit, "italic", log) |
                                     FlagBit(font.bold, kBoldBit, "bold", log)));
    info.push_back(static_cast<char>(CharsetNumber(font, log)));
    AppendFitted(info, font.stretchH, kUnsigned16, "stretchH", {}, log);
    AppendFitted(info, font.aa, kUnsigned8, "aa", {}, log);
    AppendByteList(info, font.padding, 4, "padding", log);
    AppendByteList(info, font.spacing, 2, "spacing", log);
    AppendFitted(info, font.outline, kUnsigned8, "outline", {}, log);
    std::string face = HeldName(Unquoted(font.face), "face", {}, log);
    const uint64_t room = kLargestBlock - kInfoFieldsSize - 1;
    if (face.size() > room) {
        NoteProblem(log, "face", {}, ShownText(face),
                    "is longer than a block of the binary form holds", "cut to fit");
        face.resize(room);
    }
    info += face;
    info.push_back('\0');
    return info;
}

std::string CommonBlock(const BitmapFont& font, ProblemLog& log) {
    std::string common;
    AppendFitted(common, font.lineHeight, kUnsigned16, "lineHeight", {}, log);
    AppendFitted(common, font.base, kUnsigned16, "base", {}, log);
    AppendFitted(common, font.scaleW, kUnsigned16, "scaleW", {}, log);
    AppendFitted(common, font.scaleH, kUnsigned16, "scaleH", {}, log);
    AppendFitted(common, font.pages, kUnsigned16, "pages", {}, log);
    common.push_back(static_cast<char>(FlagBit(font.packed, kPackedBit, "packed", log)));
    AppendFitted(common, font.alphaChnl, kUnsigned8, "alphaChnl", {}, log);
    AppendFitted(common, font.redChnl, kUnsigned8, "redChnl", {}, log);
    AppendFitted(common, font.greenChnl, kUnsigned8, "greenChnl", {}, log);
    AppendFitted(common, font.blueChnl, kUnsigned8, "blueChnl", {}, log);
    return common;
}

// The page names, each ended by a zero. BMFont gives them all one length, so that a reader can
// find each from the first; a name of another length is written as it is, with its problem.
std::string PagesBlock(const BitmapFont& font, ProblemLog& log, int64_t& pageRecords) {
    const std::vector<PageRecord> files = PagesInOrder(font, log, "binary");
    std::string pages;
    pageRecords = 0;
    // Every name is held to the first name's length; a gap has its own problem already.
    const PageRecord* first = nullptr;
    for (const PageRecord& page : files) {
        const std::string_view field = page.id == files.back().id ? "pageFile" : "pageFiles";
        const ProblemPlace place = PagePlace(page.id);
        const std::string name = HeldName(page.file, field, place, log);
        if (page.named && first == nullptr) {
            first = &page;
        } else if (page.named && page.file.size() != first->file.size()) {
            NoteProblem(log, field, place, ShownText(page.file),
                        "is not as long as page " + std::to_string(first->id) +
                            "'s name: the binary form's page names share one length",
                        "written as it is, which readers that find each name from the first "
                        "misread");
        }
        if (pages.size() + name.size() + 1 > kLargestBlock) {
            NoteProblem(log, field, place, ShownText(page.file),
                        "does not fit the pages block of the binary form, with the names before "
                        "it",
                        "left out, with the pages after it");
            break;
        }
        pages += name;
        pages.push_back('\0');
        ++pageRecords;
    }
    return pages;
}

std::string CharsBlock(const BitmapFont& font, ProblemLog& log, int64_t& charRecords) {
    std::string chars;
    chars.reserve(font.glyphs.size() * kCharSize);
    charRecords = ForEachWrittenGlyph(font, log, [&](const GlyphInfo& glyph, size_t index) {
        const ProblemPlace place = GlyphPlace(index);
        AppendLittleEndian(chars, static_cast<uint32_t>(glyph.id), 4);
        AppendFitted(chars, glyph.x, kUnsigned16, "x", place, log);
        AppendFitted(chars, glyph.y, kUnsigned16, "y", place, log);
        AppendFitted(chars, glyph.width, kUnsigned16, "width", place, log);
        AppendFitted(chars, glyph.height, kUnsigned16, "height", place, log);
        AppendFitted(chars, glyph.xoffset, kSigned16, "xoffset", place, log);
        AppendFitted(chars, glyph.yoffset, kSigned16, "yoffset", place, log);
        AppendFitted(chars, glyph.xadvance, kSigned16, "xadvance", place, log);
        AppendFitted(chars, glyph.page, kUnsigned8, "page", place, log);
        AppendFitted(chars, glyph.chnl, kUnsigned8, "chnl", place, log);
    });
    return chars;
}

// Kerning pairs: first and second in 32 bits, which hold every id as the reader takes it back,
// and the amount in 16.
std::string KerningsBlock(const BitmapFont& font, ProblemLog& log) {
    constexpr size_t kMostPairs = kLargestBlock / kKerningSize;
    size_t pairs = font.kernings.size();
    if (pairs > kMostPairs) {
        NoteProblem(log, "kernings", PairPlace(kMostPairs),
                    ShownNumber(static_cast<int64_t>(pairs)),
                    "pairs are more than the binary form's block holds (" +
                        std::to_string(kMostPairs) + ")",
                    "the pairs that fit written");
        pairs = kMostPairs;
    }
    std::string kernings;
    kernings.reserve(pairs * kKerningSize);
    for (size_t index = 0; index < pairs; ++index) {
        const KerningPair& pair = font.kernings[index];
        AppendLittleEndian(kernings, static_cast<uint32_t>(pair.first), 4);
        AppendLittleEndian(kernings, static_cast<uint32_t>(pair.second), 4);
        AppendFitted(kernings, pair.amount, kSigned16, "amount", PairPlace(index), log);
    }
    return kernings;
}

}  // namespace

void WriteBinaryForm(const BitmapFont& font, ProblemLog& log, std::string& out) {
    out += "BMF";
    out.push_back(static_cast<char>(kBinaryVersion));
    AppendBlock(out, kInfo, InfoBlock(font, log));
    AppendBlock(out, kCommon, CommonBlock(font, log));
    if (!font.fieldType.empty()) {
        NoteProblem(log, "fieldType", {}, ShownText(font.fieldType),
                    "is a distance field, which the binary form does not hold", "left out");
    }
    if (font.distanceRange != 0) {
        NoteProblem(log, "distanceRange", {}, ShownNumber(font.distanceRange),
                    "is a distance field, which the binary form does not hold", "left out");
    }
    int64_t pageRecords = 0;
    AppendBlock(out, kPages, PagesBlock(font, log, pageRecords));
    int64_t charRecords = 0;
    AppendBlock(out, kChars, CharsBlock(font, log, charRecords));
    AppendBlock(out, kKernings, KerningsBlock(font, log));
    CheckRecordCounts(font, charRecords, pageRecords, log);
}

}  // namespace font_internal
