// The XML form of the descriptor: which bytes make a file XML, the rules that map elements and
// attributes onto the record (each case beside the text descriptor that must read the same),
// and documents that are not well-formed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/Descriptor.h"
#include "FontFields.h"
#include "PipeReading.h"
#include "ProcessRunner.h"

namespace {

// Text is the fallback: whatever matches neither of the other forms is told as text, even the
// empty input. Binary takes the bytes BMF at the very start and one more byte after them. XML
// takes at most one UTF-8 byte-order mark, then blanks, then the bytes <?xml or <font. That last
// step is a prefix test, so <fonts> passes, while <fon, one letter short, does not.
TEST(DescriptorForm, IsToldByTheFirstBytesOnly) {
    const struct {
        // None of these strings holds a zero byte, so a view made from the plain literal covers it
        // whole. The mark before BMF stands in a literal of its own because a hex escape takes in
        // every hex digit that follows it, and B is one.
        std::string_view bytes;
        DescriptorForm form;
    } cases[] = {
        {"", DescriptorForm::kText},
        {"info size=1\n", DescriptorForm::kText},
        {"BMF\x03", DescriptorForm::kBinary},
        {"BMF\x02rest", DescriptorForm::kBinary},  // The version is the reader's business.
        {"BMF", DescriptorForm::kText},            // No version byte.
        {"BM", DescriptorForm::kText},
        {"bmf\x03", DescriptorForm::kText},
        {"\xEF\xBB\xBF"
         "BMF\x03",
         DescriptorForm::kText},
        {" BMF\x03", DescriptorForm::kText},
        {"<?xml version=\"1.0\"?><font/>", DescriptorForm::kXml},
        {"<font>", DescriptorForm::kXml},
        {"<fonts>", DescriptorForm::kXml},
        {"\xEF\xBB\xBF<font>", DescriptorForm::kXml},
        {" \t\r\n \n<?xml", DescriptorForm::kXml},
        {"\xEF\xBB\xBF\r\n\t<font", DescriptorForm::kXml},
        {"\xEF\xBB\xBF\xEF\xBB\xBF<font>", DescriptorForm::kText},
        {"\v<font>", DescriptorForm::kText},  // Only blanks, tabs, CR and LF may come first.
        {"\f<font>", DescriptorForm::kText},
        {"<!-- a --><font>", DescriptorForm::kText},
        {"<Font>", DescriptorForm::kText},
        {"<?XML", DescriptorForm::kText},
        {"<?xm", DescriptorForm::kText},
        {"<fon", DescriptorForm::kText},
        {"x<font>", DescriptorForm::kText},
        {"info face=\"<font>\"", DescriptorForm::kText},
        {"\xEF\xBB", DescriptorForm::kText},
    };
    for (const auto& testCase : cases) {
        // The bytes go into the message because these cases carry no name.
        EXPECT_EQ(DetectDescriptorForm(testCase.bytes), testCase.form)
            << "bytes [" << testCase.bytes << "]";
    }
}

// A whole font in XML as BMFont writes it, and the text descriptor that says the same.
constexpr std::string_view kXmlFont =
    "<?xml version=\"1.0\"?>\r\n"
    "<font>\r\n"
    "  <info face=\"Cute Dino\" size=\"32\" bold=\"1\" italic=\"0\" charset=\"ANSI\" "
    "unicode=\"0\" stretchH=\"100\" smooth=\"1\" aa=\"2\" padding=\"1,2,3,4\" spacing=\"5,6\" "
    "outline=\"3\"/>\r\n"
    "  <common lineHeight=\"40\" base=\"31\" scaleW=\"256\" scaleH=\"128\" pages=\"2\" "
    "packed=\"0\" alphaChnl=\"1\" redChnl=\"2\" greenChnl=\"3\" blueChnl=\"4\"/>\r\n"
    "  <pages>\r\n"
    "    <page id=\"0\" file=\"dino_0.png\" />\r\n"
    "    <page id=\"1\" file=\"dino 1.png\" />\r\n"
    "  </pages>\r\n"
    "  <chars count=\"3\">\r\n"
    "    <char id=\"65\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" xoffset=\"-5\" yoffset=\"6\" "
    "xadvance=\"7\" page=\"1\" chnl=\"15\" />\r\n"
    "    <char id=\"32\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" xoffset=\"0\" yoffset=\"0\" "
    "xadvance=\"9\" page=\"0\" chnl=\"15\" />\r\n"
    "  </chars>\r\n"
    "  <kernings count=\"2\">\r\n"
    "    <kerning first=\"65\" second=\"86\" amount=\"-2\" />\r\n"
    "    <kerning first=\"86\" second=\"65\" amount=\"-1\" />\r\n"
    "  </kernings>\r\n"
    "</font>\r\n";

// The announced count of 3 stands beside two char lines, so the announced number and the number of
// entries can be told apart in the record. The kerning count agrees with its two lines.
constexpr std::string_view kTextFont =
    "info face=\"Cute Dino\" size=32 bold=1 italic=0 charset=\"ANSI\" unicode=0 stretchH=100 "
    "smooth=1 aa=2 padding=1,2,3,4 spacing=5,6 outline=3\n"
    "common lineHeight=40 base=31 scaleW=256 scaleH=128 pages=2 packed=0 alphaChnl=1 "
    "redChnl=2 greenChnl=3 blueChnl=4\n"
    "page id=0 file=\"dino_0.png\"\n"
    "page id=1 file=\"dino 1.png\"\n"
    "chars count=3\n"
    "char id=65 x=1 y=2 width=3 height=4 xoffset=-5 yoffset=6 xadvance=7 page=1 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=9 page=0 chnl=15\n"
    "kernings count=2\n"
    "kerning first=65 second=86 amount=-2\n"
    "kerning first=86 second=65 amount=-1\n";

// A comparison with the text twin would miss a mistake that both readers share, so the face, the
// page file and glyph 65 are also checked against values written out here.
TEST(DescriptorXml, ReadsTheSameRecordAsItsTextTwin) {
    BitmapFont font;
    // A result comes back on success too: broken() is false then, and form still tells which form
    // was read.
    const DescriptorFault fault = ReadDescriptorXml(font, kXmlFont);
    EXPECT_FALSE(fault.broken()) << fault.reason;
    EXPECT_EQ(fault.form, DescriptorForm::kXml);
    EXPECT_EQ(FontFields(font), FontFields(ReadText(kTextFont)));
    // The quotes are part of the stored face. The text line has them in its value, but an XML
    // parser hands over the attribute value without its delimiters, so the XML reader has to put
    // them there.
    EXPECT_EQ(font.face, "\"Cute Dino\"");
    // The page file is stored without quotes, unlike the face. Two pages are read in turn and the
    // later one stays in this field, hence "dino 1.png" and not "dino_0.png".
    EXPECT_EQ(font.pageFile, "dino 1.png");
    // The table is indexed by char id. The values stand in the order id, x, y, width, height,
    // xoffset, yoffset, xadvance, page, chnl, so -5 is the xoffset and the last 1 is the page.
    EXPECT_EQ(font.glyphs[65], (GlyphInfo{65, 1, 2, 3, 4, -5, 6, 7, 1, 15}));
}

// Each rule of the XML form, shown by a document and the text descriptor that reads the same.
TEST(DescriptorXml, FollowsTheTextFormsRulesForEveryElement) {
    // The expected record is not written out field by field: it is whatever the text reader makes
    // of the text member. If the text reader changes how it takes a value such as size=32px, the
    // expectation moves with it and the XML reader has to follow.
    const struct {
        const char* rule;
        // Place in the tree matters for page: with an x element between pages and page, id 2 is
        // passed over, and id 3, directly inside, is taken. Once an inner pages element has
        // closed, the outer one must count as the parent again, or id 4 of the nested case would
        // be lost. By contrast info, char, kerning and distanceField are taken at any depth.
        std::string xml;
        // Several lines stand for several elements in document order. An empty text stands for a
        // font in which nothing was set, as when the names differ in case or carry a prefix.
        std::string text;
    } cases[] = {
        {"elements count at any depth", "<font><x><y><info size=\"5\"/></y></x></font>",
         "info size=5"},
        {"other elements and attributes are ignored",
         "<font><info size=\"5\" weight=\"9\"/><glyph id=\"3\"/><chars x=\"1\"/></font>",
         "info size=5"},
        {"the root's own name does not matter", "<fonts><info size=\"6\"/></fonts>", "info size=6"},
        {"a root named info counts too", "<info size=\"8\"/>", "info size=8"},
        {"page counts only directly inside pages",
         "<font><page id=\"1\" file=\"a.png\"/><pages><x><page id=\"2\" file=\"b.png\"/></x>"
         "<page id=\"3\" file=\"c.png\"/></pages><x><page id=\"4\" file=\"d\"/></x></font>",
         "page id=3 file=c.png"},
        {"page inside inner pages, then outer pages again",
         "<font><pages><pages><page id=\"1\" file=\"a\"/></pages><page id=\"4\" file=\"d\"/>"
         "</pages></font>",
         "page id=1 file=a\npage id=4 file=d"},
        {"pages itself is no page", "<font><pages id=\"3\" file=\"x\"/></font>", ""},
        {"the page file is taken as it is",
         "<font><pages><page id=\"2\" file=\"&quot;q.png&quot;\"/></pages></font>",
         "page id=2 file=\"\"q.png\"\""},
        {"face and charset are held in double quotes",
         "<font><info face=\"Cute Dino\" charset=\"ANSI\"/></font>",
         "info face=\"Cute Dino\" charset=\"ANSI\""},
        {"an empty face is two quotes", "<font><info face=\"\" charset=\"\"/></font>",
         "info face=\"\" charset=\"\""},
        {"padding and spacing stay text",
         "<font><info padding=\"1,2,3,4\" spacing=\"5,6\"/></font>",
         "info padding=1,2,3,4 spacing=5,6"},
        {"numbers are read leniently",
         "<font><info size=\"32px\" bold=\"&amp;H1F\" italic=\"&quot;3&quot;\" outline=\" 7\" "
         "aa=\"-2\" stretchH=\"4294967295\" smooth=\"x\"/></font>",
         "info size=32px bold=&H1F italic=\"3\" outline=7 aa=-2 stretchH=4294967295 smooth=x"},
        {"entities and character references are decoded as UTF-8",
         "<font><info face=\"a&amp;b&lt;c&gt;&apos;&#233;&#x1F600;&#x41;\"/></font>",
         "info face=\"a&b<c>'\xC3\xA9\xF0\x9F\x98\x80"
         "A\""},
        {"tabs and line ends in a value become spaces, as XML says",
         "<font><info face=\"a\tb\r\nc\" padding=\"x&#9;y\"/></font>",
         "info face=\"a b c\" padding=x\ty"},
        {"single quotes hold double ones", "<font><info face='It\"s'/></font>",
         "info face=\"It\"s\""},
        {"counts announce, elements are counted",
         "<font><chars count=\"3\"><char id=\"1\"/></chars><kernings count=\"7\"/></font>",
         "chars count=3\nchar id=1\nkernings count=7"},
        {"char and kerning count anywhere",
         "<font><char id=\"2\" x=\"1\"/><a><b><kerning first=\"1\" amount=\"-3\"/></b></a></font>",
         "char id=2 x=1\nkerning first=1 amount=-3"},
        {"ids outside the code points are counted, not stored",
         "<font><char id=\"3\" x=\"1\"/><char id=\"-1\" x=\"2\"/><char id=\"1114112\"/>"
         "<char id=\"4294967295\" x=\"4\"/></font>",
         "char id=3 x=1\nchar id=-1 x=2\nchar id=1114112\nchar id=4294967295 x=4"},
        {"the last page element gives pageId and pageFile",
         "<font><pages><page id=\"1\" file=\"a\"/><page id=\"0\" file=\"b\"/></pages></font>",
         "page id=1 file=a\npage id=0 file=b"},
        {"a missing attribute leaves its field as it was",
         "<font><info size=\"4\" face=\"A\"/><info bold=\"1\"/><pages><page id=\"5\" file=\"p\"/>"
         "<page file=\"q\"/><page id=\"6\"/></pages></font>",
         "info size=4 face=\"A\"\ninfo bold=1\npage id=5 file=p\npage file=q\npage id=6"},
        {"a char without id goes to 0, the same id replaces the whole glyph",
         "<font><char x=\"7\"/><char id=\"5\" x=\"1\" y=\"2\"/><char id=\"5\" y=\"9\"/>"
         "<char count=\"4\"/></font>",
         "char x=7\nchar id=5 x=1 y=2\nchar id=5 y=9\nchar count=4"},
        {"kerning pairs keep their order, an empty one is 0, 0, 0",
         "<font><kerning first=\"1\" second=\"2\" amount=\"3\"/><kerning/>"
         "<kerning amount=\"-4\" second=\"5\"/></font>",
         "kerning first=1 second=2 amount=3\nkerning\nkerning amount=-4 second=5"},
        {"a kerning element inside another counts too",
         "<font><kerning first=\"1\"><kerning first=\"2\"/></kerning></font>",
         "kerning first=1\nkerning first=2"},
        {"a byte-order mark and blanks may come first",
         "\xEF\xBB\xBF\r\n  \t<font><info size=\"2\"/></font>", "info size=2"},
        {"comments, CDATA, text and processing instructions are no elements",
         "<font><!-- <info size=\"9\"/> --><![CDATA[<info size=\"9\"/>]]>info size=9"
         "<?pi <info size=\"9\"/>?><info size=\"1\"/></font>",
         "info size=1"},
        {"entities of the internal subset are expanded",
         "<!DOCTYPE font [<!ENTITY n \"Dino\"><!ENTITY m \"&n; &n;\">]>"
         "<font><info face=\"&m;\"/></font>",
         "info face=\"Dino Dino\""},
        {"the distance field at any depth, its type as it stands",
         "<font><x><distanceField fieldType=\"msdf\" distanceRange=\"4\"/></x>"
         "<distanceField distanceRange=\"6px\"/></font>",
         "distanceField fieldType=msdf distanceRange=4\ndistanceField distanceRange=6"},
        {"a quoted distance field type keeps its quotes in XML",
         "<font><distanceField fieldType=\"&quot;sdf&quot;\"/></font>",
         "distanceField fieldType=\"\"sdf\"\""},
        {"a name with a prefix is another name",
         "<font><x:info size=\"3\"/><info:x size=\"4\"/></font>", ""},
        {"names are compared case for case",
         "<font><Info size=\"3\"/><info Size=\"4\"/><CHARS count=\"2\"/></font>", ""},
    };
    // Some cases sit on a limit. The char id 1114112 is 0x110000, one past the last code point
    // 0x10FFFF, so it is counted but gets no place in the table. In the line-end case the parser
    // folds CR LF into one space, while a tab written as &#9; stays a tab.
    for (const auto& testCase : cases) {
        // A new font for each case, so that a value left by the case before cannot stand in for
        // one that should have been read.
        BitmapFont font;
        const DescriptorFault fault = ReadDescriptorXml(font, testCase.xml);
        // Checked apart from the fields, because what was read before a fault is kept: the record
        // could match although the document broke near its end.
        EXPECT_FALSE(fault.broken()) << testCase.rule << ": " << fault.reason;
        EXPECT_EQ(FontFields(font), FontFields(ReadText(testCase.text))) << testCase.rule;
    }
}

TEST(DescriptorXml, AppliesToAFontThatHoldsValuesLikeTheTextForm) {
    // The font starts with a size, a face, one glyph and one kerning pair, so the second read
    // meets values that it may have to leave alone, add to or replace.
    BitmapFont fromXml = ReadText("info size=5 face=\"A\"\nchar id=9 x=1\nkerning first=1\n");
    // The copy is taken before either second read, so both readers start from the same record.
    BitmapFont fromText = fromXml;
    // This document names neither size nor face, and its glyph and pair are new ones. What happens
    // to the old values is not spelled out here; the text reader's result below decides it.
    ReadDescriptorXml(fromXml,
                      "<font><info bold=\"1\"/><char id=\"2\"/><kerning first=\"2\"/>"
                      "</font>");
    ReadDescriptorText(fromText, "info bold=1\nchar id=2\nkerning first=2\n");
    EXPECT_EQ(FontFields(fromXml), FontFields(fromText));
}

// A document that is not well-formed keeps what came before the fault and tells the line and
// expat's reason.
TEST(DescriptorXml, FaultsKeepWhatCameBeforeAndTellTheLine) {
    const std::string bomb =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE font [\n"
        "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
        "]>\n"
        "<font><info size=\"3\"/>\n"
        "<info face=\"&g;\"/></font>\n";
    const struct {
        const char* what;
        // A std::string and not a C string, because the case with the NUL byte gives its length,
        // 31, to keep the bytes from the zero onwards.
        std::string xml;
        // The reason is compared word for word, so the parser's wording is part of the
        // expectation: other words fail here even when the line is right.
        std::string reason;
        int64_t line;
        // An element whose own start tag is broken adds nothing, not even the attributes before
        // the fault: the char with x given twice leaves no id 1 here. A complete start tag counts
        // at once, so chars count=4 stays although its end tag is missing.
        std::string kept;  // The text descriptor of what was read before the fault.
    } cases[] = {
        {"duplicate attribute",
         "<font>\n<info size=\"3\"/>\n<char id=\"1\" x=\"2\" x=\"3\"/>\n<char id=\"5\"/>\n</font>",
         "duplicate attribute", 3, "info size=3"},
        {"undefined entity", "<font>\n<info size=\"3\"/>\n<info face=\"&dino;\"/>\n</font>",
         "undefined entity", 3, "info size=3"},
        {"< in an attribute value", "<font><char id=\"1\"/>\n\n<info face=\"a<b\"/></font>",
         "not well-formed (invalid token)", 3, "char id=1"},
        {"an element after the root",
         "<font><info size=\"1\"/></font>\n<font><info size=\"2\"/></font>",
         "junk after document element", 2, "info size=1"},
        {"text after the root", "<font><info size=\"1\"/></font>\n\nabc\n",
         "junk after document element", 3, "info size=1"},
        {"bytes that are not UTF-8", "<font><info size=\"1\"/>\n<info face=\"\xE9t\xE9\"/></font>",
         "not well-formed (invalid token)", 2, "info size=1"},
        {"bytes above 127 in a document declared US-ASCII",
         "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<font><info size=\"1\"/>\n"
         "<info face=\"\xE9\"/></font>",
         "not well-formed (invalid token)", 3, "info size=1"},
        {"a document cut after an element",
         "<font>\n<info size=\"1\"/>\n<chars count=\"2\">\n<char id=\"3\"/>\n", "no element found",
         5, "info size=1\nchars count=2\nchar id=3"},
        {"a document cut inside a start tag", "<font>\n<char id=\"3\"/>\n<char id=\"4\" x=\"5",
         "unclosed token", 3, "char id=3"},
        {"a mismatched end tag", "<font><chars count=\"4\">\n</font>", "mismatched tag", 2,
         "chars count=4"},
        {"no root at all", "<?xml version=\"1.0\"?>\n", "no element found", 2, ""},
        {"nothing", "", "no element found", 1, ""},
        {"a declaration after blanks", "\n <?xml version=\"1.0\"?><font/>",
         "XML or text declaration not at start of entity", 2, ""},
        {"a NUL byte", std::string("<font><info size=\"1\"/>\n\0</font>", 31),
         "not well-formed (invalid token)", 2, "info size=1"},
        {"an external entity in content",
         "<!DOCTYPE font [<!ENTITY x SYSTEM \"chars.xml\">]>\n<font><info size=\"1\"/>\n&x;"
         "</font>",
         "error in processing external entity reference", 3, "info size=1"},
        {"an external entity in an attribute",
         "<!DOCTYPE font [<!ENTITY x SYSTEM \"face.txt\">]>\n<font>\n<info face=\"&x;\"/></font>",
         "reference to external entity in attribute", 3, ""},
        {"an external DTD", "<!DOCTYPE font SYSTEM \"font.dtd\">\n<font><info size=\"1\"/></font>",
         "document is not standalone", 1, ""},
        {"a parameter entity",
         "<!DOCTYPE font [<!ENTITY % p \"<!ENTITY n 'x'>\"> %p;]>\n<font><info face=\"&n;\"/>"
         "</font>",
         "document is not standalone", 1, ""},
        {"an undefined entity of a standalone document with an external DTD",
         "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE font SYSTEM \"font.dtd\">\n"
         "<font><info size=\"2\"/><info face=\"&n;\"/></font>",
         "undefined entity", 3, "info size=2"},
        {"recursive entities",
         "<!DOCTYPE font [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<font><info size=\"1\"/>\n"
         "<info face=\"&a;\"/></font>",
         "recursive entity reference", 3, "info size=1"},
        {"an entity bomb", bomb,
         "limit on input amplification factor (from DTD and entities) "
         "breached",
         12, "info size=3"},
    };
    for (const auto& testCase : cases) {
        BitmapFont font;
        // The XML reader is called directly, without the form being told first, so that input
        // which would be told as text, such as the empty one, still reaches the parser.
        const DescriptorFault fault = ReadDescriptorXml(font, testCase.xml);
        EXPECT_EQ(fault.form, DescriptorForm::kXml) << testCase.what;
        EXPECT_EQ(fault.reason, testCase.reason) << testCase.what;
        // For XML the position is a line number, not a byte offset.
        EXPECT_EQ(fault.position, testCase.line) << testCase.what;
        EXPECT_EQ(FontFields(font), FontFields(ReadText(testCase.kept))) << testCase.what;
    }
}

// The document's characters as UTF-16 bytes after a byte-order mark, in either byte order.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    // The mark is U+FEFF written in the chosen order: FE FF for big-endian, FF FE for
    // little-endian.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The loop runs over 16-bit units, not characters: U+1F600 arrives as the pair D83D DE00, and
    // each half is put in byte order by itself.
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // U+00E9 becomes 00 E9 in big-endian and E9 00 in little-endian order. Appending one char
        // at a time keeps the zero bytes, which would end a C string.
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// After the mark the rules are those for single bytes, applied to 16-bit units: blanks may come
// first, and <?xml or <font is matched as a prefix, so <fonts> passes here too.
TEST(DescriptorForm, Utf16XmlIsToldThroughItsByteOrderMark) {
    for (const bool bigEndian : {false, true}) {
        const struct {
            std::u16string_view text;
            DescriptorForm form;
        } cases[] = {
            {u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><font/>", DescriptorForm::kXml},
            {u"<font>", DescriptorForm::kXml},
            {u" \t\r\n\n<?xml", DescriptorForm::kXml},
            {u"<fonts>", DescriptorForm::kXml},
            {u"<?xm", DescriptorForm::kText},
            {u"\u00E9<font>", DescriptorForm::kText},
            {u"\u0120<font>", DescriptorForm::kText},  // A space's low byte in another unit.
            {u"{}", DescriptorForm::kText},            // JSON is UTF-8 only.
            {u"info size=1", DescriptorForm::kText},
            {u"", DescriptorForm::kText},
        };
        for (const auto& testCase : cases) {
            const std::string bytes = Utf16(testCase.text, bigEndian);
            EXPECT_EQ(DetectDescriptorForm(bytes), testCase.form)
                << (bigEndian ? "big-endian" : "little-endian") << " [" << bytes << "]";
        }
        // The other byte order's units tell nothing.
        EXPECT_EQ(DetectDescriptorForm(Utf16(u"<font>", bigEndian).substr(0, 2) +
                                       Utf16(u"<font>", !bigEndian).substr(2)),
                  DescriptorForm::kText);
    }
    // A unit cut in half is no character.
    EXPECT_EQ(DetectDescriptorForm(std::string_view("\xFF\xFE<\0f\0o\0n\0t\0>", 13)),
              DescriptorForm::kXml);
    // Eleven bytes are the mark and four and a half units: the t lacks its zero byte, which leaves
    // <fon. The thirteen bytes above hold <font whole and half of the >, and that is enough. The
    // lengths are given because a view of the bare literal would end at its first zero.
    EXPECT_EQ(DetectDescriptorForm(std::string_view("\xFF\xFE<\0f\0o\0n\0t", 11)),
              DescriptorForm::kText);
}

// A document is read in the encoding it declares, and its values reach the font as UTF-8.
TEST(DescriptorXml, ReadsTheEncodingItDeclares) {
    // The values hold characters that take two, three and four bytes in UTF-8: U+00E9, U+4E2D and
    // U+1F600. The last is a surrogate pair in UTF-16 and has to come out as one character, not as
    // two halves.
    constexpr std::u16string_view kUtf16 =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<font>\r\n  <info size=\"3\" "
        u"face=\"\u00C9t\u00E9 \U0001F600\" charset=\"\u4E2D\"/>\r\n  <pages><page id=\"0\" "
        u"file=\"p\u00E4ge.png\"/></pages>\r\n</font>\r\n";
    // Both byte orders must give this one record. The escapes are the UTF-8 bytes, such as C3 A9
    // for U+00E9.
    const std::string expected =
        "info size=3 face=\"\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80\" charset=\"\xE4\xB8\xAD\"\n"
        "page id=0 file=\"p\xC3\xA4ge.png\"";
    const struct {
        const char* what;
        std::string xml;
        // In UTF-8 whatever the document's encoding: the single ISO-8859-1 byte FF is U+00FF and
        // is expected as C3 BF.
        std::string text;
    } cases[] = {
        {"UTF-16, little-endian", Utf16(kUtf16, false), expected},
        {"UTF-16, big-endian", Utf16(kUtf16, true), expected},
        {"UTF-16 without a declaration", Utf16(u"<font><info face=\"\u00E9\"/></font>", true),
         "info face=\"\xC3\xA9\""},
        {"ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<font><info face=\"\xC9t\xE9\xFF\" "
         "size=\"2\"/></font>",
         "info face=\"\xC3\x89t\xC3\xA9\xC3\xBF\" size=2"},
        {"ISO-8859-1 named in lower case",
         "<?xml version='1.0' encoding='iso-8859-1'?><font><info face=\"\xE9\"/></font>",
         "info face=\"\xC3\xA9\""},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><font><info size=\"4\"/></font>",
         "info size=4"},
        {"UTF-8 declared",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><font><info face=\"\xC3\xA9\"/>"
         "</font>",
         "info face=\"\xC3\xA9\""},
        {"UTF-8 by its byte-order mark", "\xEF\xBB\xBF<font><info face=\"\xC3\xA9\"/></font>",
         "info face=\"\xC3\xA9\""},
    };
    for (const auto& testCase : cases) {
        BitmapFont font;
        // This entry point is given no form and has to find it in the bytes, so a UTF-16 document
        // must first be recognised and then decoded. The form checked below shows that the XML
        // reader was chosen.
        const DescriptorFault fault = ReadDescriptorBytes(font, testCase.xml);
        EXPECT_FALSE(fault.broken()) << testCase.what << ": " << fault.reason;
        EXPECT_EQ(fault.form, DescriptorForm::kXml) << testCase.what;
        EXPECT_EQ(FontFields(font), FontFields(ReadText(testCase.text))) << testCase.what;
    }
}

// The encoding is settled at the XML declaration, before the root element, so these faults come
// before an element can reach the font.
TEST(DescriptorXml, AnotherDeclaredEncodingIsAFaultThatNamesIt) {
    const struct {
        std::string xml;
        std::string reason;
        int64_t line;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<font><info size=\"1\"/></font>",
         "encoding \"windows-1252\" is not read, only UTF-8, UTF-16, ISO-8859-1 and US-ASCII", 1},
        {"\n<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><font/>",
         "XML or text declaration not at start of entity", 2},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><font/>",
         "encoding \"Shift_JIS\" is not read, only UTF-8, UTF-16, ISO-8859-1 and US-ASCII", 1},
        // A byte-order mark says how the declaration itself is written.
        {Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><font/>", false),
         "encoding specified in XML declaration is incorrect", 1},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><font/>",
         "encoding specified in XML declaration is incorrect", 1},
    };
    for (const auto& testCase : cases) {
        BitmapFont font;
        const DescriptorFault fault = ReadDescriptorXml(font, testCase.xml);
        EXPECT_EQ(fault.reason, testCase.reason) << testCase.xml;
        EXPECT_EQ(fault.position, testCase.line) << testCase.xml;
        // The windows-1252 document has size 1 on its second line, so a size still 0 shows that
        // reading stopped at the declaration.
        EXPECT_EQ(font.size, 0) << testCase.xml;
    }
}

