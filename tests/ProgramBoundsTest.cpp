// The program on endless and huge input, on memory that runs out and on a file that changes
// while it is read, as real processes: the fault line, the exit status, the report of what was
// read before the fault, and the peak memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ChangingFile.h"
#include "FontFields.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"

namespace {

// Under AddressSanitizer a process reserves terabytes of address space and holds shadow memory
// beside its own: an address space limit stops it at its start, and its peak says nothing about
// the program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The peak that endless or huge input may cost: a line held up to its limit, and the rest.
constexpr long kPeakLimitKib = 600'000'000 / 1024;

// The font that a --dump report shows, read back from it: the header's fields, the glyph table
// and the pairs. Fields the report leaves out stay as a new font has them.
BitmapFont FontOfReport(const std::string& report) {
    BitmapFont font;
    size_t start = 0;
    int headerLine = 0;
    while (start < report.size()) {
        const size_t end = std::min(report.find("\r\n", start), report.size());
        const std::string line = report.substr(start, end - start);
        start = end + 2;
        if (headerLine < 14) {
            const std::string value = line.substr(std::min(line.find("= ") + 2, line.size()));
            const auto number = [&] { return static_cast<int32_t>(std::stol(value)); };
            switch (headerLine++) {
                case 0:
                    font.pageFile = value;
                    break;
                case 1:
                    font.face = value;
                    break;
                case 2:
                    font.charset = value;
                    break;
                case 3:
                    font.unicode = number();
                    break;
                case 4:
                    font.pageId = number();
                    break;
                case 5:
                    font.size = number();
                    break;
                case 6:
                    font.lineHeight = number();
                    break;
                case 7:
                    font.base = number();
                    break;
                case 8:
                    font.scaleW = number();
                    break;
                case 9:
                    font.scaleH = number();
                    break;
                case 10:
                    font.charsCount = number();
                    break;
                case 11:
                    font.charsCountReal = number();
                    break;
                case 12:
                    font.kerningsCount = number();
                    break;
                default:
                    font.kerningsCountReal = number();
                    break;
            }
            continue;
        }
        GlyphInfo glyph;
        KerningPair pair;
        int index = 0;
        if (std::sscanf(line.c_str(),
                        "%d: id=%d,xy(%d,%d),wh(%d,%d),ofs(%d,%d),xadd=%d,page=%d,chnl=%d", &index,
                        &glyph.id, &glyph.x, &glyph.y, &glyph.width, &glyph.height, &glyph.xoffset,
                        &glyph.yoffset, &glyph.xadvance, &glyph.page, &glyph.chnl) == 11) {
            font.glyphs.push_back(glyph);
        } else if (std::sscanf(line.c_str(), "%d: kerning %d,%d amount=%d", &index, &pair.first,
                               &pair.second, &pair.amount) == 4) {
            font.kernings.push_back(pair);
        } else {
            ADD_FAILURE() << "a report line of no known shape: " << line;
        }
    }
    return font;
}

ProcessResult RunShell(const TempDir& dir, const std::string& command) {
    RunOptions options;
    options.workingDirectory = dir.path();
    options.timeoutSeconds = 120;
    return RunProcess({"/bin/bash", "-c", command, GLYPHVIEW_BINARY}, options);
}

// Endless input and a line of gigabytes: the reading stops where the line passes 256 MiB, what
// came before it is reported, and the peak stays far below the input.
TEST(ProgramBounds, EndlessAndHugeLinesStopAtTheLimit) {
    TempDir dir;
    std::filesystem::resize_file(dir.Write("sparse.fnt", ""), uintmax_t{2} << 30);
    std::filesystem::resize_file(dir.Write("lines-then-sparse.fnt", "info size=5\n"),
                                 uintmax_t{2} << 30);
    const struct {
        std::string command;
        std::string place;
        std::string before;  // The text read before the long line.
    } cases[] = {
        {"exec \"$0\" /dev/zero --dump", "/dev/zero:1", ""},
        {"exec \"$0\" /dev/stdin --dump < /dev/zero", "/dev/stdin:1", ""},
        {"{ printf 'info size=5\\n'; cat /dev/zero; } | \"$0\" /dev/stdin --dump", "/dev/stdin:2",
         "info size=5\n"},
        {"exec \"$0\" sparse.fnt --dump", "sparse.fnt:1", ""},
        {"exec \"$0\" lines-then-sparse.fnt --dump", "lines-then-sparse.fnt:2", "info size=5\n"},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = RunShell(dir, testCase.command);
        EXPECT_EQ(result.signal, 0) << testCase.command;
        EXPECT_EQ(result.exitStatus, 1) << testCase.command;
        EXPECT_EQ(result.standardError,
                  "glyphview: " + testCase.place + ": line longer than 256 MiB; reading stopped\n")
            << testCase.command;
        EXPECT_EQ(FontFields(FontOfReport(result.standardOutput)),
                  FontFields(ReadText(testCase.before)))
            << testCase.command;
        std::printf("%s: peak %ld KiB\n", testCase.command.c_str(), result.peakKilobytes);
        if (!kSanitized) {
            EXPECT_LT(result.peakKilobytes, kPeakLimitKib) << testCase.command;
        }
    }
}

// Blanks before the first other byte never tell the form, so they are folded while it is looked
// for: a pipe of hundreds of megabytes of them costs little, is read by its form's rules after
// them (the text form skips spaces before a keyword and leaves a line with a tab or a CR unread),
// and XML counts the line ends they held.
TEST(ProgramBounds, EndlessBlanksBeforeTheFormCostLittle) {
    TempDir dir;
    const std::string blanks = "head -c 40000000 /dev/zero | tr '\\0' ";
    const struct {
        std::string command;
        int exitStatus;
        std::string error;
        std::string text;  // The text descriptor whose font the report shows.
    } cases[] = {
        {"{ " + blanks + "' '; printf 'info size=5\\n'; }", 0, "", "info size=5\n"},
        {"{ " + blanks + "'\\t'; printf 'info size=5\\n'; }", 0, "", ""},
        {"{ " + blanks + "'\\r'; printf 'info size=5\\nchars count=2\\n'; }", 0, "",
         "chars count=2\n"},
        {"{ printf '\\r\\n \\r'; " + blanks +
             "' '; printf '\\r\\r<font><info size=\"5\"/><x y/></font>'; }",
         1, "glyphview: /dev/stdin:5:27: not well-formed (invalid token)\n", "info size=5\n"},
        // In UTF-16 the blanks are code units; a unit whose other byte is not 0 is no blank.
        {"{ printf '\\xff\\xfe'; { head -c 2000000 /dev/zero | tr '\\0' ' '; "
         "printf '\\r\\r<font><info size=\"5\"/><x y/></font>'; } | iconv -f ASCII -t UTF-16LE; }",
         1, "glyphview: /dev/stdin:3:27: not well-formed (invalid token)\n", "info size=5\n"},
        {"{ printf '\\xfe\\xff'; head -c 2000000 /dev/zero | tr '\\0' ' ' | "
         "iconv -f ASCII -t UTF-16BE; printf '\\x0a\\x20'; { head -c 2000000 /dev/zero | "
         "tr '\\0' ' '; printf '<font><info size=\"5\"/></font>'; } | iconv -f ASCII -t UTF-16BE; "
         "}",
         0, "", ""},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result =
            RunShell(dir, testCase.command + " | \"$0\" /dev/stdin --dump");
        EXPECT_EQ(result.signal, 0) << testCase.command;
        EXPECT_EQ(result.exitStatus, testCase.exitStatus) << testCase.command;
        EXPECT_EQ(result.standardError, testCase.error) << testCase.command;
        EXPECT_EQ(FontFields(FontOfReport(result.standardOutput)),
                  FontFields(ReadText(testCase.text)))
            << testCase.command;
        if (!kSanitized) {
            EXPECT_LT(result.peakKilobytes, 24 << 10) << testCase.command;
        }
    }
}

// Where the address space is limited below what endless input used to take, it stops all
// the same, by the limit on a line rather than by running out.
TEST(ProgramBounds, EndlessInputStopsUnderAnAddressSpaceLimit) {
    if (kSanitized) {
        GTEST_SKIP() << "AddressSanitizer does not start under an address space limit";
    }
    TempDir dir;
    const ProcessResult result =
        RunShell(dir, "ulimit -v 1000000 && exec \"$0\" /dev/zero --dump > /dev/null");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.standardError,
              "glyphview: /dev/zero:1: line longer than 256 MiB; reading stopped\n");
}

