// The demo in a real window: glyphview runs under Xvfb, the window's pixels are captured and
// compared exactly with a picture worked out here from the font, independently of the program's
// drawing code; then a key (or a close request) must end it with exit status 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BitmapFont.h"
#include "Bmp.h"
#include "Descriptor.h"
#include "Image.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr uint32_t kBlue = 0x2850A0u;
constexpr uint32_t kMask = 0xFF00FFu;

// One Xvfb server for the whole suite, on a display number it picks itself.
class XServer {
public:
    bool Start() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            return false;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            // Without -noreset the server starts afresh whenever its last client leaves, and
            // a glyphview that connects during that reset loses its window.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
                  "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char byte;
        while (read(fds[0], &byte, 1) == 1 && byte != '\n') {
            number += byte;
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

XServer* server = nullptr;
std::string lastCaptureProblem;

// The picture the demo must show for a glyph table, a size and the page image as it should be
// after loading (scaleW x scaleH, the BMP's pixels over the mask colour), with the demo's rules:
// lines at x 10 and y 10 + i * (|size| + 2), glyphs at the pen plus their offsets, regions
// clamped into the page, mask pixels skipped, codes above the table and zero-sized glyphs not
// drawn.
std::vector<uint32_t> ExpectedScreen(const std::vector<GlyphInfo>& glyphs, int32_t size,
                                     const std::vector<uint32_t>* page, int64_t pageWidth,
                                     int64_t pageHeight, const std::string& fileName) {
    std::vector<uint32_t> screen(kScreenWidth * kScreenHeight, kBlue);
    std::string line2 = " ! ";
    for (int code = 0x23; code <= 0x2D; ++code)
        line2 += static_cast<char>(code);
    line2 += "/\\";
    for (int code = 0x30; code <= 0x3F; ++code)
        line2 += static_cast<char>(code);
    std::string line3, line4;
    for (int code = 0x40; code <= 0x5F; ++code)
        line3 += static_cast<char>(code);
    for (int code = 0x60; code <= 0x7E; ++code)
        line4 += static_cast<char>(code);
    const std::array<std::string, 8> lines = {
        fileName,       "Hello World ! 0123456789",
        line2,          line3,
        line4,          "The quick brown fox jumps over the lazy dog",
        "Push Any Key", ""};
    const auto wrap = [](int64_t value) {
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    };
    // Lines step by the size's magnitude plus 2; -2^31 has no magnitude in 32 bits and keeps
    // its value, as a 32-bit negation gives.
    const int64_t magnitude = size < 0 ? wrap(-int64_t{size}) : size;
    for (size_t index = 0; index < lines.size(); ++index) {
        const int32_t top = wrap(10 + static_cast<int64_t>(index) * (magnitude + 2));
        int32_t pen = 10;
        for (unsigned char code : lines[index]) {
            if (code >= glyphs.size()) {
                continue;
            }
            const GlyphInfo& glyph = glyphs[code];
            if (page != nullptr && glyph.width >= 1 && glyph.height >= 1) {
                const auto clampX = [&](int64_t v) {
                    return std::clamp<int64_t>(v, 0, pageWidth - 1);
                };
                const auto clampY = [&](int64_t v) {
                    return std::clamp<int64_t>(v, 0, pageHeight - 1);
                };
                const int64_t left = clampX(glyph.x);
                const int64_t right = clampX(int64_t{glyph.x} + glyph.width - 1);
                const int64_t upper = clampY(glyph.y);
                const int64_t lower = clampY(int64_t{glyph.y} + glyph.height - 1);
                const int64_t screenX = wrap(int64_t{pen} + glyph.xoffset);
                const int64_t screenY = wrap(int64_t{top} + glyph.yoffset);
                for (int64_t row = upper; row <= lower; ++row) {
                    for (int64_t column = left; column <= right; ++column) {
                        const int64_t x = screenX + (column - left);
                        const int64_t y = screenY + (row - upper);
                        const uint32_t pixel =
                            (*page)[static_cast<size_t>(row * pageWidth + column)] & 0xFFFFFFu;
                        if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight &&
                            pixel != kMask) {
                            screen[static_cast<size_t>(y * kScreenWidth + x)] = pixel;
                        }
                    }
                }
            }
            pen = wrap(int64_t{pen} + glyph.xadvance);
        }
    }
    return screen;
}

// A test font: every printable ASCII glyph a patterned block of its own colours on a page of
// 16 x 7 cells, with mask pixels inside the blocks and small positive and negative offsets.
struct TestFont {
    int32_t size = 20;
    int32_t scaleW = 128;
    int32_t scaleH = 96;
    std::string pageFile = "page_0.png";
    std::vector<GlyphInfo> glyphs;      // Indexed by code.
    std::vector<KerningPair> kernings;  // Written to the descriptor; the demo ignores them.
    int32_t bmpWidth = 128;             // The page BMP's own size.
    int32_t bmpHeight = 96;
    std::vector<uint8_t> bmpIndexes;  // Palette index per BMP pixel, 0 = mask colour.
};

uint32_t PaletteColor(int index) {
    if (index == 0) {
        return kMask;
    }
    return static_cast<uint32_t>((index * 37) & 0xFF) << 16 |
           static_cast<uint32_t>((index * 91 + 40) & 0xFF) << 8 |
           static_cast<uint32_t>((255 - index) & 0xFF);
}

TestFont MakeTestFont() {
    TestFont font;
    font.glyphs.resize(127);
    font.bmpIndexes.assign(static_cast<size_t>(font.bmpWidth * font.bmpHeight), 0);
    for (int code = 32; code <= 126; ++code) {
        GlyphInfo& glyph = font.glyphs[static_cast<size_t>(code)];
        glyph.id = code;
        glyph.x = (code - 32) % 16 * 8;
        glyph.y = (code - 32) / 16 * 13;
        glyph.width = code == ' ' ? 0 : 3 + code % 5;
        glyph.height = code == ' ' ? 0 : 6 + code % 7;
        glyph.xoffset = code % 3 - 1;
        glyph.yoffset = code % 4 - 1;
        glyph.xadvance = code == ' ' ? 5 : glyph.width + 1;
        glyph.chnl = 15;
        for (int row = 0; row < glyph.height; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                const bool hole = (row + column + code) % 5 == 0;
                font.bmpIndexes[static_cast<size_t>((glyph.y + row) * font.bmpWidth + glyph.x +
                                                    column)] =
                    hole ? 0 : static_cast<uint8_t>(1 + (code * 31 + column * 7 + row * 13) % 255);
            }
        }
    }
    font.kernings = {{'A', 'V', -3}, {'T', 'h', 6}, {'o', 'x', 9}, {'e', 'l', -4}};
    return font;
}

