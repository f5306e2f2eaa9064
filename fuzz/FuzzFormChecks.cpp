// The checks of the XML and binary descriptor readers: each reads the same font as the text
// reader does from the text twin of the input.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"

namespace {

// ---- Binary: a plain reference decoder ------------------------------------------------------

uint32_t Little(std::string_view bytes, uint64_t offset, size_t width) {
    // The first byte is the lowest, so the bytes 2C 01 read with width 2 give 0x012C, which is
    // 300. Nothing here checks the range: callers must know that offset + width lies inside bytes,
    // and width must not pass 4, the size of the result.
    uint32_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value |= uint32_t{static_cast<uint8_t>(bytes[static_cast<size_t>(offset) + index])}
                 << (8 * index);
    }
    return value;
}

int32_t Signed16(std::string_view bytes, uint64_t offset) {
    // Sign extension comes from the step through int16_t: the bytes FE FF give 0xFFFE, which
    // becomes -2 and not 65534.
    return static_cast<int16_t>(static_cast<uint16_t>(Little(bytes, offset, 2)));
}

std::string Number(int64_t value) {
    return std::to_string(value);
}

// The Windows character-set names that the binary form's numbers stand for.
std::string CharsetName(uint8_t number) {
    switch (number) {
        case 0:
            return "ANSI";
        case 1:
            return "DEFAULT";
        case 2:
            return "SYMBOL";
        case 77:
            return "MAC";
        case 128:
            return "SHIFTJIS";
        case 129:
            return "HANGUL";
        case 130:
            return "JOHAB";
        case 134:
            return "GB2312";
        case 136:
            return "CHINESEBIG5";
        case 161:
            return "GREEK";
        case 162:
            return "TURKISH";
        case 163:
            return "VIETNAMESE";
        case 177:
            return "HEBREW";
        case 178:
            return "ARABIC";
        case 186:
            return "BALTIC";
        case 204:
            return "RUSSIAN";
        case 222:
            return "THAI";
        case 238:
            return "EASTEUROPE";
        case 255:
            return "OEM";
        default:
            // A number without a name goes into the text as its digits, so 200 becomes "200".
            return Number(number);
    }
}

// A name that a quoted text value carries as it is: no quote, no line end.
bool FitsQuotedText(std::string_view name) {
    return name.find('"') == std::string_view::npos && name.find('\n') == std::string_view::npos;
}

// What the reference decoder makes of a binary descriptor: the text twin of everything read,
// the names the twin cannot carry (set in the font afterwards), and the fault.
struct BinaryTwin {
    std::string text;
    // The last face and page names read, and whether the twin could tell them.
    bool faceUntold = false;
    std::string face;
    std::map<int32_t, std::pair<bool, std::string>> lastPages;  // By id: told, name.
    bool lastPageUntold = false;
    std::string lastPage;
    // Empty means no fault. A set reason also ends the block loop of DecodeBinary, so the first
    // fault found is the one kept.
    std::string reason;
    // The byte where the fault lies. It stays 0 without a fault, and CheckDescriptorBinary
    // compares it in that case too.
    int64_t offset = 0;
    bool largeId = false;  // A stored glyph id past kLargestFuzzedId.
};

std::string RunsPast(const std::string& name, uint32_t size) {
    return name + " of " + Number(size) + " bytes runs past the end of the file";
}

std::string BlockName(uint8_t type) {
    switch (type) {
        case 1:
            return "info block";
        case 2:
            return "common block";
        case 3:
            return "pages block";
        case 4:
            return "chars block";
        case 5:
            return "kerning pairs block";
        default:
            return "block of type " + Number(type);
    }
}

