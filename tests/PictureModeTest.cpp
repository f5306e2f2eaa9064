// --render and --show run as real processes: the PNG file against the picture made in memory,
// the exit statuses and one-line messages of every failure, and the outputs that are refused.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "render/PageImage.h"
#include "app/picture/Picture.h"
#include "ProcessRunner.h"
#include "RenderPageWriters.h"

namespace {

namespace fs = std::filesystem;

// The path starts at the source directory because the child process runs in the test's own folder,
// where a name relative to the tests would not be found.
const fs::path kSample = fs::path(GLYPHVIEW_SOURCE_DIR) / "sample" / "bmfont_vegur.fnt";

// The picture made in this process for the request, as the file must hold it.
std::vector<uint32_t> PictureInMemory(const fs::path& fontPath, const PictureRequest& request,
                                      uint32_t background) {
    // EXPECT is used in this function and not ASSERT, since an ASSERT returns without a value and
    // this function returns one. A failed step is therefore recorded and the lines after it still
    // run.
    BitmapFont font;
    EXPECT_TRUE(ReadDescriptorFile(font, fontPath.string()));
    LoadFontPages(font, fontPath.string());
    Picture picture;
    std::string error;
    EXPECT_TRUE(MakePicture(font, fontPath.string(), request, background, picture, error)) << error;
    // The font's pages are released before the pixels are read, so what is returned depends on the
    // canvas alone.
    FreePageImage(font);
    std::vector<uint32_t> pixels = picture.canvas.pixels;
    // A picture without alpha is written as a PNG without an alpha channel, and reading that back
    // gives opaque pixels. The top byte is therefore set here: 0x002850A0 and 0xFF2850A0 both
    // become 0xFF2850A0. A picture with alpha keeps its own values.
    if (!picture.withAlpha) {
        for (uint32_t& pixel : pixels) {
            pixel |= 0xFF000000u;
        }
    }
    return pixels;
}

class PictureMode : public testing::Test {
protected:
    // This runs before each test, so each one starts with just tiny.fnt and tiny_0.bmp in the
    // folder. Tests that compare the folder's names afterwards rely on that.
    void SetUp() override {
        // A font of one glyph 'A', a 2 x 3 block of ink, on a BMP page of 4 x 4.
        dir_.Write("tiny.fnt",
                   "info face=\"Tiny\" size=4\ncommon lineHeight=5 base=4 scaleW=4 scaleH=4 "
                   "pages=1\npage id=0 file=\"tiny_0.png\"\nchar id=65 x=1 y=1 width=2 height=3 "
                   "xoffset=0 yoffset=1 xadvance=3 page=0 chnl=15\n");
        // The BMP is put together by hand: 14 bytes of file header, 40 of info header, then the
        // pixels at offset 54. A row is 4 pixels of 3 bytes, 12 in all, which is already a
        // multiple of 4 and needs no padding, so four rows take 48 bytes.
        std::string bmp = "BM";
        // Appends the low bytes of the value, lowest first, as BMP stores numbers. The file size
        // 54 + 48 = 102 becomes 66 00 00 00 in hex. With at most 4 bytes the shift stays at 24 or
        // below, within the 32 bits of the value.
        const auto put = [&bmp](uint32_t value, int bytes) {
            for (int index = 0; index < bytes; ++index) {
                bmp += static_cast<char>(value >> (8 * index));
            }
        };
        put(54 + 48, 4);
        put(0, 4);
        put(54, 4);
        put(40, 4);
        put(4, 4);
        put(4, 4);
        put(1, 2);
        put(24, 2);
        // Six zero fields of 4 bytes follow the 16 bytes of info header above and bring it to the
        // 40 it declares. The first of them says that the pixels are not compressed.
        for (int index = 0; index < 6; ++index) {
            put(0, 4);
        }
        for (int pixel = 0; pixel < 16; ++pixel) {
            put(0x80C010, 3);  // As B, G, R.
        }
        // The descriptor names tiny_0.png, yet the file is a .bmp: the program looks for the page
        // under the .bmp name as well, and the tests of refused outputs expect tiny_0.bmp to count
        // as an input.
        dir_.Write("tiny_0.bmp", bmp);
    }

