// The descriptor writers' problems: the values each form refuses, named by field and glyph,
// pair or page; what a lossy writing makes of them, one warning for each kind; and memory that
// runs out while writing.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"
#include "WriterTestFonts.h"
#include "WrittenForms.h"

namespace {

// ---- Refusals -------------------------------------------------------------------------------

using Change = std::function<void(BitmapFont&)>;

// Gives the small font a second page, and makes it the page read last.
void AddPage(BitmapFont& font, const std::string& file) {
    // The push comes first, because the id below is the new length less one: with one page before,
    // the length becomes 2 and the new page is 1. A second call gives page 2, which the page gap
    // cases use to put the gap in the middle.
    font.pageFiles.push_back(PageFile{true, file});
    font.pageId = static_cast<int32_t>(font.pageFiles.size()) - 1;
    font.pageFile = file;
    // Keeps the count of page records in step with the list, so that adding a page is not a
    // problem in itself. A case that wants the count to differ changes it after the call.
    ++font.pagesCountReal;
}

// A value a form cannot hold, in the small font: the problem that names it.
struct Refusal {
    // Shown in the failure trace beside the form's name; nothing is compared with it.
    const char* name;
    // The form that refuses the value. Used for the rows of FormRefusals only: those of
    // TableRefusals are run in each of the four forms, whatever stands here.
    DescriptorForm form;
    Change change;
    // Compared whole with the problem's field, not searched for as the reason is.
    const char* field;
    // Index of the glyph the problem must name, or -1 where it concerns no glyph. The pair and the
    // page below follow the same rule, so a row also checks that the problem names no place it
    // should not.
    int32_t glyph;
    int32_t pair;
    int32_t page;
    const char* reason;  // Words of its reason.
    // Compared exactly, so a change that upsets a second value must count it here: a binary page
    // name of another length that also has a zero byte makes 2.
    int64_t problems;    // How many values the change makes that the form cannot hold.
};

// The rows are built at the first call and shared from then on; each change is applied to a fresh
// font by ExpectRefusal, so no row sees the work of another. Most numeric rows lie just outside or
// well outside one range: 256 for unsigned 8 bits, 65536 for unsigned 16, 40000 for signed 16.
const std::vector<Refusal>& FormRefusals() {
    using F = BitmapFont&;
    constexpr DescriptorForm kBinary = DescriptorForm::kBinary;
    constexpr DescriptorForm kText = DescriptorForm::kText;
    constexpr DescriptorForm kXml = DescriptorForm::kXml;
    constexpr DescriptorForm kJson = DescriptorForm::kJson;
    // Strings that hold a zero byte are built with their length, since a plain literal would end
    // at the zero: quote, a, zero, b, quote is 5 characters. The text rows turn on quotes: a space
    // or = is refused only where it would end the value early, so what counts is whether it stands
    // inside a pair.
    static const std::vector<Refusal> refusals = {
        {"size", kBinary, [](F f) { f.size = 40000; }, "size", -1, -1, -1, "signed 16 bits", 1},
        {"stretchH", kBinary, [](F f) { f.stretchH = -1; }, "stretchH", -1, -1, -1,
         "unsigned 16 bits", 1},
        {"aa", kBinary, [](F f) { f.aa = 256; }, "aa", -1, -1, -1, "unsigned 8 bits", 1},
        {"bold", kBinary, [](F f) { f.bold = 2; }, "bold", -1, -1, -1, "not 0 or 1", 1},
        {"packed", kBinary, [](F f) { f.packed = -1; }, "packed", -1, -1, -1, "not 0 or 1", 1},
        {"lineHeight", kBinary, [](F f) { f.lineHeight = 65536; }, "lineHeight", -1, -1, -1,
         "unsigned 16 bits", 1},
        {"alphaChnl", kBinary, [](F f) { f.alphaChnl = 300; }, "alphaChnl", -1, -1, -1,
         "unsigned 8 bits", 1},
        {"x", kBinary, [](F f) { f.glyphs[2].x = -1; }, "x", 2, -1, -1, "unsigned 16 bits", 1},
        {"xoffset", kBinary, [](F f) { f.glyphs[2].xoffset = -40000; }, "xoffset", 2, -1, -1,
         "signed 16 bits", 1},
        {"glyph page", kBinary, [](F f) { f.glyphs[0].page = 256; }, "page", 0, -1, -1,
         "unsigned 8 bits", 1},
        {"chnl", kBinary, [](F f) { f.glyphs[2].chnl = -1; }, "chnl", 2, -1, -1, "unsigned 8 bits",
         1},
        {"amount", kBinary, [](F f) { f.kernings[0].amount = 40000; }, "amount", -1, 0, -1,
         "signed 16 bits", 1},
        {"charset name", kBinary,
         [](F f) {
             // With unicode set, even a known name is refused, for another reason, as the row
             // "charset with unicode" shows. Clearing unicode leaves the name itself as the only
             // problem.
             f.charset = "\"FOO\"";
             f.unicode = 0;
         },
         "charset", -1, -1, -1, "character-set name", 1},
        {"charset number", kBinary,
         [](F f) {
             // One above the range, so the text is taken as a number and refused for its size, not
             // as an unknown name.
             f.charset = "\"256\"";
             f.unicode = 0;
         },
         "charset", -1, -1, -1, "number from 0 to 255", 1},
        {"charset with unicode", kBinary, [](F f) { f.charset = "\"ANSI\""; }, "charset", -1, -1,
         -1, "unicode is set", 1},
        {"padding", kBinary, [](F f) { f.padding = "1,2,3"; }, "padding", -1, -1, -1,
         "4 numbers from 0 to 255", 1},
        {"spacing", kBinary, [](F f) { f.spacing = "1,256"; }, "spacing", -1, -1, -1,
         "2 numbers from 0 to 255", 1},
        {"face zero", kBinary, [](F f) { f.face = std::string("\"a\0b\"", 5); }, "face", -1, -1, -1,
         "zero byte", 1},
        {"page zero", kBinary, [](F f) { AddPage(f, std::string("vegur\0_1.png", 12)); },
         "pageFile", -1, -1, 1, "zero byte", 2},  // Also a name of another length.
        {"page lengths", kBinary, [](F f) { AddPage(f, "v_1.png"); }, "pageFile", -1, -1, 1,
         "share one length", 1},
        {"page gap", kBinary,
         [](F f) {
             // Two pages are added so that the unnamed one lies between named ones: pages 0 and 2
             // have names and page 1 has none. A gap matters here because the binary form stores
             // no page number, only the order of the names.
             AddPage(f, "");
             AddPage(f, "vegur_2.png");
             f.pageFiles[1].named = false;
             // The count now matches the two named pages, but the binary form has to fill the gap
             // and so gives three page records. That difference is the second problem.
             --f.pagesCountReal;
         },
         "pageFiles", -1, -1, 1, "numbers its pages 0, 1, 2", 2},  // And the record count.
        {"not the last page", kBinary,
         [](F f) {
             AddPage(f, "vegur_1.png");
             // The list still ends with page 1 while the font says page 0 was read last. The
             // binary form's pages read back in order, so the last in the list is the one a reader
             // ends on.
             f.pageId = 0;
             f.pageFile = "vegur_0.png";
         },
         "pageId", -1, -1, -1, "the last page", 2},  // And its file.
        {"fieldType", kBinary, [](F f) { f.fieldType = "msdf"; }, "fieldType", -1, -1, -1,
         "distance field", 1},
        {"distanceRange", kBinary, [](F f) { f.distanceRange = 4; }, "distanceRange", -1, -1, -1,
         "distance field", 1},
        {"face line feed", kText, [](F f) { f.face = "\"a\nb\""; }, "face", -1, -1, -1, "line feed",
         1},
        {"face odd quotes", kText, [](F f) { f.face = "\"a\"b\""; }, "face", -1, -1, -1,
         "odd number of double quotes", 1},
        {"charset space", kText, [](F f) { f.charset = "a b"; }, "charset", -1, -1, -1,
         "space or = outside double quotes", 1},
        {"padding equals", kText, [](F f) { f.padding = "1=2"; }, "padding", -1, -1, -1,
         "space or = outside double quotes", 1},
        {"fieldType quote", kText, [](F f) { f.fieldType = "\"x"; }, "fieldType", -1, -1, -1,
         "starts or ends with a double quote", 1},
        {"fieldType line feed", kText, [](F f) { f.fieldType = "a\nb"; }, "fieldType", -1, -1, -1,
         "line feed", 1},
        {"page line feed", kText, [](F f) { f.pageFile = f.pageFiles[0].file = "a\nb.png"; },
         "pageFile", -1, -1, 0, "line feed", 1},
        {"page quote and space", kText, [](F f) { f.pageFile = f.pageFiles[0].file = "a\" b.png"; },
         "pageFile", -1, -1, 0, "space after an odd number of double quotes", 1},
        {"face not UTF-8", kXml, [](F f) { f.face = "\"\xFF\""; }, "face", -1, -1, -1, "not UTF-8",
         1},
        {"charset control", kXml, [](F f) { f.charset = std::string(1, '\x01'); }, "charset", -1,
         -1, -1, "XML cannot hold", 1},
        {"page U+FFFE", kXml, [](F f) { f.pageFile = f.pageFiles[0].file = "\xEF\xBF\xBE.png"; },
         "pageFile", -1, -1, 0, "XML cannot hold", 1},
        {"fieldType overlong", kXml, [](F f) { f.fieldType = "\xC0\x80"; }, "fieldType", -1, -1, -1,
         "not UTF-8", 1},
        {"JSON face", kJson, [](F f) { f.face = std::string(1, '\xFF'); }, "face", -1, -1, -1,
         "not UTF-8", 1},
        {"JSON padding", kJson, [](F f) { f.padding = "1,2"; }, "padding", -1, -1, -1,
         "4 whole numbers", 1},
        {"JSON spacing", kJson, [](F f) { f.spacing = "01,1"; }, "spacing", -1, -1, -1,
         "2 whole numbers", 1},
        {"JSON page gap", kJson,
         [](F f) {
             // The same gap as in the binary row, but the count is left at 3. JSON also numbers
             // pages by place and would give three, so the count agrees and only the gap is a
             // problem.
             AddPage(f, "");
             AddPage(f, "vegur_2.png");
             f.pageFiles[1].named = false;
         },
         "pageFiles", -1, -1, 1, "numbers its pages 0, 1, 2", 1},
    };
    return refusals;
}

// What no form can hold: a table or a count that no records give.
const std::vector<Refusal>& TableRefusals() {
    using F = BitmapFont&;
    // Fills the form field of each row and nothing more; the test passes its own form to
    // ExpectRefusal.
    constexpr DescriptorForm kAny = DescriptorForm::kText;
    // Growing the table to 10 entries leaves empty ones in the middle as well as at the end, yet
    // only glyph 9 is named: an empty entry inside the table is an id that was not read, while the
    // last entry must be a glyph, since the highest id read sets the table's length. The other
    // rows set a count one off, or to 0, against a list that stays as it was.
    static const std::vector<Refusal> refusals = {
        {"id not the index", kAny, [](F f) { f.glyphs[2].id = 5; }, "id", 2, -1, -1,
         "not the glyph's index", 1},
        {"table ends empty", kAny, [](F f) { f.glyphs.resize(10); }, "id", 9, -1, -1,
         "not the glyph's index", 2},  // Its record would be one more than were read.
        {"charsCountReal", kAny, [](F f) { f.charsCountReal = 3; }, "charsCountReal", -1, -1, -1,
         "glyph records", 1},
        {"kerningsCountReal", kAny, [](F f) { f.kerningsCountReal = 0; }, "kerningsCountReal", -1,
         -1, -1, "pairs in the kerning list", 1},
        {"pagesCountReal", kAny, [](F f) { f.pagesCountReal = 2; }, "pagesCountReal", -1, -1, -1,
         "page records", 1},
        {"pageFiles and pageFile", kAny, [](F f) { f.pageFiles[0].file = "other.png"; },
         "pageFiles", -1, -1, 0, "the page read last", 1},
    };
    return refusals;
}

// The field and the three places must be equal, but the reason need only contain the expected
// words, so its wording can change around them without touching the tables.
bool Names(const DescriptorProblem& problem, const Refusal& refusal) {
    return problem.field == refusal.field && problem.glyph == refusal.glyph &&
           problem.pair == refusal.pair && problem.page == refusal.page &&
           problem.reason.find(refusal.reason) != std::string::npos;
}

// The strict writer writes nothing and names the value; the lossy one writes what the form
// holds, with one warning for it, and that reads back whole.
void ExpectRefusal(const Refusal& refusal, DescriptorForm form) {
    // A fresh font for each run, so changes do not add up from one row or form to the next.
    BitmapFont font = SmallFont();
    // Shows that the form holds the unchanged font, so whatever is refused below comes from the
    // change. A failed ASSERT leaves this function only; the loops that call it go on to the next
    // case.
    ASSERT_TRUE(WriteDescriptor(font, form).written);
    refusal.change(font);
    const DescriptorWriting strict = WriteDescriptor(font, form);
    EXPECT_FALSE(strict.written);
    EXPECT_TRUE(strict.bytes.empty());
    EXPECT_EQ(strict.problemCount, refusal.problems) << ProblemLines(strict, WriteMode::kStrict);
    ASSERT_FALSE(strict.problems.empty());
    // Looks for the named problem anywhere in the list, since some changes make two and the rows
    // do not say which is reported first.
    EXPECT_TRUE(
        std::any_of(strict.problems.begin(), strict.problems.end(),
                    [&](const DescriptorProblem& problem) { return Names(problem, refusal); }))
        << ProblemLines(strict, WriteMode::kStrict);
    for (const DescriptorProblem& problem : strict.problems) {
        const std::string line = DescribeDescriptorProblem(problem, WriteMode::kStrict);
        // The space after the name makes sure that the whole field name is shown, not just the
        // start of a longer one: a line with pageFiles would not do for pageFile.
        EXPECT_NE(line.find(problem.field + " "), std::string::npos) << line;
        // Holds even where the refused value has a line feed in it, which must therefore be shown
        // as an escape.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    const DescriptorWriting lossy = WriteDescriptor(font, form, WriteMode::kLossy);
    EXPECT_TRUE(lossy.written);
    // A lossy writing folds problems of one kind into one, a strict one lists them singly. The
    // sizes agree here because no row makes two problems of the same kind.
    EXPECT_EQ(lossy.problems.size(), strict.problems.size());
    EXPECT_TRUE(std::any_of(lossy.problems.begin(), lossy.problems.end(),
                            [&](const DescriptorProblem& problem) {
                                // A lossy line must go on to say what was written instead, after a
                                // semicolon, as in "; written as the nearest value it holds".
                                return Names(problem, refusal) &&
                                       DescribeDescriptorProblem(problem, WriteMode::kLossy)
                                               .find("; " + problem.instead) != std::string::npos;
                            }))
        << ProblemLines(lossy, WriteMode::kLossy);
    // Only whether the bytes can be read is checked here, so the font that comes back is dropped.
    // The values themselves are compared in WritesWhatTheFormHoldsInstead.
    if (form != DescriptorForm::kJson || kJsonFormReadable) {
        ReadBack(lossy.bytes, form);
    } else {
        // Without a reader for the JSON form, the least that can be asked is that the bytes parse
        // as JSON. The parser also turns down strings that are not UTF-8, so the row with the byte
        // FF in the face is still put to the test.
        EXPECT_TRUE(nlohmann::json::accept(lossy.bytes));
    }
}

TEST(DescriptorWriterRefusals, EachFormNamesTheFieldAndTheGlyphPairOrPage) {
    for (const Refusal& refusal : FormRefusals()) {
        // All rows fail at the same lines of ExpectRefusal, so the trace is what tells them apart.
        SCOPED_TRACE(std::string(FormName(refusal.form)) + ": " + refusal.name);
        ExpectRefusal(refusal, refusal.form);
    }
}

TEST(DescriptorWriterRefusals, NoFormHoldsATableThatNoRecordsGive) {
    for (const Refusal& refusal : TableRefusals()) {
        // A table at odds with its records is a fault of the font and not of a form's ranges, so
        // every form must give the same field, place, reason and number of problems.
        for (const DescriptorForm form : {DescriptorForm::kText, DescriptorForm::kXml,
                                          DescriptorForm::kBinary, DescriptorForm::kJson}) {
            SCOPED_TRACE(std::string(FormName(form)) + ": " + refusal.name);
            ExpectRefusal(refusal, form);
        }
    }
}

TEST(DescriptorWriterRefusals, ProblemsReadAsOneLineEach) {
    // One font carries problems for two forms, and each form must report its own only. Text holds
    // -40000 and 40000 as digits, and binary holds a line feed in the face, so neither names the
    // other's.
    BitmapFont font = SmallFont();
    font.glyphs[2].xoffset = -40000;
    font.kernings[0].amount = 40000;
    font.face = "\"a\nb\"";
    AddPage(font, "");
    AddPage(font, "vegur_2.png");
    font.pageFiles[1].named = false;
    // Leaves the count at 2 for three pages of which two are named. The text form gives a record
    // to each named page and finds 2 right; the binary form fills the gap and expects 3.
    --font.pagesCountReal;
    std::vector<std::string> lines;
    // The order matters, as the lines are compared as one list: four from the binary form, then
    // one from the text form.
    for (const DescriptorForm form : {DescriptorForm::kBinary, DescriptorForm::kText}) {
        const DescriptorWriting writing = WriteDescriptor(font, form);
        for (const DescriptorProblem& problem : writing.problems) {
            lines.push_back(DescribeDescriptorProblem(problem, WriteMode::kStrict));
        }
    }
    // Whole lines are compared, so this fixes the wording, the order and the way a value is shown:
    // the line feed in the face appears as the four characters \x0A, which keeps the problem on
    // one line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "page 1: pageFiles has no name for it, but the binary form numbers its "
                         "pages 0, 1, 2, ... by their places",
                         "glyph 2: xoffset -40000 does not fit the binary form's signed 16 bits "
                         "(-32768 to 32767)",
                         "kerning pair 0: amount 40000 does not fit the binary form's signed 16 "
                         "bits (-32768 to 32767)",
                         "pagesCountReal 2 is not 3, the number of page records the pages give (a "
                         "page named more than once is written once)",
                         "face \"a\\x0Ab\" holds a line feed, which ends a line of the "
                         "text form",
                     }));
}

