// glyphview run as a real process on XML, binary and JSON descriptors: the same report as the
// text twin, and for a broken file the report of what was read, one line on standard error and
// exit status 1. Also: a descriptor never makes it read another file, and an entity bomb, deep
// nesting and a long string cost no memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "font/Descriptor.h"
#include "DescriptorFormWriter.h"
#include "ProcessRunner.h"

namespace {

// The worked example of the report, with every kind of line, as text.
constexpr std::string_view kTextFont =
    "info face=\"Cute Dino\" size=24 bold=0 italic=1 charset=\"\" unicode=1 stretchH=100 "
    "smooth=1 aa=1 padding=0,1,2,3 spacing=1,1 outline=0\n"
    "common lineHeight=30 base=24 scaleW=128 scaleH=64 pages=1 packed=0 alphaChnl=0 "
    "redChnl=4 greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"dino_0.png\"\n"
    "chars count=3\n"
    "char id=2 x=10 y=20 width=5 height=7 xoffset=-1 yoffset=3 xadvance=4 page=0 chnl=15\n"
    "char id=0 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
    "char id=65 x=100 y=30 width=12 height=20 xoffset=0 yoffset=-2 xadvance=13 page=0 chnl=15\n"
    "kernings count=2\n"
    "kerning first=2 second=0 amount=-1\n"
    "kerning first=65 second=2 amount=3\n";

class ProgramForms : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& arguments,
                      std::optional<std::string> standardInput = std::nullopt) {
        std::vector<std::string> argv = {GLYPHVIEW_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.workingDirectory = dir_.path();
        // The demo path falls back to the console and ends at the end of standard input.
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.setEnvironment = {"SDL_VIDEODRIVER=x11"};
        options.standardInput = std::move(standardInput);
        options.timeoutSeconds = 20;
        return RunProcess(argv, options);
    }

    // The three forms of kTextFont in the test's directory.
    void WriteForms() {
        BitmapFont font;
        ReadDescriptorText(font, kTextFont);
        std::string binary;
        ASSERT_TRUE(BinaryDescriptorOf(font, binary));
        dir_.Write("font.fnt", std::string(kTextFont));
        dir_.Write("font.xml", XmlDescriptorOf(font));
        dir_.Write("font.bin", binary);
    }

    // A file in the test's directory with a fault: its report is that of the text descriptor
    // kept, its one stderr line errorLine, and its exit status 1, with --dump and after the demo
    // (here the console) is done.
    struct BrokenFile {
        const char* name;
        std::string errorLine;
        std::string kept;  // A text descriptor of what the report must show.
    };

    void ExpectReportOfWhatWasRead(const BrokenFile& broken) {
        dir_.Write("kept.fnt", broken.kept);
        const ProcessResult expected = Run({"kept.fnt", "--dump"});
        const ProcessResult result = Run({broken.name, "--dump"});
        EXPECT_EQ(result.exitStatus, 1) << broken.name;
        EXPECT_EQ(result.standardError, broken.errorLine) << broken.name;
        EXPECT_EQ(result.standardOutput, expected.standardOutput) << broken.name;
        const ProcessResult demo = Run({broken.name});
        EXPECT_FALSE(demo.timedOut) << broken.name;
        EXPECT_EQ(demo.exitStatus, 1) << broken.name;
        EXPECT_EQ(demo.standardError.rfind(broken.errorLine, 0), 0u)
            << broken.name << ": " << demo.standardError;
    }

    TempDir dir_;
};

