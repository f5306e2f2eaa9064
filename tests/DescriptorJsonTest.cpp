// The JSON form of the descriptor: which bytes make a file JSON, the rules that map members and
// values onto the record (each case beside the text descriptor that must read the same), and
// documents that are not JSON.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "font/Descriptor.h"
#include "FontFields.h"
#include "font/JsonSlices.h"
#include "PipeReading.h"
#include "ProcessRunner.h"

namespace {

// The first bytes alone decide. One byte-order mark may be passed over, then a run of spaces,
// tabs, CR and LF, and the byte after that settles it: a brace there means JSON even when nothing
// follows it. A second mark or a vertical tab is neither, so it ends the search and the bytes
// count as text.
TEST(DescriptorForm, JsonIsToldByItsOpeningBrace) {
    const struct {
        std::string_view bytes;
        DescriptorForm form;
    } cases[] = {
        {"{", DescriptorForm::kJson},
        {"{\"pages\": []}", DescriptorForm::kJson},
        {" \t\r\n{}", DescriptorForm::kJson},
        {"\xEF\xBB\xBF{}", DescriptorForm::kJson},
        {"\xEF\xBB\xBF\n  {}", DescriptorForm::kJson},
        {"[{}]", DescriptorForm::kText},  // Only an object is a descriptor.
        {"\v{}", DescriptorForm::kText},  // Only JSON's own white space may come first.
        {"x{}", DescriptorForm::kText},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", DescriptorForm::kText},
        {"\xFF\xFE{\0}\0", DescriptorForm::kText},  // JSON is UTF-8 only.
        {"info face=\"{\"", DescriptorForm::kText},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(DetectDescriptorForm(testCase.bytes), testCase.form)
            << "bytes [" << testCase.bytes << "]";
    }
}

// A whole font as msdf-bmfont-xml writes it, and the text descriptor that says the same.
constexpr std::string_view kJsonFont = R"({
  "pages": ["dino_0.png", "dino 1.png"],
  "chars": [
    {"id": 65, "index": 0, "char": "A", "width": 3, "height": 4, "xoffset": -5,
     "yoffset": 6, "xadvance": 7.5, "chnl": 15, "x": 1, "y": 2, "page": 1},
    {"id": 32, "index": 1, "char": " ", "width": 0, "height": 0, "xoffset": 0,
     "yoffset": 0, "xadvance": 9, "chnl": 15, "x": 0, "y": 0, "page": 0}
  ],
  "info": {"face": "Cute Dino", "size": 32, "bold": 1, "italic": 0,
           "charset": ["A", " "], "unicode": 1, "stretchH": 100, "smooth": 1, "aa": 2,
           "padding": [1, 2, 3, 4], "spacing": [5, 6], "outline": 3},
  "common": {"lineHeight": 40, "base": 31, "scaleW": 256, "scaleH": 128, "pages": 2,
             "packed": 0, "alphaChnl": 1, "redChnl": 2, "greenChnl": 3, "blueChnl": 4},
  "distanceField": {"fieldType": "msdf", "distanceRange": 4},
  "kernings": [
    {"first": 65, "second": 86, "amount": -2},
    {"first": 86, "second": 65, "amount": -1}
  ]
}
)";

// Members become lines in the order the JSON document gives them, so the pages come first and info
// after the records. Some things are spelled differently: the length of a records array is a count
// line here, an xadvance of 7.5 is the 7 at which ParseInteger stops, and the list of characters
// is an empty quoted charset. The members index and char have no counterpart.
constexpr std::string_view kTextFont =
    "page id=0 file=\"dino_0.png\"\n"
    "page id=1 file=\"dino 1.png\"\n"
    "chars count=2\n"
    "char id=65 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7 page=1 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=9 page=0 chnl=15\n"
    "info face=\"Cute Dino\" size=32 bold=1 italic=0 charset=\"\" unicode=1 stretchH=100 "
    "smooth=1 aa=2 padding=1,2,3,4 spacing=5,6 outline=3\n"
    "common lineHeight=40 base=31 scaleW=256 scaleH=128 pages=2 packed=0 alphaChnl=1 "
    "redChnl=2 greenChnl=3 blueChnl=4\n"
    "distanceField fieldType=msdf distanceRange=4\n"
    "kernings count=2\n"
    "kerning first=65 second=86 amount=-2\n"
    "kerning first=86 second=65 amount=-1\n";