// An empty charset, as Hiero, Glyph Designer and cocos write it, is one the binary form holds: as
// ANSI (0), what readers take an empty name for. It reads back as ANSI.
TEST(DescriptorWriterRefusals, BinaryHoldsAnEmptyCharsetAsAnsi) {
    // Both spellings of an empty name count: no characters at all, and a pair of quotes with
    // nothing between them.
    for (const char* charset : {"", "\"\""}) {
        SCOPED_TRACE(std::string("charset ") + charset);
        BitmapFont font = SmallFont();
        font.unicode = 0;
        font.charset = charset;
        const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kBinary);
        ASSERT_TRUE(writing.written);
        // Writing an empty name as ANSI is not a loss, so there must be no warning even though the
        // text read back differs from the text given.
        EXPECT_TRUE(writing.problems.empty());
        EXPECT_EQ(ReadBack(writing.bytes, DescriptorForm::kBinary).charset, "\"ANSI\"");
    }
}

// A value is shown as it stands: in its own quotes where it has them, not escaped in a second
// pair.
TEST(DescriptorWriterRefusals, ValuesAreShownAsTheyStand) {
    // A value in one clean pair of quotes is shown unchanged, and a bare one is given a pair, so
    // the first two cases read alike. The third has a quote inside its own pair, which would leave
    // its end unclear; it is escaped whole and put in a new pair.
    const struct {
        const char* charset;
        const char* shown;
    } cases[] = {
        {"\"FOO\"", "charset \"FOO\" is neither"},
        {"FOO", "charset \"FOO\" is neither"},
        {"\"F\"O\"", "charset \"\\\"F\\\"O\\\"\" is neither"},
    };
    for (const auto& testCase : cases) {
        BitmapFont font = SmallFont();
        font.unicode = 0;
        font.charset = testCase.charset;
        const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kBinary);
        // An ASSERT, because the lines below index the first problem.
        ASSERT_EQ(writing.problems.size(), 1u) << testCase.charset;
        // A charset belongs to no glyph, pair or page, so its line starts with the field name and
        // no place before it.
        EXPECT_TRUE(DescribeDescriptorProblem(writing.problems[0], WriteMode::kStrict)
                        .starts_with(testCase.shown))
            << DescribeDescriptorProblem(writing.problems[0], WriteMode::kStrict);
    }
}