// A value too large for the memory there is, in each form: the reading stops with a fault line
// and status 1 instead of an abort, and the report of what was read still comes.
TEST(ProgramBounds, MemoryThatRunsOutIsAFaultNotAnAbort) {
    if (kSanitized) {
        GTEST_SKIP() << "AddressSanitizer does not start under an address space limit";
    }
    TempDir dir;
    // 100 MiB of one value, which is held while it is read and copied into the font: more than
    // twice over what the limit leaves.
    const std::string value = "head -c 104857600 /dev/zero | tr '\\0' a";
    const struct {
        std::string input;
        std::string prefix;
        std::string suffix;
    } cases[] = {
        {"printf 'info face='; " + value + "; printf '\\n'",
         "glyphview: /dev/stdin:1: ", "out of memory\n"},
        {"printf '<font><info face=\"'; " + value + "; printf '\"/></font>'",
         "glyphview: /dev/stdin:1:7: ", "out of memory\n"},
        // An info block of nearly 4 GiB whose font name never ends.
        {"printf 'BMF\\003\\001\\360\\377\\377\\377'; head -c 14 /dev/zero; " + value,
         "glyphview: /dev/stdin: byte ", ": out of memory\n"},
    };
    for (const auto& testCase : cases) {
        const std::string command =
            "ulimit -v 120000 && { " + testCase.input + "; } | \"$0\" /dev/stdin --dump";
        const ProcessResult result = RunShell(dir, command);
        EXPECT_EQ(result.signal, 0) << testCase.input;
        EXPECT_EQ(result.exitStatus, 1) << testCase.input;
        EXPECT_TRUE(result.standardError.starts_with(testCase.prefix)) << result.standardError;
        EXPECT_TRUE(result.standardError.ends_with(testCase.suffix)) << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
            << result.standardError;
        EXPECT_TRUE(result.standardOutput.starts_with("filename    = ")) << testCase.input;
    }
}

