// The binary form of the descriptor (version 3): every field of every block against the
// published layout, the bit fields one by one, the character-set names, blocks in any order and
// of unknown types, and files cut at every byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "font/Descriptor.h"
#include "FontFields.h"
#include "ProcessRunner.h"

namespace {

// Only the low 8 bits survive, so wider values can be passed in without trimming them first; U16
// and U32 depend on this.
std::string U8(uint32_t value) {
    return std::string(1, static_cast<char>(value & 0xFF));
}
// The low byte goes first. 300 is 0x012C, so it becomes 2C 01.
std::string U16(uint32_t value) {
    return U8(value) + U8(value >> 8);
}
// The first U16 drops the upper half of the value because U8 masks its bytes, and the shifted one
// then supplies it. 0x110000 becomes 00 00 11 00.
std::string U32(uint32_t value) {
    return U16(value) + U16(value >> 16);
}

// The length covers the content only, not the 5 bytes of type and length before it. Tests that
// need a false length overwrite bytes 1 to 4 of the result afterwards, so this layout must stay as
// it is.
std::string Block(uint8_t type, const std::string& content) {
    return U8(type) + U32(static_cast<uint32_t>(content.size())) + content;
}

// The fourth byte is the version. The first block therefore starts at offset 4, which is the
// position many of the expected faults below give.
constexpr std::string_view kHeader("BMF\x03", 4);

// The info block's fields in the published order: fontSize (16 bits, signed), bitField,
// charSet, stretchH (16 bits), aa, padding up, right, down, left, spacing horizontal and
// vertical, outline, then the zero-terminated font name.
struct Info {
    // Wider than the 16 bits written, so that a test can give either -12 or a raw pattern such as
    // 0xFFFF. InfoBlock keeps the low 16 bits: -12 is stored as F4 FF.
    int32_t size = 32;
    uint8_t bits = 0xC0;  // Smooth and unicode, as BMFont writes them.
    // Counts only while the unicode bit in bits is clear; with the default 0xC0 the number has no
    // effect on the charset that is read.
    uint8_t charset = 0;
    uint32_t stretchH = 100;
    uint8_t aa = 1;
    uint8_t padding[4] = {1, 2, 3, 4};
    uint8_t spacing[2] = {5, 6};
    uint8_t outline = 2;
    std::string name = "Cute Dino";
};

// The fixed fields take 2+1+1+2+1+4+2+1 = 14 bytes. With the default name, 9 letters and a zero,
// the content is 24 bytes and the whole block 29. Several expected offsets and messages below are
// built on these numbers.
std::string InfoBlock(const Info& info) {
    std::string content = U16(static_cast<uint32_t>(info.size)) + U8(info.bits) + U8(info.charset) +
                          U16(info.stretchH) + U8(info.aa);
    for (const uint8_t value : info.padding) {
        content += U8(value);
    }
    content += U8(info.spacing[0]) + U8(info.spacing[1]) + U8(info.outline) + info.name;
    // The zero is part of the content and is counted in the block's length. Appending a C string
    // would not add it.
    content.push_back('\0');
    return Block(1, content);
}

// lineHeight, base, scaleW, scaleH, pages (16 bits each), bitField, then the four channels.
std::string CommonBlock(uint32_t lineHeight, uint32_t base, uint32_t scaleW, uint32_t scaleH,
                        uint32_t pages, uint8_t bits, uint8_t alpha, uint8_t red, uint8_t green,
                        uint8_t blue) {
    // Five 16-bit fields and five single bytes make 15 bytes of content, the least that the reader
    // accepts as a whole common block.
    return Block(2, U16(lineHeight) + U16(base) + U16(scaleW) + U16(scaleH) + U16(pages) +
                        U8(bits) + U8(alpha) + U8(red) + U8(green) + U8(blue));
}

// The block holds neither ids nor a count: a page's id is its place in the list, and the names are
// told apart by their zeros alone. An empty name is a lone zero and still takes up an id.
std::string PagesBlock(const std::vector<std::string>& names) {
    std::string content;
    for (const std::string& name : names) {
        content += name;
        content.push_back('\0');
    }
    return Block(3, content);
}

// id (32 bits), x, y, width, height (16 bits), xoffset, yoffset, xadvance (16 bits, signed),
// page, chnl.
std::string CharRecord(uint32_t id, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       int32_t xoffset, int32_t yoffset, int32_t xadvance, uint8_t page,
                       uint8_t chnl) {
    // A record is 4 + 4*2 + 3*2 + 2 = 20 bytes, and the reader derives the number of characters
    // from this size. The casts to unsigned wrap modulo 2^32, so -5 becomes 0xFFFFFFFB and is
    // written as FB FF.
    return U32(id) + U16(x) + U16(y) + U16(width) + U16(height) +
           U16(static_cast<uint32_t>(xoffset)) + U16(static_cast<uint32_t>(yoffset)) +
           U16(static_cast<uint32_t>(xadvance)) + U8(page) + U8(chnl);
}

// first, second (32 bits), amount (16 bits, signed).
std::string KerningRecord(uint32_t first, uint32_t second, int32_t amount) {
    // A record is 4 + 4 + 2 = 10 bytes, with nothing between records, so a block of n pairs has
    // 10*n bytes of content.
    return U32(first) + U32(second) + U16(static_cast<uint32_t>(amount));
}

// The font is returned beside the fault because a broken file still yields the fields read before
// the break, and the tests check both.
struct Read {
    BitmapFont font;
    DescriptorFault fault;
};

// Starts from a fresh font on each call, so fields that the bytes do not set keep their defaults
// and nothing carries over between cases. It calls the binary reader directly, whatever the first
// bytes are.
Read ReadBinary(const std::string& bytes) {
    Read result;
    result.fault = ReadDescriptorBinary(result.font, bytes);
    return result;
}

TEST(DescriptorBinary, ReadsEveryFieldLikeItsTextTwin) {
    Info info;
    info.size = -12;  // BMFont writes a negative size for "match char height".
    // The header is turned into a std::string first because a string_view cannot be joined to one
    // with +. The values are chosen to differ between neighbouring fields, so that two swapped
    // fields show up. The name "b c.png" has a space to show that only the zero ends a name.
    const std::string bytes = std::string(kHeader) + InfoBlock(info) +
                              CommonBlock(40, 31, 256, 128, 2, 0x01, 1, 2, 3, 4) +
                              PagesBlock({"a.png", "b c.png"}) +
                              Block(4, CharRecord(65, 1, 2, 3, 4, -5, 6, 7, 1, 15) +
                                           CharRecord(32, 65535, 0, 0, 0, 0, 0, 9, 0, 15)) +
                              Block(5, KerningRecord(65, 86, -2) + KerningRecord(86, 65, -1));
    const Read read = ReadBinary(bytes);
    EXPECT_FALSE(read.fault.broken()) << read.fault.reason;
    EXPECT_EQ(read.fault.form, DescriptorForm::kBinary);
    // The same font as text. The two counts have no bytes of their own in the binary form: they
    // follow from the block sizes, 40 / 20 = 2 characters and 20 / 10 = 2 pairs. The x of 65535
    // must stay positive, as positions are unsigned, while the offsets are signed.
    const std::string twin =
        "info face=\"Cute Dino\" size=-12 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
        "smooth=1 aa=1 padding=1,2,3,4 spacing=5,6 outline=2\n"
        "common lineHeight=40 base=31 scaleW=256 scaleH=128 pages=2 packed=1 alphaChnl=1 "
        "redChnl=2 greenChnl=3 blueChnl=4\n"
        "page id=0 file=\"a.png\"\n"
        "page id=1 file=\"b c.png\"\n"
        "chars count=2\n"
        "char id=65 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7 page=1 chnl=15\n"
        "char id=32 x=65535 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=9 page=0 "
        "chnl=15\n"
        "kernings count=2\n"
        "kerning first=65 second=86 amount=-2\n"
        "kerning first=86 second=65 amount=-1\n";
    // The text reader serves as the reference here, so a new descriptor field has to be added to
    // both forms and to FontFields for this comparison to cover it.
    EXPECT_EQ(FontFields(read.font), FontFields(ReadText(twin)));
}

TEST(DescriptorBinary, InfoBitsAreNumberedFromTheTop) {
    // Bits are set one at a time from 0x80 down to 0x01 so that a wrong mask shows up by itself.
    // 0x0F then shows that the low four bits together still set none of the four fields, and 0xFF
    // that they do not disturb them.
    const struct {
        uint8_t bits;
        int32_t smooth, unicode, italic, bold;
    } cases[] = {
        {0x00, 0, 0, 0, 0}, {0x80, 1, 0, 0, 0}, {0x40, 0, 1, 0, 0},
        {0x20, 0, 0, 1, 0}, {0x10, 0, 0, 0, 1}, {0x08, 0, 0, 0, 0},  // fixedHeight has no field.
        {0x04, 0, 0, 0, 0}, {0x02, 0, 0, 0, 0}, {0x01, 0, 0, 0, 0},
        {0xC0, 1, 1, 0, 0},  // What BMFont writes with smooth and unicode on.
        {0xFF, 1, 1, 1, 1}, {0x0F, 0, 0, 0, 0},
    };
    for (const auto& testCase : cases) {
        Info info;
        info.bits = testCase.bits;
        // An info block alone is a complete file for the reader: no other block is required, so
        // there is no fault.
        const Read read = ReadBinary(std::string(kHeader) + InfoBlock(info));
        EXPECT_FALSE(read.fault.broken());
        // The byte is widened to int for the message, since a uint8_t would be printed as a
        // character.
        EXPECT_EQ(read.font.smooth, testCase.smooth) << std::hex << int{testCase.bits};
        EXPECT_EQ(read.font.unicode, testCase.unicode) << std::hex << int{testCase.bits};
        EXPECT_EQ(read.font.italic, testCase.italic) << std::hex << int{testCase.bits};
        EXPECT_EQ(read.font.bold, testCase.bold) << std::hex << int{testCase.bits};
    }
}

TEST(DescriptorBinary, CommonPackedIsTheLowestBit) {
    // 0xFE sets all bits but the lowest and must still give 0, so a reader that only tests the
    // byte for nonzero fails here.
    const struct {
        uint8_t bits;
        int32_t packed;
    } cases[] = {{0x00, 0}, {0x01, 1}, {0x80, 0}, {0xFE, 0}, {0xFF, 1}, {0x02, 0}};
    for (const auto& testCase : cases) {
        const Read read = ReadBinary(std::string(kHeader) +
                                     CommonBlock(1, 2, 3, 4, 5, testCase.bits, 0, 0, 0, 0));
        EXPECT_FALSE(read.fault.broken());
        EXPECT_EQ(read.font.packed, testCase.packed) << std::hex << int{testCase.bits};
    }
}

TEST(DescriptorBinary, CharsetIsTheWindowsNameOrTheNumber) {
    // The expected value includes the quotation marks, as the charset field holds them too.
    // Numbers without a name, such as 3, 100 and 254, come out as quoted decimals. The last two
    // rows show that the number no longer matters once the unicode bit is set: 0 and 204 give the
    // same result.
    const struct {
        uint8_t number;
        bool unicode;
        std::string_view charset;
    } cases[] = {
        {0, false, "\"ANSI\""},
        {1, false, "\"DEFAULT\""},
        {2, false, "\"SYMBOL\""},
        {77, false, "\"MAC\""},
        {128, false, "\"SHIFTJIS\""},
        {129, false, "\"HANGUL\""},
        {130, false, "\"JOHAB\""},
        {134, false, "\"GB2312\""},
        {136, false, "\"CHINESEBIG5\""},
        {161, false, "\"GREEK\""},
        {162, false, "\"TURKISH\""},
        {163, false, "\"VIETNAMESE\""},
        {177, false, "\"HEBREW\""},
        {178, false, "\"ARABIC\""},
        {186, false, "\"BALTIC\""},
        {204, false, "\"RUSSIAN\""},
        {222, false, "\"THAI\""},
        {238, false, "\"EASTEUROPE\""},
        {255, false, "\"OEM\""},
        {3, false, "\"3\""},
        {100, false, "\"100\""},
        {254, false, "\"254\""},
        {0, true, "\"\""},
        {204, true, "\"\""},
    };
    for (const auto& testCase : cases) {
        Info info;
        // The default bits have unicode on, which would hide the number in all the rows, so the
        // byte is replaced here: 0x40 is the unicode bit alone.
        info.bits = testCase.unicode ? 0x40 : 0x00;
        info.charset = testCase.number;
        const Read read = ReadBinary(std::string(kHeader) + InfoBlock(info));
        EXPECT_EQ(read.font.charset, testCase.charset)
            << int{testCase.number} << (testCase.unicode ? " unicode" : "");
    }
}

TEST(DescriptorBinary, FieldsHaveTheirWidthsAndSigns) {
    Info info;
    info.size = 0xFFFF;  // 16 bits, signed: -1.
    info.stretchH = 0xFFFF;
    info.aa = 255;
    info.outline = 255;
    info.padding[0] = 255;
    info.spacing[1] = 255;
    // The chars block has 80 bytes, so its count is 4 although three of the ids are outside the
    // range that is stored. Those ids must neither reach the glyph table nor size it: 0x80000000
    // taken as an index would ask for over two billion entries.
    const std::string bytes =
        std::string(kHeader) + InfoBlock(info) +
        CommonBlock(65535, 65535, 65535, 65535, 65535, 0, 255, 255, 255, 255) +
        Block(4,
              CharRecord(0xFFFFFFFF, 1, 1, 1, 1, 0, 0, 0, 0, 0) +      // -1: not stored.
                  CharRecord(0x80000000, 2, 2, 2, 2, 0, 0, 0, 0, 0) +  // Negative too.
                  CharRecord(0x110000, 3, 3, 3, 3, 0, 0, 0, 0, 0) +    // Past U+10FFFF.
                  CharRecord(300, 65535, 65535, 65535, 65535, 0xFFFF, 0x8000, 0x7FFF, 255, 255)) +
        Block(5,
              KerningRecord(0xFFFFFFFF, 0x80000000, 0x8000) + KerningRecord(0x7FFFFFFF, 0, 0x7FFF));
    const Read read = ReadBinary(bytes);
    EXPECT_FALSE(read.fault.broken()) << read.fault.reason;
    // The same bit patterns read by each field's own rule: 0xFFFF is 65535 as x but -1 as xoffset,
    // 0x8000 is -32768 and 0x7FFF is 32767. The 32-bit ids come out signed, so 0xFFFFFFFF is -1
    // here, and 0x110000 is 1114112.
    const std::string twin =
        "info face=\"Cute Dino\" size=-1 smooth=1 unicode=1 charset=\"\" stretchH=65535 aa=255 "
        "padding=255,2,3,4 spacing=5,255 outline=255\n"
        "common lineHeight=65535 base=65535 scaleW=65535 scaleH=65535 pages=65535 packed=0 "
        "alphaChnl=255 redChnl=255 greenChnl=255 blueChnl=255\n"
        "chars count=4\n"
        "char id=-1 x=1 y=1 width=1 height=1\n"
        "char id=-2147483648 x=2 y=2 width=2 height=2\n"
        "char id=1114112 x=3 y=3 width=3 height=3\n"
        "char id=300 x=65535 y=65535 width=65535 height=65535 xoffset=-1 yoffset=-32768 "
        "xadvance=32767 page=255 chnl=255\n"
        "kernings count=2\n"
        "kerning first=-1 second=-2147483648 amount=-32768\n"
        "kerning first=2147483647 second=0 amount=32767\n";
    EXPECT_EQ(FontFields(read.font), FontFields(ReadText(twin)));
}

TEST(DescriptorBinary, BlocksComeInAnyOrderAndUnknownOnesAreSkipped) {
    const std::string info = InfoBlock(Info{});
    const std::string common = CommonBlock(9, 8, 64, 32, 1, 0, 4, 0, 0, 0);
    const std::string pages = PagesBlock({"p.png"});
    const std::string chars = Block(4, CharRecord(7, 1, 2, 3, 4, 5, 6, 7, 0, 15));
    const std::string kernings = Block(5, KerningRecord(7, 8, -1));
    const std::string inOrder = std::string(kHeader) + info + common + pages + chars + kernings;
    // The usual order gives the reference font. The check of lineHeight that follows guards the
    // comparisons below: two fonts that had both stayed empty would be equal as well.
    const BitmapFont expected = ReadBinary(inOrder).font;
    EXPECT_EQ(expected.lineHeight, 9);
    // First the exact reverse order, then unknown types placed before, between and after the known
    // ones. Types 0 and 6 lie just outside the known range of 1 to 5. Their contents are 4, 300,
    // 0, 3 and 3 bytes long, so the reader has to step over them by their length. The block of
    // three zeros needs an explicit length, or the string would end at the first one.
    const std::string orders[] = {
        std::string(kHeader) + kernings + chars + pages + common + info,
        std::string(kHeader) + Block(0, "zero") + common + Block(6, std::string(300, 'x')) + info +
            Block(255, "") + pages + chars + Block(200, std::string("\0\0\0", 3)) + kernings +
            Block(7, "end"),
    };
    for (const std::string& bytes : orders) {
        const Read read = ReadBinary(bytes);
        EXPECT_FALSE(read.fault.broken()) << read.fault.reason;
        EXPECT_EQ(FontFields(read.font), FontFields(expected));
    }
}

TEST(DescriptorBinary, RepeatedBlocksFollowTheTextFormsRules) {
    // Counts are those of the last block; records of every block are counted and stored, pairs
    // one after the other; each pages block numbers its pages from 0.
    const std::string bytes =
        std::string(kHeader) + Block(4, CharRecord(1, 1, 0, 0, 0, 0, 0, 0, 0, 0)) +
        Block(5, KerningRecord(1, 2, 3) + KerningRecord(4, 5, 6)) + PagesBlock({"a", "b"}) +
        Block(4, CharRecord(1, 2, 0, 0, 0, 0, 0, 0, 0, 0) +
                     CharRecord(3, 3, 0, 0, 0, 0, 0, 0, 0, 0) +
                     CharRecord(9, 4, 0, 0, 0, 0, 0, 0, 0, 0)) +
        Block(5, KerningRecord(7, 8, 9)) + PagesBlock({"c"}) + Block(4, "") + Block(3, "");
    const Read read = ReadBinary(bytes);
    EXPECT_FALSE(read.fault.broken()) << read.fault.reason;
    // The empty chars block at the end still sets the count, to 20 * 0 = 0 bytes of records, hence
    // the last line. The empty pages block has no line here because it holds no name. Character 1
    // appears twice and the later x of 2 is expected, and "c" gets id 0 again, not 2.
    const std::string twin =
        "chars count=1\nchar id=1 x=1\nkernings count=2\n"
        "kerning first=1 second=2 amount=3\nkerning first=4 second=5 amount=6\n"
        "page id=0 file=a\npage id=1 file=b\n"
        "chars count=3\nchar id=1 x=2\nchar id=3 x=3\nchar id=9 x=4\n"
        "kernings count=1\nkerning first=7 second=8 amount=9\n"
        "page id=0 file=c\nchars count=0\n";
    EXPECT_EQ(FontFields(read.font), FontFields(ReadText(twin)));
}

TEST(DescriptorBinary, PageNamesGetIdsInTheirOrder) {
    std::vector<std::string> names;
    std::string twin;
    for (int id = 0; id < 300; ++id) {
        // Page 7 has no name, so its entry is a lone zero. If the reader skipped it, or took it
        // for the end of the list, the pages from 8 on would get wrong ids or be lost.
        names.push_back(id == 7 ? "" : "page " + std::to_string(id) + ".png");
        twin += "page id=" + std::to_string(id) + " file=\"" + names.back() + "\"\n";
    }
    const Read read = ReadBinary(std::string(kHeader) + PagesBlock(names));
    EXPECT_FALSE(read.fault.broken());
    EXPECT_EQ(FontFields(read.font), FontFields(ReadText(twin)));
    // 300 names are counted and the last id is 299, while the file table stops at 256 entries, for
    // ids 0 to 255. The entry for page 7 must be marked as present even though its name is empty.
    EXPECT_EQ(read.font.pagesCountReal, 300);
    EXPECT_EQ(read.font.pageFiles.size(), 256u);  // Ids past 255 are counted, not kept.
    EXPECT_EQ(read.font.pageId, 299);
    EXPECT_EQ(read.font.pageFiles[7], (PageFile{true, ""}));
}

TEST(DescriptorBinary, LongerInfoAndCommonBlocksKeepTheirKnownFields) {
    Info info;
    std::string infoBlock = InfoBlock(info);
    // These 12 bytes come after the name's zero, where the reader knows of no field. The length is
    // then rewritten to match: 24 + 12 = 36, which is the block's 41 bytes less its 5 of header.
    infoBlock += "later fields";
    infoBlock.replace(1, 4, U32(static_cast<uint32_t>(infoBlock.size() - 5)));
    std::string commonBlock = CommonBlock(1, 2, 3, 4, 5, 1, 6, 7, 8, 9) + "xyz";
    // 15 bytes of known fields and 3 more.
    commonBlock.replace(1, 4, U32(18));
    // The pages block at the end shows that the reader moves on by the stated length. If it went
    // on right after the fields it knows, it would take the extra bytes for a block header and
    // never find "after.png".
    const Read longer =
        ReadBinary(std::string(kHeader) + infoBlock + commonBlock + PagesBlock({"after.png"}));
    EXPECT_FALSE(longer.fault.broken()) << longer.fault.reason;
    const Read plain =
        ReadBinary(std::string(kHeader) + InfoBlock(info) +
                   CommonBlock(1, 2, 3, 4, 5, 1, 6, 7, 8, 9) + PagesBlock({"after.png"}));
    EXPECT_EQ(FontFields(longer.font), FontFields(plain.font));
    EXPECT_EQ(longer.font.pageFile, "after.png");
}

TEST(DescriptorBinary, FaultsKeepWhatCameBeforeAndTellTheOffset) {
    const std::string info = InfoBlock(Info{});  // 5 + 14 + 10 bytes.
    const std::string chars =
        CharRecord(1, 1, 0, 0, 0, 0, 0, 0, 0, 0) + CharRecord(2, 2, 0, 0, 0, 0, 0, 0, 0, 0);
    // The length is truthful here, 45 bytes, but that is not a multiple of 20: two records and 5
    // bytes left over.
    std::string longChars = Block(4, chars + "12345");
    std::string claimsMore = Block(4, chars);
    // Claims 60 bytes, three records, while only two follow. The count is taken from the claim, so
    // 3 is expected beside two stored characters.
    claimsMore.replace(1, 4, U32(60));
    const std::string infoText =
        "info face=\"Cute Dino\" size=32 smooth=1 unicode=1 charset=\"\" stretchH=100 aa=1 "
        "padding=1,2,3,4 spacing=5,6 outline=2\n";
    // The offset depends on the fault. A block that overruns the file or is too short is reported
    // at its header: 4, or 33 = 4 + 29 behind an info block. A broken piece inside a block is
    // reported where that piece starts: the font name at 4 + 5 + 14 = 23, the second page name at
    // 4 + 5 + 2 = 11, the cut character at 4 + 5 + 40 = 49, the cut pair at 4 + 5 + 10 = 19. The
    // text in kept gives the fields that must survive.
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
        int64_t offset;
        std::string kept;
    } cases[] = {
        {"version 2", "BMF\x02" + info, "version 2 is not read, only version 3", 3, ""},
        {"version 0", std::string("BMF\0", 4) + info, "version 0 is not read, only version 3", 3,
         ""},
        {"version 4", "BMF\x04" + info, "version 4 is not read, only version 3", 3, ""},
        {"no BMF", "XYZ\x03" + info, "no \"BMF\" at the start", 0, ""},
        {"a header without its version", "BMF", "the header ends before the version byte", 3, ""},
        {"a block header cut off", std::string(kHeader) + info + "\x04\x28",
         "block header cut off after 2 of 5 bytes", 33, infoText},
        {"an info block past the end", std::string(kHeader) + info.substr(0, 20),
         "info block of 24 bytes runs past the end of the file", 4,
         "info size=32 smooth=1 unicode=1 charset=\"\" stretchH=100 aa=1 padding=1,2,3,4 "
         "spacing=5,6 outline=2\n"},
        {"an info block too short for its fields",
         std::string(kHeader) + Block(1, U16(7) + U8(0x10)),
         "info block of 3 bytes is shorter than its 14 bytes of fields", 4,
         "info size=7 bold=1 smooth=0 unicode=0 italic=0"},
        {"a font name without its zero",
         std::string(kHeader) + Block(1, info.substr(5, 14) + "Dino"),
         "font name without a terminating zero", 23,
         "info size=32 smooth=1 unicode=1 charset=\"\" stretchH=100 aa=1 padding=1,2,3,4 "
         "spacing=5,6 outline=2"},
        {"a common block too short", std::string(kHeader) + Block(2, U16(9) + U16(8) + U8(1)),
         "common block of 5 bytes is shorter than its 15 bytes of fields", 4,
         "common lineHeight=9 base=8"},
        {"a page name without its zero", std::string(kHeader) + Block(3, std::string("a\0b", 3)),
         "page name without a terminating zero", 11, "page id=0 file=a"},
        {"a chars block past the end", std::string(kHeader) + claimsMore,
         "chars block of 60 bytes runs past the end of the file", 4,
         "chars count=3\nchar id=1 x=1\nchar id=2 x=2"},
        {"a chars block with a cut-off record", std::string(kHeader) + longChars + info,
         "chars block ends in a cut-off record of 5 bytes (records are 20 bytes)", 49,
         "chars count=2\nchar id=1 x=1\nchar id=2 x=2"},
        {"a kerning block with a cut-off record",
         std::string(kHeader) + Block(5, KerningRecord(1, 2, 3) + "123"),
         "kerning pairs block ends in a cut-off record of 3 bytes (records are 10 bytes)", 19,
         "kernings count=1\nkerning first=1 second=2 amount=3"},
        {"an unknown block past the end",
         std::string(kHeader) + info + std::string("\x09\x10\0\0\0abc", 8),
         "block of type 9 of 16 bytes runs past the end of the file", 33, infoText},
    };
    for (const auto& testCase : cases) {
        // A fault ends the reading. In the case of the cut-off character record a whole info block
        // follows, and none of its fields are expected in the font.
        const Read read = ReadBinary(testCase.bytes);
        // Holds even for the case that does not start with "BMF", since this reader was called by
        // name and does not choose a form.
        EXPECT_EQ(read.fault.form, DescriptorForm::kBinary) << testCase.what;
        EXPECT_EQ(read.fault.reason, testCase.reason) << testCase.what;
        EXPECT_EQ(read.fault.position, testCase.offset) << testCase.what;
        EXPECT_EQ(FontFields(read.font), FontFields(ReadText(testCase.kept))) << testCase.what;
    }
}