// Each form is read into a font of its own and the two are compared as the strings FontFields
// makes of them. The direct checks that follow pin some values down, so a mistake shared by both
// readers would still show.
TEST(DescriptorJson, ReadsTheSameRecordAsItsTextTwin) {
    BitmapFont font;
    // A fault that is not broken still names the form that was read, which is why form is checked
    // although nothing went wrong.
    const DescriptorFault fault = ReadDescriptorJson(font, kJsonFont);
    EXPECT_FALSE(fault.broken()) << fault.reason;
    EXPECT_EQ(fault.form, DescriptorForm::kJson);
    EXPECT_EQ(FontFields(font), FontFields(ReadText(kTextFont)));
    // face is stored with double quotes around it, as the text form leaves them; a page's file
    // name is stored bare.
    EXPECT_EQ(font.face, "\"Cute Dino\"");
    // Of the two pages, pageFile holds the one read last.
    EXPECT_EQ(font.pageFile, "dino 1.png");
    EXPECT_EQ(font.fieldType, "msdf");
    // The values are id, x, y, width, height, xoffset, yoffset, xadvance, page and chnl. The table
    // is indexed by the id 65, not by the record's index member, which is 0.
    EXPECT_EQ(font.glyphs[65], (GlyphInfo{65, 1, 2, 3, 4, -5, 6, 7, 1, 15}));
    // The entry that looks at the first bytes hands them to the same reader.
    BitmapFont viaEntry;
    EXPECT_FALSE(ReadDescriptorBytes(viaEntry, kJsonFont).broken());
    EXPECT_EQ(FontFields(viaEntry), FontFields(font));
}