    // Runs the program in the test's folder, so bare names such as tiny.fnt are found there and
    // outputs land there too. An empty input leaves the standard input option unset, so a test
    // cannot use this to pipe in an empty text.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::vector<std::string> argv = {GLYPHVIEW_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.workingDirectory = dir_.path();
        // No window may ever open, and SDL must never be loaded on the way to a file.
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.setEnvironment = {"GLYPHVIEW_SDL2_LIBRARY=/nonexistent/libSDL2.so"};
        if (!input.empty()) {
            options.standardInput = input;
        }
        // A child that waits for input that does not come must not hold up the whole test run.
        options.timeoutSeconds = 30;
        return RunProcess(argv, options);
    }

    fs::path Path(const std::string& name) const { return dir_.path() / name; }

    TempDir dir_;
};

// The sample's text with kerning and guides, at scale 2 on a given background, and its demo
// screen: the files hold the pictures made in memory, pixel for pixel.
TEST_F(PictureMode, WritesThePictureThatIsMadeInMemory) {
    // The request must say the same as the command line below, field by field, or the comparison
    // fails for reasons outside the program. The text holds a real line break and two letters of
    // two UTF-8 bytes each.
    PictureRequest text;
    text.content = PictureContent::kText;
    text.text = "AVAST Wavy To\n\xC3\xA9t\xC3\xA9";
    text.guides = true;
    text.scale = 2;
    text.color = 0xFFE080;
    const ProcessResult written =
        Run({"--render", kSample.string(), "text.png", "--text", text.text, "--guides", "--scale=2",
             "--color", "FFE080", "--background", "102030C0"});
    ASSERT_EQ(written.exitStatus, 0) << written.standardError;
    EXPECT_EQ(written.standardError, "");
    EXPECT_EQ(written.standardOutput, "");
    const PngPixels file = ReadPngPixels(ReadFileBytes(Path("text.png")));
    EXPECT_TRUE(file.hasAlpha);
    // The command line gives the background as RRGGBBAA and memory holds it as AARRGGBB, so
    // 102030C0 becomes 0xC0102030. Its alpha of C0 is below FF, which is why the file is expected
    // to have an alpha channel.
    EXPECT_EQ(file.pixels, PictureInMemory(kSample, text, 0xC0102030u));

    const ProcessResult demo = Run({"--render", kSample.string(), "demo.png"});
    ASSERT_EQ(demo.exitStatus, 0) << demo.standardError;
    const PngPixels demoFile = ReadPngPixels(ReadFileBytes(Path("demo.png")));
    EXPECT_FALSE(demoFile.hasAlpha);
    EXPECT_EQ(demoFile.width, 640);
    // With no text given, the default request stands for the demo screen, whose background is
    // opaque. PictureInMemory then fills in the alpha byte to match the file.
    EXPECT_EQ(demoFile.pixels, PictureInMemory(kSample, PictureRequest{}, 0xFF2850A0u));
}

// A custom text is drawn over the demo's blue unless another background is asked for, and
// "none" keeps it transparent; the text can come from a file or from standard input; "-" writes
// the PNG to standard output.
TEST_F(PictureMode, DrawsTextFromEveryPlaceOverTheBackgroundAsked) {
    dir_.Write("words.txt", "AA\nA");
    const ProcessResult fromFile = Run({"--render", "tiny.fnt", "file.png", "--text-file",
                                        "words.txt", "--margin", "0", "--background", "none"});
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.standardError;
    const ProcessResult fromInput = Run(
        {"--render", "--text-file=-", "--margin=0", "--background=none", "tiny.fnt", "-"}, "AA\nA");
    ASSERT_EQ(fromInput.exitStatus, 0) << fromInput.standardError;
    EXPECT_EQ(fromInput.standardOutput, ReadFileBytes(Path("file.png")));
    const PngPixels picture = ReadPngPixels(fromInput.standardOutput);
    // Two lines of 5; the pen ends at 6 on the first. A's ink is 0x80C010, all else clear.
    ASSERT_EQ(picture.width, 6);
    ASSERT_EQ(picture.height, 10);
    EXPECT_TRUE(picture.hasAlpha);
    EXPECT_EQ(picture.pixels[0], 0u);
    EXPECT_EQ(picture.pixels[1 * 6 + 0], 0xFF80C010u);
    EXPECT_EQ(picture.pixels[6 * 6 + 1], 0xFF80C010u);
    EXPECT_EQ(picture.pixels[6 * 6 + 3], 0u);

    const struct {
        const char* name;
        std::vector<std::string> background;
        uint32_t corner;
    } cases[] = {
        {"by default", {}, 0xFF2850A0u},
        {"asked for", {"--background", "102030"}, 0xFF102030u},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> arguments = {"--render", "tiny.fnt", "opaque.png",
                                              "--text",   "A",        "--force"};
        arguments.insert(arguments.end(), testCase.background.begin(), testCase.background.end());
        const ProcessResult opaque = Run(arguments);
        ASSERT_EQ(opaque.exitStatus, 0) << testCase.name << ": " << opaque.standardError;
        const PngPixels file = ReadPngPixels(ReadFileBytes(Path("opaque.png")));
        EXPECT_FALSE(file.hasAlpha) << testCase.name;
        ASSERT_FALSE(file.pixels.empty()) << testCase.name;
        EXPECT_EQ(file.pixels[0], testCase.corner) << testCase.name;
        EXPECT_EQ(file.pixels[11 * file.width + 10], 0xFF80C010u) << testCase.name;
    }
}