TEST_F(ProgramForms, XmlAndBinaryTwinsReportLikeTheText) {
    WriteForms();
    const ProcessResult text = Run({"font.fnt", "--dump"});
    ASSERT_EQ(text.exitStatus, 0);
    EXPECT_NE(text.standardOutput.find("face        = \"Cute Dino\"\r\n"), std::string::npos);
    EXPECT_NE(text.standardOutput.find("\r\n1: kerning 65,2 amount=3\r\n"), std::string::npos);
    for (const char* name : {"font.xml", "font.bin"}) {
        const ProcessResult result = Run({name, "--dump"});
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_EQ(result.standardError, "") << name;
        EXPECT_EQ(result.standardOutput, text.standardOutput) << name;
        // Through a pipe, too: the form is told from the first bytes and reading carries on.
        const ProcessResult piped =
            Run({"/dev/stdin", "--dump"}, ReadFileBytes(dir_.path() / name));
        EXPECT_EQ(piped.exitStatus, 0) << name;
        EXPECT_EQ(piped.standardOutput, text.standardOutput) << name;
    }
}

TEST_F(ProgramForms, JsonTwinReportsLikeTheText) {
    BitmapFont font;
    ReadDescriptorText(font, kTextFont);
    dir_.Write("font.fnt", std::string(kTextFont));
    dir_.Write("font.json", JsonDescriptorOf(font));
    const ProcessResult text = Run({"font.fnt", "--dump"});
    ASSERT_EQ(text.exitStatus, 0);
    const ProcessResult json = Run({"font.json", "--dump"});
    EXPECT_EQ(json.exitStatus, 0);
    EXPECT_EQ(json.standardError, "");
    EXPECT_EQ(json.standardOutput, text.standardOutput);
    const ProcessResult piped =
        Run({"/dev/stdin", "--dump"}, ReadFileBytes(dir_.path() / "font.json"));
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.standardOutput, text.standardOutput);
}

// "LINE:COLUMN" of the offset in a text whose lines end in LF.
std::string PlaceOf(std::string_view text, size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const size_t lineStart =
        before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + ":" +
           std::to_string(offset - lineStart + 1);
}

// A JSON file past the size read whole: its records arrays are read in slices on threads, a
// pipe of it in order, and both report what its text twin reports.
TEST_F(ProgramForms, LargeJsonReportsLikeItsTextTwin) {
    std::string text = "info face=\"Large\" size=16 charset=\"\" unicode=1\nchars count=3000\n";
    for (int id = 0; id < 3000; ++id) {
        text += "char id=" + std::to_string(id * 3) + " x=" + std::to_string(id % 251) +
                " width=7 height=9 xadvance=8\n";
    }
    text += "kernings count=150000\n";
    for (int index = 0; index < 150000; ++index) {
        text += "kerning first=" + std::to_string(index % 9000) +
                " second=" + std::to_string(index % 7919) +
                " amount=" + std::to_string(index % 13 - 6) + "\n";
    }
    BitmapFont font;
    ReadDescriptorText(font, text);
    const std::string json = JsonDescriptorOf(font);
    ASSERT_GT(json.size(), size_t{6} << 20);
    dir_.Write("large.fnt", text);
    dir_.Write("large.json", json);
    const ProcessResult fromText = Run({"large.fnt", "--dump"});
    ASSERT_EQ(fromText.exitStatus, 0);
    const ProcessResult fromJson = Run({"large.json", "--dump"});
    EXPECT_EQ(fromJson.exitStatus, 0);
    EXPECT_EQ(fromJson.standardError, "");
    EXPECT_TRUE(fromJson.standardOutput == fromText.standardOutput);
    const ProcessResult piped = Run({"/dev/stdin", "--dump"}, json);
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_TRUE(piped.standardOutput == fromText.standardOutput);
}

