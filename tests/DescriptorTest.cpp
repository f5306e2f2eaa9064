/*
 * Tests the text descriptor from the bottom up: the number and field parsers by themselves, then
 * descriptors read into a BitmapFont, then files, a pipe and readings cut into slices. Tests of
 * the line rules hand a short text to ReadText and check the font it returns. Slice tests take the
 * plain reader's font as the reference and compare FontFields strings, so a change of a line rule
 * has to reach both readers. The last test points the process's two outputs at a file and must put
 * them back before it checks its results.
 */
#include "font/Descriptor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FontFields.h"
#include "ProcessRunner.h"
#include "font/TextSlices.h"

namespace {

// Leading blanks are skipped, digits are taken up to the first byte that does not fit, and no
// digits at all give 0. An ampersand selects the base: H for 16, B for 2, O or no letter for 8. It
// may follow spaces but not a tab, although a decimal number may follow either.
TEST(ParseInteger, ReadsEveryForm) {
    const struct {
        std::string_view text;
        // Results wrap modulo 2^32 and are then taken as signed: 99999999999 less 23 times
        // 4294967296 is 1215752191, and 4294967295 becomes -1.
        int32_t expected;
    } cases[] = {
        {"32", 32},
        {"-2", -2},
        {"+7", 7},
        {"   12", 12},
        {"32px", 32},
        {"12.7", 12},
        {"1,1", 1},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"\"32\"", 0},
        {"0x1F", 0},
        {"&H1F", 31},
        {"&h1f", 31},
        {"&HfF", 255},
        {"&B101", 5},
        {"&b102", 2},
        {"&O17", 15},
        {"&o17", 15},
        {"&17", 15},
        {"&9", 0},
        {"&", 0},
        {"&H", 0},
        {"  &H10", 16},
        {"\t&H10", 0},
        {"&-5", 0},
        {"\t\n\v\f\r 42", 42},
        {"- 5", 0},
        {"+-5", 0},
        {"4294967295", -1},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"-2147483648", -2147483647 - 1},
        {"-4294967295", 1},
        // Beyond 32 bits the digits wrap modulo 2^32, like the "&" forms.
        {"4294967296", 0},
        {"4294967298", 2},
        {"99999999999", 1215752191},
        {"-4294967297", -1},
        {"&HFFFFFFFF", -1},
        {"&H100000001", 1},
        {"&B11111111111111111111111111111111", -1},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ParseInteger(testCase.text), testCase.expected)
            << "value text [" << testCase.text << "]";
    }
}

// A double quote turns splitting off until the next one, wherever it stands in a piece, and an
// unclosed one holds to the end of the line. The quotes stay in the pieces. Only the given
// separator splits, so a tab or CR remains inside a piece. As empty pieces are dropped, "size==32"
// splits like "size=32", and "face=" gives the key alone.
TEST(SplitFields, SplitsOutsideQuotesAndDropsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    const struct {
        std::string_view line;
        char separator;
        Pieces expected;
    } cases[] = {
        {"", ' ', {}},
        {"    ", ' ', {}},
        {"info face=\"Arial\" size=32", ' ', {"info", "face=\"Arial\"", "size=32"}},
        {"  char   id=1  x=2   ", ' ', {"char", "id=1", "x=2"}},
        {"info face=\"Times New Roman\" size=1",
         ' ',
         {"info", "face=\"Times New Roman\"", "size=1"}},
        {"a \"b c", ' ', {"a", "\"b c"}},
        {"\"\" x", ' ', {"\"\"", "x"}},
        {"a\tb c", ' ', {"a\tb", "c"}},
        {"a\rb c\r", ' ', {"a\rb", "c\r"}},
        {"size=32", '=', {"size", "32"}},
        {"size==32", '=', {"size", "32"}},
        {"face=\"a=b\"=c", '=', {"face", "\"a=b\"", "c"}},
        {"=x=", '=', {"x"}},
        {"face=", '=', {"face"}},
        {"a=\"b=c", '=', {"a", "\"b=c"}},
        {"x\"y z\"w v", ' ', {"x\"y z\"w", "v"}},
    };
    for (const auto& testCase : cases) {
        // Made anew for each case, because SplitFields adds to the list and never empties it.
        Pieces pieces;
        SplitFields(testCase.line, testCase.separator, pieces);
        EXPECT_EQ(pieces, testCase.expected) << "line [" << testCase.line << "]";
    }
}

// A caller that uses one list for several lines has to clear it between them, or the pieces of the
// line before come first.
TEST(SplitFields, AppendsToWhatTheListHolds) {
    std::vector<std::string> pieces = {"kept"};
    SplitFields("a b", ' ', pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "b"}));
}