std::string DescriptorText(const TestFont& font) {
    std::string text = "info face=\"Test\" size=" + std::to_string(font.size) +
                       " bold=0 italic=0 charset=\"\" unicode=1\r\n";
    text += "common lineHeight=24 base=18 scaleW=" + std::to_string(font.scaleW) +
            " scaleH=" + std::to_string(font.scaleH) + " pages=1 packed=0\r\n";
    text += "page id=0 file=\"" + font.pageFile + "\"\r\n";
    text += "chars count=95\r\n";
    for (const GlyphInfo& glyph : font.glyphs) {
        if (glyph.id == 0) {
            continue;
        }
        text += "char id=" + std::to_string(glyph.id) + " x=" + std::to_string(glyph.x) +
                " y=" + std::to_string(glyph.y) + " width=" + std::to_string(glyph.width) +
                " height=" + std::to_string(glyph.height) +
                " xoffset=" + std::to_string(glyph.xoffset) +
                " yoffset=" + std::to_string(glyph.yoffset) +
                " xadvance=" + std::to_string(glyph.xadvance) + " page=0 chnl=15\r\n";
    }
    text += "kernings count=" + std::to_string(font.kernings.size()) + "\r\n";
    for (const KerningPair& pair : font.kernings) {
        text += "kerning first=" + std::to_string(pair.first) +
                " second=" + std::to_string(pair.second) +
                " amount=" + std::to_string(pair.amount) + "\r\n";
    }
    return text;
}

enum class BmpKind { kRgb24BottomUp, kRgb32TopDown, kPalette8BottomUp };