// ---- Lossy writings -------------------------------------------------------------------------

// What a lossy writing puts where the form cannot hold a value, as it reads back.
TEST(DescriptorWriterLossy, WritesWhatTheFormHoldsInstead) {
    using F = BitmapFont&;
    // Each case reads one field back as text, so numbers and strings share one comparison. Numbers
    // go to the nearest end of the range: -40000 becomes -32768. Padding "300,-1,2" becomes
    // "255,0,2,0": 300 and -1 are clamped, 2 stays, and the missing fourth number is 0. Characters
    // a form cannot hold are dropped, or replaced where the encoding is broken.
    const struct {
        const char* name;
        DescriptorForm form;
        Change change;
        std::function<std::string(const BitmapFont&)> field;
        std::string readBack;
    } cases[] = {
        {"xoffset", DescriptorForm::kBinary, [](F f) { f.glyphs[2].xoffset = -40000; },
         [](const BitmapFont& f) { return std::to_string(f.glyphs[2].xoffset); }, "-32768"},
        {"x", DescriptorForm::kBinary, [](F f) { f.glyphs[2].x = -5; },
         [](const BitmapFont& f) { return std::to_string(f.glyphs[2].x); }, "0"},
        {"bold", DescriptorForm::kBinary, [](F f) { f.bold = 7; },
         [](const BitmapFont& f) { return std::to_string(f.bold); }, "1"},
        {"charset", DescriptorForm::kBinary,
         [](F f) {
             // Unicode is cleared with it, so that the unknown name is what has to be replaced; it
             // falls back to ANSI.
             f.charset = "\"FOO\"";
             f.unicode = 0;
         },
         [](const BitmapFont& f) { return f.charset; }, "\"ANSI\""},
        {"padding", DescriptorForm::kBinary, [](F f) { f.padding = "300,-1,2"; },
         [](const BitmapFont& f) { return f.padding; }, "255,0,2,0"},
        {"face zero", DescriptorForm::kBinary, [](F f) { f.face = std::string("\"a\0b\"", 5); },
         [](const BitmapFont& f) { return f.face; }, "\"ab\""},
        {"page gap", DescriptorForm::kBinary,
         [](F f) {
             AddPage(f, "");
             AddPage(f, "vegur_2.png");
             // Page 1 must come back as named, which to_string gives as "1": the gap is filled
             // with a record, so that page 2 keeps its number.
             f.pageFiles[1].named = false;
         },
         [](const BitmapFont& f) { return std::to_string(f.pageFiles.at(1).named); }, "1"},
        {"distance field", DescriptorForm::kBinary,
         [](F f) {
             // Both values are lost together. The reader joins the field type to the range, so "0"
             // stands for an empty type followed by a range of 0.
             f.fieldType = "msdf";
             f.distanceRange = 4;
         },
         [](const BitmapFont& f) { return f.fieldType + std::to_string(f.distanceRange); }, "0"},
        {"face line feed", DescriptorForm::kText, [](F f) { f.face = "\"a\nb\""; },
         [](const BitmapFont& f) { return f.face; }, "\"ab\""},
        {"face odd quotes", DescriptorForm::kText, [](F f) { f.face = "\"a\"b\" c"; },
         [](const BitmapFont& f) { return f.face; }, "\"ab c\""},
        {"charset space", DescriptorForm::kText, [](F f) { f.charset = "a b"; },
         [](const BitmapFont& f) { return f.charset; }, "\"a b\""},
        {"page quote and space", DescriptorForm::kText,
         [](F f) { f.pageFile = f.pageFiles[0].file = "a\" b.png"; },
         [](const BitmapFont& f) { return f.pageFile; }, "a b.png"},
        {"fieldType quote", DescriptorForm::kText, [](F f) { f.fieldType = "\"m sdf\""; },
         [](const BitmapFont& f) { return f.fieldType; }, "m sdf"},
        {"face not UTF-8", DescriptorForm::kXml,
         [](F f) {
             // The literal is split because a is a hexadecimal digit: written together, the escape
             // would run on and take it in. The byte FF comes back as EF BF BD, the UTF-8 form of
             // U+FFFD, and the a after it survives.
             f.face =
                 "\"\xFF"
                 "a\"";
         },
         [](const BitmapFont& f) { return f.face; },
         "\"\xEF\xBF\xBD"
         "a\""},
        {"id not the index", DescriptorForm::kXml, [](F f) { f.glyphs[2].id = 5; },
         [](const BitmapFont& f) { return std::to_string(f.glyphs.at(2).id); }, "2"},
        {"table ends empty", DescriptorForm::kText, [](F f) { f.glyphs.resize(10); },
         [](const BitmapFont& f) { return std::to_string(f.glyphs.at(9).id); }, "9"},
        {"charsCountReal", DescriptorForm::kText, [](F f) { f.charsCountReal = 3; },
         [](const BitmapFont& f) { return std::to_string(f.charsCountReal); }, "2"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(FormName(testCase.form)) + ": " + testCase.name);
        BitmapFont font = SmallFont();
        testCase.change(font);
        const DescriptorWriting lossy = WriteDescriptor(font, testCase.form, WriteMode::kLossy);
        ASSERT_TRUE(lossy.written);
        // A value that was replaced without a warning fails here, even if what was written is
        // right.
        EXPECT_FALSE(lossy.problems.empty());
        EXPECT_EQ(testCase.field(ReadBack(lossy.bytes, testCase.form)), testCase.readBack);
    }
}

