/*
 * Checks the text that DumpReport prints to standard output, whole where the report is short and
 * by line counts and fragments where it is long. The tests fill a BitmapFont from descriptor text,
 * or leave it empty, and capture what is printed. A report has 14 header lines, then a line for
 * each element of the glyph table by index, then one for each kerning pair, with CR LF at each
 * line end. The last test makes a report on one thread the reference for the other plans.
 */
#include "app/DumpReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "font/Descriptor.h"
#include "ProcessRunner.h"

namespace {

// Calls DumpReport without a ReportPlan, so the tests that use this also cover its default plan.
std::string CaptureReport(const BitmapFont& font) {
    return CaptureStandardOutput([&] { DumpReport(font); });
}

// The last line gets its CR LF too, so a comparison also fails when the report lacks its final
// line end.
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text.append(line);
        text.append("\r\n");
    }
    return text;
}

TEST(DumpReport, EmptyFontPrintsTheHeaderOnly) {
    EXPECT_EQ(CaptureReport(BitmapFont{}), Lines({
                                               "filename    = ",
                                               "face        = ",
                                               "charset     = ",
                                               "unicode     = 0",
                                               "id          = 0",
                                               "size        = 0",
                                               "lineHeight  = 0",
                                               "base        = 0",
                                               "scaleW      = 0",
                                               "scaleH      = 0",
                                               "chars count           = 0",
                                               "chars count (Real)    = 0",
                                               "kernings count        = 0",
                                               "kernings count (Real) = 0",
                                           }));
}

// The ids 2 and 0 give a table of three elements, so index 1, which no char line names, prints as
// zeros. Glyphs come in index order although the text gives id 2 first. The stated count is 3, the
// count of char lines read is 2. base and scaleH hold the two ends of the signed 32-bit range.
TEST(DumpReport, WorkedExample) {
    BitmapFont font;
    ReadDescriptorText(font,
                       "info face=\"Vegur\" size=-32 charset=\"\" unicode=1\n"
                       "common lineHeight=40 base=-2147483648 scaleW=256 scaleH=2147483647\n"
                       "page id=7 file=\"vegur_0.png\"\n"
                       "chars count=3\n"
                       "char id=2 x=10 y=20 width=5 height=7 xoffset=-1 yoffset=3 xadvance=4 "
                       "page=0 chnl=15\n"
                       "char id=0 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 "
                       "page=0 chnl=15\n"
                       "kernings count=1\n"
                       "kerning first=2 second=0 amount=-1\n");
    EXPECT_EQ(CaptureReport(font), Lines({
                                       "filename    = vegur_0.png",
                                       "face        = \"Vegur\"",
                                       "charset     = \"\"",
                                       "unicode     = 1",
                                       "id          = 7",
                                       "size        = -32",
                                       "lineHeight  = 40",
                                       "base        = -2147483648",
                                       "scaleW      = 256",
                                       "scaleH      = 2147483647",
                                       "chars count           = 3",
                                       "chars count (Real)    = 2",
                                       "kernings count        = 1",
                                       "kernings count (Real) = 1",
                                       "0: id=0,xy(0,0),wh(0,0),ofs(0,0),xadd=6,page=0,chnl=15",
                                       "1: id=0,xy(0,0),wh(0,0),ofs(0,0),xadd=0,page=0,chnl=0",
                                       "2: id=2,xy(10,20),wh(5,7),ofs(-1,3),xadd=4,page=0,chnl=15",
                                       "0: kerning 2,0 amount=-1",
                                   }));
}

TEST(DumpReport, PrintsEveryTableElementByIndex) {
    BitmapFont font;
    ReadDescriptorText(font, "char id=255 x=1\nchar id=255 x=2\n");
    const std::string report = CaptureReport(font);
    size_t lineCount = 0;
    for (char byte : report) {
        lineCount += byte == '\n';
    }
    // The id 255 makes a table of 256 elements, one line each after the header. Both char lines
    // count as read, but they share one element, where x=2 from the second replaces x=1.
    EXPECT_EQ(lineCount, 14u + 256u);
    EXPECT_NE(report.find("chars count (Real)    = 2\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\n254: id=0,xy(0,0)"), std::string::npos);
    EXPECT_TRUE(
        report.ends_with("\r\n255: id=255,xy(2,0),wh(0,0),ofs(0,0),xadd=0,page=0,"
                         "chnl=0\r\n"));
}

// A large report is formatted in blocks on worker threads and written in order: every way of
// cutting it into blocks, on any number of threads, prints the bytes of the plain report.
TEST(DumpReport, BlocksOnWorkerThreadsPrintTheSameBytes) {
    std::string text = "info face=\"Blocks\" size=12\nchars count=40\n";
    for (int id = 0; id < 40; id += 3) {
        text += "char id=" + std::to_string(id) + " x=" + std::to_string(id * 7) + " xoffset=-" +
                std::to_string(id) + " page=1 chnl=15\n";
    }
    for (int pair = 0; pair < 57; ++pair) {
        text += "kerning first=" + std::to_string(pair) + " second=" + std::to_string(-pair) +
                " amount=" + std::to_string(pair % 7 - 3) + "\n";
    }
    BitmapFont font;
    ReadDescriptorText(font, text);
    const std::string plain = CaptureStandardOutput([&] {
        // A block of 1 << 20 lines is far longer than the 97 lines of the body, so one thread
        // formats it in one piece.
        DumpReport(font, ReportPlan{1 << 20, 0, 1});
    });
    // The reference must be complete before others are held against it: the highest id is 39,
    // which gives 40 table lines, and 57 pairs follow.
    ASSERT_EQ(std::count(plain.begin(), plain.end(), '\n'), 14 + 40 + 57);
    EXPECT_EQ(CaptureReport(font), plain);
    // The sizes lie on both sides of 40, where glyph lines give way to kerning lines, and around
    // 97, the length of the whole body.
    for (const size_t blockLines : {1u, 2u, 7u, 39u, 40u, 41u, 96u, 97u, 200u}) {
        for (const unsigned threads : {2u, 3u, 16u}) {
            const std::string report = CaptureStandardOutput([&] {
                DumpReport(font, ReportPlan{blockLines, 0, threads});
            });
            EXPECT_EQ(report, plain) << blockLines << " lines a block, " << threads << " threads";
        }
    }
    // A font without body lines prints the header alone on every plan.
    const std::string header = CaptureStandardOutput([] {
        DumpReport(BitmapFont{}, ReportPlan{1, 0, 4});
    });
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 14);
}

}  // namespace