// Neighbouring values mostly differ, as in padding, spacing and the four channels, so that swapped
// keys show. The higher glyph id comes first, to leave a gap that is filled from above. The text
// must end with its LF, because LineEndsDoNotChangeTheFont cuts off the last byte to get a line
// without an end.
constexpr std::string_view kSample =
    "info face=\"Vegur Bold\" size=32 bold=1 italic=0 charset=\"ANSI\" unicode=1 stretchH=100 "
    "smooth=1 aa=2 padding=1,2,3,4 spacing=5,6 outline=3\n"
    "common lineHeight=40 base=31 scaleW=256 scaleH=128 pages=1 packed=0 alphaChnl=1 "
    "redChnl=2 greenChnl=3 blueChnl=4\n"
    "page id=0 file=\"vegur_0.png\"\n"
    "chars count=2\n"
    "char id=65 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7 page=0 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=9 page=0 chnl=15\n"
    "kernings count=2\n"
    "kerning first=65 second=86 amount=-2\n"
    "kerning first=86 second=65 amount=-1\n";

TEST(Descriptor, ReadsEveryLineKind) {
    const BitmapFont font = ReadText(kSample);
    // The quotes of face and charset belong to the stored value. Those around a page's file are
    // taken off, as the check of pageFile below shows.
    EXPECT_EQ(font.face, "\"Vegur Bold\"");
    EXPECT_EQ(font.size, 32);
    EXPECT_EQ(font.bold, 1);
    EXPECT_EQ(font.charset, "\"ANSI\"");
    EXPECT_EQ(font.unicode, 1);
    EXPECT_EQ(font.stretchH, 100);
    EXPECT_EQ(font.smooth, 1);
    EXPECT_EQ(font.aa, 2);
    EXPECT_EQ(font.padding, "1,2,3,4");
    EXPECT_EQ(font.spacing, "5,6");
    EXPECT_EQ(font.outline, 3);
    EXPECT_EQ(font.lineHeight, 40);
    EXPECT_EQ(font.base, 31);
    EXPECT_EQ(font.scaleW, 256);
    EXPECT_EQ(font.scaleH, 128);
    EXPECT_EQ(font.pages, 1);
    EXPECT_EQ(font.alphaChnl, 1);
    EXPECT_EQ(font.redChnl, 2);
    EXPECT_EQ(font.greenChnl, 3);
    EXPECT_EQ(font.blueChnl, 4);
    EXPECT_EQ(font.pageId, 0);
    EXPECT_EQ(font.pageFile, "vegur_0.png");
    // charsCount is the number the chars line announces, charsCountReal the number of char lines
    // met. They agree here only because the sample is consistent; the reader does not make them
    // agree. The two kernings counts work the same way.
    EXPECT_EQ(font.charsCount, 2);
    EXPECT_EQ(font.charsCountReal, 2);
    EXPECT_EQ(font.kerningsCount, 2);
    EXPECT_EQ(font.kerningsCountReal, 2);
    // UpperBound gives the highest index, or -1 for an empty list. This one is an ASSERT because
    // the lines below index the table up to 65.
    ASSERT_EQ(UpperBound(font.glyphs), 65);
    EXPECT_EQ(font.glyphs[65], (GlyphInfo{65, 1, 2, 3, 4, -5, 6, 7, 0, 15}));
    EXPECT_EQ(font.glyphs[32], (GlyphInfo{32, 0, 0, 0, 0, 0, 0, 9, 0, 15}));
    // Ids 33 to 64 have no line of their own, so their entries must be as a new GlyphInfo has
    // them.
    for (int index = 33; index < 65; ++index) {
        EXPECT_EQ(font.glyphs[static_cast<size_t>(index)], GlyphInfo{}) << index;
    }
    EXPECT_EQ(font.kernings, (std::vector<KerningPair>{{65, 86, -2}, {86, 65, -1}}));
}

// The sample is read with CR LF throughout, without its final LF, and with a lone CR in the place
// of that LF. All three must give the font of the original text.
TEST(Descriptor, LineEndsDoNotChangeTheFont) {
    std::string crlf;
    for (char byte : kSample) {
        if (byte == '\n') {
            crlf += '\r';
        }
        crlf += byte;
    }
    // Dropping one byte removes the final LF, so the last kerning line runs to the end of the
    // text. It still has to count, or kerningsCountReal would be 1.
    std::string noFinalEnd(kSample.substr(0, kSample.size() - 1));
    std::string crAtEnd = noFinalEnd + "\r";
    const BitmapFont reference = ReadText(kSample);
    for (const std::string& text : {crlf, noFinalEnd, crAtEnd}) {
        const BitmapFont font = ReadText(text);
        EXPECT_EQ(font.face, reference.face);
        // The file is the last field of its line, so a CR left on the line would show up in the
        // name. A number would hide it, because ParseInteger stops there.
        EXPECT_EQ(font.pageFile, reference.pageFile);
        EXPECT_EQ(font.glyphs, reference.glyphs);
        EXPECT_EQ(font.kernings, reference.kernings);
        EXPECT_EQ(font.kerningsCountReal, 2);
    }
}

// A CR belongs to the line end only directly before the LF. Anywhere else it is kept, and it does
// not separate fields either.
TEST(Descriptor, CarriageReturnInsideALineIsAnOrdinaryByte) {
    // "info\rsize=5" is one piece, so its keyword is unknown; the CR alone ends no line.
    BitmapFont font = ReadText("info\rsize=5\nchars count=3\r\r\n");
    EXPECT_EQ(font.size, 0);
    // The first CR stays in the value, where the number stops reading.
    EXPECT_EQ(font.charsCount, 3);
    // Here the CR stands inside a text value and has to come through unchanged, while the one
    // before the LF goes with the line end.
    font = ReadText("info face=a\rb size=4\r\n");
    EXPECT_EQ(font.face, "a\rb");
    EXPECT_EQ(font.size, 4);
}