BinaryTwin DecodeBinary(std::string_view bytes) {
    // Walks the blocks in file order and writes a text line for each thing read. Lines written
    // before a fault stay in text, because the reader under test must keep what it had read by
    // then.
    BinaryTwin twin;
    const uint64_t end = bytes.size();
    const auto fail = [&twin](int64_t offset, std::string reason) {
        twin.offset = offset;
        twin.reason = std::move(reason);
    };
    // Tested before the length of the header, so a file of the two bytes "BM" is reported at
    // offset 0 for its signature and not at 3 for the missing version.
    if (end < 3 || bytes.substr(0, 3) != "BMF") {
        fail(0, "no \"BMF\" at the start");
        return twin;
    }
    if (end < 4) {
        fail(3, "the header ends before the version byte");
        return twin;
    }
    if (static_cast<uint8_t>(bytes[3]) != 3) {
        fail(3,
             "version " + Number(static_cast<uint8_t>(bytes[3])) + " is not read, only version 3");
        return twin;
    }
    uint64_t at = 4;
    while (at < end && twin.reason.empty()) {
        // The loop condition gives at < end, so the difference is 1 to 4 here and cannot wrap
        // below zero.
        if (end - at < 5) {
            fail(static_cast<int64_t>(at), "block header cut off after " +
                                               Number(static_cast<int64_t>(end - at)) +
                                               " of 5 bytes");
            break;
        }
        const auto type = static_cast<uint8_t>(bytes[static_cast<size_t>(at)]);
        const uint32_t size = Little(bytes, at + 1, 4);
        // Held in 64 bits: size comes from the file and may be as large as 4294967295, and content
        // + size must not wrap around.
        const uint64_t content = at + 5;
        // The bytes of the block that are really there. With size 100 and 30 bytes left, available
        // is 30 and complete is false. The header check above guarantees content <= end.
        const uint64_t available = std::min<uint64_t>(size, end - content);
        const bool complete = available == size;
        const std::string name = BlockName(type);
        const auto runsPast = [&] { fail(static_cast<int64_t>(at), RunsPast(name, size)); };
        if (type == 1 || type == 2) {
            // The fixed part of each block: 2+1+1+2+1+4+2+1 = 14 bytes for info, and five 2-byte
            // sizes, one byte of flags and four channel bytes = 15 for common.
            const uint64_t fieldsSize = type == 1 ? 14 : 15;
            const uint64_t got = std::min(available, fieldsSize);
            // Each field applies once its bytes are there.
            std::string line = type == 1 ? "info" : "common";
            // Adds the text only if the block's bytes reach fieldEnd, counted from the start of
            // the content. The text argument is built before this test runs, so each caller has to
            // guard its own reads with got; without that, a cut-off block would be read past its
            // end.
            const auto field = [&](uint64_t fieldEnd, const std::string& text) {
                if (got >= fieldEnd) {
                    line += " " + text;
                }
            };
            if (type == 1) {
                field(2, "size=" + Number(got >= 2 ? Signed16(bytes, content) : 0));
                // One byte holds four flags, from the top bit down. For example, 0xC0 gives
                // smooth=1 unicode=1 italic=0 bold=0.
                const uint8_t bits = got >= 3 ? static_cast<uint8_t>(bytes[content + 2]) : 0;
                field(3, "smooth=" + Number(bits >> 7 & 1) + " unicode=" + Number(bits >> 6 & 1) +
                             " italic=" + Number(bits >> 5 & 1) + " bold=" + Number(bits >> 4 & 1));
                if (got >= 4) {
                    const auto number = static_cast<uint8_t>(bytes[content + 3]);
                    // With the unicode bit (0x40) set, the character-set number is passed over and
                    // the value is an empty pair of quotes.
                    field(4, "charset=\"" + ((bits & 0x40) != 0 ? "" : CharsetName(number)) + "\"");
                }
                field(6, "stretchH=" + Number(got >= 6 ? Little(bytes, content + 4, 2) : 0));
                field(7, "aa=" + Number(got >= 7 ? Little(bytes, content + 6, 1) : 0));
                if (got >= 11) {
                    field(11, "padding=" + Number(Little(bytes, content + 7, 1)) + "," +
                                  Number(Little(bytes, content + 8, 1)) + "," +
                                  Number(Little(bytes, content + 9, 1)) + "," +
                                  Number(Little(bytes, content + 10, 1)));
                }
                if (got >= 13) {
                    field(13, "spacing=" + Number(Little(bytes, content + 11, 1)) + "," +
                                  Number(Little(bytes, content + 12, 1)));
                }
                field(14, "outline=" + Number(got >= 14 ? Little(bytes, content + 13, 1) : 0));
            } else {
                const char* sizes[] = {"lineHeight", "base", "scaleW", "scaleH", "pages"};
                for (uint64_t index = 0; index < 5; ++index) {
                    // Size number index ends at byte 2 * index + 2, so scaleW (index 2) needs 6
                    // bytes. A block cut after 7 bytes still gives lineHeight, base and scaleW,
                    // but not scaleH.
                    if (got >= 2 * index + 2) {
                        field(2 * index + 2, std::string(sizes[index]) + "=" +
                                                 Number(Little(bytes, content + 2 * index, 2)));
                    }
                }
                if (got >= 11) {
                    field(11, "packed=" + Number(Little(bytes, content + 10, 1) & 1));
                }
                const char* channels[] = {"alphaChnl", "redChnl", "greenChnl", "blueChnl"};
                for (uint64_t index = 0; index < 4; ++index) {
                    if (got >= 12 + index) {
                        field(12 + index, std::string(channels[index]) + "=" +
                                              Number(Little(bytes, content + 11 + index, 1)));
                    }
                }
            }
            // True only if the file itself ends inside the fields: with size 20 and 6 bytes left,
            // got is 6 and below 14. A block that is merely declared short, such as size 10 with
            // all 10 bytes there, passes this test and is caught by the next one. The order
            // decides which fault is reported when both apply.
            if (got < std::min<uint64_t>(size, fieldsSize)) {
                twin.text += line + "\n";
                runsPast();
                break;
            }
            if (size < fieldsSize) {
                twin.text += line + "\n";
                fail(static_cast<int64_t>(at),
                     name + " of " + Number(size) + " bytes is shorter than its " +
                         Number(static_cast<int64_t>(fieldsSize)) + " bytes of fields");
                break;
            }
            if (type == 1) {
                // Both tests above have passed, so size and available are at least 14: the
                // subtraction cannot wrap, and the start is at most the end of the file.
                const std::string_view rest = bytes.substr(static_cast<size_t>(content + 14),
                                                           static_cast<size_t>(available - 14));
                const size_t zero = rest.find('\0');
                if (zero != std::string_view::npos) {
                    const std::string_view face = rest.substr(0, zero);
                    // Each info block with a terminated name sets this anew, so the last such
                    // block decides. An untold name is left out of the line, and
                    // CheckDescriptorBinary puts it into the expected font.
                    twin.faceUntold = !FitsQuotedText(face);
                    // Stored with its quotes, since the text form keeps them as part of the face.
                    twin.face = "\"" + std::string(face) + "\"";
                    if (!twin.faceUntold) {
                        line += " face=" + twin.face;
                    }
                }
                twin.text += line + "\n";
                // A missing zero is a fault of the name only if the whole block is there;
                // otherwise the block is reported as running past the end below. A block of
                // exactly 14 bytes has an empty rest and so ends up here as well.
                if (zero == std::string_view::npos && complete) {
                    fail(static_cast<int64_t>(content + 14),
                         "font name without a terminating zero");
                    break;
                }
            } else {
                twin.text += line + "\n";
            }
            if (!complete) {
                runsPast();
                break;
            }
        } else if (type == 3) {
            uint64_t nameStart = content;
            // Ids count from 0 in each pages block, so a second block replaces the names of the
            // first one id by id.
            int32_t pageId = 0;
            while (nameStart < content + size) {
                const uint64_t limit = std::min<uint64_t>(content + size, end);
                const std::string_view window = bytes.substr(
                    static_cast<size_t>(nameStart), static_cast<size_t>(limit - nameStart));
                const size_t zero = window.find('\0');
                // In a cut-off block the file can end right after a name's zero. The window is
                // then empty, no zero is found and the block is still reported, because nameStart
                // has not reached its declared end.
                if (zero == std::string_view::npos) {
                    if (complete) {
                        fail(static_cast<int64_t>(nameStart),
                             "page name without a terminating zero");
                    } else {
                        runsPast();
                    }
                    break;
                }
                const std::string page(window.substr(0, zero));
                const bool told = FitsQuotedText(page);
                // A name the twin cannot tell is set in the font afterwards, if it stays.
                twin.text +=
                    "page id=" + Number(pageId) + " file=\"" + (told ? page : "untold") + "\"\n";
                twin.lastPages[pageId] = {told, page};
                // Kept apart from lastPages because the font also holds the name of the last page
                // read, whatever its id.
                twin.lastPageUntold = !told;
                twin.lastPage = page;
                ++pageId;
                nameStart += zero + 1;
            }
            if (!twin.reason.empty()) {
                break;
            }
        } else if (type == 4 || type == 5) {
            const uint64_t recordSize = type == 4 ? 20 : 10;
            // The count follows the declared size, not the bytes present, and is written before
            // the records. For chars of size 60 with only 45 bytes left, the line says count=3
            // while two records follow.
            twin.text += std::string(type == 4 ? "chars" : "kernings") +
                         " count=" + Number(size / recordSize) + "\n";
            const uint64_t whole = std::min<uint64_t>(size / recordSize, available / recordSize);
            for (uint64_t record = 0; record < whole; ++record) {
                // The start of the record, for the 10-byte kerning records as well as for the
                // 20-byte glyph records.
                const uint64_t at20 = content + record * recordSize;
                if (type == 4) {
                    // Ids are unsigned in the file but signed in the text, so FF FF FF FF becomes
                    // -1.
                    const auto id = static_cast<int32_t>(Little(bytes, at20, 4));
                    // Once set, this stays set. An id above kMaxGlyphId does not count, and
                    // neither does a negative one.
                    twin.largeId = twin.largeId || (id > kLargestFuzzedId && id <= kMaxGlyphId);
                    twin.text += "char id=" + Number(id) +
                                 " x=" + Number(Little(bytes, at20 + 4, 2)) +
                                 " y=" + Number(Little(bytes, at20 + 6, 2)) +
                                 " width=" + Number(Little(bytes, at20 + 8, 2)) +
                                 " height=" + Number(Little(bytes, at20 + 10, 2)) +
                                 " xoffset=" + Number(Signed16(bytes, at20 + 12)) +
                                 " yoffset=" + Number(Signed16(bytes, at20 + 14)) +
                                 " xadvance=" + Number(Signed16(bytes, at20 + 16)) +
                                 " page=" + Number(Little(bytes, at20 + 18, 1)) +
                                 " chnl=" + Number(Little(bytes, at20 + 19, 1)) + "\n";
                } else {
                    twin.text +=
                        "kerning first=" + Number(static_cast<int32_t>(Little(bytes, at20, 4))) +
                        " second=" + Number(static_cast<int32_t>(Little(bytes, at20 + 4, 4))) +
                        " amount=" + Number(Signed16(bytes, at20 + 8)) + "\n";
                }
            }
            // Tested before the remainder, so a block that is both cut off by the file and of an
            // uneven size is reported as running past the end.
            if (!complete) {
                runsPast();
                break;
            }
            if (size % recordSize != 0) {
                // Points at the first byte of the incomplete record. For chars of size 45, two
                // records take 40 bytes, so the fault lies at content + 40 and names 5 bytes.
                fail(static_cast<int64_t>(content + whole * recordSize),
                     name + " ends in a cut-off record of " + Number(size % recordSize) +
                         " bytes (records are " + Number(static_cast<int64_t>(recordSize)) +
                         " bytes)");
                break;
            }
        } else if (!complete) {
            runsPast();
            break;
        }
        // Reached only by complete blocks, so at never passes end. An empty block still moves it
        // on by the 5 bytes of its header.
        at = content + size;
    }
    return twin;
}