// A text line's field and the offset in its block's content at which the binary form holds it
// whole.
struct Field {
    std::string text;
    // The offset just past the field's last byte, counted from the end of the 5-byte block header.
    // A field is whole when at least this many bytes of content are there: a 16-bit field at the
    // start has 2.
    size_t end = 0;
};

struct TestBlock {
    std::string bytes;          // Header and content.
    std::vector<Field> fields;  // In the order they end.
    std::string keyword;        // The text line the fields go on; empty: each field is a line.
};

// A font of every block kind, each with what its text twin says and where in the block that
// becomes whole.
std::vector<TestBlock> CutTestBlocks() {
    // The numbers below follow from the layouts of the block builders above, so a change to a
    // builder or to the values in Info has to be repeated here.
    std::vector<TestBlock> blocks;
    // Padding and spacing count as one field each and are kept only when their last byte is there,
    // at 11 and 13. The bit field gives four values at once. The name becomes whole with its zero,
    // at 14 + 9 + 1 = 24, so it comes last although text descriptors usually begin with it.
    blocks.push_back({InfoBlock(Info{}),
                      {{"size=32", 2},
                       {"smooth=1 unicode=1 italic=0 bold=0", 3},
                       {"charset=\"\"", 4},
                       {"stretchH=100", 6},
                       {"aa=1", 7},
                       {"padding=1,2,3,4", 11},
                       {"spacing=5,6", 13},
                       {"outline=2", 14},
                       {"face=\"Cute Dino\"", 24}},
                      "info"});
    blocks.push_back({CommonBlock(40, 31, 256, 128, 1, 1, 4, 3, 2, 1),
                      {{"lineHeight=40", 2},
                       {"base=31", 4},
                       {"scaleW=256", 6},
                       {"scaleH=128", 8},
                       {"pages=1", 10},
                       {"packed=1", 11},
                       {"alphaChnl=4", 12},
                       {"redChnl=3", 13},
                       {"greenChnl=2", 14},
                       {"blueChnl=1", 15}},
                      "common"});
    // Each name ends with its zero: 9 + 1 = 10, then 1 more for the empty name, then 10 more to
    // 21.
    blocks.push_back({PagesBlock({"first.png", "", "third.png"}),
                      {{"page id=0 file=\"first.png\"", 10},
                       {"page id=1 file=\"\"", 11},
                       {"page id=2 file=\"third.png\"", 21}},
                      ""});
    // The count ends at 0 because it comes from the length in the block header, 60 / 20 = 3. It is
    // known as soon as the header is whole, before a single record has been read.
    TestBlock chars{"", {{"chars count=3", 0}}, ""};
    std::string records;
    for (uint32_t index = 0; index < 3; ++index) {
        records += CharRecord(40 + index, index, 2, 3, 4, -1, 6, 7, 0, 15);
        chars.fields.push_back({"char id=" + std::to_string(40 + index) +
                                    " x=" + std::to_string(index) +
                                    " y=2 width=3 height=4 xoffset=-1 yoffset=6 xadvance=7 "
                                    "page=0 chnl=15",
                                20 * (index + 1)});
    }
    chars.bytes = Block(4, records);
    blocks.push_back(chars);
    // As with the characters, the count is known from the header alone: 30 / 10 = 3.
    TestBlock kernings{"", {{"kernings count=3", 0}}, ""};
    // The string still holds the character records, which would otherwise end up in front of the
    // pairs.
    records.clear();
    for (uint32_t index = 0; index < 3; ++index) {
        records += KerningRecord(40 + index, 41, -2);
        kernings.fields.push_back(
            {"kerning first=" + std::to_string(40 + index) + " second=41 amount=-2",
             10 * (index + 1)});
    }
    kernings.bytes = Block(5, records);
    blocks.push_back(kernings);
    return blocks;
}