TEST(DescriptorXmlFile, Utf16FilesAndPipesKeepTheirLines) {
    // Blank lines past what the form sniffing keeps, folded in UTF-16 units, then a fault.
    std::u16string text;
    // Each round adds exactly one line, ended in turn by CR LF, a lone CR and a lone LF. The tab
    // after the lone CR keeps it from joining the next LF into a single line end. Three rounds are
    // 7 units or 14 bytes, so the blanks come to 1.4 million bytes.
    for (int line = 0; line < 300000; ++line) {
        text += line % 3 == 0 ? u"\r\n" : line % 3 == 1 ? u"  \r" : u"\t\n";
    }
    text += u"<font>\n<info size=\"4\" face=\"\u00E9\"/>\n<char id=\"9\" id=\"9\"/>\n</font>\n";
    // The root stands on the first line after the blanks, info on the second and the char with two
    // ids on the third.
    const int64_t faultLine = 300000 + 3;
    for (const bool bigEndian : {false, true}) {
        const std::string xml = Utf16(text, bigEndian);
        // Checked first, since the reads below choose their reader by the form, and a document
        // taken for text would make their results meaningless.
        ASSERT_EQ(DetectDescriptorForm(xml), DescriptorForm::kXml);
        BitmapFont inMemory;
        const DescriptorFault memoryFault = ReadDescriptorBytes(inMemory, xml);
        EXPECT_EQ(memoryFault.reason, "duplicate attribute");
        EXPECT_EQ(memoryFault.position, faultLine);
        // The info element stands one line before the fault, so its face is kept, already turned
        // into UTF-8.
        EXPECT_EQ(inMemory.face, "\"\xC3\xA9\"");

        TempDir dir;
        BitmapFont fromFile;
        DescriptorFault fileFault;
        // The return value is true although the document is faulty: the fault is reported through
        // the last argument.
        ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("blank.xml", xml).string(), fileFault));
        EXPECT_EQ(fileFault.position, faultLine);
        EXPECT_EQ(FontFields(fromFile), FontFields(inMemory));

        BitmapFont fromPipe;
        DescriptorFault pipeFault;
        // A pipe cannot be rewound, so the bytes used up in telling the form have to be passed on
        // to the parser. If they were dropped or given twice, the line number would be off.
        EXPECT_TRUE(ReadThroughPipe(dir, xml, fromPipe, pipeFault));
        EXPECT_EQ(pipeFault.reason, "duplicate attribute");
        EXPECT_EQ(pipeFault.position, faultLine);
        EXPECT_EQ(FontFields(fromPipe), FontFields(inMemory));
    }
}