TEST(Descriptor, EmptyAndBlankInputLeavesTheFontAsMade) {
    // Nothing at all, bare line ends, spaces and a lone CR: none of these gives a line with a
    // keyword, so no field is set and no counter moves.
    for (std::string_view text : {"", "\n\n", "   \n \r\n\r\n", "\r"}) {
        const BitmapFont font = ReadText(text);
        // -1 is what UpperBound gives for a list without elements; an index of 0 would mean that a
        // blank line had stored a glyph.
        EXPECT_EQ(UpperBound(font.glyphs), -1);
        EXPECT_EQ(UpperBound(font.kernings), -1);
        EXPECT_EQ(font.charsCountReal, 0);
        EXPECT_EQ(font.kerningsCountReal, 0);
        EXPECT_EQ(font.size, 0);
    }
}

TEST(Descriptor, KeywordsAndKeysMatchWholeAndCaseSensitively) {
    // Each line misses a known name by one detail: letter case, an extra letter, a tab that does
    // not separate (which makes "info" and "size=9" a single piece), or quotes, which count as
    // part of the key. An unknown keyword drops the whole line, an unknown key only its field.
    const BitmapFont font = ReadText(
        "Info size=9\n"
        "info\tsize=9\n"
        "infos size=9\n"
        "info Size=9 sizes=9 size\"\"=9\n"
        "CHARS count=4\n"
        "common lineheight=7\n");
    EXPECT_EQ(font.size, 0);
    EXPECT_EQ(font.charsCount, 0);
    EXPECT_EQ(font.lineHeight, 0);
    EXPECT_EQ(font.charsCountReal, 0);
}

TEST(Descriptor, SpacesAroundFieldsChangeNothing) {
    // Runs of spaces would give empty pieces, and those are dropped. The keyword is therefore
    // still the first piece of an indented line, and the line of spaces has none.
    const BitmapFont font = ReadText("   info    size=12     bold=1    \n       \n");
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.bold, 1);
}

TEST(Descriptor, LaterValuesWinAndMissingKeysKeepEarlierOnes) {
    // Values are assigned as they come, with no reset at the start of a line. size goes from 10 to
    // 11 to 12, while face stays as the first line left it. The same holds for pages: id 2 comes
    // without a file, so pageFile is still the name given for id 1.
    const BitmapFont font = ReadText(
        "info size=10 size=11 face=\"A\"\n"
        "info size=12\n"
        "common lineHeight=5 base=4\n"
        "common base=3\n"
        "page id=1 file=\"one.png\"\n"
        "page id=2\n"
        "chars count=1\n"
        "chars count=7\n");
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(font.face, "\"A\"");
    EXPECT_EQ(font.lineHeight, 5);
    EXPECT_EQ(font.base, 3);
    EXPECT_EQ(font.pageId, 2);
    EXPECT_EQ(font.pageFile, "one.png");
    EXPECT_EQ(font.charsCount, 7);
}

TEST(Descriptor, ValuesAreTextOrLenientNumbers) {
    const BitmapFont font = ReadText(
        "info face=\"Times New Roman\" size=\"32\" charset= padding=\"1 2\" spacing=a=b "
        "outline=&H10 bold=-3 italic=x\n"
        "common lineHeight=32px\n");
    // Text values keep what was written, quotes included. Numbers go through ParseInteger's rules,
    // so "&H10" gives 16, "32px" gives 32 and "x" gives 0.
    EXPECT_EQ(font.face, "\"Times New Roman\"");
    EXPECT_EQ(font.size, 0);  // A number in quotes reads as 0.
    EXPECT_EQ(font.charset, "");
    EXPECT_EQ(font.padding, "\"1 2\"");
    EXPECT_EQ(font.spacing, "a");  // A second "=" ends the value.
    EXPECT_EQ(font.outline, 16);
    EXPECT_EQ(font.bold, -3);
    EXPECT_EQ(font.italic, 0);
    EXPECT_EQ(font.lineHeight, 32);
}

TEST(Descriptor, KnownKeyWithoutValueStoresTheEmptyValue) {
    // The first line gives the fields values that are neither empty nor 0, so that the second can
    // be seen to clear them. A bare key, a key with "=" and one with "==" all come down to a key
    // without a value, which stores an empty text or 0. A key left out altogether changes nothing.
    const BitmapFont font = ReadText(
        "info size=40 face=\"X\" charset=\"Y\" bold=2\n"
        "info size face== charset= bold==\n");
    EXPECT_EQ(font.size, 0);
    EXPECT_EQ(font.face, "");
    EXPECT_EQ(font.charset, "");
    EXPECT_EQ(font.bold, 0);
}