// ---- XML: twins made from a recipe ----------------------------------------------------------

struct Key {
    const char* name;
    char kind;  // 'i' integer, 't' text in quotes, 'l' plain text (padding), 'f' page file.
};

struct Keyword {
    const char* name;
    std::vector<Key> keys;
};

const std::vector<Keyword>& Keywords() {
    // Some keys are here to be out of place, such as count under page, or Size beside size. The
    // check expects no particular result for them, only that the XML and the text reader treat
    // them alike.
    static const std::vector<Keyword> keywords = {
        {"info",
         {{"face", 't'},
          {"size", 'i'},
          {"bold", 'i'},
          {"italic", 'i'},
          {"charset", 't'},
          {"unicode", 'i'},
          {"stretchH", 'i'},
          {"smooth", 'i'},
          {"aa", 'i'},
          {"padding", 'l'},
          {"spacing", 'l'},
          {"outline", 'i'},
          {"Size", 'i'}}},
        {"common",
         {{"lineHeight", 'i'},
          {"base", 'i'},
          {"scaleW", 'i'},
          {"scaleH", 'i'},
          {"pages", 'i'},
          {"packed", 'i'},
          {"alphaChnl", 'i'},
          {"redChnl", 'i'},
          {"greenChnl", 'i'},
          {"blueChnl", 'i'},
          {"weight", 'i'}}},
        {"page", {{"id", 'i'}, {"file", 'f'}, {"count", 'i'}}},
        {"chars", {{"count", 'i'}, {"id", 'i'}}},
        {"char",
         {{"id", 'i'},
          {"x", 'i'},
          {"y", 'i'},
          {"width", 'i'},
          {"height", 'i'},
          {"xoffset", 'i'},
          {"yoffset", 'i'},
          {"xadvance", 'i'},
          {"page", 'i'},
          {"chnl", 'i'},
          {"count", 'i'}}},
        {"kernings", {{"count", 'i'}}},
        {"kerning", {{"first", 'i'}, {"second", 'i'}, {"amount", 'i'}, {"x", 'i'}}},
        {"distanceField", {{"fieldType", 'f'}, {"distanceRange", 'i'}, {"size", 'i'}}},
    };
    return keywords;
}

