#include "DumpReport.h"

#include <gtest/gtest.h>

#include <string>

#include "Descriptor.h"
#include "ProcessRunner.h"

namespace {

std::string CaptureReport(const BitmapFont& font) {
    return CaptureStandardOutput([&] { DumpReport(font); });
}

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
    EXPECT_EQ(lineCount, 14u + 256u);
    EXPECT_NE(report.find("chars count (Real)    = 2\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\n254: id=0,xy(0,0)"), std::string::npos);
    EXPECT_TRUE(
        report.ends_with("\r\n255: id=255,xy(2,0),wh(0,0),ofs(0,0),xadd=0,page=0,"
                         "chnl=0\r\n"));
}

}  // namespace