// One quote is taken off at each end where there is one, whether or not the other end has its
// partner. A file name also keeps later "=" signs: "file=a=b.png" stores "a=b.png", where
// "spacing=a=b" stores only "a".
TEST(Descriptor, PageFileLosesOnlyTheQuotesThatAreThere) {
    const struct {
        std::string_view field;
        std::string_view expected;
    } cases[] = {
        {"file=\"vegur_0.png\"", "vegur_0.png"},
        {"file=\"a b.png\"", "a b.png"},
        {"file=font.png", "font.png"},
        {"file=\"font.png", "font.png"},
        {"file=font.png\"", "font.png"},
        {"file=\"a=b.png\"", "a=b.png"},
        {"file=a=b.png", "a=b.png"},
        {"file=x", "x"},
        {"file=\"\"", ""},
        {"file=\"", ""},
        {"file=", ""},
        {"file", ""},
    };
    for (const auto& testCase : cases) {
        // The first line sets both a name and an id. The name has to go even when the second line
        // holds just the word file, and the id has to stay 3 because the second line gives none.
        const BitmapFont font =
            ReadText("page id=3 file=\"old\"\npage " + std::string(testCase.field));
        EXPECT_EQ(font.pageFile, testCase.expected) << "field [" << testCase.field << "]";
        EXPECT_EQ(font.pageId, 3);
    }
}

// The type loses its quotes as a page's file does, whereas a range in quotes is no number and
// reads 0. Both keys are known only on a distanceField line; on an info line they are ignored.
TEST(Descriptor, DistanceFieldLineGivesItsTypeAndRange) {
    const struct {
        const char* text;
        const char* fieldType;
        int32_t distanceRange;
    } cases[] = {
        {"distanceField fieldType=msdf distanceRange=4", "msdf", 4},
        {"distanceField fieldType=\"sdf\" distanceRange=\"8\"", "sdf", 0},
        {"distanceField distanceRange=12px fieldType=psdf", "psdf", 12},
        {"distanceField fieldType=msdf distanceRange=4\ndistanceField distanceRange=2", "msdf", 2},
        {"distanceField fieldType=msdf\ndistanceField fieldType=", "", 0},
        {"distanceField type=msdf range=4", "", 0},
        {"distancefield fieldType=msdf distanceRange=4", "", 0},
        {"info fieldType=msdf distanceRange=4", "", 0},
    };
    for (const auto& testCase : cases) {
        const BitmapFont font = ReadText(testCase.text);
        EXPECT_EQ(font.fieldType, testCase.fieldType) << testCase.text;
        EXPECT_EQ(font.distanceRange, testCase.distanceRange) << testCase.text;
    }
    // A header line like the others: read in slices, the later line still wins.
    std::string text;
    // Every round overwrites type and range, so the final values tell which distanceField line was
    // applied last.
    for (int line = 0; line < 400; ++line) {
        text += "char id=" + std::to_string(line) + " x=1\ndistanceField fieldType=t" +
                std::to_string(line) + " distanceRange=" + std::to_string(line) + "\n";
    }
    const std::string plain = FontFields(ReadText(text));
    // Shows that FontFields lists the type and that the last line won. Otherwise two strings that
    // both lacked the field would compare equal below.
    ASSERT_NE(plain.find("fieldType=t399\n"), std::string::npos);
    BitmapFont sliced;
    // At 97 bytes a slice the header lines are spread over many slices, so their values have to be
    // applied in file order and not in the order in which threads finish.
    ASSERT_TRUE(ReadDescriptorTextInSlices(sliced, text, TextReadPlan{0, 97, 64, 4}));
    EXPECT_EQ(FontFields(sliced), plain);
}

TEST(Descriptor, PageLinesAreKeptByTheirId) {
    using Files = std::vector<PageFile>;
    const struct {
        std::string_view text;
        // The position in the list is the page id. The flag in each entry tells an id that had a
        // line from a gap: a single line for id 1 gives two entries, the first of them unset.
        Files expected;
        // Counts page lines, not pages. A line that replaces an earlier one is counted, and so is
        // one whose id has no place in the list.
        int32_t lines;
    } cases[] = {
        {"", {}, 0},
        {"page id=0 file=\"a.png\"\n", {{true, "a.png"}}, 1},
        {"page id=2 file=\"c.png\"\npage id=0 file=b.png\n",
         {{true, "b.png"}, {}, {true, "c.png"}},
         2},
        // A later line for an id replaces the earlier one.
        {"page id=1 file=\"x.png\"\npage id=1 file=\"y.png\"\n", {{}, {true, "y.png"}}, 2},
        // Keys a line leaves out keep the font's earlier values: no id is the id before, no
        // file the file before.
        {"page id=1 file=\"x.png\"\npage file=\"z.png\"\npage id=3\n",
         {{}, {true, "z.png"}, {}, {true, "z.png"}},
         3},
        {"page file=\"d.png\"\n", {{true, "d.png"}}, 1},
        // Ids outside 0..255 are counted but have no place.
        {"page id=256 file=\"e.png\"\npage id=-1 file=\"f.png\"\npage id=255 file=g\n",
         [] {
             // 255 is the highest id that has a place, so its line makes the list 256 entries long
             // with only the last one set. The lines for 256 and -1 leave no entry.
             Files files(256);
             files[255] = {true, "g"};
             return files;
         }(),
         3},
        {"pages id=1 file=x\nPage id=1 file=x\n", {}, 0},
    };
    for (const auto& testCase : cases) {
        const BitmapFont font = ReadText(testCase.text);
        EXPECT_EQ(font.pageFiles, testCase.expected) << "text [" << testCase.text << "]";
        EXPECT_EQ(font.pagesCountReal, testCase.lines) << "text [" << testCase.text << "]";
    }
}