TEST(DescriptorXmlFile, ReadsFilesAndPipesTheSameWithTheSameLines) {
    // Blank lines past what the form sniffing keeps, then a fault: the line stays exact.
    std::string xml = "\xEF\xBB\xBF";
    // One line a round again, this time in single bytes: 333333 groups of 7 bytes and a last CR LF
    // make 2333333 bytes of blanks after the mark.
    for (int line = 0; line < 1000000; ++line) {
        xml += line % 3 == 0 ? "\r\n" : line % 3 == 1 ? "  \r" : "\t\n";
    }
    xml += "<font>\n<info size=\"4\"/>\n<char id=\"9\" id=\"9\"/>\n</font>\n";
    const int64_t faultLine = 1000000 + 3;
    BitmapFont inMemory;
    // The read from memory gives the record that the file and the pipe are compared with below.
    const DescriptorFault memoryFault = ReadDescriptorBytes(inMemory, xml);
    EXPECT_EQ(memoryFault.reason, "duplicate attribute");
    EXPECT_EQ(memoryFault.position, faultLine);

    TempDir dir;
    BitmapFont fromFile;
    DescriptorFault fileFault;
    // An ASSERT, because the checks on the fault and the fields mean nothing if the file was not
    // read.
    ASSERT_TRUE(ReadDescriptorFile(fromFile, dir.Write("blank.xml", xml).string(), fileFault));
    EXPECT_EQ(fileFault.reason, "duplicate attribute");
    EXPECT_EQ(fileFault.position, faultLine);
    EXPECT_EQ(FontFields(fromFile), FontFields(inMemory));

    BitmapFont fromPipe;
    DescriptorFault pipeFault;
    EXPECT_TRUE(ReadThroughPipe(dir, xml, fromPipe, pipeFault));
    EXPECT_EQ(pipeFault.reason, "duplicate attribute");
    EXPECT_EQ(pipeFault.position, faultLine);
    EXPECT_EQ(FontFields(fromPipe), FontFields(inMemory));
    // A fixed value besides the comparison: if all three reads lost the info element, their
    // records would still be equal.
    EXPECT_EQ(fromPipe.size, 4);
}

}  // namespace