// Another process cuts the file short and writes it back while glyphview reports it: each
// report is of some state of the file, or glyphview says that the file changed.
TEST(ProgramBounds, FileChangingWhileReadGivesAStateOrTheFault) {
    // Larger than the whole-file limit, so that it is read in slices.
    const ChangingContent content = MakeChangingContent(150000);
    TempDir dir;
    const std::filesystem::path path = dir.path() / "changing.fnt";
    ChangingWriter writer;
    StartChangingWriter(writer, path, content, 99);
    int states = 0;
    int changes = 0;
    long peakKilobytes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (states + changes < 4 || std::chrono::steady_clock::now() < end) {
        const ProcessResult result = RunShell(dir, "exec \"$0\" changing.fnt --dump");
        peakKilobytes = std::max(peakKilobytes, result.peakKilobytes);
        if (result.exitStatus == 1) {
            ASSERT_EQ(result.standardError, "glyphview: changing.fnt: changed while being read\n");
            ++changes;
            continue;
        }
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        ASSERT_EQ(result.standardError, "");
        ASSERT_EQ(DescribeNoStateOf(FontOfReport(result.standardOutput), content), "");
        ++states;
    }
    StopChangingWriter(writer, path, content);
    std::printf("%d reports of a state, %d that saw the file change; peak %ld KiB\n", states,
                changes, peakKilobytes);
    if (!kSanitized) {
        EXPECT_LT(peakKilobytes, kPeakLimitKib);
    }
}

}  // namespace

