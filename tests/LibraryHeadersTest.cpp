// The library's headers as a C++17 program uses them (this file is built as C++17): the
// records compare every field, a descriptor reads into them, and they are written again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"

namespace {

// Checks that a record equals its copy and differs from it once any one field changes.
template <typename Record, typename Field, size_t kCount>
void ExpectEveryFieldCompared(const Record& record, Field Record::*const (&fields)[kCount],
                              const Field& otherValue) {
    const Record copy = record;
    // Both operators are checked because C++17 does not derive != from ==.
    EXPECT_TRUE(copy == record);
    EXPECT_FALSE(copy != record);
    for (size_t index = 0; index < kCount; ++index) {
        SCOPED_TRACE("field " + std::to_string(index));
        // Each round starts from a fresh copy, so just one field differs. otherValue must
        // therefore differ from what the record holds in each listed field, or the round fails.
        Record changed = record;
        changed.*fields[index] = otherValue;
        EXPECT_FALSE(changed == record);
        EXPECT_TRUE(changed != record);
        // The operands are swapped to show that the comparison does not depend on their order.
        EXPECT_FALSE(record == changed);
    }
}

// The field lists are written by hand: a field added to a record is checked only once it is added
// here too.
TEST(LibraryHeaders, RecordsCompareEveryField) {
    int32_t GlyphInfo::*const glyphFields[] = {
        &GlyphInfo::id,     &GlyphInfo::x,       &GlyphInfo::y,       &GlyphInfo::width,
        &GlyphInfo::height, &GlyphInfo::xoffset, &GlyphInfo::yoffset, &GlyphInfo::xadvance,
        &GlyphInfo::page,   &GlyphInfo::chnl};
    // The fields hold 1 to 10, so 11 changes whichever one it replaces.
    ExpectEveryFieldCompared(GlyphInfo{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, glyphFields, 11);
    int32_t KerningPair::*const kerningFields[] = {&KerningPair::first, &KerningPair::second,
                                                   &KerningPair::amount};
    ExpectEveryFieldCompared(KerningPair{65, 86, -2}, kerningFields, 0);
    std::string PageFile::*const fileField[] = {&PageFile::file};
    // The value is spelled as std::string because Field is deduced from it as well as from the
    // list; a bare literal would deduce a char array and not compile. One list holds one field
    // type, so PageFile needs two calls.
    ExpectEveryFieldCompared(PageFile{true, "a_0.png"}, fileField, std::string("a_1.png"));
    bool PageFile::*const namedField[] = {&PageFile::named};
    ExpectEveryFieldCompared(PageFile{true, "a_0.png"}, namedField, false);
}

// There is no info line, so padding, spacing and charset stay unset, which the binary writing
// below depends on.
constexpr const char* kDescriptor =
    "common lineHeight=20 scaleW=64 scaleH=64 pages=1\n"
    "page id=0 file=\"f_0.png\"\n"
    "char id=65 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=5 xadvance=6 page=0 chnl=15\n"
    "kerning first=65 second=65 amount=-1\n";

TEST(LibraryHeaders, ReadsADescriptorIntoTheRecords) {
    BitmapFont font;
    const DescriptorFault fault = ReadDescriptorBytes(font, kDescriptor);
    EXPECT_FALSE(fault.broken());
    EXPECT_EQ(fault.form, DescriptorForm::kText);
    // Stops the test here if the glyph table ends elsewhere, since index 65 is read next.
    ASSERT_EQ(UpperBound(font.glyphs), 65);
    EXPECT_EQ(font.glyphs[65], (GlyphInfo{65, 1, 2, 3, 4, -1, 5, 6, 0, 15}));
    // No char line names 64, so its slot must not hold the glyph of 65.
    EXPECT_NE(font.glyphs[64], font.glyphs[65]);
    ASSERT_EQ(font.kernings.size(), 1u);
    EXPECT_EQ(font.kernings[0], (KerningPair{65, 65, -1}));
    ASSERT_EQ(font.pageFiles.size(), 1u);
    EXPECT_EQ(font.pageFiles[0], (PageFile{true, "f_0.png"}));
}

TEST(LibraryHeaders, WritesTheRecordsAgain) {
    BitmapFont font;
    ReadDescriptorBytes(font, kDescriptor);
    const DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kXml);
    ASSERT_TRUE(writing.written);
    BitmapFont again;
    // The reader is given only the bytes, so it has to recognise the XML by itself.
    EXPECT_FALSE(ReadDescriptorBytes(again, writing.bytes).broken());
    EXPECT_EQ(again.glyphs, font.glyphs);
    EXPECT_EQ(again.kernings, font.kernings);
    const DescriptorWriting binary = WriteDescriptor(font, DescriptorForm::kBinary);
    // The empty charset is held as ANSI; the empty padding and spacing are not numbers.
    ASSERT_FALSE(binary.written) << "the text gave neither padding nor spacing";
    ASSERT_EQ(binary.problems.size(), 2u);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with these words.
    EXPECT_EQ(DescribeDescriptorProblem(binary.problems.at(0), WriteMode::kStrict)
                  .rfind("padding \"\" is not", 0),
              0u);
    EXPECT_EQ(DescribeDescriptorProblem(binary.problems.at(1), WriteMode::kStrict)
                  .rfind("spacing \"\" is not", 0),
              0u);
}

}  // namespace