// Each rule of the JSON form, shown by a document and the text descriptor that reads the same.
TEST(DescriptorJson, FollowsTheTextFormsRulesForEveryMember) {
    // rule only labels a failing case. Some numbers worth tracing: 1e3 reads 1 because the digits
    // end at the e; 4294967297 is 2^32 + 1 and wraps to 1; -2147483649 is one below the smallest
    // 32-bit value and wraps to 2147483647. A string is read just as leniently, so "&H1F" gives
    // 31.
    const struct {
        const char* rule;
        std::string json;
        // The count lines have to be written out here, because the JSON reader announces an
        // array's length by itself. Without "chars count=3" the twin's charsCount would stay 0 and
        // the case would fail.
        std::string text;
    } cases[] = {
        {"numbers are read by ParseInteger from their own text",
         R"({"info": {"size": 12.7, "bold": -0.5, "italic": 1e3, "aa": -7, "outline": 1E+2,
                      "stretchH": 4294967297, "smooth": -2147483649}})",
         "info size=12 bold=0 italic=1 aa=-7 outline=1 stretchH=1 smooth=2147483647"},
        {"a string where a number belongs is read by the same rules",
         R"({"common": {"lineHeight": "32px", "base": "&H1F", "scaleW": " 7", "scaleH": "x",
                        "pages": ""}})",
         "common lineHeight=32px base=&H1F scaleW=7 scaleH=x pages="},
        {"true and false read 1 and 0, null reads as no value",
         R"({"info": {"bold": true, "italic": false, "size": 5}, "common": {"base": null}})",
         "info bold=1 italic=0 size=5\ncommon base="},
        {"face and charset are held in double quotes",
         R"({"info": {"face": "Cute Dino", "charset": "ANSI"}})",
         "info face=\"Cute Dino\" charset=\"ANSI\""},
        {"a list of characters as charset is the empty one",
         R"({"info": {"charset": ["a", "b", ["c"]], "unicode": 1}})",
         "info charset=\"\" unicode=1"},
        {"null as a face is the empty one, a number its own text",
         R"({"info": {"face": null, "charset": 0}})", "info face=\"\" charset=\"0\""},
        {"escapes are decoded, as UTF-8", R"({"info": {"face": "a\"b\\c\/d\u00e9\ud83d\ude00\t"}})",
         "info face=\"a\"b\\c/d\xC3\xA9\xF0\x9F\x98\x80\t\""},
        {"padding and spacing as arrays of numbers",
         R"({"info": {"padding": [1, 2.9, "3", true], "spacing": [-5, 6]}})",
         "info padding=1,2,3,1 spacing=-5,6"},
        {"padding and spacing as objects, in their own order",
         R"({"info": {"padding": {"left": 4, "down": 3, "up": 1, "right": 2},
                      "spacing": {"vertical": 6, "horizontal": 5, "depth": 9}}})",
         "info padding=1,2,3,4 spacing=5,6"},
        {"sides an object leaves out are 0", R"({"info": {"padding": {"up": 7}}})",
         "info padding=7,0,0,0"},
        {"padding arrays of any length, a nested element reading 0",
         R"({"info": {"padding": [1, [2, 3], {"a": 4}, 5, 6], "spacing": []}})",
         "info padding=1,0,0,5,6 spacing="},
        {"padding as a string is taken as it is", R"({"info": {"padding": "1;2"}})",
         "info padding=1;2"},
        {"pages get the ids 0, 1, 2 and keep their names as they are",
         R"({"pages": ["a.png", "\"q.png\"", "c d.png"]})",
         "page id=0 file=a.png\npage id=1 file=\"\"q.png\"\"\npage id=2 file=\"c d.png\""},
        {"a page that is no string has the name of its text, or none",
         R"({"pages": [7, null, {"file": "x"}, ["y"]]})",
         "page id=0 file=7\npage id=1 file=\npage id=2 file=\npage id=3 file="},
        {"a second pages array starts again at id 0", R"({"pages": ["a", "b"], "pages": ["c"]})",
         "page id=0 file=a\npage id=1 file=b\npage id=0 file=c"},
        {"counts are the arrays' lengths",
         R"({"chars": [{"id": 1}, {"id": 2}, {"id": 3}], "kernings": [{"first": 1}]})",
         "chars count=3\nchar id=1\nchar id=2\nchar id=3\nkernings count=1\n"
         "kerning first=1"},
        {"an empty array announces none", R"({"chars": [], "kernings": []})",
         "chars count=0\nkernings count=0"},
        {"other members of a glyph are ignored, a key given twice keeps the later",
         R"({"chars": [{"id": 5, "index": 0, "char": "x", "x": 1, "x": 2, "letter": {"x": 9}}]})",
         "chars count=1\nchar id=5 x=2"},
        {"a value that is no number leaves its field as it was",
         R"({"chars": [{"id": 5, "x": [7], "y": {"v": 8}, "width": 3}],
             "info": {"size": [4], "face": {"name": "F"}}})",
         "chars count=1\nchar id=5 width=3"},
        {"an element that is no object is a record of zeros",
         R"({"chars": [{"id": 3, "x": 1}, 7, "x", [1], null],
             "kernings": [{"first": 1}, 2, {}]})",
         "chars count=5\nchar id=3 x=1\nchar\nchar\nchar\nchar\nkernings count=3\n"
         "kerning first=1\nkerning\nkerning"},
        {"ids outside the code points are counted, not stored",
         R"({"chars": [{"id": 3, "x": 1}, {"id": -1, "x": 2}, {"id": 1114112},
                       {"id": 4294967295, "x": 4}]})",
         "chars count=4\nchar id=3 x=1\nchar id=-1 x=2\nchar id=1114112\n"
         "char id=4294967295 x=4"},
        {"two chars arrays: both are read, the later one's length announced",
         R"({"chars": [{"id": 1, "x": 1}, {"id": 2}], "chars": [{"id": 1, "x": 5}]})",
         "chars count=2\nchar id=1 x=1\nchar id=2\nchars count=1\nchar id=1 x=5"},
        {"the objects' members apply as they come, a later one holding",
         R"({"info": {"size": 5, "face": "A"}, "info": {"bold": 1, "size": 6}})",
         "info size=5 face=\"A\"\ninfo bold=1 size=6"},
        {"the distance field, its type as it stands",
         R"({"distanceField": {"fieldType": "\"sdf\"", "distanceRange": "6px", "x": 1}})",
         "distanceField fieldType=\"\"sdf\"\" distanceRange=6"},
        {"only members of the root object count",
         R"({"font": {"info": {"size": 9}, "chars": [{"id": 1}]}, "x": [{"info": {"size": 8}}],
             "info": {"size": 3}})",
         "info size=3"},
        {"members of the wrong kind are ignored",
         R"({"info": [1], "common": 5, "pages": "a.png", "chars": {"id": 1},
             "kernings": null, "distanceField": [4]})",
         ""},
        {"the root's pages array is no common.pages", R"({"common": {"pages": 3}, "pages": ["a"]})",
         "common pages=3\npage id=0 file=a"},
        {"keys are compared once decoded, case for case",
         R"({"info": {"\u0073ize": 4, "Size": 9}, "Info": {"size": 8}})", "info size=4"},
        {"keys fontbm and others add are ignored",
         R"({"info": {"style": "Regular", "size": 2},
             "common": {"totalHeight": 9, "descent": -3, "base": 1}})",
         "info size=2\ncommon base=1"},
        {"a byte-order mark and blanks may come first",
         "\xEF\xBB\xBF\r\n  \t{\"info\": {\"size\": 2}}", "info size=2"},
        {"deep values where none are read", R"({"x": [[[[[[[[[[{"y": [[[]]]}]]]]]]]]]], "info":
             {"z": [[[{"size": 5}]]], "size": 1}})",
         "info size=1"},
    };
    // Each case starts from a new font, so members that are ignored must leave it exactly as it
    // was made. The case with an empty text says just that.
    for (const auto& testCase : cases) {
        BitmapFont font;
        // These documents are all valid JSON. A member of an unexpected kind is passed over and
        // not reported, so a fault here means that the reader refused something it should take.
        const DescriptorFault fault = ReadDescriptorJson(font, testCase.json);
        EXPECT_FALSE(fault.broken()) << testCase.rule << ": " << fault.reason;
        // Comparing the whole FontFields string, and not just the members a case names, also
        // catches a stray write to another field in it.
        EXPECT_EQ(FontFields(font), FontFields(ReadText(testCase.text))) << testCase.rule;
    }
}