TEST(DescriptorBinary, FileCutAtEveryByteKeepsWhatIsWhole) {
    const std::vector<TestBlock> blocks = CutTestBlocks();
    std::string bytes(kHeader);
    for (const TestBlock& block : blocks) {
        bytes += block.bytes;
    }
    // Starts with the bare file header, which is a valid file without blocks, and includes the
    // full size, where nothing is cut. With no fault the expected reason stays empty and the
    // position 0.
    for (size_t cut = kHeader.size(); cut <= bytes.size(); ++cut) {
        // What a text descriptor of the whole fields before the cut says, and the fault that
        // the cut must give: none at a block boundary.
        std::string text;
        std::string reason;
        int64_t offset = 0;
        size_t blockStart = kHeader.size();
        for (const TestBlock& block : blocks) {
            // The cut falls between two blocks, so the file is shorter but complete. The full file
            // never gets here: the loop simply runs out of blocks.
            if (cut == blockStart) {
                break;
            }
            const size_t available = cut - blockStart;
            if (available < 5) {
                reason = "block header cut off after " + std::to_string(available) + " of 5 bytes";
                offset = static_cast<int64_t>(blockStart);
                break;
            }
            // For a cut at 12, the info block starts at 4, 8 bytes of it are there and 3 of those
            // are content. The size (ending at 2) and the bit field (ending at 3) are whole, the
            // charset (ending at 4) is not. The fault is an info block of 24 bytes running past
            // the end, at offset 4.
            const size_t contentBytes = available - 5;
            std::string line = block.keyword;
            for (const Field& field : block.fields) {
                if (field.end <= contentBytes) {
                    if (block.keyword.empty()) {
                        text += field.text + "\n";
                    } else {
                        line += " " + field.text;
                    }
                }
            }
            // Runs even when no field was whole, which adds the bare keyword, or a blank line for
            // blocks without one. Neither may change what the text reader returns.
            text += line + "\n";
            if (available < block.bytes.size()) {
                // Indexed by the block's type byte, 1 to 5; the first entry only fills the place
                // of type 0. These are the names the reader uses in its messages, where kernings
                // are called "kerning pairs".
                static const char* const kNames[] = {"",      "info",  "common",
                                                     "pages", "chars", "kerning pairs"};
                reason = std::string(kNames[static_cast<uint8_t>(block.bytes[0])]) + " block of " +
                         std::to_string(block.bytes.size() - 5) +
                         " bytes runs past the end of the file";
                offset = static_cast<int64_t>(blockStart);
                break;
            }
            // Reached only when the block is whole, so that the next one is measured from its own
            // start.
            blockStart += block.bytes.size();
        }
        const Read read = ReadBinary(bytes.substr(0, cut));
        EXPECT_EQ(read.fault.reason, reason) << "cut at " << cut;
        EXPECT_EQ(read.fault.position, offset) << "cut at " << cut;
        EXPECT_EQ(FontFields(read.font), FontFields(ReadText(text))) << "cut at " << cut;
    }
}