// Pieces that values are made of. Integer values hold no blank, quote or "=", which the text
// form would split on; text values hold no quote or line end.
constexpr std::string_view kIntegerPieces[] = {
    "0", "1",  "7", "32", "-",  "+",           "&H",         "&B",          "&O",      "&",
    "F", "px", ".", ",",  "\t", "99999999999", "4294967295", "-2147483648", "1114111", "x"};
// Several pieces look like markup but are plain text here. The one spelled as an ampersand
// reference has to come back as those same five characters, so a reader that resolved references
// twice would differ from the text twin.
constexpr std::string_view kTextPieces[] = {
    "a",  "Z",   " ",     "=", "&", "<", ">", "'", "\t", "\r", "9", "\xC3\xA9", "\xF0\x9F\x98\x80",
    "--", "]]>", "&amp;", ";", "#"};

std::string MakeValue(Recipe& recipe, char kind) {
    std::string value;
    // From no piece, which gives an empty value, up to four. Pieces simply join: "-" and "32" make
    // -32, "&H" and "F" make &HF, and many mixtures are no number at all, which both readers must
    // then take the same way.
    const uint32_t pieces = recipe.Below(5);
    for (uint32_t index = 0; index < pieces; ++index) {
        if (kind == 'i') {
            value += kIntegerPieces[recipe.Below(std::size(kIntegerPieces))];
        } else {
            std::string_view piece = kTextPieces[recipe.Below(std::size(kTextPieces))];
            // Padding and spacing are written unquoted: no blank, and no "=", which would end
            // the value.
            if (kind == 'l' && (piece == " " || piece == "\r" || piece == "=")) {
                piece = ",";
            }
            value += piece;
        }
    }
    return value;
}

