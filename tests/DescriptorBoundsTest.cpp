// The readers' bounds: lines too long to hold, files that change while they are read, and the
// reasons a file cannot be opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "font/BinaryReader.h"
#include "ChangingFile.h"
#include "font/Descriptor.h"
#include "FontFields.h"
#include "PipeReading.h"
#include "ProcessRunner.h"
#include "font/TextReader.h"
#include "font/TextSlices.h"
#include "font/XmlReader.h"

namespace {

// The text up to its first line of more than limit bytes before its LF, and that line's number
// (0 when there is none): what every reader must read of it, told apart from the readers.
struct LongLineCut {
    std::string_view before;
    int64_t line = 0;
};

LongLineCut CutAtLongLine(std::string_view text, int64_t limit) {
    size_t start = 0;
    for (int64_t line = 1; start < text.size(); ++line) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (static_cast<int64_t>(end - start) > limit) {
            return LongLineCut{text.substr(0, start), line};
        }
        start = end + 1;
    }
    return LongLineCut{text, 0};
}

// Lines of every kind, many of them, so that slices of a few bytes cut them every way.
std::string ManyLines(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "char id=" + std::to_string(index % 50) + " x=" + std::to_string(index) + "\n";
        text += "kerning first=" + std::to_string(index) + " second=3 amount=-1\r\n";
        if (index % 7 == 3) {
            text +=
                "info size=" + std::to_string(index) + " face=\"F" + std::to_string(index) + "\"\n";
        }
    }
    return text;
}

// A line of exactly length bytes before its LF (a header line, so that its place matters).
std::string LineOf(size_t length) {
    std::string line = "info face=";
    line.resize(std::max(length, line.size()), 'a');
    return line;
}

std::string FaultText(const DescriptorFault& fault) {
    return fault.reason + " @" + std::to_string(fault.position);
}

TEST(DescriptorLongLines, EveryReaderStopsBeforeTheFirstLineOverTheLimit) {
    constexpr int64_t kLimit = 100;
    const std::string many = ManyLines(120);
    // A file larger than the reader's 1 MiB blocks, whose lines run across a block's end.
    std::string blocks;
    while (blocks.size() < (1u << 20) - 40) {
        blocks += "kerning first=" + std::to_string(blocks.size() % 1000) + "\n";
    }
    const std::string cases[] = {
        "",
        LineOf(100) + "\n" + LineOf(99) + "\nkerning first=1\n" + LineOf(100),
        LineOf(101) + "\nkerning first=1\n",
        "kerning first=2\n" + LineOf(101),
        LineOf(100) + "\r\nkerning first=3\n",  // The CR before the LF counts.
        "\xEF\xBB\xBF" + LineOf(98) + "\nkerning first=4\n",
        many + LineOf(101) + "\n" + many,
        many + "kerning first=5 " + std::string(90, ' ') + "\n" + many,
        blocks + LineOf(150) + "\n" + many,
        blocks + LineOf(90) + "\n" + many + LineOf(1000) + "\n",
    };
    TempDir dir;
    for (size_t index = 0; index < std::size(cases); ++index) {
        const std::string& text = cases[index];
        const LongLineCut cut = CutAtLongLine(text, kLimit);
        const std::string expected = FontFields(ReadText(cut.before));
        const std::string expectedFault =
            cut.line == 0
                ? " @0"
                : "line longer than 100 bytes; reading stopped @" + std::to_string(cut.line);
        const std::string shown = "case " + std::to_string(index);
        TextReadPlan plan;
        plan.lineLimit = kLimit;

        BitmapFont inOrder;
        const DescriptorFault orderFault = ReadDescriptorTextInOrder(inOrder, text, plan);
        EXPECT_EQ(FontFields(inOrder), expected) << shown;
        EXPECT_EQ(FaultText(orderFault), expectedFault) << shown;
        for (const int64_t sliceBytes : {1, 7, 300, 100000}) {
            for (const unsigned threads : {1u, 3u}) {
                plan.sliceBytes = sliceBytes;
                plan.threads = threads;
                BitmapFont sliced;
                DescriptorFault fault;
                ASSERT_TRUE(ReadDescriptorTextInSlices(sliced, text, plan, fault)) << shown;
                EXPECT_EQ(FontFields(sliced), expected) << shown << ", slices of " << sliceBytes;
                EXPECT_EQ(FaultText(fault), expectedFault) << shown << ", slices of " << sliceBytes;
            }
        }

        // The file whole, in order, in slices read in chunks shorter than the limit, and as a
        // pipe.
        const std::string path = dir.Write("long.fnt", text).string();
        const TextReadPlan filePlans[] = {
            {int64_t{1} << 30, 0, 64, 0, 0, kLimit},
            {0, 0, 64, 1, 0, kLimit},
            {0, 9, 64, 4, 0, kLimit},
            {0, 4096, 64, 4, 0, kLimit},
        };
        for (const TextReadPlan& filePlan : filePlans) {
            BitmapFont fromFile;
            DescriptorFault fault;
            ASSERT_TRUE(ReadDescriptorFile(fromFile, path, fault, filePlan)) << shown;
            EXPECT_EQ(FontFields(fromFile), expected) << shown << ", " << filePlan.sliceBytes;
            EXPECT_EQ(FaultText(fault), expectedFault) << shown << ", " << filePlan.sliceBytes;
        }
        BitmapFont fromPipe;
        DescriptorFault pipeFault;
        ASSERT_TRUE(ReadThroughPipe(dir, text, fromPipe, pipeFault, plan)) << shown;
        EXPECT_EQ(FontFields(fromPipe), expected) << shown << ", pipe";
        EXPECT_EQ(FaultText(pipeFault), expectedFault) << shown << ", pipe";
    }
}