// Many values of one kind are one warning, which names the first and counts the rest; a strict
// writing names each, up to kListedProblems, and counts them all.
TEST(DescriptorWriterLossy, OneWarningForEachKindOfLoss) {
    BitmapFont font = SmallFont();
    // Large enough for two runs of bad values, 480 in all, that go past the number of problems a
    // strict writing lists. The count and the ids are set to match, so the table itself is in
    // order and only the offsets and positions are refused.
    font.glyphs.resize(600);
    font.charsCountReal = 600;
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        font.glyphs[index].id = static_cast<int32_t>(index);
        font.glyphs[index].xadvance = 1;
    }
    // Glyphs 10 to 59, 50 values of the first kind.
    for (size_t index = 10; index < 60; ++index) {
        font.glyphs[index].xoffset = -40000;
    }
    // Glyphs 100 to 529, 430 values of the second kind. They differ in field and in range from the
    // first, so they make a warning of their own.
    for (size_t index = 100; index < 530; ++index) {
        font.glyphs[index].x = -5;
    }
    const DescriptorWriting lossy =
        WriteDescriptor(font, DescriptorForm::kBinary, WriteMode::kLossy);
    ASSERT_EQ(lossy.problems.size(), 2u) << ProblemLines(lossy, WriteMode::kLossy);
    // Counts values, not warnings: 50 and 430.
    EXPECT_EQ(lossy.problemCount, 480);
    // Includes the glyph that is named, so the line says "glyph 10 and 49 more".
    EXPECT_EQ(lossy.problems[0].count, 50);
    EXPECT_EQ(DescribeDescriptorProblem(lossy.problems[0], WriteMode::kLossy),
              "glyph 10 and 49 more: xoffset -40000 does not fit the binary form's signed 16 "
              "bits (-32768 to 32767); written as the nearest value it holds");
    EXPECT_EQ(DescribeDescriptorProblem(lossy.problems[1], WriteMode::kLossy),
              "glyph 100 and 429 more: x -5 does not fit the binary form's unsigned 16 bits "
              "(0 to 65535); written as the nearest value it holds");

    const DescriptorWriting strict = WriteDescriptor(font, DescriptorForm::kBinary);
    EXPECT_FALSE(strict.written);
    EXPECT_EQ(strict.problemCount, 480);
    // The list stops at the limit while problemCount above still gives all 480. The size is
    // asserted before entries are indexed.
    ASSERT_EQ(strict.problems.size(), kListedProblems);
    EXPECT_EQ(strict.problems[0].glyph, 10);
    // Entries 0 to 49 are the xoffset values of glyphs 10 to 59, so entry 50 is the first x value,
    // at glyph 100. This shows that a strict list follows the glyphs and does not fold them.
    EXPECT_EQ(strict.problems[50].glyph, 100);
    EXPECT_EQ(strict.problems[50].field, "x");
}