TEST_F(ProgramForms, BrokenJsonReportsWhatWasReadAndEndsWithOne) {
    BitmapFont font;
    ReadDescriptorText(font, kTextFont);
    const std::string json = JsonDescriptorOf(font);
    // Cut after the first kerning pair's record; and a comment after the chars array.
    const size_t afterPair = json.find('}', json.find("\"first\"")) + 1;
    dir_.Write("cut.json", json.substr(0, afterPair));
    const size_t afterChars = json.find("],", json.find("\"chars\"")) + 2;
    const std::string commented =
        json.substr(0, afterChars) + " // the header\n" + json.substr(afterChars);
    dir_.Write("comment.json", commented);
    const std::string_view chars =
        kTextFont.substr(kTextFont.find("chars count"),
                         kTextFont.find("kernings count") - kTextFont.find("chars count"));
    const BrokenFile cases[] = {
        {"cut.json",
         "glyphview: cut.json:" + PlaceOf(json, afterPair) +
             ": missing a comma or ']' after an array element\n",
         std::string(kTextFont.substr(0, kTextFont.find("kernings count"))) +
             "kernings count=1\nkerning first=2 second=0 amount=-1\n"},
        {"comment.json",
         "glyphview: comment.json:" + PlaceOf(commented, afterChars + 1) +
             ": missing a name for object member\n",
         "page id=0 file=\"dino_0.png\"\n" + std::string(chars)},
    };
    for (const BrokenFile& testCase : cases) {
        ExpectReportOfWhatWasRead(testCase);
    }
    const ProcessResult piped = Run({"/dev/stdin", "--dump"}, std::string("{\"a\": [1,]}"));
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_EQ(piped.standardError, "glyphview: /dev/stdin:1:10: invalid value\n");
}

// The report header of a font whose only value is its size.
std::string HeaderOfSize(int size) {
    return "filename    = \r\nface        = \r\ncharset     = \r\nunicode     = 0\r\n"
           "id          = 0\r\nsize        = " +
           std::to_string(size) +
           "\r\nlineHeight  = 0\r\nbase        = 0\r\nscaleW      = 0\r\n"
           "scaleH      = 0\r\nchars count           = 0\r\nchars count (Real)    = 0\r\n"
           "kernings count        = 0\r\nkernings count (Real) = 0\r\n";
}

TEST_F(ProgramForms, CommandLineChoosesTheFileWhateverItsForm) {
    // The default file in XML, another in the binary form holding an info block only.
    dir_.Write("bmfont_vegur.fnt", "<?xml version=\"1.0\"?><font><info size=\"1\"/></font>");
    // fontSize 2, then twelve bytes of zero fields and an empty name.
    dir_.Write("other.fnt",
               std::string("BMF\x03\x01\x0f\0\0\0\x02\0", 11) + std::string(12 + 1, '\0'));
    const struct {
        std::vector<std::string> arguments;
        int size;
    } cases[] = {
        {{"--dump"}, 1},
        {{"other.fnt", "--dump"}, 2},
        {{"--dump", "other.fnt"}, 1},
        {{"", "--dump"}, 1},
        {{"other.fnt", "--dump", "ignored"}, 2},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = Run(testCase.arguments);
        const std::string shown = ::testing::PrintToString(testCase.arguments);
        EXPECT_EQ(result.exitStatus, 0) << shown << result.standardError;
        // The binary info block names an empty face, which the report shows as two quotes.
        std::string expected = HeaderOfSize(testCase.size);
        if (testCase.size == 2) {
            expected.replace(expected.find("face        = ") + 14, 0, "\"\"");
            expected.replace(expected.find("charset     = ") + 14, 0, "\"ANSI\"");
        }
        EXPECT_EQ(result.standardOutput, expected) << shown;
    }
}

TEST_F(ProgramForms, ReportOfManyPairsIsCompleteInEveryForm) {
    std::string text = "info face=\"Many\" charset=\"\" unicode=1 padding=0,0,0,0 spacing=0,0\n";
    text += "chars count=1\nchar id=65 x=1 y=2 width=3 height=4\nkernings count=100000\n";
    for (int index = 0; index < 100000; ++index) {
        text += "kerning first=" + std::to_string(index) +
                " second=-1 amount=" + std::to_string(-(index % 30000)) + "\n";
    }
    BitmapFont font;
    ReadDescriptorText(font, text);
    std::string binary;
    ASSERT_TRUE(BinaryDescriptorOf(font, binary));
    dir_.Write("many.fnt", text);
    dir_.Write("many.xml", XmlDescriptorOf(font));
    dir_.Write("many.bin", binary);
    const ProcessResult fromText = Run({"many.fnt", "--dump"});
    ASSERT_EQ(fromText.exitStatus, 0);
    EXPECT_TRUE(fromText.standardOutput.ends_with("\r\n99999: kerning 99999,-1 amount=-9999\r\n"));
    for (const char* name : {"many.xml", "many.bin"}) {
        const ProcessResult result = Run({name, "--dump"});
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_TRUE(result.standardOutput == fromText.standardOutput) << name;
    }
}