std::string PageBmp(const TestFont& font, BmpKind kind) {
    BmpSpec fields;
    fields.width = font.bmpWidth;
    fields.height = kind == BmpKind::kRgb32TopDown ? -font.bmpHeight : font.bmpHeight;
    fields.bits = kind == BmpKind::kRgb24BottomUp ? 24 : kind == BmpKind::kRgb32TopDown ? 32 : 8;
    if (kind == BmpKind::kPalette8BottomUp) {
        for (int index = 0; index < 256; ++index) {
            fields.palette.push_back(PaletteColor(index));
        }
    }
    for (int stored = 0; stored < font.bmpHeight; ++stored) {
        const int y = kind == BmpKind::kRgb32TopDown ? stored : font.bmpHeight - 1 - stored;
        std::vector<uint8_t> row;
        for (int x = 0; x < font.bmpWidth; ++x) {
            const uint8_t index = font.bmpIndexes[static_cast<size_t>(y * font.bmpWidth + x)];
            if (kind == BmpKind::kPalette8BottomUp) {
                row.push_back(index);
                continue;
            }
            const uint32_t color = PaletteColor(index);
            row.push_back(static_cast<uint8_t>(color));
            row.push_back(static_cast<uint8_t>(color >> 8));
            row.push_back(static_cast<uint8_t>(color >> 16));
            if (fields.bits == 32) {
                row.push_back(0x80);
            }
        }
        fields.rows.push_back(row);
    }
    return MakeBmp(fields);
}

// The page as the program should hold it: scaleW x scaleH of mask colour under the BMP's pixels.
std::vector<uint32_t> LoadedPage(const TestFont& font) {
    std::vector<uint32_t> page(static_cast<size_t>(font.scaleW) * font.scaleH, kMask);
    for (int y = 0; y < std::min(font.scaleH, font.bmpHeight); ++y) {
        for (int x = 0; x < std::min(font.scaleW, font.bmpWidth); ++x) {
            page[static_cast<size_t>(y * font.scaleW + x)] =
                PaletteColor(font.bmpIndexes[static_cast<size_t>(y * font.bmpWidth + x)]);
        }
    }
    return page;
}

class DemoWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new XServer;
        if (!server->Start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (server != nullptr) {
            server->Stop();
            delete server;
            server = nullptr;
        }
    }
    void SetUp() override {
        if (server == nullptr) {
            GTEST_SKIP() << "Xvfb is not available (apt-get install xvfb)";
        }
        if (access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "xdotool is not available (apt-get install xdotool)";
        }
    }

    RunOptions DisplayOptions(const std::filesystem::path& workingDirectory) const {
        RunOptions options;
        options.workingDirectory = workingDirectory;
        // Under AddressSanitizer the desktop libraries that SDL loads (D-Bus, the X11 drivers,
        // which it unloads again) leave leaks of their own at exit; leaks are checked by the
        // in-process tests of our code instead.
        options.setEnvironment = {"DISPLAY=" + server->display(), "SDL_VIDEODRIVER=x11",
                                  "ASAN_OPTIONS=detect_leaks=0"};
        options.unsetEnvironment = {"WAYLAND_DISPLAY"};
        options.timeoutSeconds = 15;
        return options;
    }

    // Runs glyphview with the arguments in the directory, waits for its window to show the
    // expected picture, then presses a key (or closes the window) and checks that it ends with 0.
    // Returns what the process wrote.
    ProcessResult RunAndCompare(const std::filesystem::path& workingDirectory,
                                const std::vector<std::string>& arguments,
                                const std::vector<uint32_t>& expected, bool closeWindow = false) {
        std::vector<std::string> argv = {GLYPHVIEW_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const RunOptions options = DisplayOptions(workingDirectory);
        // The window of an earlier run on this server may outlive its process for a moment;
        // finding it instead of the new one would capture and press keys in the wrong window.
        EXPECT_EQ(RunProcess({X_WINDOW_PROBE, "absent", "glyphview", "5000"}, options).exitStatus,
                  0)
            << "an earlier glyphview window stayed";
        BackgroundProcess process = StartProcess(argv, options);
        std::string window = FindWindow(options, 10000);
        EXPECT_FALSE(window.empty()) << "no glyphview window appeared";
        if (!window.empty()) {
            // The window shows the picture once it has been presented; poll for a while, and
            // look the window up again where it cannot be captured.
            std::vector<uint32_t> shown;
            for (int attempt = 0; attempt < 100; ++attempt) {
                shown = Capture(window, options);
                if (shown == expected) {
                    break;
                }
                if (shown.empty()) {
                    window = FindWindow(options, 1000);
                }
                usleep(50000);
            }
            ExpectSamePicture(shown, expected);
            if (closeWindow) {
                RunProcess({X_WINDOW_PROBE, "close", window}, options);
            } else {
                RunProcess(
                    {"/usr/bin/xdotool", "mousemove", "--window", window, "5", "5", "key", "space"},
                    options);
            }
        }
        ProcessResult result = WaitProcess(process, 10);
        EXPECT_FALSE(result.timedOut) << "glyphview did not end after the key";
        EXPECT_EQ(result.exitStatus, 0) << "signal " << result.signal << ", standard error:\n"
                                        << result.standardError;
        return result;
    }

    // The id of the viewable window titled "glyphview", or empty when none shows in time.
    static std::string FindWindow(const RunOptions& options, int timeoutMs) {
        const ProcessResult found =
            RunProcess({X_WINDOW_PROBE, "find", "glyphview", std::to_string(timeoutMs)}, options);
        std::string window = found.exitStatus == 0 ? found.standardOutput : "";
        window.erase(std::remove(window.begin(), window.end(), '\n'), window.end());
        return window;
    }

    static std::vector<uint32_t> Capture(const std::string& window, const RunOptions& options) {
        const ProcessResult result = RunProcess({X_WINDOW_PROBE, "capture", window}, options);
        const std::string& bytes = result.standardOutput;
        if (result.exitStatus != 0 || bytes.size() < 8) {
            lastCaptureProblem =
                "capture exit " + std::to_string(result.exitStatus) + ": " + result.standardError;
            return {};
        }
        uint32_t header[2];
        std::memcpy(header, bytes.data(), 8);
        if (header[0] != kScreenWidth || header[1] != kScreenHeight ||
            bytes.size() != 8 + size_t{4} * kScreenWidth * kScreenHeight) {
            lastCaptureProblem =
                "captured " + std::to_string(header[0]) + "x" + std::to_string(header[1]);
            return {};
        }
        std::vector<uint32_t> pixels(size_t{kScreenWidth} * kScreenHeight);
        std::memcpy(pixels.data(), bytes.data() + 8, pixels.size() * 4);
        return pixels;
    }

    static void ExpectSamePicture(const std::vector<uint32_t>& shown,
                                  const std::vector<uint32_t>& expected) {
        ASSERT_EQ(shown.size(), expected.size())
            << "the window could not be captured at 640x480: " << lastCaptureProblem;
        size_t differing = 0;
        size_t first = 0;
        for (size_t index = 0; index < shown.size(); ++index) {
            if (shown[index] != expected[index] && differing++ == 0) {
                first = index;
            }
        }
        EXPECT_EQ(differing, 0u) << "first at (" << first % kScreenWidth << ", "
                                 << first / kScreenWidth << "): shown " << std::hex << shown[first]
                                 << ", expected " << expected[first];
    }

    // Writes the font's descriptor and page into the directory and runs the demo on it.
    ProcessResult RunFont(const TestFont& font, BmpKind kind, bool writePage = true,
                          const std::string& descriptor = "font.fnt", bool closeWindow = false) {
        TempDir dir;
        dir.Write(descriptor, DescriptorText(font));
        const std::string pageName = std::filesystem::path(descriptor).parent_path() /
                                     (font.pageFile.substr(0, font.pageFile.size() - 4) + ".bmp");
        if (writePage) {
            dir.Write(pageName, PageBmp(font, kind));
        }
        const bool pageExists = font.scaleW >= 1 && font.scaleH >= 1;
        const std::vector<uint32_t> page = LoadedPage(font);
        const std::vector<uint32_t> pageIfLoaded =
            writePage ? page : std::vector<uint32_t>(page.size(), kMask);
        const std::vector<uint32_t> expected =
            ExpectedScreen(font.glyphs, font.size, pageExists ? &pageIfLoaded : nullptr,
                           font.scaleW, font.scaleH, descriptor);
        return RunAndCompare(dir.path(), {descriptor}, expected, closeWindow);
    }
};