// An attribute value in XML: the characters that XML gives a meaning, and those it would turn
// into blanks, as references; now and then any character as a reference.
std::string XmlValue(std::string_view value, char quote, Recipe& recipe) {
    std::string xml;
    for (const char byte : value) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '&') {
            xml += recipe.Below(2) == 0 ? "&amp;" : "&#38;";
        } else if (byte == '<') {
            xml += "&lt;";
        } else if (byte == '>' && recipe.Below(2) == 0) {
            xml += "&gt;";
        } else if (byte == quote) {
            // Only the quote that encloses the value has to be escaped. The other kind falls
            // through to the branches below and may stand as it is.
            xml += quote == '"' ? "&quot;" : "&apos;";
        } else if (byte == '\t' || byte == '\r' || byte == '\n') {
            // The bounds on code matter: bytes from 0x80 up belong to a UTF-8 sequence and must be
            // copied unchanged, since a reference to one byte would name a different character.
            // Below that, two hex digits are enough: Z, 0x5A, gives 5 and A.
            xml += "&#" + std::to_string(code) + ";";
        } else if (code < 0x80 && recipe.Below(8) == 0) {
            xml += "&#x" + std::string(1, "0123456789ABCDEF"[code >> 4]) +
                   std::string(1, "0123456789ABCDEF"[code & 15]) + ";";
        } else {
            xml += byte;
        }
    }
    return xml;
}