// The pipe's reader folds a long run of blank lines at its start: they still count.
TEST(DescriptorLongLines, BlankLinesFoldedAwayStillCount) {
    const std::string text = std::string(3 << 20, '\n') + "kerning first=1\n" + LineOf(101);
    TempDir dir;
    TextReadPlan plan;
    plan.lineLimit = 100;
    BitmapFont font;
    DescriptorFault fault;
    ASSERT_TRUE(ReadThroughPipe(dir, text, font, fault, plan));
    EXPECT_EQ(FaultText(fault),
              "line longer than 100 bytes; reading stopped @" + std::to_string((3 << 20) + 2));
    EXPECT_EQ(font.kernings, (std::vector<KerningPair>{{1, 0, 0}}));
}

TEST(DescriptorLongLines, TheUsualLimitIs256MiB) {
    EXPECT_EQ(TextReadPlan{}.lineLimit, int64_t{1} << 28);
    EXPECT_EQ(font_internal::LongLineReason(int64_t{1} << 28),
              "line longer than 256 MiB; reading stopped");
}

// The readers are given a size that the file no longer has, as when another program cut it
// short after it was opened: the slices give way to the reader in order, which says so.
// An XML element that would make expat hold more than the limit, such as an attribute value
// that never ends, stops the reading there with what came before kept; a document within the
// limit reads whole.
TEST(DescriptorXmlHolding, ElementPastTheLimitStopsTheReading) {
    constexpr size_t kLimit = size_t{4} << 20;
    const std::string within =
        "<font><info size=\"3\"/><info face=\"" + std::string(kLimit / 8, 'a') + "\"/></font>";
    BitmapFont whole;
    EXPECT_FALSE(
        font_internal::ReadXmlInput(whole, font_internal::MemoryInput(within), nullptr, kLimit)
            .broken());
    EXPECT_EQ(whole.face.size(), kLimit / 8 + 2);

    const std::string past =
        "<font><info size=\"3\"/>\n<info face=\"" + std::string(4 * kLimit, 'a') + "\"/></font>";
    BitmapFont cut;
    const DescriptorFault fault =
        font_internal::ReadXmlInput(cut, font_internal::MemoryInput(past), nullptr, kLimit);
    EXPECT_EQ(fault.reason, "the document holds more than 4 MiB at once; reading stopped");
    EXPECT_EQ(fault.position, 2);
    EXPECT_EQ(FontFields(cut), FontFields(ReadText("info size=3")));
    // The usual limit is far above any real descriptor's element.
    EXPECT_EQ(font_internal::kLargestXmlHolding, size_t{512} << 20);
}

TEST(DescriptorChangingFile, FileShorterThanItsSizeIsReadAgainOrSaidToHaveChanged) {
    const std::string text = ManyLines(300);
    TempDir dir;
    const std::string path = dir.Write("cut.fnt", text).string();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const auto size = static_cast<int64_t>(text.size());
    const TextReadPlan plan{0, 500, 64, 4};
    for (const int64_t claimed : {size + 1, size + 5000}) {
        BitmapFont font;
        font.size = 77;
        DescriptorFault fault;
        EXPECT_FALSE(font_internal::ReadTextInSlices(font, font_internal::PositionalInput{{}, file},
                                                     claimed, plan, 4, fault))
            << claimed;
        EXPECT_EQ(font.size, 77);
        EXPECT_TRUE(font.kernings.empty());
        EXPECT_FALSE(fault.broken());

        BitmapFont inOrder;
        ASSERT_TRUE(
            font_internal::ReadTextFileInOrder(inOrder, file, claimed, plan.lineLimit, fault));
        EXPECT_EQ(FaultText(fault), "changed while being read @-1");
        EXPECT_EQ(FontFields(inOrder), FontFields(ReadText(text)));
    }
    // A file that grew since it was opened is read to its new end, as it is now.
    BitmapFont grown;
    DescriptorFault fault;
    ASSERT_TRUE(font_internal::ReadTextInSlices(grown, font_internal::PositionalInput{{}, file},
                                                size / 2, plan, 4, fault));
    EXPECT_FALSE(fault.broken());
    EXPECT_EQ(FontFields(grown), FontFields(ReadText(text)));
    close(file);
}