// A mark is skipped once, before the first line. One on a later line, or a second one at the
// start, becomes part of the first piece, which then matches no keyword, so size stays 0.
TEST(Descriptor, ByteOrderMarkAtTheStartIsSkipped) {
    BitmapFont font = ReadText("\xEF\xBB\xBFinfo size=21\nchars count=2\n");
    EXPECT_EQ(font.size, 21);
    EXPECT_EQ(font.charsCount, 2);
    // Only at the very start of the file.
    font = ReadText("chars count=2\n\xEF\xBB\xBFinfo size=21\n");
    EXPECT_EQ(font.size, 0);
    font = ReadText("\xEF\xBB\xBF\xEF\xBB\xBFinfo size=21\n");
    EXPECT_EQ(font.size, 0);
}

TEST(Descriptor, ByteTwentySixIsAnOrdinaryByte) {
    // The literal is split after the escape because a hex escape takes in every hex digit that
    // follows, and b is one. Byte 26 does not end the reading: it stays in the face, it makes a
    // junk line of its own, and the chars line after it still counts.
    const BitmapFont font = ReadText(
        "info size=3 face=a\x1A"
        "b\n\x1A\nchars count=9\n");
    EXPECT_EQ(font.face,
              "a\x1A"
              "b");
    EXPECT_EQ(font.charsCount, 9);
}

TEST(Descriptor, CharLinesFillTheTableByIdWithGaps) {
    // The table is indexed by id and grows to the largest one, so the order of the lines does not
    // decide where a glyph lands. Ids 65 and 32 make 66 entries, the other 64 of them gaps.
    BitmapFont font = ReadText(
        "char id=65 x=1\n"
        "char id=32 x=2\n");
    EXPECT_EQ(UpperBound(font.glyphs), 65);
    EXPECT_EQ(font.glyphs[65].x, 1);
    EXPECT_EQ(font.glyphs[32].x, 2);

    // The id may come last in its line, and the whole record is still filed under 40. "char
    // count=5" holds no key a glyph knows, so it writes zeros over index 0, where "char x=1" had
    // just been stored.
    font = ReadText(
        "char x=7 y=8 width=1 height=2 xoffset=3 yoffset=4 xadvance=5 page=6 chnl=9 id=40\n"
        "char x=1\n"
        "char count=5\n");
    ASSERT_EQ(UpperBound(font.glyphs), 40);
    EXPECT_EQ(font.glyphs[40], (GlyphInfo{40, 7, 8, 1, 2, 3, 4, 5, 6, 9}));
    // Without an id the record goes to index 0; the later one replaces it whole.
    EXPECT_EQ(font.glyphs[0], GlyphInfo{});
    EXPECT_EQ(font.charsCountReal, 3);
}