// A reading does not reset the record. The size, the face and glyph 9 stay because the document
// does not mention them, while the new pair is written at index 0 over the old one. Both readers
// must agree on what is kept and what is replaced.
TEST(DescriptorJson, AppliesToAFontThatHoldsValuesLikeTheTextForm) {
    BitmapFont fromJson = ReadText("info size=5 face=\"A\"\nchar id=9 x=1\nkerning first=1\n");
    // Copied before either reader runs, so both start from the same values.
    BitmapFont fromText = fromJson;
    ReadDescriptorJson(
        fromJson, R"({"info": {"bold": 1}, "chars": [{"id": 2}], "kernings": [{"first": 2}]})");
    // The count lines stand for the two arrays of one element, whose lengths the JSON reader
    // announces.
    ReadDescriptorText(
        fromText, "info bold=1\nchars count=1\nchar id=2\nkernings count=1\nkerning first=2\n");
    EXPECT_EQ(FontFields(fromJson), FontFields(fromText));
}

// A font whose records arrays hold everything that could mislead a slice about where its first
// element starts: "}, {" in strings, objects in arrays inside records, elements that are no
// objects, blanks of every kind, a kernings array before a chars array and one more after.
std::string SlicedJsonFont() {
    // The face already looks like the end of one record and the start of the next. A search for a
    // record boundary that does not know it is inside a string would begin a slice there.
    std::string json =
        "{\"info\": {\"face\": \"}, {\\\"first\\\": 1}\", \"size\": 9},\n"
        "\"kernings\": [";
    for (int index = 0; index < 700; ++index) {
        // The test for 5 comes before the one for 7. Of the indexes 1 to 699, 99 are multiples of
        // 7; 19 of those are multiples of 35 and take the CR LF form, and the other 80 put in an
        // extra empty record. The array therefore holds 780 elements, not 700.
        json += index == 0 ? "" : index % 5 == 0 ? ",\r\n\t" : index % 7 == 0 ? " ,{}, " : ",";
        const std::string number = std::to_string(index);
        // Three remainders of nine give awkward elements: a false record boundary inside a string,
        // objects nested in an array ahead of the record's own key, and a bare number. The others
        // are plain records, so cuts can fall beside every kind.
        switch (index % 9) {
            case 3:
                json += "{\"first\": " + number + ", \"note\": \"}, {\\\"first\\\": 77}\"}";
                break;
            case 4:
                // The nested objects use the keys first and second too, but they belong to extra.
                // The record must take its first from the index and keep second and amount at 0.
                json +=
                    "{\"extra\": [{\"first\": 5}, {\"second\": 6}, {}], \"first\": " + number + "}";
                break;
            case 5:
                // A bare number still takes a place among the pairs, as a record of zeros. A slice
                // that left it out would move every pair after it up by one.
                json += number;
                break;
            default:
                json += "{\"first\": " + number + ", \"second\": " + std::to_string(index * 7) +
                        ", \"amount\": " + std::to_string(-(index % 11)) + "}";
        }
    }
    json += "],\n\"chars\": [\n";
    // 37 and 300 share no factor, so the ids repeat only after 300 elements: 111 comes at index 3
    // (3 * 37) and again at index 303. The later record has to win, which holds only if slices are
    // put together in document order.
    for (int index = 0; index < 400; ++index) {
        json += index == 0 ? "" : ",\n  ";
        const std::string id = std::to_string((index * 37) % 300);
        // At remainder 6 the element is an array. It reads as a record of zeros, so it overwrites
        // glyph 0, and the ids inside it must not be stored. In the other elements the char string
        // imitates a record boundary again, and a width of 3.5 reads as 3.
        json += index % 13 == 6
                    ? "[{\"id\": 1}, {\"id\": 2}]"
                    : "{\"id\": " + id + ", \"char\": \"}, {\", \"x\": " + std::to_string(index) +
                          ", \"width\": 3.5}";
    }
    // The second kernings array adds two pairs behind those of the first, so its pairs must go on
    // from where the first ended and not start again at index 0.
    json +=
        "],\n\"pages\": [\"a.png\"], \"kernings\": [{\"first\": -1}, {\"first\": -2}],\n"
        "\"common\": {\"base\": 4}}\n";
    return json;
}