TEST(DescriptorBinary, SizesClaimedBeyondTheFileCostNothing) {
    // Each block claims nearly 4 GiB and holds a few bytes: nothing is sized by the claim.
    for (const uint8_t type : {1, 2, 3, 4, 5, 9}) {
        // The same 20 bytes serve for all the types. Read as a chars block they are one record
        // with id 1, so the glyph table needs only a few entries.
        std::string block = Block(type, KerningRecord(1, 2, 3) + KerningRecord(4, 5, 6));
        // 0xFFFFFFF0 is 4294967280, which divided by the 10 bytes of a pair gives the count of
        // 429496728 expected for type 5.
        block.replace(1, 4, U32(0xFFFFFFF0));
        const Read read = ReadBinary(std::string(kHeader) + block);
        EXPECT_NE(read.fault.reason.find("runs past the end of the file"), std::string::npos)
            << int{type} << ": " << read.fault.reason;
        EXPECT_EQ(read.fault.position, 4);
        // The capacity is checked rather than the size, because memory reserved on the strength of
        // the claim would not show in the size.
        EXPECT_LE(read.font.kernings.capacity(), 16u) << int{type};
        EXPECT_LE(read.font.glyphs.capacity(), 16u) << int{type};
        if (type == 5) {
            EXPECT_EQ(read.font.kerningsCount, 429496728);
            EXPECT_EQ(read.font.kernings, (std::vector<KerningPair>{{1, 2, 3}, {4, 5, 6}}));
        }
    }
}