TEST(Descriptor, RepeatedIdReplacesTheWholeRecordAndCountsTwice) {
    // A char line starts from zeros, not from the record that is there already, unlike an info or
    // page line. The x and xadvance of the first line are therefore gone after the second. The
    // count is of lines, not of distinct ids.
    const BitmapFont font = ReadText(
        "char id=5 x=1 y=2 xadvance=3\n"
        "char id=5 y=9\n");
    ASSERT_EQ(UpperBound(font.glyphs), 5);
    EXPECT_EQ(font.glyphs[5], (GlyphInfo{5, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(font.charsCountReal, 2);
}

TEST(Descriptor, IdsOutsideTheCodePointsAreCountedButNotStored) {
    // 1114112 is one past the last code point, 0x10FFFF, and 4294967295 wraps to -1 when parsed,
    // so it is out of range as a negative id. Only the first of the five lines stores a glyph, and
    // the others do not make the table grow.
    const BitmapFont font = ReadText(
        "char id=3 x=1\n"
        "char id=-1 x=2\n"
        "char id=1114112 x=3\n"
        "char id=4294967295 x=4\n"
        "char id=-2147483648 x=5\n");
    EXPECT_EQ(UpperBound(font.glyphs), 3);
    EXPECT_EQ(font.glyphs[3].x, 1);
    EXPECT_EQ(font.charsCountReal, 5);
}

TEST(Descriptor, LargestCodePointIsStored) {
    const BitmapFont font = ReadText("char id=1114111 x=6\n");
    // The table now has 1114112 entries for one glyph, the largest size a char line can bring it
    // to. The entry just below is a gap like the rest.
    ASSERT_EQ(UpperBound(font.glyphs), 1114111);
    EXPECT_EQ(font.glyphs[1114111].x, 6);
    EXPECT_EQ(font.glyphs[1114110], GlyphInfo{});
}

TEST(Descriptor, KerningLinesKeepFileOrderWhateverTheCountSays) {
    // The announced counts neither limit the list nor fill it up: 7 and then 1 are announced, and
    // 4 pairs are stored. A bare kerning line is a pair of zeros. The pair 1, 2 appears twice
    // because repeated pairs are not merged, as repeated glyph ids are.
    const BitmapFont font = ReadText(
        "kernings count=7\n"
        "kerning first=1 second=2 amount=3\n"
        "kerning\n"
        "kerning amount=-4 second=5\n"
        "kernings count=1\n"
        "kerning first=1 second=2 amount=9\n");
    EXPECT_EQ(font.kerningsCount, 1);
    EXPECT_EQ(font.kerningsCountReal, 4);
    EXPECT_EQ(font.kernings,
              (std::vector<KerningPair>{{1, 2, 3}, {0, 0, 0}, {0, 5, -4}, {1, 2, 9}}));
}

TEST(Descriptor, ReadingIntoAFontThatHoldsValuesClearsNothing) {
    BitmapFont font = ReadText("info size=5\nchar id=9 x=1\nkerning first=1\nkerning first=7\n");
    ReadDescriptorText(font, "char id=2 x=3\nkerning first=2\n");
    EXPECT_EQ(font.size, 5);
    EXPECT_EQ(UpperBound(font.glyphs), 9);
    EXPECT_EQ(font.glyphs[2].x, 3);
    EXPECT_EQ(font.glyphs[9].x, 1);
    // The count belongs to the latest reading alone. The char line of the first reading is not
    // added, although its glyph is still in the table.
    EXPECT_EQ(font.charsCountReal, 1);
    // Pairs are written from index 0 on: the first is replaced, the second kept.
    EXPECT_EQ(font.kerningsCountReal, 1);
    // The list can thus be longer than kerningsCountReal, here 2 pairs against 1. What lies past
    // the count is left over from the earlier reading.
    EXPECT_EQ(font.kernings, (std::vector<KerningPair>{{2, 0, 0}, {7, 0, 0}}));
}

TEST(DescriptorFile, ReadsTheSameAsTextAcrossBlockBoundaries) {
    // Lines longer than the reader's block, and a last line without a line end.
    std::string text(kSample);
    // 3 << 20 is 3 MiB in a single line, so its pieces have to be joined from several blocks
    // before the line can be split.
    text += "info face=\"" + std::string(3 << 20, 'x') + "\"\r\n";
    for (int index = 0; index < 50000; ++index) {
        text += "kerning first=" + std::to_string(index) + " second=2 amount=-1\r\n";
    }
    // No line end follows, so the reader has to take what is left at the end of the file as a
    // line; charsCount would otherwise stay at the sample's 2.
    text += "chars count=77";
    TempDir dir;
    const BitmapFont fromText = ReadText(text);
    BitmapFont fromFile;
    ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("big.fnt", text).string()));
    EXPECT_EQ(fromFile.face, fromText.face);
    // 3145728 letters and the two quotes, which are part of a face.
    EXPECT_EQ(fromFile.face.size(), (3u << 20) + 2);
    EXPECT_EQ(fromFile.glyphs, fromText.glyphs);
    EXPECT_EQ(fromFile.kernings, fromText.kernings);
    // The 50000 lines of the loop and the sample's two.
    EXPECT_EQ(fromFile.kerningsCountReal, 50002);
    EXPECT_EQ(fromFile.charsCount, 77);
}

TEST(DescriptorFile, UnreadablePathsFailAndLeaveTheFontAlone) {
    TempDir dir;
    // An empty path, a name that does not exist, and a directory, which is there but cannot be
    // read as a file.
    for (const std::string& path :
         {std::string(), (dir.path() / "missing.fnt").string(), dir.path().string()}) {
        BitmapFont font;
        // A value set beforehand shows that a failed reading neither changes the font nor replaces
        // it with a new one.
        font.size = 4;
        EXPECT_FALSE(ReadDescriptorFile(font, path)) << "[" << path << "]";
        EXPECT_EQ(font.size, 4);
        EXPECT_EQ(font.charsCountReal, 0);
    }
}

TEST(DescriptorFile, ReadsFromAPipe) {
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer is a child process, so the open of the reading end does not block forever.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Opening a FIFO for writing waits until the other end is opened for reading, so this
        // returns once the parent is inside ReadDescriptorFile. The fclose further down writes out
        // what stdio holds back, which _exit would not do.
        FILE* stream = std::fopen(fifo.c_str(), "w");
        std::fputs("info size=8\nkerning first=3\n", stream);
        std::fclose(stream);
        // _exit skips the exit handlers and the stdio buffers copied by fork, so the child neither
        // runs on into the rest of the tests nor prints the parent's pending output again.
        _exit(0);
    }
    BitmapFont font;
    EXPECT_TRUE(ReadDescriptorFile(font, fifo));
    // Collects the finished child. It has to come after the reading: the child cannot end before
    // the pipe is opened for reading, so waiting first would hang.
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(font.size, 8);
    EXPECT_EQ(font.kernings, (std::vector<KerningPair>{{3, 0, 0}}));
}