TEST_F(PictureMode, WrongCommandLinesEndWithTwoAndSayWhy) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--render", "tiny.fnt"}, "expected FONT OUTPUT.png, got 1 operand"},
        {{"--render", "tiny.fnt", "a.png", "b.png"}, "expected FONT OUTPUT.png, got 3 operands"},
        {{"--show"}, "expected FONT, got 0 operands"},
        {{"--render", "--colour=FFFFFF", "tiny.fnt", "a.png"}, "unknown option --colour"},
        {{"--render", "--s=2", "tiny.fnt", "a.png"},
         "option --s is ambiguous (--size, --scale, --sdf)"},
        {{"--render", "tiny.fnt", "a.png", "--scale", "0"}, "bad value \"0\" for --scale: a number from 0.25 to 16 (whole for a bitmap font)"},
        {{"--render", "tiny.fnt", "a.png", "--scale", "17"}, "bad value \"17\" for --scale: a number from 0.25 to 16 (whole for a bitmap font)"},
        {{"--render", "tiny.fnt", "a.png", "--scale", "nan"}, "bad value \"nan\" for --scale: a number from 0.25 to 16 (whole for a bitmap font)"},
        {{"--render", "tiny.fnt", "a.png", "--scale", "2.5"},
         "bad value \"2.5\" for --scale: a bitmap font scales by whole numbers from 1 to 16"},
        {{"--render", "tiny.fnt", "a.png", "--margin", "-1"}, "bad value \"-1\" for --margin: a whole number from 0 to 4096"},
        {{"--render", "tiny.fnt", "a.png", "--size", "20000x"},
         "bad value \"20000x\" for --size: WxH, each a whole number from 1 up"},
        {{"--render", "tiny.fnt", "a.png", "--background", "2850A"},
         "bad value \"2850A\" for --background: RRGGBB, RRGGBBAA or none"},
        {{"--render", "tiny.fnt", "a.png", "--color", "none"}, "bad value \"none\" for --color: RRGGBB, six hexadecimal digits"},
        {{"--render", "tiny.fnt", "a.png", "--kerning", "yes"}, "bad value \"yes\" for --kerning: on or off"},
        {{"--render", "tiny.fnt", "a.png", "--sdf", "0"}, "bad value \"0\" for --sdf: a whole number from 1 to 1024"},
        {{"--render", "tiny.fnt", "a.png", "--text", "A", "--text-file", "t"},
         "--text and --text-file cannot be given together"},
        {{"--render", "tiny.fnt", "a.png", "--atlas", "--text", "A"},
         "--atlas draws the pages, not a text"},
        {{"--show", "tiny.fnt", "--atlas", "--guides"},
         "--guides marks a text, and --atlas draws none"},
        {{"--show", "tiny.fnt", "--sdf", "4", "--msdf", "4"},
         "--sdf and --msdf cannot be given together"},
        {{"--show", "tiny.fnt", "--force"}, "unknown option --force"},
        {{"--render", "tiny.fnt", "a.png", "--text-file", ""},
         "--text-file: an empty value names no file"},
        {{"--show", "tiny.fnt", "--text-file="}, "--text-file: an empty value names no file"},
        {{"--render", "", "a.png"}, "an empty operand names no file"},
        {{"--render", "tiny.fnt", ""}, "an empty operand names no file"},
    };
    for (const auto& testCase : cases) {
        const ProcessResult result = Run(testCase.arguments);
        const std::string mode = testCase.arguments.front();
        EXPECT_EQ(result.exitStatus, 2) << testCase.message;
        EXPECT_EQ(result.standardError,
                  "glyphview: " + testCase.message + "\nTry 'glyphview " + mode + " --help'.\n");
        EXPECT_EQ(result.standardOutput, "");
    }
    EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{"tiny.fnt", "tiny_0.bmp"}));
}

