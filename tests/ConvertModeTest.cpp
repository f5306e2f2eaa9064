// The conversion of --convert in memory: the form an output asks for, and what a font with
// values the form cannot hold, or with a fault, comes to: the bytes written and the lines told.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ConvertMode.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"
#include "WriterTestFonts.h"

namespace {

// A name counts only when it matches exactly, case and spaces included. The form starts as kText,
// so the rows with unknown names pin that a failed lookup leaves kText there.
TEST(ConvertMode, FormComesFromItsNameOrTheOutputsName) {
    const struct {
        const char* name;
        bool known;
        DescriptorForm form;
    } named[] = {
        {"text", true, DescriptorForm::kText},     {"xml", true, DescriptorForm::kXml},
        {"binary", true, DescriptorForm::kBinary}, {"json", true, DescriptorForm::kJson},
        {"JSON", false, DescriptorForm::kText},    {"bin", false, DescriptorForm::kText},
        {"", false, DescriptorForm::kText},        {"json ", false, DescriptorForm::kText},
    };
    for (const auto& testCase : named) {
        DescriptorForm form = DescriptorForm::kText;
        EXPECT_EQ(FormNamed(testCase.name, form), testCase.known) << testCase.name;
        EXPECT_EQ(form, testCase.form) << testCase.name;
    }
    // The ending after the last dot of the file name decides, in either case, so "a.b/out.BIN" is
    // binary while "out.json.fnt" is text. The dot is needed: ".json" gives JSON without a stem,
    // but "xml" alone is a plain name. A name without a known ending, "out.bin/" with its closing
    // slash among them, falls back to text.
    const struct {
        const char* path;
        DescriptorForm form;
    } outputs[] = {
        {"out.json", DescriptorForm::kJson},
        {"dir/Font.JSON", DescriptorForm::kJson},
        {"out.xml", DescriptorForm::kXml},
        {"OUT.Xml", DescriptorForm::kXml},
        {"out.bin", DescriptorForm::kBinary},
        {"a.b/out.BIN", DescriptorForm::kBinary},
        {"out.fnt", DescriptorForm::kText},
        {"out", DescriptorForm::kText},
        {"-", DescriptorForm::kText},
        {".json", DescriptorForm::kJson},
        {"out.json.fnt", DescriptorForm::kText},
        {"out.jsonx", DescriptorForm::kText},
        {"xml", DescriptorForm::kText},
        {"out.bin/", DescriptorForm::kText},
    };
    for (const auto& testCase : outputs) {
        EXPECT_EQ(FormForOutputName(testCase.path), testCase.form) << testCase.path;
    }
}

TEST(ConvertMode, FontTheFormHoldsIsWrittenAsTheWriterWritesIt) {
    const BitmapFont font = SmallFont();
    for (const DescriptorForm form : {DescriptorForm::kText, DescriptorForm::kXml,
                                      DescriptorForm::kBinary, DescriptorForm::kJson}) {
        for (const bool lossy : {false, true}) {
            // The empty fault stands for an input read whole. When the form holds the font, lossy
            // must change neither bytes nor messages, so both runs meet the same expectations.
            const Conversion conversion = ConvertFont(font, {}, "in.fnt", "out", form, lossy);
            EXPECT_TRUE(conversion.written) << FormName(form);
            EXPECT_EQ(conversion.bytes, Written(font, form));
            EXPECT_EQ(conversion.messages, std::vector<std::string>{});
            EXPECT_EQ(conversion.exitStatus, 0);
        }
    }
}

// The worked example with xoffset past the binary form's 16 bits in every glyph of a table of
// the given length.
BitmapFont FontWithWideOffsets(int glyphs) {
    // Ids run upward from 10, so the message at index n names glyph 10 + n. Each added glyph
    // brings one value, -40000, below the lowest signed 16-bit value, -32768.
    std::string text(kWorkedExample);
    for (int id = 10; id < 10 + glyphs; ++id) {
        text += "char id=" + std::to_string(id) + " xoffset=-40000\n";
    }
    return ReadText(text);
}

TEST(ConvertMode, RefusalNamesTheFirstTenValuesThenCountsThem) {
    const BitmapFont font = FontWithWideOffsets(12);
    const Conversion conversion =
        ConvertFont(font, {}, "in.fnt", "out.bin", DescriptorForm::kBinary, false);
    EXPECT_FALSE(conversion.written);
    EXPECT_EQ(conversion.bytes, "");
    EXPECT_EQ(conversion.exitStatus, 1);
    // Twelve values give ten listed lines and one closing count, 11 in all. The size is asserted
    // because the indexing below would run past a shorter vector.
    ASSERT_EQ(conversion.messages.size(), 11u);
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(conversion.messages[static_cast<size_t>(index)],
                  "out.bin: glyph " + std::to_string(10 + index) +
                      ": xoffset -40000 does not fit the binary form's signed 16 bits (-32768 to "
                      "32767)");
    }
    EXPECT_EQ(conversion.messages[10],
              "out.bin: nothing written: 12 values (10 listed) that the binary form cannot hold; "
              "--lossy writes what it holds instead");