// A descriptor with everything whose order matters, for the readers that cut it into slices:
// header lines among the records (and one that sets a page from the id and file before it), ids
// written twice, pairs in order, quoted and long lines off the fast path, junk, CR LF, blank
// lines, a byte-order mark and a last line without its end.
std::string SlicedFontText() {
    std::string text = "\xEF\xBB\xBFinfo face=\"Sliced Font\" size=16\r\n";
    text += "common lineHeight=20 base=16 scaleW=128 scaleH=64 pages=2\r\n";
    text += "page id=0 file=\"a.png\"\r\n\r\n";
    for (int line = 0; line < 60; ++line) {
        // 60 rounds over the 25 ids from 30 to 54, so ids come back. Id 30 is written in rounds 0,
        // 25 and 50 and must end with x=50, which fails if slices are joined out of order.
        const int id = 30 + line % 25;
        text += "char id=" + std::to_string(id) + " x=" + std::to_string(line) +
                " width=" + std::to_string(line % 7) + " xadvance=" + std::to_string(line % 9) +
                "\r\n";
        text += "kerning first=" + std::to_string(line) + " second=" + std::to_string(id) +
                " amount=-" + std::to_string(line % 4) + "\n";
        // True in rounds 3, 14, 25, 36, 47 and 58, so the font ends with "Face 58", the name the
        // first slice test looks for.
        if (line % 11 == 3) {
            text += "info size=" + std::to_string(line) + " face=\"Face " + std::to_string(line) +
                    "\"\n";
        }
        // The first line names an id and takes over the file before it; the second gives a file to
        // the id before it. A slice that starts between the two cannot settle its page alone and
        // depends on the values the earlier slices left.
        if (line % 13 == 5) {
            text += "page id=" + std::to_string(line % 3) + "\npage file=\"p" +
                    std::to_string(line) + ".png\"\n";
        }
        if (line % 17 == 7) {
            // A number in quotes reads as 0, so this glyph goes to index 0 and not to 40, and the
            // pair's first is 0 too.
            text += "char id=\"40\" x=1\nkerning first=\"" + std::to_string(line) + "\"\n";
            // The 300 zeros leave the value at 77 but make the line longer than the small chunks
            // of the file test. The blank line and the unknown keyword must add nothing to either
            // count.
            text += "char id=41 x=" + std::string(300, '0') + "77\n   \njunk id=1\n";
            text += "chars count=" + std::to_string(line) +
                    "\nkernings count=" + std::to_string(line * 2) + "\n";
        }
    }
    // Two ids that are counted but not stored, then a kerning line with neither fields nor a line
    // end. It is the 65th pair, all zeros, after 60 from the rounds and 4 with quotes.
    text += "char id=-3 x=1\nchar id=2000000 x=2\nkerning";
    return text;
}

TEST(DescriptorSlices, EveryCuttingReadsTheFontOfThePlainReader) {
    const std::string text = SlicedFontText();
    const std::string plain = FontFields(ReadText(text));
    // Makes sure that the reference really holds the last info line, so that the comparisons below
    // have its order to check.
    ASSERT_NE(plain.find("\"Face 58\""), std::string::npos);
    // From one byte, shorter than any keyword, up to 100000, which is more than the text holds.
    for (const int64_t sliceBytes : {1, 2, 3, 5, 17, 64, 333, 100000}) {
        for (const unsigned threads : {1u, 3u, 8u}) {
            BitmapFont font;
            ASSERT_TRUE(
                ReadDescriptorTextInSlices(font, text, TextReadPlan{0, sliceBytes, 64, threads}));
            EXPECT_EQ(FontFields(font), plain)
                << sliceBytes << " bytes a slice, " << threads << " threads";
        }
    }
    // Into a font that holds records already, as the plain reader leaves them: pairs written from
    // index 0 on, glyphs replaced only where an id is read, the rest kept.
    BitmapFont full;
    // The text is read twice over with two lines in between. The second copy's mark no longer
    // opens the input, so its info line is not recognised. This leaves 131 pairs (65 + 1 + 65);
    // another reading of the text replaces the first 65, and glyph 900 has to stay.
    ReadDescriptorText(full, text + "\nkerning first=9\nchar id=900 x=9\n" + text);
    BitmapFont plainTwice = full;
    ReadDescriptorText(plainTwice, text);
    BitmapFont slicedTwice = full;
    ASSERT_TRUE(ReadDescriptorTextInSlices(slicedTwice, text, TextReadPlan{0, 7, 64, 3}));
    EXPECT_EQ(FontFields(slicedTwice), FontFields(plainTwice));
}