// The reading in order is the reference. Each combination of slice size and thread count has to
// give the same font, wherever the cuts fall.
TEST(DescriptorJsonSlices, EveryCuttingReadsTheFontOfTheReadingInOrder) {
    const std::string json = SlicedJsonFont();
    BitmapFont inOrder;
    ASSERT_FALSE(ReadDescriptorJson(inOrder, json).broken());
    // 700 elements, 80 empty records from the separators and 2 pairs of the second array. A change
    // to SlicedJsonFont that alters the number of pairs has to be carried over to this figure.
    ASSERT_EQ(inOrder.kerningsCountReal, 782);
    // The inner quotes come from the decoded escapes, the outer ones are those a face is held in.
    // So the string was read as one value.
    ASSERT_EQ(inOrder.face, "\"}, {\"first\": 1}\"");
    const std::string expected = FontFields(inOrder);
    // From one byte a slice, where cuts land inside names, strings and numbers, up to a million,
    // which is more than the whole document holds.
    for (const int64_t sliceBytes : {1, 2, 7, 64, 333, 4096, 1000000}) {
        // The number of threads may change which thread reads a slice, but not the order in which
        // its records reach the font.
        for (const unsigned threads : {1u, 3u, 8u}) {
            BitmapFont font;
            const DescriptorFault fault =
                ReadDescriptorJsonInSlices(font, json, TextReadPlan{0, sliceBytes, 64, threads});
            EXPECT_FALSE(fault.broken()) << fault.reason;
            EXPECT_EQ(FontFields(font), expected)
                << sliceBytes << " bytes a slice, " << threads << " threads";
        }
    }
    // Into a font that holds records already, as the reading in order leaves them.
    BitmapFont full = ReadText("kerning first=1\nkerning first=2\nchar id=900 x=9\n");
    // Both readers get a copy of the same filled font. The document's ids end at 299, so glyph 900
    // has to survive, while the two old pairs give way to the first two of the 782.
    BitmapFont inOrderAgain = full;
    ReadDescriptorJson(inOrderAgain, json);
    BitmapFont slicedAgain = full;
    ReadDescriptorJsonInSlices(slicedAgain, json, TextReadPlan{0, 5, 64, 3});
    EXPECT_EQ(FontFields(slicedAgain), FontFields(inOrderAgain));
}