TEST(DescriptorBinary, ManySmallBlocksGrowTheTablesByDoubling) {
    // A file of thousands of one-record blocks: each block's records are made room for, but a
    // table that has room already grows by at least doubling, or each block would copy the whole
    // table (a file of 100,000 such blocks took minutes).
    constexpr uint32_t kBlocks = 3001;
    // Pairs and characters alternate, so both tables have to grow again and again in small steps.
    // The ids are 11 apart, which makes the glyph table grow by more than one entry per block: the
    // last id is 3000 * 11 = 33000, and the table then has 33001 entries.
    std::string bytes(kHeader);
    for (uint32_t index = 0; index < kBlocks; ++index) {
        bytes += Block(5, KerningRecord(index, index + 1, -1));
        bytes += Block(4, CharRecord(index * 11, 1, 2, 3, 4, 0, 0, 5, 0, 15));
    }
    // Both ways in are checked, since the bytes of a file may reach the tables in other portions
    // than bytes in memory.
    for (const bool fromFile : {false, true}) {
        BitmapFont font;
        DescriptorFault fault;
        if (fromFile) {
            TempDir dir;
            ASSERT_TRUE(ReadDescriptorFile(font, dir.Write("small.bin", bytes).string(), fault));
        } else {
            fault = ReadDescriptorBytes(font, bytes);
        }
        EXPECT_FALSE(fault.broken()) << fault.reason;
        ASSERT_EQ(font.kernings.size(), kBlocks);
        EXPECT_EQ(font.kernings.back(), (KerningPair{kBlocks - 1, kBlocks, -1}));
        ASSERT_EQ(font.glyphs.size(), size_t{(kBlocks - 1) * 11 + 1});
        EXPECT_EQ(font.glyphs.back(), (GlyphInfo{(kBlocks - 1) * 11, 1, 2, 3, 4, 0, 0, 5, 0, 15}));
        // Grown by doubling, the room is a power of two here, never exactly what was stored.
        EXPECT_GT(font.kernings.capacity(), font.kernings.size()) << fromFile;
        // For 3001 pairs the room is 4096, between 3001 and 6002; for 33001 glyphs it is 65536,
        // between 33001 and 66002. The upper bound catches growth that goes well past doubling.
        EXPECT_LE(font.kernings.capacity(), 2 * font.kernings.size()) << fromFile;
        EXPECT_GT(font.glyphs.capacity(), font.glyphs.size()) << fromFile;
        EXPECT_LE(font.glyphs.capacity(), 2 * font.glyphs.size()) << fromFile;
    }
}