// ---- Limits -----------------------------------------------------------------------------------

// Memory that runs out while a font is written is a problem of the writing, in either mode:
// nothing is written and the program goes on. Run in a child process whose address space is
// bounded a little above what it holds.
TEST(DescriptorWriterLimits, MemoryThatRunsOutIsAProblemOfTheWriting) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the bound leaves";
#else
    // The bound is set in the child alone, so the tests that run after this one keep their memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        BitmapFont font;
        // Three numbers of 8 characters each make 24 bytes a pair, 144 MB for 6,000,000 pairs
        // before any field names. The list is built before the address space is measured, so it is
        // part of what the child already holds and not of what the bound leaves.
        font.kernings.assign(6'000'000, KerningPair{-1000000, -1000000, -1000000});
        // The count must match the list, or the strict writing would have a problem of its own to
        // report and the check for exactly one would not be about memory.
        font.kerningsCountReal = static_cast<int32_t>(font.kernings.size());
        // The text form takes 54 bytes a pair, 324 MB in all; the bound leaves 160 MB above the
        // address space the child takes now.
        std::ifstream statm("/proc/self/statm");
        uint64_t pagesInUse = 0;
        // The first number in statm is the total size of the address space in pages, the same
        // measure that RLIMIT_AS bounds; the page size turns it into bytes.
        statm >> pagesInUse;
        const uint64_t inUse = pagesInUse * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const rlimit bound = {inUse + (160u << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &bound) != 0) {
            // Leaves at once, without the exit handlers or a flush of buffers copied from the
            // parent, and without returning into the test runner, which would run the remaining
            // tests a second time.
            _exit(2);
        }
        bool sound = true;
        // Both modes run under the same bound, so the second also shows that the program can go on
        // after the first has run out.
        for (const WriteMode mode : {WriteMode::kStrict, WriteMode::kLossy}) {
            const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kText, mode);
            // The problem names the whole font as its field, since no single value is to blame.
            // There must be no partial bytes, and lossy mode has nothing it could write instead.
            sound = sound && !writing.written && writing.bytes.empty() &&
                    writing.problemCount == 1 && writing.problems.size() == 1 &&
                    writing.problems[0].field == "font";
        }
        // The exit status carries the result, because a failed expectation in the child would not
        // reach the parent's report.
        _exit(sound ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exception that nobody catches would abort the child, so an end by signal means that
    // running out of memory was not turned into a problem.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the writing did not say so; 2: no bound";
#endif
}

}  // namespace