// Elements that a descriptor reader must pass over, each a different way to be no record.
constexpr std::string_view kDecoys[] = {
    "<page id=\"9\" file=\"decoy\"/>",
    "<x><page id=\"8\" file=\"decoy\"/></x>",
    "<Info size=\"99\"/>",
    "<x:char id=\"3\" x=\"99\"/>",
    "<!-- <info size=\"99\"/> -->",
    "<![CDATA[<char id=\"5\" x=\"99\"/>]]>",
    "<?pi <kerning first=\"99\"/>?>",
    "text &amp; more",
    "\n  ",
    "<pages id=\"99\" file=\"x\"/>",
};

struct XmlTwin {
    std::string text;
    std::string xml;
    // For every record, where its start tag ends in xml: the record is read once the bytes up
    // to there are.
    std::vector<std::pair<size_t, std::string>> records;
    size_t rootEnd = 0;  // Where the document is whole.
};

XmlTwin MakeXmlTwin(Recipe& recipe) {
    XmlTwin twin;
    twin.xml = recipe.Below(2) == 0 ? "<?xml version=\"1.0\"?>\n<font>" : "<font>";
    size_t records = 0;
    // Decoys do not count towards the 64 records, so a run of them ends only when the recipe is
    // done.
    while (!recipe.Done() && records < 64) {
        // The two choices past the table's end stand for decoys: with eight keywords, 8 and 9.
        // Decoys add to xml but not to text, which is how the check expects them to have no
        // effect.
        const uint32_t choice = recipe.Below(static_cast<uint32_t>(Keywords().size()) + 2);
        if (choice >= Keywords().size()) {
            twin.xml += kDecoys[recipe.Below(std::size(kDecoys))];
            continue;
        }
        ++records;
        const Keyword& keyword = Keywords()[choice];
        const bool isPage = std::string_view(keyword.name) == "page";
        // None to two elements of unknown name around the record, since a record must be read at
        // whatever depth it stands.
        const uint32_t wrappers = recipe.Below(3);
        for (uint32_t index = 0; index < wrappers; ++index) {
            twin.xml += "<w" + std::to_string(index) + ">";
        }
        // A page element counts only inside pages. The decoys include page elements elsewhere,
        // which must be passed over.
        if (isPage) {
            twin.xml += "<pages>";
        }
        std::string line = keyword.name;
        std::string element = "<" + std::string(keyword.name);
        std::vector<bool> used(keyword.keys.size(), false);
        const uint32_t fields = recipe.Below(7);
        for (uint32_t field = 0; field < fields; ++field) {
            const uint32_t pick = recipe.Below(static_cast<uint32_t>(keyword.keys.size()));
            if (used[pick]) {
                continue;  // XML allows an attribute once.
            }
            used[pick] = true;
            const Key& key = keyword.keys[pick];
            std::string value = MakeValue(recipe, key.kind);
            // Glyph tables as large as the largest ids cost more than the rest of a check.
            const int32_t number = ParseInteger(value);
            if (key.kind == 'i' && number > kLargestFuzzedId && number <= kMaxGlyphId) {
                // The minus sign takes the value out of the costly range, as it would turn 65 into
                // -65. It has to go in before the value is written below, so that both twins carry
                // the same one.
                value.insert(value.begin(), '-');
            }
            // face and charset are quoted in the text form, which XML values never are; the
            // page file loses its quotes in the text form and is taken as it is from XML.
            const bool quoted = key.kind == 't' || key.kind == 'f';
            // Appended piece by piece: g++ 12 wrongly warns about operator+ on quoted values.
            line.append(" ").append(key.name).append("=");
            if (quoted) {
                line.append("\"").append(value).append("\"");
            } else {
                line.append(value);
            }
            const char quote = recipe.Below(2) == 0 ? '"' : '\'';
            element += std::string(recipe.Below(2) == 0 ? " " : "\n\t") + key.name +
                       (recipe.Below(2) == 0 ? "=" : " = ") + quote +
                       XmlValue(value, quote, recipe) + quote;
        }
        const bool empty = recipe.Below(2) == 0;
        // Worked out while element still lacks its closing characters: 2 for "/>" or 1 for ">".
        // After the 6 bytes of the opening font tag, a char element without attributes ends its
        // start tag at 6 + 5 + 2 = 13 when empty and at 12 otherwise.
        const size_t startTagEnd = twin.xml.size() + element.size() + (empty ? 2 : 1);
        element += empty ? "/>" : "></" + std::string(keyword.name) + ">";
        twin.xml += element;
        twin.records.emplace_back(startTagEnd, line);
        if (isPage) {
            twin.xml += "</pages>";
        }
        // Closes the wrappers from the inside out. The index runs one above the name's number
        // because an unsigned counter cannot go below 0 to end the loop.
        for (uint32_t index = wrappers; index > 0; --index) {
            twin.xml += "</w" + std::to_string(index - 1) + ">";
        }
        twin.text += line + "\n";
    }
    twin.xml += "</font>";
    // Taken before the optional line end, so that a cut below rootEnd leaves the root element
    // unclosed.
    twin.rootEnd = twin.xml.size();
    twin.xml += recipe.Below(2) == 0 ? "\n" : "";
    return twin;
}

}  // namespace