TEST(DescriptorBinaryFile, ReadsFilesAndPipesLikeMemory) {
    std::string bytes = std::string(kHeader) + InfoBlock(Info{});
    std::string records;
    // The pairs take 3,000,000 bytes, and the amounts run through -4 to 4, so pairs that were
    // shifted or lost between two reads would differ from those read from memory.
    for (uint32_t index = 0; index < 300000; ++index) {
        records += KerningRecord(index, index * 7, static_cast<int32_t>(index % 9) - 4);
    }
    bytes += Block(5, records) + PagesBlock({"p.png"});
    bytes += "\x04\x14";  // A cut block header at the end, past the reader's first block.
    BitmapFont inMemory;
    const DescriptorFault memoryFault = ReadDescriptorBytes(inMemory, bytes);
    EXPECT_EQ(memoryFault.reason, "block header cut off after 2 of 5 bytes");
    // The position counts from the start of the whole file, not of the portion being read: the two
    // stray bytes are the last two.
    EXPECT_EQ(memoryFault.position, static_cast<int64_t>(bytes.size() - 2));
    EXPECT_EQ(inMemory.kernings.size(), 300000u);
    EXPECT_EQ(inMemory.kernings.capacity(), 300000u);  // Sized once, from the block.

    TempDir dir;
    BitmapFont fromFile;
    DescriptorFault fileFault;
    // The return value is true although the descriptor is broken: it tells that the file could be
    // read, while damage in its contents is reported in the fault.
    ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("font.bin", bytes).string(), fileFault));
    EXPECT_EQ(fileFault.reason, memoryFault.reason);
    EXPECT_EQ(fileFault.position, memoryFault.position);
    EXPECT_EQ(FontFields(fromFile), FontFields(inMemory));

    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until someone opens it for reading, so writing and reading
    // from the same thread would block forever. The child process writes while this one reads.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        FILE* stream = std::fopen(fifo.c_str(), "w");
        // Byte by byte at first, so that the form is told from a pipe that gives little.
        for (size_t index = 0; index < 8; ++index) {
            std::fputc(bytes[index], stream);
            // Without the flush, stdio would gather the bytes and hand them to the pipe in one
            // piece.
            std::fflush(stream);
        }
        std::fwrite(bytes.data() + 8, 1, bytes.size() - 8, stream);
        std::fclose(stream);
        // Ends the child without exit handlers and without flushing stdio buffers copied from the
        // parent, so test output that was pending at the fork is not printed twice. It also keeps
        // the child from running on into the rest of the tests.
        _exit(0);
    }
    BitmapFont fromPipe;
    DescriptorFault pipeFault;
    // An expectation, not an assertion: a failure must not leave the test before waitpid has
    // collected the child.
    EXPECT_TRUE(ReadDescriptorFile(fromPipe, fifo, pipeFault));
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(pipeFault.reason, memoryFault.reason);
    EXPECT_EQ(pipeFault.position, memoryFault.position);
    EXPECT_EQ(FontFields(fromPipe), FontFields(inMemory));
}