// A fault inside a records array read in slices is the one the reading in order finds, with the
// same records kept before it.
TEST(DescriptorJsonSlices, FaultsInSlicesAreTheFaultsOfTheReadingInOrder) {
    // The cases are cut from the good document or spliced into it, so whole records lie before
    // each fault. Where text is spliced in, good records also follow it, and these must not be
    // kept.
    const std::string json = SlicedJsonFont();
    // This is the opening brace of record 600, after its separator, so a comma already stands
    // before it. Inserted text needs a comma of its own only if the fault lies before its end; the
    // NaN case does without, because the reader stops at NaN first.
    const size_t late = json.find("{\"first\": 600");
    // The fourth element of the chars array, since id 111 is first written at index 3.
    const size_t chars = json.find("{\"id\": 111");
    // The 1000 brackets open inside the root and the kernings array, which are two levels already,
    // so the limit of 1000 is passed at the 999th bracket. The last case puts its fault after the
    // root value, outside both arrays.
    const std::string cases[] = {
        json.substr(0, late) + "{\"first\": NaN}" + json.substr(late),
        json.substr(0, late) + "{\"first\": 1,}," + json.substr(late),
        json.substr(0, late) + "{\"first\": 1}\n" + json.substr(late),
        json.substr(0, chars) + "{\"id\": \"\\uDC00\"}," + json.substr(chars),
        json.substr(0, json.find("],\n\"chars\"")) + ",]}",
        json.substr(0, late + 3),
        json.substr(0, chars + 5),
        json.substr(0, late) + std::string(1000, '[') + json.substr(late),
        json + "x",
    };
    for (const std::string& broken : cases) {
        BitmapFont inOrder;
        // The cases state no reason, line or column themselves; the reading in order supplies
        // them. The assertion below makes sure that the document is broken at all, or two sound
        // readings would be compared.
        const DescriptorFault expected = ReadDescriptorJson(inOrder, broken);
        ASSERT_TRUE(expected.broken());
        for (const int64_t sliceBytes : {1, 50, 1000}) {
            BitmapFont font;
            const DescriptorFault fault =
                ReadDescriptorJsonInSlices(font, broken, TextReadPlan{0, sliceBytes, 64, 4});
            EXPECT_EQ(fault.reason, expected.reason) << sliceBytes;
            // Line and column count from the start of the document, not from the start of the
            // slice in which the fault was met.
            EXPECT_EQ(fault.position, expected.position) << sliceBytes << " " << fault.reason;
            EXPECT_EQ(fault.column, expected.column) << sliceBytes << " " << fault.reason;
            // With four threads, slices behind the fault may have been read before it is found.
            // None of their records may reach the font.
            EXPECT_EQ(FontFields(font), FontFields(inOrder)) << sliceBytes << " " << fault.reason;
        }
    }
}

// The fifth value of the plan bounds what the slices may keep. When it is passed,
// ReadDescriptorJsonInSlices finishes the document itself and returns an unbroken fault.
// ReadDescriptorTextInSlices behaves differently: it returns false and its caller has to read
// again.
TEST(DescriptorJsonSlices, SlicesThatWouldKeepTooMuchLeaveTheRestToTheReadingInOrder) {
    const std::string json = SlicedJsonFont();
    BitmapFont inOrder;
    ReadDescriptorJson(inOrder, json);
    for (const int64_t keptLimit : {1, 100, 2000}) {
        BitmapFont font;
        EXPECT_FALSE(
            ReadDescriptorJsonInSlices(font, json, TextReadPlan{0, 64, 64, 4, keptLimit}).broken());
        // Records already taken from slices must be neither lost nor read a second time when the
        // reading in order takes over.
        EXPECT_EQ(FontFields(font), FontFields(inOrder)) << keptLimit;
    }
}