// The binary reader reads a chars block whole where the file's size says it is there: a file
// that no longer holds it was cut short after it was opened, which is not the file's own fault.
TEST(DescriptorChangingFile, BinaryBlockThatTheSizePromisedIsSaidToHaveChanged) {
    std::string bytes("BMF\x03\x04\x28\x00\x00\x00", 9);  // A chars block of two records...
    bytes += std::string("\x41\x00\x00\x00", 4) + std::string(16, '\x01');  // ...holding one.
    TempDir dir;
    const std::string path = dir.Write("cut.bin", bytes).string();
    const struct {
        int64_t knownSize;
        std::string fault;
    } cases[] = {
        {static_cast<int64_t>(bytes.size()) + 20, "changed while being read @-1"},
        {static_cast<int64_t>(bytes.size()),
         "chars block of 40 bytes runs past the end of the file @4"},
    };
    for (const auto& testCase : cases) {
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        BitmapFont font;
        const DescriptorFault fault = font_internal::ReadBinaryInput(
            font, font_internal::ByteInput{{}, file, testCase.knownSize, 0});
        close(file);
        EXPECT_EQ(FaultText(fault), testCase.fault) << testCase.knownSize;
        ASSERT_EQ(font.glyphs.size(), 0x42u) << testCase.knownSize;
        EXPECT_EQ(font.glyphs[0x41].x, 0x0101);
        EXPECT_EQ(font.charsCountReal, 1);
    }
}

// The check of the soak below: it takes every state of the file and nothing else.
TEST(DescriptorChangingFile, TheStateCheckTellsStatesFromMadeUpFonts) {
    const ChangingContent content = MakeChangingContent(400);
    std::minstd_rand random(7);
    for (int round = 0; round < 300; ++round) {
        const size_t length =
            round < 100 ? static_cast<size_t>(round) : random() % (content.text.size() + 1);
        EXPECT_EQ(
            DescribeNoStateOf(ReadText(std::string_view(content.text).substr(0, length)), content),
            "")
            << length << " bytes";
    }
    const BitmapFont whole = ReadText(content.text);
    ASSERT_EQ(DescribeNoStateOf(whole, content), "");
    const BitmapFont half =
        ReadText(std::string_view(content.text).substr(0, content.lineStarts[200]));
    BitmapFont madeUp[5] = {whole, whole, whole, half, half};
    madeUp[0].kernings.resize(madeUp[0].kernings.size() + 10);  // Pairs the count leaves out.
    madeUp[1].kernings.erase(madeUp[1].kernings.begin() + 5);   // A pair lost in the middle.
    madeUp[1].kerningsCountReal -= 1;
    madeUp[2].size = 8;  // A header that was not there.
    madeUp[3].glyphs[static_cast<size_t>(whole.glyphs.size() - 300)] = GlyphInfo{1, 2};
    madeUp[4].kernings.back() = KerningPair{1, 2, 3};  // A last pair of no cut.
    for (size_t index = 0; index < std::size(madeUp); ++index) {
        EXPECT_NE(DescribeNoStateOf(madeUp[index], content), "") << "made-up font " << index;
    }
}