TEST(DescriptorBinaryFile, LargeCharsBlocksReadFromAFileLikeFromMemory) {
    // Chars blocks larger than one read of the file, which the file reader gathers whole,
    // starting at an odd place behind a kerning block: one that fits twice the usual read and one
    // that does not, each with an id given twice (the later record wins) and a kerning block
    // after it that is read on. The glyph table is sized for its largest id, not doubled.
    for (const uint32_t glyphCount : {80000u, 130000u}) {
        std::string bytes = std::string(kHeader) + InfoBlock(Info{});
        std::string pairs;
        // These pairs take 77,770 bytes, so the content of the chars block begins at 4 + 29 + 5 +
        // 77,770 + 5 = 77,813.
        for (uint32_t index = 0; index < 7777; ++index) {
            pairs += KerningRecord(index, index + 1, -1);
        }
        bytes += Block(5, pairs);
        std::string glyphs;
        for (uint32_t index = 0; index < glyphCount; ++index) {
            // Only even ids are used, so the table has a gap at each odd id and is almost twice as
            // long as the number of records. The chars block is about 1.6 MB in the first round
            // and 2.6 MB in the second.
            glyphs += CharRecord(2 * index, index % 4096, index % 512, 9, 11, -1, 2, 10, 0, 15);
        }
        // Id 1000 was already written at index 500, with x=500. This second record comes last in
        // the block, which the cut further down makes use of.
        glyphs += CharRecord(1000, 1, 2, 3, 4, 5, 6, 7, 0, 15);
        bytes += Block(4, glyphs);
        // From here on pairs holds the second kerning block's records. It must stay unchanged
        // until the cut is computed, which uses its size.
        pairs.clear();
        for (uint32_t index = 0; index < 200000; ++index) {
            pairs += KerningRecord(index * 3, index, static_cast<int32_t>(index % 7) - 3);
        }
        bytes += Block(5, pairs);

        BitmapFont inMemory;
        EXPECT_FALSE(ReadDescriptorBytes(inMemory, bytes).broken());
        // The largest id is 2 * (glyphCount - 1) and the table starts at id 0, so 80,000 records
        // give 159,999 entries. The repeated id adds none.
        ASSERT_EQ(inMemory.glyphs.size(), size_t{2 * glyphCount - 1});
        EXPECT_EQ(inMemory.glyphs[1000], (GlyphInfo{1000, 1, 2, 3, 4, 5, 6, 7, 0, 15}));
        EXPECT_EQ(inMemory.kernings.size(), 207777u);  // The second block's pairs follow on.
        // 199999 leaves 2 when divided by 7, and 2 - 3 = -1.
        EXPECT_EQ(inMemory.kernings.back(), (KerningPair{199999 * 3, 199999, -1}));

        TempDir dir;
        BitmapFont fromFile;
        DescriptorFault fault;
        ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("font.bin", bytes).string(), fault));
        EXPECT_FALSE(fault.broken()) << fault.reason;
        // Compared as a whole, not printed: the tables hold hundreds of thousands of records.
        EXPECT_TRUE(FontFields(fromFile) == FontFields(inMemory)) << glyphCount;
        // The capacity equals the size only if the table was given its final length at once;
        // growing in steps as the portions of the file arrive would normally leave spare room.
        EXPECT_EQ(fromFile.glyphs.capacity(), fromFile.glyphs.size()) << glyphCount;

        // The same file cut inside the chars block: its whole records are kept, as in memory.
        const std::string cut = bytes.substr(0, bytes.size() - pairs.size() - 5 - 13);
        BitmapFont cutInMemory;
        // No text twin is written out for a font this large: what the memory reader returns for
        // the same bytes, font and fault alike, is what the file reader has to match.
        const DescriptorFault memoryFault = ReadDescriptorBytes(cutInMemory, cut);
        BitmapFont cutFromFile;
        DescriptorFault fileFault;
        ASSERT_TRUE(ReadDescriptorFile(cutFromFile, dir.Write("cut.bin", cut).string(), fileFault));
        EXPECT_TRUE(fileFault.broken());
        EXPECT_EQ(fileFault.reason, memoryFault.reason);
        EXPECT_EQ(fileFault.position, memoryFault.position);
        EXPECT_TRUE(FontFields(cutFromFile) == FontFields(cutInMemory)) << glyphCount;
    }
}

}  // namespace