// One broken document is read from memory, from a file under three plans and through a pipe.
// Reason, line, column and kept records must not depend on how the bytes arrive.
TEST(DescriptorJsonFile, ReadsFilesAndPipesLikeMemory) {
    std::string json = SlicedJsonFont();
    // rfind gives the root's closing brace, so the new member becomes the root's last one. The two
    // numbers lack a comma between them, and this fault lies behind all the records arrays, after
    // the part that is read in slices.
    json.insert(json.rfind('}'), ",\n\"common\": {\"base\": 5 6}");  // A fault near the end.
    BitmapFont inMemory;
    const DescriptorFault memoryFault = ReadDescriptorJson(inMemory, json);
    // The reason is fixed here so that an earlier, unintended fault cannot become the reference
    // unnoticed.
    ASSERT_EQ(memoryFault.reason, "missing a comma or '}' after an object member");

    TempDir dir;
    const std::string path = dir.Write("font.json", json).string();
    const std::vector<TextReadPlan> plans = {
        TextReadPlan{},                          // Read whole, in order.
        TextReadPlan{0, 100, 64, 4},             // In slices, read 64 bytes at a time.
        TextReadPlan{0, 0, size_t{1} << 16, 0},  // In slices as a large file is.
    };
    for (const TextReadPlan& plan : plans) {
        BitmapFont fromFile;
        DescriptorFault fileFault;
        // The result tells whether the file could be read, not whether its content is sound. It is
        // true for this broken document, and the fault carries the rest.
        ASSERT_TRUE(ReadDescriptorFile(fromFile, path, fileFault, plan));
        EXPECT_EQ(fileFault.form, DescriptorForm::kJson);
        EXPECT_EQ(fileFault.reason, memoryFault.reason) << plan.sliceBytes;
        EXPECT_EQ(fileFault.position, memoryFault.position) << plan.sliceBytes;
        EXPECT_EQ(fileFault.column, memoryFault.column) << plan.sliceBytes;
        EXPECT_EQ(FontFields(fromFile), FontFields(inMemory)) << plan.sliceBytes;
    }

    // Through a pipe, after more blank lines than the form sniffing keeps: the line stays exact.
    const std::string blank = std::string(1 << 19, '\n') + std::string(1 << 19, ' ') + "\r\n";
    BitmapFont fromPipe;
    DescriptorFault pipeFault;
    EXPECT_TRUE(ReadThroughPipe(dir, blank + json, fromPipe, pipeFault));
    EXPECT_EQ(pipeFault.reason, memoryFault.reason);
    // The blank part holds 2^19 LF and one CR LF, which is a single line end, so 524288 + 1 lines
    // come before the document.
    EXPECT_EQ(pipeFault.position, memoryFault.position + (1 << 19) + 1);
    // The spaces end with a line end of their own and the document starts on a new line, so they
    // add nothing to the column.
    EXPECT_EQ(pipeFault.column, memoryFault.column);
    EXPECT_EQ(FontFields(fromPipe), FontFields(inMemory));
}