TEST_F(PictureMode, FontsAndTextsThatCannotBeReadEndWithOne) {
    const ProcessResult missing = Run({"--render", "missing.fnt", "a.png"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.standardError,
              "glyphview: missing.fnt: cannot read the font: No such file or directory\n");
    const ProcessResult text = Run({"--render", "tiny.fnt", "a.png", "--text-file", "no.txt"});
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_EQ(text.standardError,
              "glyphview: no.txt: cannot open the text: No such file or directory\n");
    // A picture larger than 2^28 pixels is one that cannot be made, not a wrong command line.
    for (const char* size : {"100000x100000", "20000x20000", "1x268435457"}) {
        SCOPED_TRACE(size);
        const ProcessResult large =
            Run({"--render", "tiny.fnt", "a.png", "--text", "A", "--size", size});
        EXPECT_EQ(large.exitStatus, 1);
        EXPECT_EQ(large.standardError, "glyphview: tiny.fnt: the picture would be " +
                                           std::string(size) +
                                           " pixels; it must have 1 to 2^28 of them\n");
    }
    const ProcessResult folder = Run({"--show", "tiny.fnt", "--text-file", "."});
    EXPECT_EQ(folder.exitStatus, 1);
    EXPECT_EQ(folder.standardError, "glyphview: .: cannot read the text: Is a directory\n");
    EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{"tiny.fnt", "tiny_0.bmp"}));
}

// A broken font still gives its picture, then 1; a page that does not load gives its line and
// a picture without it; code points without a glyph are named.
TEST_F(PictureMode, DrawsWhatItCanAndTellsWhatItCouldNot) {
    dir_.Write("broken.fnt", "<?xml version=\"1.0\"?><font><common lineHeight=\"5\"/><chars>");
    const ProcessResult broken = Run({"--render", "broken.fnt", "broken.png", "--text", "A"});
    EXPECT_EQ(broken.exitStatus, 1);
    EXPECT_NE(broken.standardError.find("glyphview: broken.fnt:1:59: "), std::string::npos)
        << broken.standardError;
    EXPECT_NE(broken.standardError.find("cannot make the page image: scaleW 0 and scaleH 0"),
              std::string::npos)
        << broken.standardError;
    EXPECT_EQ(ReadPngPixels(ReadFileBytes(Path("broken.png"))).width, 20);

    dir_.Write("nopage.fnt",
               "common lineHeight=5 scaleW=4 scaleH=4\npage id=0 file=\"gone.png\"\n"
               "char id=65 x=0 y=0 width=2 height=2 xadvance=3\n");
    const ProcessResult noPage = Run({"--render", "nopage.fnt", "nopage.png"});
    EXPECT_EQ(noPage.exitStatus, 0);
    EXPECT_EQ(noPage.standardError,
              "glyphview: nopage.fnt: cannot load the page image: gone.bmp (No such file or "
              "directory), "
              "gone.png (No such file or directory)\n");
    EXPECT_EQ(ReadPngPixels(ReadFileBytes(Path("nopage.png"))).width, 640);

    const ProcessResult lacking = Run({"--render", "tiny.fnt", "lacking.png", "--text",
                                       "AbA\xE2\x82\xAC\xFF"
                                       "b"});
    EXPECT_EQ(lacking.exitStatus, 0);
    EXPECT_EQ(lacking.standardError, "glyphview: tiny.fnt: no glyph for U+0062, U+20AC, U+FFFD\n");
}

// A font that gives no page size (Urho3D's XML has no common element) has each page taken at its
// own size: its text and its atlas are drawn from the 4 x 4 page.
TEST_F(PictureMode, AFontWithoutAPageSizeTakesThePageAtItsOwnSize) {
    dir_.Write("urho.fnt",
               "<?xml version=\"1.0\"?>\n<font>\n<info face=\"Tiny\" size=\"4\"/>\n"
               "<pages><page id=\"0\" file=\"tiny_0.bmp\"/></pages>\n<chars count=\"1\">"
               "<char id=\"65\" x=\"1\" y=\"1\" width=\"2\" height=\"3\" xoffset=\"0\" "
               "yoffset=\"1\" xadvance=\"3\" page=\"0\" chnl=\"15\"/></chars>\n</font>\n");
    const ProcessResult text = Run({"--render", "urho.fnt", "text.png", "--text", "A", "--margin",
                                    "0", "--background", "none", "--size", "3x4"});
    ASSERT_EQ(text.exitStatus, 0) << text.standardError;
    EXPECT_EQ(text.standardError, "");
    const PngPixels picture = ReadPngPixels(ReadFileBytes(Path("text.png")));
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 4);
    EXPECT_EQ(picture.pixels[0], 0u);
    EXPECT_EQ(picture.pixels[1 * 3 + 0], 0xFF80C010u);
    EXPECT_EQ(picture.pixels[3 * 3 + 1], 0xFF80C010u);
    EXPECT_EQ(picture.pixels[1 * 3 + 2], 0u);

    const ProcessResult atlas =
        Run({"--render", "urho.fnt", "atlas.png", "--atlas", "--margin", "1"});
    ASSERT_EQ(atlas.exitStatus, 0) << atlas.standardError;
    const PngPixels pages = ReadPngPixels(ReadFileBytes(Path("atlas.png")));
    EXPECT_EQ(pages.width, 1 + 4 + 1);
    EXPECT_EQ(pages.height, 1 + 4 + 1);
}