TEST_F(ProgramForms, BrokenFilesReportWhatWasReadAndEndWithOne) {
    WriteForms();
    const std::string xml = ReadFileBytes(dir_.path() / "font.xml");
    const std::string binary = ReadFileBytes(dir_.path() / "font.bin");
    // The XML cut after its first char element; the binary file cut inside its kerning block.
    const size_t afterChar = xml.find("/>", xml.find("<char ")) + 3;
    dir_.Write("cut.xml", xml.substr(0, afterChar));
    dir_.Write("cut.bin", binary.substr(0, binary.size() - 5));
    dir_.Write("dup.xml", "<font>\n<info size=\"7\"/>\n<info size=\"8\" size=\"9\"/>\n</font>\n");
    dir_.Write("v2.bin", "BMF\x02rest");
    size_t cutLine = 1;
    for (size_t index = 0; index < afterChar; ++index) {
        cutLine += xml[index] == '\n';
    }
    const size_t kerningBlock = binary.size() - 5 - 20;
    const BrokenFile cases[] = {
        // The writer gives the glyphs in id order: the first char element is id 0.
        {"cut.xml", "glyphview: cut.xml:" + std::to_string(cutLine) + ":1: no element found\n",
         std::string(kTextFont.substr(0, kTextFont.find("char id=2"))) +
             std::string(
                 kTextFont.substr(kTextFont.find("char id=0"),
                                  kTextFont.find("char id=65") - kTextFont.find("char id=0")))},
        {"cut.bin",
         "glyphview: cut.bin: byte " + std::to_string(kerningBlock + 1) +
             ": kerning pairs block of 20 bytes runs past the end of the file\n",
         std::string(kTextFont.substr(0, kTextFont.find("kerning first=65")))},
        {"dup.xml", "glyphview: dup.xml:3:16: duplicate attribute\n", "info size=7\n"},
        {"v2.bin", "glyphview: v2.bin: byte 4: version 2 is not read, only version 3\n", ""},
    };
    for (const BrokenFile& testCase : cases) {
        ExpectReportOfWhatWasRead(testCase);
    }
    // The line names the path as it was given.
    const ProcessResult piped =
        Run({"/dev/stdin", "--dump"}, std::string("<font><x a='1' a='2'/>"));
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_EQ(piped.standardError, "glyphview: /dev/stdin:1:16: duplicate attribute\n");
}

TEST_F(ProgramForms, TextDescriptorsKeepTheirExitStatus) {
    // Whatever a text descriptor holds, even XML-looking lines after its start, it is read
    // leniently and ends with 0.
    dir_.Write("text.fnt", "info size=3\n<font><x a='1' a='2'/>\nBMF\x02\n");
    dir_.Write("bmf.fnt", "BMF");  // No version byte: the text form.
    for (const char* name : {"text.fnt", "bmf.fnt"}) {
        const ProcessResult result = Run({name, "--dump"});
        EXPECT_EQ(result.exitStatus, 0) << name;
        EXPECT_EQ(result.standardError, "") << name;
    }
}