    const Conversion one =
        ConvertFont(FontWithWideOffsets(1), {}, "in.fnt", "-", DescriptorForm::kBinary, false);
    // The vector stands in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces. A single value is counted as "1 value", and "-"
    // is shown as given.
    EXPECT_EQ(one.messages,
              (std::vector<std::string>{
                  "-: glyph 10: xoffset -40000 does not fit the binary form's signed 16 bits "
                  "(-32768 to 32767)",
                  "-: nothing written: 1 value that the binary form cannot hold; --lossy writes "
                  "what it holds instead"}));
    // Ten values are all listed.
    const Conversion ten =
        ConvertFont(FontWithWideOffsets(10), {}, "in.fnt", "o", DescriptorForm::kBinary, false);
    // Ten values also come to 11 lines, as twelve do, so only the last line's text, without "(10
    // listed)", tells that none was left out.
    ASSERT_EQ(ten.messages.size(), 11u);
    EXPECT_EQ(ten.messages[10],
              "o: nothing written: 10 values that the binary form cannot hold; --lossy writes "
              "what it holds instead");
}

TEST(ConvertMode, LossyWritesWhatTheFormHoldsWithAWarningForEachKindOfChange) {
    BitmapFont font = FontWithWideOffsets(30);
    // 70000 is past the unsigned 16-bit limit of 65535 and adds a second kind of change. The 30
    // glyphs share the other kind and fold into one warning, glyph 10 "and 29 more", so two lines
    // come out.
    font.lineHeight = 70000;
    const Conversion conversion =
        ConvertFont(font, {}, "in.fnt", "out.bin", DescriptorForm::kBinary, true);
    EXPECT_TRUE(conversion.written);
    EXPECT_EQ(conversion.exitStatus, 0);
    // The expected bytes come from the library's own lossy writer, so the test pins that
    // ConvertFont hands them on unchanged.
    const DescriptorWriting lossy =
        WriteDescriptor(font, DescriptorForm::kBinary, WriteMode::kLossy);
    EXPECT_EQ(conversion.bytes, lossy.bytes);
    EXPECT_EQ(conversion.messages,
              (std::vector<std::string>{
                  "out.bin: warning: lineHeight 70000 does not fit the binary form's unsigned 16 "
                  "bits (0 to 65535); written as the nearest value it holds",
                  "out.bin: warning: glyph 10 and 29 more: xoffset -40000 does not fit the binary "
                  "form's signed 16 bits (-32768 to 32767); written as the nearest value it "
                  "holds"}));
}

TEST(ConvertMode, FontWithAFaultIsWrittenOnlyWhenLossyAndEndsWithOne) {
    BitmapFont font;
    // The text stops inside the common element, before x has a value, so info is complete when the
    // reader has to give up.
    const std::string xml = "<font><info face=\"Cut\" size=\"12\"/><common lineHeight=\"3\" x=";
    const DescriptorFault fault = ReadDescriptorBytes(font, xml);
    ASSERT_TRUE(fault.broken());
    const std::string faultLine = DescribeDescriptorFault("in.xml", fault);
    // The XML reader knows the column too.
    EXPECT_TRUE(faultLine.starts_with("in.xml:1:")) << faultLine;
    EXPECT_FALSE(faultLine.starts_with("in.xml:1: ")) << faultLine;

    const Conversion strict =
        ConvertFont(font, fault, "in.xml", "o.fnt", DescriptorForm::kText, false);
    EXPECT_FALSE(strict.written);
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.messages,
              (std::vector<std::string>{
                  faultLine,
                  "o.fnt: nothing written: in.xml has a fault; --lossy converts what was read "
                  "before it"}));

    const Conversion lossy =
        ConvertFont(font, fault, "in.xml", "o.fnt", DescriptorForm::kText, true);
    EXPECT_TRUE(lossy.written);
    // Lossy gets the output written but does not clear the fault: the status stays 1, unlike a
    // lossy write of a whole font, which ends with 0.
    EXPECT_EQ(lossy.exitStatus, 1);
    EXPECT_EQ(lossy.bytes, Written(font, DescriptorForm::kText));
    // The comparison above would also hold for a font left empty, so this shows that the values
    // read before the cut reached the output.
    EXPECT_NE(lossy.bytes.find("face=\"Cut\" size=12"), std::string::npos);
    EXPECT_EQ(
        lossy.messages,
        (std::vector<std::string>{
            faultLine, "o.fnt: warning: holds only what was read of in.xml before its fault"}));
}

}  // namespace