// Returns an empty string if the readers agree, otherwise a description of the first difference.
std::string CheckDescriptorBinary(std::string_view input) {
    const BinaryTwin twin = DecodeBinary(input);
    // Has to come before the reader runs, as the point is not to build the large glyph table. The
    // input then counts as passed.
    if (twin.largeId) {
        return {};
    }
    BitmapFont font;
    const DescriptorFault fault = ReadDescriptorBinary(font, input);
    if (fault.form != DescriptorForm::kBinary) {
        return "the binary reader's fault names another form";
    }
    // The wording is compared as well as the place, so a message changed in the reader has to be
    // changed in DecodeBinary too. Without a fault, both sides must have an empty reason and
    // position 0.
    if (fault.reason != twin.reason || fault.position != twin.offset) {
        return "fault \"" + fault.reason + "\" at " + std::to_string(fault.position) +
               ", expected \"" + twin.reason + "\" at " + std::to_string(twin.offset);
    }
    BitmapFont expected;
    ReadDescriptorText(expected, twin.text);
    if (twin.faceUntold) {
        expected.face = twin.face;
    }
    for (const auto& [pageId, last] : twin.lastPages) {
        // Only the last name read for an id matters. The placeholder "untold" is replaced here by
        // the real name; ids above kMaxPageId are left alone, so they are never used as an index.
        if (!last.first && pageId <= kMaxPageId) {
            expected.pageFiles[static_cast<size_t>(pageId)].file = last.second;
        }
    }
    if (twin.lastPageUntold) {
        expected.pageFile = twin.lastPage;
    }
    if (std::string difference = DescribeFontDifference(font, expected); !difference.empty()) {
        return "the binary form and its text twin differ: " + difference;
    }
    // The entry that looks at the first bytes hands these to the same reader.
    if (DetectDescriptorForm(input) == DescriptorForm::kBinary) {
        BitmapFont viaEntry;
        const DescriptorFault entryFault = ReadDescriptorBytes(viaEntry, input);
        if (entryFault.reason != fault.reason || !DescribeFontDifference(viaEntry, font).empty()) {
            return "ReadDescriptorBytes read the binary form differently";
        }
    }
    return {};
}