// A FIFO that nobody writes: a reader that opened it would wait for ever, so a run that ends in
// time shows that it was never opened.
TEST_F(ProgramForms, NoOtherFileIsEverRead) {
    const std::string trap = (dir_.path() / "trap").string();
    ASSERT_EQ(mkfifo(trap.c_str(), 0600), 0);
    dir_.Write("secret.txt", "<info size=\"99\" face=\"SECRET\"/>");
    dir_.Write("secret.dtd", "<!ENTITY face \"SECRET\">");
    const struct {
        const char* name;
        std::string xml;
        std::string errorLine;
    } cases[] = {
        {"dtd.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE font SYSTEM \"trap\">\n<font><info face=\"&face;\"/>"
         "</font>\n",
         "glyphview: dtd.xml:2:23: document is not standalone\n"},
        {"dtd-standalone.xml",
         "<?xml version=\"1.0\" standalone=\"yes\"?>\n<!DOCTYPE font SYSTEM \"secret.dtd\">\n"
         "<font>\n<info face=\"&face;\"/></font>\n",
         "glyphview: dtd-standalone.xml:4:1: undefined entity\n"},
        {"entity.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE font [\n<!ENTITY a SYSTEM \"trap\">\n<!ENTITY b "
         "SYSTEM \"secret.txt\">\n]>\n"
         "<font><info size=\"1\"/>\n&b;&a;</font>\n",
         "glyphview: entity.xml:7:1: error in processing external entity reference\n"},
        {"parameter.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE font [\n<!ENTITY % p SYSTEM "
         "\"trap\">\n%p;\n]>\n<font/>\n",
         "glyphview: parameter.xml:4:1: document is not standalone\n"},
        {"attribute.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE font [<!ENTITY b SYSTEM "
         "\"secret.txt\">]>\n<font><info face=\"&b;\"/></font>\n",
         "glyphview: attribute.xml:3:19: reference to external entity in attribute\n"},
    };
    for (const auto& testCase : cases) {
        dir_.Write(testCase.name, testCase.xml);
        const ProcessResult result = Run({testCase.name, "--dump"});
        EXPECT_FALSE(result.timedOut) << testCase.name << " opened the FIFO";
        EXPECT_EQ(result.exitStatus, 1) << testCase.name;
        EXPECT_EQ(result.standardError, testCase.errorLine) << testCase.name;
        EXPECT_EQ(result.standardOutput.find("SECRET"), std::string::npos) << testCase.name;
        EXPECT_EQ(result.standardOutput.find("size        = 99"), std::string::npos)
            << testCase.name;
    }
}

// The peak resident memory of glyphview run on a file, in KiB, from the kernel's own count.
// What it writes on standard error goes to peak-stderr.txt in the directory.
long PeakKilobytes(const std::filesystem::path& directory, const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        const int devNull = open("/dev/null", O_RDWR);
        const int errors = open("peak-stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(devNull, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execl(GLYPHVIEW_BINARY, GLYPHVIEW_BINARY, file.c_str(), "--dump",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return -1;
    }
    return usage.ru_maxrss;
}

TEST_F(ProgramForms, EntityBombStaysWithinAFewMegabytes) {
    // Ten levels of sixteen references: a thousand terabytes of text, if it were expanded.
    std::string entities = "<!ENTITY l0 \"" + std::string(64, 'a') + "\">\n";
    for (int level = 1; level <= 10; ++level) {
        std::string references;
        for (int copy = 0; copy < 16; ++copy) {
            references += "&l" + std::to_string(level - 1) + ";";
        }
        entities += "<!ENTITY l" + std::to_string(level) + " \"" + references + "\">\n";
    }
    // A document that starts with its DOCTYPE is no XML descriptor: the declaration comes first.
    const std::string start = "<?xml version=\"1.0\"?>\n<!DOCTYPE font [\n";
    dir_.Write("attribute-bomb.xml", start + entities +
                                         "]>\n<font><info size=\"5\"/><info face=\"&l10;\"/>"
                                         "</font>\n");
    dir_.Write("content-bomb.xml", start + entities + "]>\n<font><info size=\"5\"/>&l10;</font>\n");
    dir_.Write("plain.xml", "<font><info size=\"5\"/></font>\n");
    const long plain = PeakKilobytes(dir_.path(), "plain.xml");
    ASSERT_GT(plain, 0);
    for (const char* name : {"attribute-bomb.xml", "content-bomb.xml"}) {
        const ProcessResult result = Run({name, "--dump"});
        EXPECT_EQ(result.exitStatus, 1) << name;
        EXPECT_EQ(result.standardError,
                  std::string("glyphview: ") + name +
                      ":15:23: limit on input amplification factor (from DTD and entities) "
                      "breached\n");
        EXPECT_NE(result.standardOutput.find("size        = 5\r\n"), std::string::npos) << name;
        const long peak = PeakKilobytes(dir_.path(), name);
        EXPECT_LT(peak - plain, 8 * 1024) << name << ": " << peak << " KiB against " << plain;
    }
}

}  // namespace