namespace {

// A page of the font's size that a header claims: 16384 x 16384 pixels in a file of 154 bytes,
// bottom-up or top-down, that holds not even one row.
std::string ClaimingBmp(bool topDown) {
    BmpRecipe fields;
    fields.width = 16384;
    fields.height = topDown ? -16384 : 16384;
    fields.bits = 32;
    std::string bytes = MakeBmp(fields);
    bytes.resize(154, '\0');
    return bytes;
}

// A solid 256 x 256 page.
std::string SmallBmp() {
    BmpRecipe fields;
    fields.width = 256;
    fields.height = 256;
    fields.bits = 24;
    fields.rows.assign(256, std::vector<uint8_t>(256 * 3, 0x80));
    return MakeBmp(fields);
}

// A descriptor of one glyph with the scale and the page lines given.
std::string ScaledFont(int32_t scale, const std::vector<std::string>& pages) {
    std::string text = "common lineHeight=10 base=8 scaleW=" + std::to_string(scale) +
                       " scaleH=" + std::to_string(scale) +
                       " pages=" + std::to_string(pages.size()) + "\n";
    for (size_t id = 0; id < pages.size(); ++id) {
        text += "page id=" + std::to_string(id) + " file=\"" + pages[id] + "\"\n";
    }
    return text + "char id=65 x=0 y=0 width=10 height=10 xoffset=0 yoffset=0 xadvance=10 page=0 "
                  "chnl=15\n";
}

// Outside the window a page takes the memory of the picture its file holds, not of the size the
// font claims; the pages that many page lines name are decoded once; a picture of no size it
// can have is refused before any page is loaded. Each took 1 GiB (or 128 s) before.
TEST(ProgramBounds, PagesTakeTheMemoryOfWhatTheirFilesHold) {
    TempDir dir;
    dir.Write("small.bmp", SmallBmp());
    dir.Write("claim.bmp", ClaimingBmp(false));
    dir.Write("claim-top-down.bmp", ClaimingBmp(true));
    dir.Write("large.fnt", ScaledFont(16384, {"small.bmp"}));
    dir.Write("many.fnt", ScaledFont(16384, std::vector<std::string>(256, "small.bmp")));
    dir.Write("claim.fnt", ScaledFont(256, {"claim.bmp"}));
    dir.Write("claim-top-down.fnt", ScaledFont(16384, {"claim-top-down.bmp"}));
    dir.Write("claim-bottom-up.fnt", ScaledFont(16384, {"claim.bmp"}));
    const struct {
        std::string command;
        int exitStatus;
        std::string errorStart;  // Empty: no line on standard error.
    } cases[] = {
        {"\"$0\" --check large.fnt", 1, ""},
        {"\"$0\" --render large.fnt large.png --text A", 0, ""},
        {"\"$0\" --check many.fnt", 1, ""},
        {"\"$0\" --render many.fnt many.png --text A", 0, ""},
        {"\"$0\" --check claim.fnt", 1, ""},
        {"\"$0\" --render claim.fnt claim.png --text A", 0,
         "glyphview: claim.fnt: cannot load the page image claim.bmp"},
        {"\"$0\" --check claim-top-down.fnt", 1, ""},
        {"\"$0\" --render claim-top-down.fnt claim-top-down.png --text A", 0,
         "glyphview: claim-top-down.fnt: cannot load the page image claim-top-down.bmp"},
        {"\"$0\" --check claim-bottom-up.fnt", 1, ""},
        {"\"$0\" --render claim-bottom-up.fnt claim-bottom-up.png --text A", 0,
         "glyphview: claim-bottom-up.fnt: cannot load the page image claim.bmp"},
        {"\"$0\" --render large.fnt atlas.png --atlas --scale 16", 1,
         "glyphview: large.fnt: the picture would be 262164x262164 pixels"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.command);
        const ProcessResult result = RunShell(dir, testCase.command + " > /dev/null");
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitStatus, testCase.exitStatus) << result.standardError;
        if (testCase.errorStart.empty()) {
            EXPECT_EQ(result.standardError, "");
        } else {
            EXPECT_TRUE(result.standardError.starts_with(testCase.errorStart))
                << result.standardError;
        }
        std::printf("%s: peak %ld KiB\n", testCase.command.c_str(), result.peakKilobytes);
        if (!kSanitized) {
            EXPECT_LT(result.peakKilobytes, 64 << 10);
        }
    }
}

}  // namespace