TEST_F(DemoWindow, DrawsTheSampleLinesFromPagesOfEveryKind) {
    const TestFont font = MakeTestFont();
    for (BmpKind kind :
         {BmpKind::kRgb24BottomUp, BmpKind::kRgb32TopDown, BmpKind::kPalette8BottomUp}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const ProcessResult result = RunFont(font, kind);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(DemoWindow, LineStepFollowsTheSize) {
    for (int32_t size : {-2, 0, -30, 150, 2147483647}) {
        SCOPED_TRACE(size);
        TestFont font = MakeTestFont();
        font.size = size;
        RunFont(font, BmpKind::kRgb24BottomUp);
    }
}

TEST_F(DemoWindow, GlyphsOutsideThePageAreClampedAndNegativeOffsetsClipped) {
    TestFont font = MakeTestFont();
    font.glyphs['H'].x = 120;        // Reaches 5 columns past the right edge.
    font.glyphs['e'].y = 90;         // Reaches past the bottom.
    font.glyphs['W'].x = -3;         // Starts left of the page.
    font.glyphs['l'].x = 500;        // Lies wholly outside: clamped to the last column.
    font.glyphs['T'].xoffset = -40;  // Drawn partly left of the screen.
    font.glyphs['@'].yoffset = -200;
    RunFont(font, BmpKind::kRgb24BottomUp);
}

TEST_F(DemoWindow, PageSmallerThanTheScaleLeavesTheRestMasked) {
    TestFont font = MakeTestFont();
    font.scaleW = 256;
    font.scaleH = 128;
    font.bmpWidth = 64;
    font.bmpHeight = 48;
    std::vector<uint8_t> cropped;
    const TestFont full = MakeTestFont();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            cropped.push_back(full.bmpIndexes[static_cast<size_t>(y * 128 + x)]);
        }
    }
    font.bmpIndexes = cropped;
    RunFont(font, BmpKind::kRgb24BottomUp);
}

TEST_F(DemoWindow, MissingPageOrNoImageShowsTheBackgroundOnly) {
    const TestFont font = MakeTestFont();
    const ProcessResult missing = RunFont(font, BmpKind::kRgb24BottomUp, false);
    EXPECT_NE(missing.standardError.find("page_0.bmp"), std::string::npos) << missing.standardError;
    EXPECT_EQ(missing.standardOutput, "");

    TestFont flat = MakeTestFont();
    flat.scaleH = 0;
    const ProcessResult noImage = RunFont(flat, BmpKind::kRgb24BottomUp);
    // Drawn on the screen, cleared at once, and kept on standard error.
    EXPECT_NE(noImage.standardError.find("Error: Can not ImageCreate()"), std::string::npos);
    EXPECT_EQ(noImage.standardOutput, "");
}

TEST_F(DemoWindow, DescriptorInAnotherDirectoryFindsItsPage) {
    RunFont(MakeTestFont(), BmpKind::kRgb24BottomUp, true, "fonts/font.fnt");
}

TEST_F(DemoWindow, ClosingTheWindowEndsLikeAKey) {
    RunFont(MakeTestFont(), BmpKind::kRgb24BottomUp, true, "font.fnt", true);
}

TEST_F(DemoWindow, BundledSampleShowsOnlyGlyphsOnTheBackground) {
    const std::filesystem::path sample = std::filesystem::path(GLYPHVIEW_SOURCE_DIR) / "sample";
    BitmapFont font;
    ASSERT_TRUE(ReadDescriptorFile(font, (sample / "bmfont_vegur.fnt").string()));
    std::unique_ptr<Image> page = MakeImage(font.scaleW, font.scaleH);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(DecodeBmpFile((sample / "bmfont_vegur_0.bmp").string(), page.get()));
    const std::vector<uint32_t> expected = ExpectedScreen(
        font.glyphs, font.size, &page->pixels, font.scaleW, font.scaleH, "bmfont_vegur.fnt");
    // Legible: every line drew something, and the picture holds more than the background.
    EXPECT_GT(
        std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return p != kBlue; }),
        5000);
    const ProcessResult result = RunAndCompare(sample, {}, expected);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
}

TEST(DemoWithoutDisplay, FallsBackToTheConsoleAndEndsAtTheEndOfInput) {
    TempDir dir;
    dir.Write("bmfont_vegur.fnt", DescriptorText(MakeTestFont()));
    RunOptions options;
    options.workingDirectory = dir.path();
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.timeoutSeconds = 20;
    const ProcessResult result = RunProcess({GLYPHVIEW_BINARY}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    // No screen, so no image: the line stays on the console. Standard output is no terminal,
    // so no colour or clearing sequences are sent.
    EXPECT_EQ(result.standardOutput, "Error: Can not ImageCreate()\r\n");
}

}  // namespace