std::string CheckDescriptorXml(std::string_view input) {
    // The input as a document, as it comes: whatever it holds, the tables stay sound and a
    // fault names a line of it.
    BitmapFont raw;
    const DescriptorFault rawFault = ReadDescriptorXml(raw, input);
    if (rawFault.form != DescriptorForm::kXml) {
        return "the XML reader's fault names another form";
    }
    if (std::string failure = CheckTables(raw); !failure.empty()) {
        return failure;
    }
    // Counts a line feed and a carriage return separately, so "\r\n" adds two. The result is an
    // upper bound: a fault line beyond it is certainly wrong, but one within it is not proved
    // right.
    const int64_t lines = 1 + std::count(input.begin(), input.end(), '\n') +
                          std::count(input.begin(), input.end(), '\r');
    if (rawFault.broken() && (rawFault.position < 1 || rawFault.position > lines)) {
        return "fault \"" + rawFault.reason + "\" at line " + std::to_string(rawFault.position) +
               " of a document of " + std::to_string(lines) + " lines";
    }

    // The input as a recipe of records, written both as XML and as text: the two read the same.
    Recipe recipe{input};
    const XmlTwin twin = MakeXmlTwin(recipe);
    BitmapFont fromXml;
    const DescriptorFault fault = ReadDescriptorXml(fromXml, twin.xml);
    // The twin is well-formed by the way it is built, so a fault of whatever kind is a failure.
    if (fault.broken()) {
        return "the XML twin is refused at line " + std::to_string(fault.position) + ": " +
               fault.reason + "\n" + twin.xml;
    }
    BitmapFont fromText;
    ReadDescriptorText(fromText, twin.text);
    if (std::string difference = DescribeFontDifference(fromXml, fromText); !difference.empty()) {
        return "the XML and text twins differ: " + difference + "\n" + twin.xml;
    }

    // Cut short anywhere before its end, the document keeps the records whose start tags are
    // whole, and is broken.
    const size_t cut = input.empty() ? 0 : static_cast<uint8_t>(input[0]) * twin.rootEnd / 256;
    std::string kept;
    for (const auto& [tagEnd, line] : twin.records) {
        // A start tag that ends exactly at the cut is whole, so one ending at byte 13 is kept by a
        // cut at 13 and lost by a cut at 12.
        if (tagEnd <= cut) {
            kept += line + "\n";
        }
    }
    BitmapFont fromCut;
    const DescriptorFault cutFault = ReadDescriptorXml(fromCut, twin.xml.substr(0, cut));
    if (!cutFault.broken()) {
        return "the XML twin cut at byte " + std::to_string(cut) + " is not broken";
    }
    BitmapFont fromKept;
    ReadDescriptorText(fromKept, kept);
    // The font is compared although its reading failed: records read before the fault must stay in
    // it, and the half-written one must leave no trace.
    if (std::string difference = DescribeFontDifference(fromCut, fromKept); !difference.empty()) {
        return "the XML twin cut at byte " + std::to_string(cut) +
               " does not keep the whole records: " + difference;
    }
    return {};
}