// A font with a WebP page (as PixiJS ships them) is drawn and checked like any other.
TEST_F(PictureMode, DrawsAndChecksAFontWithAWebpPage) {
    std::string font = ReadFileBytes(Path("tiny.fnt"));
    font.replace(font.find("tiny_0.png"), 10, "tiny_0.webp");
    dir_.Write("webp.fnt", font);
    WebpRecipe page;
    page.width = 4;
    page.height = 4;
    page.pixels.assign(16, 0xFF80C010u);
    page.pixels[0] = 0x00000000u;
    dir_.Write("tiny_0.webp", MakeWebp(page));
    const ProcessResult text = Run({"--render", "webp.fnt", "text.png", "--text", "A", "--margin",
                                    "0", "--background", "none"});
    ASSERT_EQ(text.exitStatus, 0) << text.standardError;
    EXPECT_EQ(text.standardError, "");
    const PngPixels picture = ReadPngPixels(ReadFileBytes(Path("text.png")));
    ASSERT_EQ(picture.width, 3);
    EXPECT_EQ(picture.pixels[0], 0u);
    EXPECT_EQ(picture.pixels[1 * 3 + 0], 0xFF80C010u);

    const ProcessResult check = Run({"--check", "webp.fnt"});
    EXPECT_EQ(check.standardOutput.find("page-undecodable"), std::string::npos)
        << check.standardOutput;
    EXPECT_EQ(check.standardOutput.find("page-missing"), std::string::npos) << check.standardOutput;
}