namespace {

// A FIFO in directory that a child process fills with start, count bytes of filler and end,
// for as long as a reader takes them. Returns the writer's process id.
pid_t FillFifo(const std::filesystem::path& fifo, const std::string& start, char filler,
               int64_t count, const std::string& end) {
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        return -1;
    }
    const pid_t writer = fork();
    if (writer == 0) {
        FILE* stream = std::fopen(fifo.c_str(), "w");
        const std::string block(1 << 20, filler);
        bool open =
            stream != nullptr && std::fwrite(start.data(), 1, start.size(), stream) == start.size();
        for (int64_t done = 0; open && done < count; done += static_cast<int64_t>(block.size())) {
            const size_t part = static_cast<size_t>(
                std::min<int64_t>(count - done, static_cast<int64_t>(block.size())));
            open = std::fwrite(block.data(), 1, part, stream) == part;
        }
        if (open) {
            std::fwrite(end.data(), 1, end.size(), stream);
        }
        _exit(0);  // The reader may have gone: what is left unwritten does not matter.
    }
    return writer;
}

}  // namespace

// AddressSanitizer keeps freed memory aside and copies where realloc would move pages, so a
// peak measured under it says little about glyphview's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeaksAreGlyphviews = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeaksAreGlyphviews = false;
#else
constexpr bool kPeaksAreGlyphviews = true;
#endif
#else
constexpr bool kPeaksAreGlyphviews = true;
#endif

TEST_F(ProgramForms, DeepNestingAndALongStringCostNoMemory) {
    dir_.Write("plain.json", "{\"info\": {\"size\": 5}}\n");
    const long plain = PeakKilobytes(dir_.path(), "plain.json");
    ASSERT_GT(plain, 0);

    // 100,000 levels: refused at the thousandth, without their stack or memory.
    dir_.Write("deep.json", "{\"info\": {\"size\": 5},\n \"x\": " + std::string(100000, '[') +
                                std::string(100000, ']') + "}\n");
    const ProcessResult deep = Run({"deep.json", "--dump"});
    EXPECT_EQ(deep.exitStatus, 1);
    EXPECT_EQ(deep.standardError,
              "glyphview: deep.json:2:1006: objects and arrays nested deeper than 1000 levels\n");
    EXPECT_NE(deep.standardOutput.find("size        = 5\r\n"), std::string::npos);
    const long deepPeak = PeakKilobytes(dir_.path(), "deep.json");
    EXPECT_LT(deepPeak - plain, 4 * 1024) << deepPeak << " KiB against " << plain;

    // A face of 1 GB through a pipe: a fault at its byte past 256 MiB, having held no more.
    const std::string start = "{\"info\": {\"size\": 5, \"face\": \"";
    const pid_t writer =
        FillFifo(dir_.path() / "long.json", start, 'a', int64_t{1} << 30, "\"}}\n");
    ASSERT_GT(writer, 0);
    const long longPeak = PeakKilobytes(dir_.path(), "long.json");
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    const std::string errors = ReadFileBytes(dir_.path() / "peak-stderr.txt");
    EXPECT_EQ(errors, "glyphview: long.json:1:" + std::to_string(start.size() + (256 << 20) + 2) +
                          ": a string longer than 256 MiB\n");
    if (kPeaksAreGlyphviews) {
        EXPECT_LT(longPeak - plain, 264 * 1024) << longPeak << " KiB against " << plain;
    }
}