// A document that is not JSON keeps what came before the fault and tells its line and column
// (in bytes).
TEST(DescriptorJson, FaultsKeepWhatCameBeforeAndTellTheLineAndColumn) {
    const std::string deep = "{\"x\": " + std::string(999, '[') + "\n[" + std::string(999, ']');
    const struct {
        const char* what;
        // A std::string carries its length, which the case with a NUL byte needs: 25 bytes are
        // named there, because a literal converted by itself would end at the NUL.
        std::string json;
        std::string reason;
        int64_t line;
        // Columns count bytes from 1. In the first case the digit 3 is byte 19, the comma 20, and
        // the brace standing where a name is expected 21. A lone high surrogate is reported at its
        // backslash (20), a lone low one just behind its six bytes (32 + 6 = 38).
        int64_t column;
        std::string kept;  // The text descriptor of what was read before the fault.
    } cases[] = {
        {"a trailing comma in an object", "{\"info\": {\"size\": 3,}}",
         "missing a name for object member", 1, 21, "info size=3"},
        {"a trailing comma in an array", "{\"kernings\": [\n{\"first\": 1},\n{\"first\": 2},\n]}",
         "invalid value", 4, 1, "kernings count=2\nkerning first=1\nkerning first=2"},
        {"a line comment", "{\"info\": {\"size\": 3}, // size\n\"common\": {}}",
         "missing a name for object member", 1, 23, "info size=3"},
        {"a block comment", "{/* c */ \"info\": {}}", "missing a name for object member", 1, 2, ""},
        {"NaN", "{\"info\": {\"size\": 2,\n  \"bold\": NaN}}", "invalid value", 2, 11,
         "info size=2"},
        {"Infinity", "{\"info\": {\"size\": -Infinity}}", "invalid value", 1, 20, ""},
        {"a bad escape", "{\"info\": {\"size\": 2, \"face\": \"\\x41\"}}",
         "invalid escape character in string", 1, 31, "info size=2"},
        {"a lone high surrogate", "{\"info\": {\"face\": \"\\uD800\"}}",
         "the surrogate pair in string is invalid", 1, 20, ""},
        {"a lone low surrogate", "{\"info\": {\"size\": 1, \"face\": \"a\\uDC00\"}}",
         "the surrogate pair in string is invalid", 1, 38, "info size=1"},
        {"bytes that are not UTF-8", "{\"info\": {\"size\": 1,\n\"face\": \"\xE9t\xE9\"}}",
         "invalid encoding in string", 2, 10, "info size=1"},
        {"a UTF-8 surrogate", "{\"info\": {\"face\": \"\xED\xA0\x80\"}}",
         "invalid encoding in string", 1, 20, ""},
        {"a raw tab in a string", "{\"info\": {\"face\": \"a\tb\"}}",
         "invalid escape character in string", 1, 21, ""},
        {"anything after the value", "{\"info\": {\"size\": 1}}\r\n x",
         "the document root must not be followed by other values", 2, 2, "info size=1"},
        {"a second document", "{\"info\": {\"size\": 1}}{\"info\": {\"size\": 2}}",
         "the document root must not be followed by other values", 1, 22, "info size=1"},
        {"a NUL byte after the value", std::string("{\"info\": {\"size\": 1}} \0{}", 25),
         "the document root must not be followed by other values", 1, 23, "info size=1"},
        {"single quotes", "{\"info\": {'size': 1}}", "missing a name for object member", 1, 11, ""},
        {"a leading zero", "{\"info\": {\"size\": 01}}",
         "missing a comma or '}' after an object member", 1, 20, ""},
        {"a number past a double", "{\"info\": {\"size\": 4,\n\"bold\": 1e400}}",
         "number too big to be stored in double", 2, 9, "info size=4"},
        {"a document cut inside a record", "{\"chars\": [{\"id\": 1, \"x\": 2},\n{\"id\": 3, \"x\"",
         "missing a colon after a name of "
         "object member",
         2, 14, "chars count=1\nchar id=1 x=2"},
        {"a document cut after a member", "{\"info\": {\"size\": 1}",
         "missing a comma or '}' "
         "after an object member",
         1, 21, "info size=1"},
        {"lines end at LF, CR LF and a lone CR",
         "{\"info\": {\"size\": 1},\r\n\r\"common\": {\"base\": 2},\n\r\n  x}",
         "missing a name for object member", 5, 3, "info size=1\ncommon base=2"},
        {"the byte-order mark is no column of the first line",
         "\xEF\xBB\xBF{\"info\": {\"size\": 1},}", "missing a name for object member", 1, 22,
         "info size=1"},
        {"nesting past 1000 levels", deep, "objects and arrays nested deeper than 1000 levels", 2,
         1, ""},
        {"nothing", "", "the document is empty", 1, 1, ""},
    };
    for (const auto& testCase : cases) {
        BitmapFont font;
        const DescriptorFault fault = ReadDescriptorJson(font, testCase.json);
        EXPECT_EQ(fault.form, DescriptorForm::kJson) << testCase.what;
        EXPECT_EQ(fault.reason, testCase.reason) << testCase.what;
        EXPECT_EQ(fault.position, testCase.line) << testCase.what;
        EXPECT_EQ(fault.column, testCase.column) << testCase.what;
        // A records array broken off by a fault still announces the records completed before it.
        // In the document cut after the second record's "x", that record is unfinished, so the
        // count is 1 and id 3 is not stored.
        EXPECT_EQ(FontFields(font), FontFields(ReadText(testCase.kept))) << testCase.what;
    }
}

// The counterpart of the case nested too deep: the limit itself is still allowed. The info member
// behind the deep value shows that the reader finds its way back to the root's level.
TEST(DescriptorJson, NestingUpToTheLimitIsRead) {
    // The root and 999 arrays: 1000 levels.
    const std::string json =
        "{\"x\": " + std::string(999, '[') + std::string(999, ']') + ", \"info\": {\"size\": 4}}";
    BitmapFont font;
    const DescriptorFault fault = ReadDescriptorJson(font, json);
    EXPECT_FALSE(fault.broken()) << fault.reason;
    EXPECT_EQ(font.size, 4);
}

// The fault is filled in by hand, so the wording is tested apart from the reader: path, line,
// column and reason, joined by colons. For this form position is the line.
TEST(DescriptorJson, DescribesItsFaultsWithLineAndColumn) {
    DescriptorFault fault;
    fault.form = DescriptorForm::kJson;
    fault.reason = "invalid value";
    fault.position = 12;
    fault.column = 7;
    EXPECT_EQ(DescribeDescriptorFault("font.json", fault), "font.json:12:7: invalid value");
}

}  // namespace