TEST(DescriptorSlices, FilesReadInSlicesAndChunksReadLikeMemory) {
    const std::string text = SlicedFontText();
    const std::string plain = FontFields(ReadText(text));
    TempDir dir;
    const std::string path = dir.Write("sliced.fnt", text).string();
    // Slice size and chunk size vary independently: the first sets how the text is cut up for the
    // threads, the second how much is read from the file at a time. The line with 300 zeros spans
    // several chunks of 64 or 100 bytes.
    for (const int64_t sliceBytes : {1, 9, 200, 4096}) {
        // Chunks smaller than the longest line join lines across chunk ends.
        for (const size_t chunkBytes : {size_t{64}, size_t{100}, size_t{1} << 16}) {
            BitmapFont font;
            DescriptorFault fault;
            ASSERT_TRUE(
                ReadDescriptorFile(font, path, fault, TextReadPlan{0, sliceBytes, chunkBytes, 4}));
            EXPECT_EQ(FontFields(font), plain)
                << sliceBytes << " bytes a slice, chunks of " << chunkBytes;
        }
    }
}

TEST(DescriptorSlices, SlicesThatWouldKeepTooMuchGiveWayToThePlainReader) {
    const std::string text = SlicedFontText();
    BitmapFont font;
    // A value that a new font does not have, so that an untouched font can be told from one that
    // was reset.
    font.size = 77;
    // With only 100 allowed for what the slices keep, the reader gives up and returns false. False
    // promises that the font is as it was, so the caller can run the plain reader on it.
    EXPECT_FALSE(ReadDescriptorTextInSlices(font, text, TextReadPlan{0, 64, 64, 2, 100}));
    // The expected font is built on the spot: a new one with nothing but the size set. A single
    // record left behind by a slice would show in the comparison.
    EXPECT_EQ(FontFields(font), FontFields([] {
                  BitmapFont untouched;
                  untouched.size = 77;
                  return untouched;
              }()));
    TempDir dir;
    const std::string path = dir.Write("kept.fnt", text).string();
    BitmapFont fromFile;
    DescriptorFault fault;
    // Under the same limit ReadDescriptorFile does the second reading by itself, so its caller
    // sees an ordinary result and need not know that the slices were given up.
    ASSERT_TRUE(ReadDescriptorFile(fromFile, path, fault, TextReadPlan{0, 64, 64, 2, 100}));
    EXPECT_EQ(FontFields(fromFile), FontFields(ReadText(text)));
}

// The reader is a library for other programs: whatever the file, it prints nothing on either
// output and hands every failure back to its caller.
TEST(DescriptorLibrary, FailuresComeBackToTheCallerWithNothingPrinted) {
    TempDir dir;
    // An attribute given twice in one element makes the XML not well formed, so the file opens but
    // reads as broken.
    dir.Write("broken.xml", "<font><info face=\"A\" face=\"B\"/></font>");
    // The length is given because the bytes hold NULs, at which a plain literal would end.
    dir.Write("cut.bin", std::string("BMF\x03\x04\x09\x00\x00\x00", 9));
    dir.Write("text.fnt", "info size=3\n");
    const std::filesystem::path log = dir.path() / "output.log";
    struct Case {
        std::string name;
        // What ReadDescriptorFile returns. broken below is what the fault says, and it stays false
        // when the file could not be opened: the return value alone reports that failure.
        bool opened;
        bool broken;
    };
    // The name "." is the temporary directory itself, a path that exists but is no file to read.
    const Case cases[] = {
        {"missing.fnt", false, false}, {".", false, false},       {"broken.xml", true, true},
        {"cut.bin", true, true},       {"text.fnt", true, false},
    };
    // Whatever the test framework still holds in its buffers must go out before the outputs are
    // redirected, or it would land in the log and look like the reader's own printing.
    fflush(stdout);
    fflush(stderr);
    // Copies of the two descriptors, the only way back to the real outputs once dup2 has replaced
    // them.
    const int savedOut = dup(STDOUT_FILENO);
    const int savedError = dup(STDERR_FILENO);
    FILE* sink = std::fopen(log.c_str(), "w");
    ASSERT_NE(sink, nullptr);
    // From here until the outputs are restored nothing is asserted: a message would go to the log,
    // and an ASSERT would leave the function with both outputs still redirected.
    dup2(fileno(sink), STDOUT_FILENO);
    dup2(fileno(sink), STDERR_FILENO);
    // The results are collected now and checked once the outputs are back.
    std::vector<std::pair<bool, DescriptorFault>> results;
    for (const Case& testCase : cases) {
        BitmapFont font;
        DescriptorFault fault;
        const bool opened = ReadDescriptorFile(font, (dir.path() / testCase.name).string(), fault);
        results.emplace_back(opened, fault);
    }
    // Flushed while the descriptors still point at the log. Done after the restoring, text held in
    // the buffers would go to the real output and the log would look empty.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedError, STDERR_FILENO);
    close(savedOut);
    close(savedError);
    std::fclose(sink);
    // Read only after the sink is closed. One stray byte on either output fails the test.
    EXPECT_EQ(ReadFileBytes(log), "");
    // Results were added one for each case and in the same order, so an index belongs to the same
    // file in both lists.
    for (size_t index = 0; index < results.size(); ++index) {
        EXPECT_EQ(results[index].first, cases[index].opened) << cases[index].name;
        EXPECT_EQ(results[index].second.broken(), cases[index].broken) << cases[index].name;
    }
}

}  // namespace