// The output is never one of the inputs, is replaced only with --force, and a write that fails
// leaves nothing.
TEST_F(PictureMode, RefusesOutputsItMayNotWrite) {
    dir_.Write("words.txt", "A");
    dir_.Write("old.png", "old");
    // Inputs are protected even with --force, and under another spelling: ./tiny_0.bmp is
    // recognised as tiny_0.bmp. Writes to /dev/full fail with "No space left on device", which
    // stands in for a full disk. An empty message means that just a part of the error is checked.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"tiny.fnt", "tiny.fnt", "--force"},
         "glyphview: tiny.fnt: would overwrite the input tiny.fnt; nothing written\n"},
        {{"tiny.fnt", "./tiny_0.bmp", "--force"},
         "glyphview: ./tiny_0.bmp: would overwrite the input tiny_0.bmp; nothing written\n"},
        {{"tiny.fnt", "words.txt", "--text-file", "words.txt", "-f"},
         "glyphview: words.txt: would overwrite the input words.txt; nothing written\n"},
        {{"tiny.fnt", "old.png"}, "glyphview: old.png: already exists; --force replaces it\n"},
        {{"tiny.fnt", "/dev/full"},
         "glyphview: /dev/full: cannot write: No space left on device\n"},
        {{"tiny.fnt", "nowhere/a.png"}, ""},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> arguments = {"--render"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 1) << testCase.message;
        if (!testCase.message.empty()) {
            EXPECT_EQ(result.standardError, testCase.message);
        } else {
            EXPECT_NE(result.standardError.find("No such file or directory"), std::string::npos)
                << result.standardError;
        }
    }
    // The refused file keeps its bytes, and the list of names shows that no partial or temporary
    // file stays behind.
    EXPECT_EQ(ReadFileBytes(Path("old.png")), "old");
    EXPECT_EQ(DirectoryNames(dir_.path()),
              (std::vector<std::string>{"old.png", "tiny.fnt", "tiny_0.bmp", "words.txt"}));
    const ProcessResult forced = Run({"--render", "tiny.fnt", "old.png", "--force"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.standardError;
    EXPECT_EQ(ReadPngPixels(ReadFileBytes(Path("old.png"))).width, 640);
}

// A file-size limit is a failed write in every mode, as a full disk is: its reason, exit status
// 1, nothing left; the kernel's SIGXFSZ never ends the process in the middle of a file.
TEST_F(PictureMode, FileSizeLimitIsAFailedWriteThatLeavesNothing) {
    const struct {
        std::string command;
        std::string message;
        std::vector<std::string> left;
    } cases[] = {
        {"ulimit -f 200; exec \"$0\" --render \"$1\" pic.png --atlas --scale 16",
         "glyphview: pic.png: cannot write: File too large\n", {}},
        {"ulimit -f 20; exec \"$0\" \"$1\" --dump > report.txt",
         "glyphview: write error: File too large\n", {"report.txt"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.command);
        TempDir directory;
        RunOptions options;
        options.workingDirectory = directory.path();
        const ProcessResult result = RunProcess(
            {"/bin/sh", "-c", testCase.command, GLYPHVIEW_BINARY, kSample.string()}, options);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.standardError, testCase.message);
        EXPECT_EQ(DirectoryNames(directory.path()), testCase.left);
    }
}

// A picture being written has no name until it is complete, and every signal that ends the
// process is handled as SIGTERM is: killed at that moment by any of them, SIGKILL too, the
// run leaves nothing (and, without core files, SIGQUIT neither).
TEST_F(PictureMode, SignalWhileThePictureIsWrittenLeavesNothing) {
    for (const int signalNumber : {SIGKILL, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDir directory;
        RunOptions options;
        options.workingDirectory = directory.path();
        BackgroundProcess process = StartProcess(
            {"/bin/sh", "-c", "ulimit -c 0; exec \"$0\" --render \"$1\" pic.png --atlas "
                              "--scale 16 --size 6000x6000",
             GLYPHVIEW_BINARY, kSample.string()},
            options);
        const bool writing = WaitForFilesWithoutName(process.pid, directory.path(), 1,
                                                     directory.path() / "pic.png");
        kill(process.pid, signalNumber);
        const ProcessResult result = WaitProcess(process, 60);
        if (writing) {
            EXPECT_EQ(result.signal, signalNumber);
            EXPECT_EQ(DirectoryNames(directory.path()), std::vector<std::string>{});
        } else {
            ADD_FAILURE() << "the picture was never seen being written";
        }
    }
}

// --check --text and --render name the same code points as having no glyph: every one but the
// line ends and the tab, controls among them.
TEST_F(PictureMode, CheckAndRenderNameTheSameCodePointsWithoutAGlyph) {
    const std::string text = "A\x01" "B\tA\r\nA\x7F\xC2\x85\x1B";
    const ProcessResult render = Run({"--render", "tiny.fnt", "t.png", "--text", text});
    EXPECT_EQ(render.exitStatus, 0);
    EXPECT_EQ(render.standardError,
              "glyphview: tiny.fnt: no glyph for U+0001, U+0042, U+007F, U+0085, U+001B\n");
    const ProcessResult check = Run({"--check", "--text", text, "tiny.fnt"});
    // "tiny.fnt: error: U+0001 has no glyph, used 1 time [missing-glyph]", one a code point.
    std::vector<std::string> named;
    std::istringstream lines(check.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with("[missing-glyph]")) {
            named.push_back(line.substr(line.find("U+"), 6));
        }
    }
    EXPECT_EQ(named, (std::vector<std::string>{"U+0001", "U+0042", "U+007F", "U+0085", "U+001B"}))
        << check.standardOutput;
}

// Without a display the window cannot open: the picture is made, the window is not.
TEST_F(PictureMode, ShowWithoutADisplaySaysSo) {
    // Run is not used here because it names an SDL library that does not exist, and the failure
    // would then be the loading and not the window. SDL_VIDEODRIVER is unset too, since a driver
    // such as dummy needs no display.
    std::vector<std::string> argv = {GLYPHVIEW_BINARY, "--show", "tiny.fnt", "--text", "A"};
    RunOptions options;
    options.workingDirectory = dir_.path();
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.timeoutSeconds = 30;
    const ProcessResult result = RunProcess(argv, options);
    EXPECT_EQ(result.exitStatus, 1);
    // SDL's desktop libraries may say something of their own first.
    EXPECT_NE(result.standardError.find("glyphview: cannot open a window: "), std::string::npos)
        << result.standardError;
}

}  // namespace