// Another process cuts the file short and writes it back, again and again, while it is read by
// every plan: each reading gives the font of some state of the file, or says that the file
// changed. GLYPHVIEW_SOAK_SECONDS makes the run longer (the test suite's soak).
TEST(DescriptorChangingFile, EveryReadingGivesAStateOfTheFileOrSaysItChanged) {
    const char* seconds = std::getenv("GLYPHVIEW_SOAK_SECONDS");
    const auto duration = std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 3);
    // Larger than the whole-file limit, so that the usual plan reads it in slices.
    const ChangingContent content = MakeChangingContent(150000);
    ASSERT_GT(content.text.size(), size_t{4} << 20);
    TempDir dir;
    const std::filesystem::path path = dir.path() / "changing.fnt";
    const TextReadPlan plans[] = {
        {},                                   // The usual plan: slices on every processor.
        {0, 256 << 10, 4096, 4},              // Many slices, read in small chunks.
        {0, 0, 128 << 10, 1},                 // In order.
        {int64_t{1} << 40, 0, 128 << 10, 0},  // Whole.
    };
    int64_t states[std::size(plans)] = {};
    int64_t changes[std::size(plans)] = {};
    int64_t wholes[std::size(plans)] = {};
    ChangingWriter writer;
    StartChangingWriter(writer, path, content, 2024);
    const auto end = std::chrono::steady_clock::now() + duration;
    for (size_t round = 0; std::chrono::steady_clock::now() < end; ++round) {
        const size_t planIndex = round % std::size(plans);
        BitmapFont font;
        DescriptorFault fault;
        ASSERT_TRUE(ReadDescriptorFile(font, path.string(), fault, plans[planIndex]));
        if (fault.broken()) {
            ASSERT_EQ(FaultText(fault), "changed while being read @-1") << "plan " << planIndex;
            ++changes[planIndex];
            continue;
        }
        const int32_t records = font.charsCountReal + font.kerningsCountReal;
        ASSERT_EQ(DescribeNoStateOf(std::move(font), content), "") << "plan " << planIndex;
        ++states[planIndex];
        wholes[planIndex] += records == 150000;
    }
    StopChangingWriter(writer, path, content);
    for (size_t index = 0; index < std::size(plans); ++index) {
        std::printf(
            "plan %zu: %lld states (%lld of the whole file), %lld readings that saw the "
            "file change\n",
            index, static_cast<long long>(states[index]), static_cast<long long>(wholes[index]),
            static_cast<long long>(changes[index]));
    }
    // Once it stands still, every plan reads the whole file.
    for (const TextReadPlan& plan : plans) {
        BitmapFont font;
        DescriptorFault fault;
        ASSERT_TRUE(ReadDescriptorFile(font, path.string(), fault, plan));
        EXPECT_FALSE(fault.broken());
        EXPECT_EQ(font.charsCountReal + font.kerningsCountReal, 150000);
        EXPECT_EQ(DescribeNoStateOf(std::move(font), content), "");
    }
}

TEST(DescriptorLibrary, FilesThatCannotBeOpenedGiveTheSystemReason) {
    TempDir dir;
    dir.Write("font.fnt", "info size=3\n");
    std::filesystem::create_symlink("loop-b", dir.path() / "loop-a");
    std::filesystem::create_symlink("loop-a", dir.path() / "loop-b");
    struct Case {
        std::string path;
        int error;
    };
    std::vector<Case> cases = {
        {"", ENOENT},
        {(dir.path() / "missing.fnt").string(), ENOENT},
        {dir.path().string(), EISDIR},
        {(dir.path() / "loop-a").string(), ELOOP},
        {(dir.path() / "font.fnt" / "inside").string(), ENOTDIR},
    };
    // The superuser may read any file, so a refusal shows only for others.
    if (geteuid() != 0) {
        const std::filesystem::path locked = dir.Write("locked.fnt", "info size=4\n");
        chmod(locked.c_str(), 0);
        cases.push_back({locked.string(), EACCES});
    }
    for (const Case& testCase : cases) {
        BitmapFont font;
        font.size = 9;
        DescriptorFault fault;
        EXPECT_FALSE(ReadDescriptorFile(font, testCase.path, fault)) << testCase.path;
        EXPECT_EQ(fault.systemError, testCase.error) << testCase.path;
        EXPECT_EQ(font.size, 9) << testCase.path;
    }
    BitmapFont font;
    DescriptorFault fault;
    fault.systemError = EIO;
    EXPECT_TRUE(ReadDescriptorFile(font, (dir.path() / "font.fnt").string(), fault));
    EXPECT_EQ(fault.systemError, 0);
    EXPECT_EQ(font.size, 3);
}

TEST(DescriptorFault, EachFaultNamesItsPlace) {
    const struct {
        DescriptorForm form;
        int64_t position;
        std::string expected;
    } cases[] = {
        {DescriptorForm::kText, 3, "f.fnt:3: why"},
        {DescriptorForm::kXml, 12, "f.fnt:12: why"},
        {DescriptorForm::kBinary, 0, "f.fnt: byte 1: why"},
        {DescriptorForm::kText, -1, "f.fnt: why"},
        {DescriptorForm::kBinary, -1, "f.fnt: why"},
    };
    for (const auto& testCase : cases) {
        DescriptorFault fault;
        fault.form = testCase.form;
        fault.reason = "why";
        fault.position = testCase.position;
        EXPECT_EQ(DescribeDescriptorFault("f.fnt", fault), testCase.expected);
    }
}

}  // namespace
