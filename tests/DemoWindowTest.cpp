// The demo in a real window: glyphview runs under Xvfb, the window's pixels are captured and
// compared exactly with a picture worked out here from the font, independently of the program's
// drawing code; then a key (or a close request) must end it with exit status 0.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <stb_image.h>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "DescriptorFormWriter.h"
#include "render/GraphicsScreen.h"
#include "render/Image.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"
#include "RenderPageWriters.h"
#include "XDisplay.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr uint32_t kBlue = 0x2850A0u;
constexpr uint32_t kMask = 0xFF00FFu;

std::unique_ptr<XServer> server;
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
    BmpRecipe fields;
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
    static void SetUpTestSuite() { server = StartSuiteServer(); }
    static void TearDownTestSuite() { StopSuiteServer(server); }
    void SetUp() override {
        if (const std::string missing = WindowTestsMissing(server); !missing.empty()) {
            GTEST_SKIP() << missing;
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
        return FindGlyphviewWindow(X_WINDOW_PROBE, options, timeoutMs);
    }

    static std::vector<uint32_t> Capture(const std::string& window, const RunOptions& options) {
        WindowCapture capture = CaptureWindow(X_WINDOW_PROBE, window, options);
        if (capture.pixels.empty()) {
            lastCaptureProblem = capture.problem;
            return {};
        }
        if (capture.width != kScreenWidth || capture.height != kScreenHeight) {
            lastCaptureProblem =
                "captured " + std::to_string(capture.width) + "x" + std::to_string(capture.height);
            return {};
        }
        return std::move(capture.pixels);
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
    // Drawn on the screen, cleared at once, and kept on standard error, with its cause after it.
    const size_t fixedLine = noImage.standardError.find("Error: Can not ImageCreate()\r\n");
    EXPECT_NE(fixedLine, std::string::npos) << noImage.standardError;
    EXPECT_NE(noImage.standardError.find("glyphview: font.fnt: cannot make the page image: "
                                         "scaleW 128 and scaleH 0 as read; a common line must "
                                         "give both of at least 1 (values above 2147483647 wrap "
                                         "round)\n",
                                         fixedLine),
              std::string::npos)
        << noImage.standardError;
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
    ASSERT_TRUE(LoadBmp((sample / "bmfont_vegur_0.bmp").string(), page.get()));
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

// SDL is loaded when the window is first asked for; when it cannot be, glyphview says which
// library and why, and goes on as without a display, although one is there; the line that says
// why no page image is made repeats the reason after the console is cleared.
// A page too large to decode in series, decoded on a thread meanwhile, is given up without a
// line: the missing page file is never told of, as no page image is made.
TEST_F(DemoWindow, SdlThatCannotBeLoadedFallsBackToTheConsole) {
    for (const int32_t scale : {0, 1024}) {
        SCOPED_TRACE(scale);
        TestFont font = MakeTestFont();
        if (scale != 0) {
            font.scaleW = scale;
            font.scaleH = scale;
        }
        TempDir dir;
        dir.Write("bmfont_vegur.fnt", DescriptorText(font));
        RunOptions options = DisplayOptions(dir.path());
        options.setEnvironment.push_back("GLYPHVIEW_SDL2_LIBRARY=/nonexistent/libSDL2-2.0.so.0");
        const ProcessResult result = RunProcess({GLYPHVIEW_BINARY}, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardOutput, "Error: Can not ImageCreate()\r\n");
        const std::string reason =
            "cannot load /nonexistent/libSDL2-2.0.so.0: /nonexistent/libSDL2-2.0.so.0: cannot "
            "open shared object file: No such file or directory";
        EXPECT_EQ(result.standardError,
                  "glyphview: " + reason +
                      "\nglyphview: bmfont_vegur.fnt: cannot make the page image: no window: " +
                      reason + "\n");
    }
}

// ---- Pages of every format, several pages, packed fonts, negative sizes -------------------

// A page as the program should hold it once loaded: of its scaleW x scaleH pixels the picture
// covers the top-left pictureWidth x pictureHeight, drawn by the rule its file gives.
struct PageModel {
    enum Rule { kMask, kAlpha, kGrey };
    std::vector<uint32_t> pixels;  // pictureWidth x pictureHeight, 0xAARRGGBB.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    Rule rule = kMask;
};

// A font as the demo should draw it: glyphs, size, packing, the number of page lines and the
// pages that load, by id (a font of one page line draws everything from the page under id 0).
struct FontModel {
    std::vector<GlyphInfo> glyphs;
    int32_t size = 0;
    int32_t packed = 0;
    int32_t pageLines = 1;
    int32_t scaleW = 0;
    int32_t scaleH = 0;
    std::map<int32_t, PageModel> pages;
};

// The blend as the rules give it: (s * a + d * (255 - a) + 127) / 255 for red, green and blue.
uint32_t ExpectedBlend(uint32_t color, uint32_t coverage, uint32_t screen) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (color >> shift) & 0xFFu;
        const uint32_t d = (screen >> shift) & 0xFFu;
        result |= (s * coverage + d * (255 - coverage) + 127) / 255 << shift;
    }
    return result;
}

std::array<std::string, 8> DemoLines(const std::string& fileName) {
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
    return {fileName,       "Hello World ! 0123456789",
            line2,          line3,
            line4,          "The quick brown fox jumps over the lazy dog",
            "Push Any Key", ""};
}

// The demo's picture of the font, glyph by glyph over what is already on the screen: the page
// by the glyph's page (fonts of several page lines), the region clamped to the page, nothing
// where the picture does not cover the page, then the page's rule, or white by the byte a packed
// glyph's chnl names.
std::vector<uint32_t> ExpectedScreenOf(const FontModel& font, const std::string& fileName) {
    std::vector<uint32_t> screen(kScreenWidth * kScreenHeight, kBlue);
    const auto wrap = [](int64_t value) {
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    };
    const int64_t magnitude = font.size < 0 ? wrap(-int64_t{font.size}) : font.size;
    const std::array<std::string, 8> lines = DemoLines(fileName);
    for (size_t index = 0; index < lines.size(); ++index) {
        const int32_t top = wrap(10 + static_cast<int64_t>(index) * (magnitude + 2));
        int32_t pen = 10;
        for (unsigned char code : lines[index]) {
            if (code >= font.glyphs.size()) {
                continue;
            }
            const GlyphInfo& glyph = font.glyphs[code];
            const auto found = font.pages.find(font.pageLines <= 1 ? 0 : glyph.page);
            if (found != font.pages.end() && glyph.width >= 1 && glyph.height >= 1) {
                const PageModel& page = found->second;
                const auto clampX = [&](int64_t v) {
                    return std::clamp<int64_t>(v, 0, font.scaleW - 1);
                };
                const auto clampY = [&](int64_t v) {
                    return std::clamp<int64_t>(v, 0, font.scaleH - 1);
                };
                const int64_t left = clampX(glyph.x);
                const int64_t right = clampX(int64_t{glyph.x} + glyph.width - 1);
                const int64_t upper = clampY(glyph.y);
                const int64_t lower = clampY(int64_t{glyph.y} + glyph.height - 1);
                const int64_t screenX = wrap(int64_t{pen} + glyph.xoffset);
                const int64_t screenY = wrap(int64_t{top} + glyph.yoffset);
                const int shift = glyph.chnl == 1   ? 0
                                  : glyph.chnl == 2 ? 8
                                  : glyph.chnl == 4 ? 16
                                  : glyph.chnl == 8 ? 24
                                                    : -1;
                for (int64_t row = upper; row <= lower; ++row) {
                    for (int64_t column = left; column <= right; ++column) {
                        const int64_t x = screenX + (column - left);
                        const int64_t y = screenY + (row - upper);
                        if (column >= page.pictureWidth || row >= page.pictureHeight || x < 0 ||
                            x >= kScreenWidth || y < 0 || y >= kScreenHeight) {
                            continue;
                        }
                        const uint32_t pixel =
                            page.pixels[static_cast<size_t>(row * page.pictureWidth + column)];
                        uint32_t& shown = screen[static_cast<size_t>(y * kScreenWidth + x)];
                        if (font.packed == 1 && shift >= 0) {
                            shown = ExpectedBlend(0xFFFFFF, (pixel >> shift) & 0xFF, shown);
                        } else if (page.rule == PageModel::kAlpha) {
                            shown = ExpectedBlend(pixel & 0xFFFFFF, pixel >> 24, shown);
                        } else if (page.rule == PageModel::kGrey) {
                            shown = ExpectedBlend(0xFFFFFF, pixel & 0xFF, shown);
                        } else if ((pixel & 0xFFFFFF) != kMask) {
                            shown = pixel & 0xFFFFFF;
                        }
                    }
                }
            }
            pen = wrap(int64_t{pen} + glyph.xadvance);
        }
    }
    return screen;
}

// The descriptor of a test font with its glyphs' own page and chnl values, the packing and the
// page lines given.
std::string DescriptorWithPages(const TestFont& font, int32_t packed,
                                const std::vector<std::pair<int32_t, std::string>>& pageLines) {
    std::string text = "info face=\"Test\" size=" + std::to_string(font.size) + "\r\n";
    text += "common lineHeight=24 base=18 scaleW=" + std::to_string(font.scaleW) +
            " scaleH=" + std::to_string(font.scaleH) +
            " pages=" + std::to_string(pageLines.size()) + " packed=" + std::to_string(packed) +
            "\r\n";
    for (const auto& [id, file] : pageLines) {
        text += "page id=" + std::to_string(id) + " file=\"" + file + "\"\r\n";
    }
    for (const GlyphInfo& glyph : font.glyphs) {
        if (glyph.id == 0) {
            continue;
        }
        text += "char id=" + std::to_string(glyph.id) + " x=" + std::to_string(glyph.x) +
                " y=" + std::to_string(glyph.y) + " width=" + std::to_string(glyph.width) +
                " height=" + std::to_string(glyph.height) +
                " xoffset=" + std::to_string(glyph.xoffset) +
                " yoffset=" + std::to_string(glyph.yoffset) +
                " xadvance=" + std::to_string(glyph.xadvance) +
                " page=" + std::to_string(glyph.page) + " chnl=" + std::to_string(glyph.chnl) +
                "\r\n";
    }
    return text;
}

// A picture of the test font's glyph cells: inside each glyph a pattern of colours and of every
// kind of coverage (none, full and partial), outside them colour with coverage 0.
std::vector<uint32_t> GlyphPicture(const TestFont& font, int32_t width, int32_t height,
                                   uint32_t salt) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x00FFFFFFu);
    for (const GlyphInfo& glyph : font.glyphs) {
        for (int32_t row = 0; row < glyph.height; ++row) {
            for (int32_t column = 0; column < glyph.width; ++column) {
                const int32_t x = glyph.x + column;
                const int32_t y = glyph.y + row;
                if (x >= width || y >= height) {
                    continue;
                }
                const uint32_t value =
                    static_cast<uint32_t>(glyph.id * 97 + column * 31 + row * 57) * 2654435761u ^
                    salt;
                const uint32_t kind = (value >> 29) % 4;
                const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : (value >> 8) & 0xFF;
                pixels[static_cast<size_t>(y * width + x)] = alpha << 24 | (value & 0xFFFFFF);
            }
        }
    }
    return pixels;
}

PageModel PageOf(std::vector<uint32_t> pixels, int32_t width, int32_t height,
                 PageModel::Rule rule) {
    return PageModel{std::move(pixels), width, height, rule};
}

FontModel ModelOf(const TestFont& font, int32_t packed, int32_t pageLines) {
    return FontModel{font.glyphs, font.size, packed, pageLines, font.scaleW, font.scaleH, {}};
}

std::string RgbaPng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    PngRecipe picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.colorType = 6;
    for (const uint32_t pixel : pixels) {
        picture.samples.insert(picture.samples.end(), {static_cast<uint16_t>((pixel >> 16) & 0xFF),
                                                       static_cast<uint16_t>((pixel >> 8) & 0xFF),
                                                       static_cast<uint16_t>(pixel & 0xFF),
                                                       static_cast<uint16_t>(pixel >> 24)});
    }
    return MakePng(picture);
}

// Grey pages hold one byte a pixel; as loaded it stands in all three colours, alpha full.
std::vector<uint32_t> AsGrey(const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> grey;
    for (const uint32_t pixel : pixels) {
        grey.push_back(0xFF000000u | (pixel >> 24) * 0x010101u);
    }
    return grey;
}

TEST_F(DemoWindow, DrawsATgaPageByItsAlpha) {
    const TestFont font = MakeTestFont();
    const std::vector<uint32_t> pixels = GlyphPicture(font, 128, 96, 1);
    TgaRecipe tga;
    tga.imageType = 10;
    tga.bits = 32;
    tga.width = 128;
    tga.height = 96;
    tga.topOrigin = true;
    tga.pixels = pixels;
    TempDir dir;
    dir.Write("font.fnt", DescriptorWithPages(font, 0, {{0, "page_0.tga"}}));
    dir.Write("page_0.tga", MakeTga(tga));
    FontModel model = ModelOf(font, 0, 1);
    model.pages[0] = PageOf(pixels, 128, 96, PageModel::kAlpha);
    const ProcessResult result =
        RunAndCompare(dir.path(), {"font.fnt"}, ExpectedScreenOf(model, "font.fnt"));
    EXPECT_EQ(result.standardError, "");
}

// PixiJS ships WebP pages: a lossless one with alpha, looked for by its own name, is drawn as a
// PNG with alpha would be.
TEST_F(DemoWindow, DrawsAWebpPageByItsAlpha) {
    const TestFont font = MakeTestFont();
    const std::vector<uint32_t> pixels = GlyphPicture(font, 128, 96, 3);
    WebpRecipe webp;
    webp.width = 128;
    webp.height = 96;
    webp.pixels = pixels;
    TempDir dir;
    dir.Write("font.fnt", DescriptorWithPages(font, 0, {{0, "page_0.webp"}}));
    dir.Write("page_0.webp", MakeWebp(webp));
    FontModel model = ModelOf(font, 0, 1);
    model.pages[0] = PageOf(pixels, 128, 96, PageModel::kAlpha);
    const ProcessResult result =
        RunAndCompare(dir.path(), {"font.fnt"}, ExpectedScreenOf(model, "font.fnt"));
    EXPECT_EQ(result.standardError, "");
}

// A grey PNG smaller than the scale: glyphs reaching past its right and bottom edges are cut
// where the picture ends.
TEST_F(DemoWindow, DrawsAGreyPageAsWhiteByItsGreyAndNothingPastThePicture) {
    const TestFont font = MakeTestFont();
    const std::vector<uint32_t> pixels = AsGrey(GlyphPicture(font, 101, 83, 2));
    PngRecipe png;
    png.width = 101;
    png.height = 83;
    png.colorType = 0;
    for (const uint32_t pixel : pixels) {
        png.samples.push_back(static_cast<uint16_t>(pixel & 0xFF));
    }
    TempDir dir;
    dir.Write("font.fnt", DescriptorWithPages(font, 0, {{0, "page_0.png"}}));
    dir.Write("page_0.png", MakePng(png));
    FontModel model = ModelOf(font, 0, 1);
    model.pages[0] = PageOf(pixels, 101, 83, PageModel::kGrey);
    const ProcessResult result =
        RunAndCompare(dir.path(), {"font.fnt"}, ExpectedScreenOf(model, "font.fnt"));
    EXPECT_EQ(result.standardError, "");
}

// chnl 1, 2, 4 and 8 take the coverage of white from one byte each; 15 blends by the alpha.
TEST_F(DemoWindow, DrawsAPackedFontFromTheByteEachGlyphNames) {
    TestFont font = MakeTestFont();
    const int32_t channels[] = {1, 2, 4, 8, 15};
    for (GlyphInfo& glyph : font.glyphs) {
        glyph.chnl = channels[static_cast<size_t>(glyph.id) % 5];
    }
    const std::vector<uint32_t> pixels = GlyphPicture(font, 120, 90, 3);
    TempDir dir;
    dir.Write("font.fnt", DescriptorWithPages(font, 1, {{0, "page_0.png"}}));
    dir.Write("page_0.png", RgbaPng(pixels, 120, 90));
    FontModel model = ModelOf(font, 1, 1);
    model.pages[0] = PageOf(pixels, 120, 90, PageModel::kAlpha);
    const ProcessResult result =
        RunAndCompare(dir.path(), {"font.fnt"}, ExpectedScreenOf(model, "font.fnt"));
    EXPECT_EQ(result.standardError, "");
}

// Page 0 a BMP (the mask rule), page 1 an RGBA PNG, page 2 a grey TGA; glyphs on page 3, whose
// file is not there, draw nothing and still advance, and page 5 is missing too: one line each,
// in page id order. A later line for id 1 replaces the earlier. At the scale of the pictures the
// pages are decoded in series; at 512 x 512 on a thread while the window starts, with the same
// picture and lines.
TEST_F(DemoWindow, DrawsEachGlyphOfAFontOfThreePagesFromItsOwnPage) {
    for (const int32_t scale : {0, 512}) {
        SCOPED_TRACE(scale);
        TestFont font = MakeTestFont();
        if (scale != 0) {
            font.scaleW = scale;
            font.scaleH = scale;
        }
        for (GlyphInfo& glyph : font.glyphs) {
            glyph.page = glyph.id % 4;
        }
        const std::vector<uint32_t> rgba = GlyphPicture(font, 128, 96, 4);
        const std::vector<uint32_t> grey = AsGrey(GlyphPicture(font, 128, 96, 5));
        TgaRecipe tga;
        tga.imageType = 11;
        tga.bits = 8;
        tga.width = 128;
        tga.height = 96;
        tga.pixels = grey;
        TempDir dir;
        dir.Write("font.fnt", DescriptorWithPages(font, 0,
                                                  {{0, "page_0.png"},
                                                   {1, "wrong.png"},
                                                   {5, "page_5.png"},
                                                   {2, "page_2.tga"},
                                                   {3, "page_3.png"},
                                                   {1, "page_1.png"}}));
        dir.Write("page_0.bmp", PageBmp(font, BmpKind::kRgb24BottomUp));
        dir.Write("page_1.png", RgbaPng(rgba, 128, 96));
        dir.Write("page_2.tga", MakeTga(tga));
        FontModel model = ModelOf(font, 0, 6);
        model.pages[0] = PageOf(LoadedPage(font), font.scaleW, font.scaleH, PageModel::kMask);
        model.pages[1] = PageOf(rgba, 128, 96, PageModel::kAlpha);
        model.pages[2] = PageOf(grey, 128, 96, PageModel::kGrey);
        const ProcessResult result =
            RunAndCompare(dir.path(), {"font.fnt"}, ExpectedScreenOf(model, "font.fnt"));
        const std::string none = "No such file or directory";
        EXPECT_EQ(result.standardError,
                  "glyphview: font.fnt: cannot load the page image of page 3: page_3.bmp (" + none +
                      "), page_3.png (" + none +
                      ")\nglyphview: font.fnt: cannot load the page image of page 5: page_5.bmp (" +
                      none +
                      "), page_5.png (" + none + ")\n");
    }
}

#if defined(GLYPHBAKE_BINARY)
// A font as bakers ship it: glyphbake's RGBA PNG page, white with the coverage as alpha, read
// here with stb_image, apart from the program's own decoder. The baked size, and the negative
// sizes BMFont writes when it matches the character height.
TEST_F(DemoWindow, DrawsABakedPngFontAtPositiveAndNegativeSizes) {
    const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(dejaVu, R_OK) != 0) {
        GTEST_SKIP() << dejaVu << " is not installed (fonts-dejavu-core)";
    }
    TempDir dir;
    const ProcessResult baked =
        RunProcess({GLYPHBAKE_BINARY, dejaVu, (dir.path() / "baked.fnt").string(), "--size", "16",
                    "--image", "png"});
    ASSERT_EQ(baked.exitStatus, 0) << baked.standardError;
    BitmapFont font;
    ASSERT_TRUE(ReadDescriptorFile(font, (dir.path() / "baked.fnt").string()));
    ASSERT_EQ(font.size, 16);
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* rgba =
        stbi_load((dir.path() / font.pageFile).string().c_str(), &width, &height, &channels, 4);
    ASSERT_NE(rgba, nullptr);
    std::vector<uint32_t> pixels;
    for (int index = 0; index < width * height; ++index) {
        const stbi_uc* pixel = rgba + index * 4;
        pixels.push_back(uint32_t{pixel[3]} << 24 | uint32_t{pixel[0]} << 16 |
                         uint32_t{pixel[1]} << 8 | pixel[2]);
    }
    stbi_image_free(rgba);
    const std::string descriptor = ReadFileBytes(dir.path() / "baked.fnt");
    for (const int32_t size : {16, -16, -2}) {
        SCOPED_TRACE(size);
        std::string text = descriptor;
        const size_t at = text.find(" size=16 ");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 9, " size=" + std::to_string(size) + " ");
        dir.Write("font.fnt", text);
        FontModel model{font.glyphs, size, 0, 1, font.scaleW, font.scaleH, {}};
        model.pages[0] = PageOf(pixels, width, height, PageModel::kAlpha);
        const std::vector<uint32_t> expected = ExpectedScreenOf(model, "font.fnt");
        EXPECT_GT(
            std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return p != kBlue; }),
            2000);
        const ProcessResult result = RunAndCompare(dir.path(), {"font.fnt"}, expected);
        EXPECT_EQ(result.standardError, "");
    }
}
#endif

// Pages decoded on a thread while the window would start (the larger scale, with its page
// file there and one missing) are given up as well: nothing of them is told.
TEST(DemoWithoutDisplay, FallsBackToTheConsoleAndEndsAtTheEndOfInput) {
    for (const int32_t scale : {0, 1024}) {
        SCOPED_TRACE(scale);
        TestFont font = MakeTestFont();
        TempDir dir;
        if (scale != 0) {
            font.scaleW = scale;
            font.scaleH = scale;
            dir.Write("page_0.bmp", PageBmp(font, BmpKind::kRgb24BottomUp));
        }
        dir.Write("bmfont_vegur.fnt", DescriptorText(font) + "page id=1 file=\"none.png\"\r\n");
        RunOptions options;
        options.workingDirectory = dir.path();
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        options.timeoutSeconds = 20;
        const ProcessResult result = RunProcess({GLYPHVIEW_BINARY}, options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        // No screen, so no image: the line stays on the console. Standard output is no
        // terminal, so no colour or clearing sequences are sent.
        EXPECT_EQ(result.standardOutput, "Error: Can not ImageCreate()\r\n");
        EXPECT_EQ(result.standardError.find("page image of"), std::string::npos)
            << result.standardError;
    }
}

// Why no image could be made is said on standard error, in SDL's words for the window: without
// a display, with one that is not there, and with a video driver that does not exist.
TEST(DemoWithoutDisplay, SaysWhyNoWindowCouldBeHad) {
    TempDir dir;
    dir.Write("bmfont_vegur.fnt", DescriptorText(MakeTestFont()));
    const struct {
        const char* name;
        std::vector<std::string> set;
        const char* reasonHolds;
    } cases[] = {
        {"no display", {}, "not available"},
        {"a display that is not there", {"DISPLAY=:99"}, "not available"},
        {"a driver that does not exist", {"SDL_VIDEODRIVER=bogus"}, "bogus"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.set == std::vector<std::string>{"DISPLAY=:99"} &&
            access("/tmp/.X11-unix/X99", F_OK) == 0) {
            continue;  // Something serves display 99 on this machine.
        }
        RunOptions options;
        options.workingDirectory = dir.path();
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        options.setEnvironment = testCase.set;
        options.timeoutSeconds = 20;
        const ProcessResult result = RunProcess({GLYPHVIEW_BINARY}, options);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.standardOutput, "Error: Can not ImageCreate()\r\n");
        const std::string start =
            "glyphview: bmfont_vegur.fnt: cannot make the page image: no "
            "window: ";
        const size_t line = result.standardError.rfind(start);
        ASSERT_NE(line, std::string::npos) << result.standardError;
        const std::string reason = result.standardError.substr(line + start.size());
        EXPECT_TRUE(reason.ends_with("\n")) << reason;
        EXPECT_NE(reason.find(testCase.reasonHolds), std::string::npos) << reason;
    }
}

// On a terminal the console fallback clears the screen before it waits for a key; the cause is
// written after that, so it is still there to read while glyphview waits.
TEST(DemoWithoutDisplay, TheCauseOutlastsTheConsoleClearOnATerminal) {
    TempDir dir;
    dir.Write("bmfont_vegur.fnt", DescriptorText(MakeTestFont()));
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
            !text.starts_with("SDL_VIDEODRIVER=")) {
            environment.push_back(text);
        }
    }
    std::vector<char*> environmentPointers;
    for (std::string& text : environment) {
        environmentPointers.push_back(text.data());
    }
    environmentPointers.push_back(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        const int slave = open(terminal.c_str(), O_RDWR);
        if (slave < 0 || chdir(dir.path().c_str()) != 0) {
            _exit(127);
        }
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        char* const arguments[] = {const_cast<char*>(GLYPHVIEW_BINARY), nullptr};
        execve(GLYPHVIEW_BINARY, arguments, environmentPointers.data());
        _exit(127);
    }
    // Everything the terminal shows, until the cause has come (then a key ends the wait) and
    // glyphview has ended.
    const std::string cause =
        "glyphview: bmfont_vegur.fnt: cannot make the page image: no window: ";
    std::string shown;
    bool keySent = false;
    for (int round = 0; round < 400; ++round) {
        pollfd ready = {master, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) {
                break;  // The last holder of the terminal is gone.
            }
            shown.append(buffer, static_cast<size_t>(got));
        }
        if (!keySent && (shown.find(cause) != std::string::npos || round == 200)) {
            keySent = write(master, "k", 1) == 1;
        }
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const size_t clear = shown.rfind("\x1b[2J\x1b[H");
    ASSERT_NE(clear, std::string::npos) << shown;
    EXPECT_NE(shown.find(cause, clear), std::string::npos)
        << "after the clear: " << shown.substr(clear);
}

// ---- The XML and binary forms -----------------------------------------------------------

// The test font's descriptor in the XML or the binary form, made from its text form.
std::string DescriptorIn(const TestFont& font, DescriptorForm form) {
    BitmapFont record;
    ReadDescriptorText(record, DescriptorText(font));
    if (form == DescriptorForm::kXml) {
        return XmlDescriptorOf(record);
    }
    // The binary form has fixed padding and spacing fields, which the text leaves out.
    record.padding = "0,0,0,0";
    record.spacing = "0,0";
    std::string bytes;
    EXPECT_TRUE(BinaryDescriptorOf(record, bytes));
    return bytes;
}

const char* FormName(DescriptorForm form) {
    return form == DescriptorForm::kXml ? "XML" : "binary";
}

class DemoWindowForms : public DemoWindow {
protected:
    // Runs the demo on the descriptor bytes in place of the font's text, with its page, and
    // compares the window with the picture of glyphs (the font's unless given); a broken
    // descriptor ends with exit status 1 after the key.
    // Runs the font's XML and binary forms cut short within its char records.
    void ExpectBrokenFileShownAndEndingWithOne(const TestFont& font);

    ProcessResult RunDescriptor(const TestFont& font, const std::string& descriptorBytes,
                                const std::string& descriptor = "font.fnt",
                                const std::vector<GlyphInfo>* glyphs = nullptr,
                                int exitStatus = 0) {
        TempDir dir;
        dir.Write(descriptor, descriptorBytes);
        const std::string pageName = std::filesystem::path(descriptor).parent_path() /
                                     (font.pageFile.substr(0, font.pageFile.size() - 4) + ".bmp");
        dir.Write(pageName, PageBmp(font, BmpKind::kRgb24BottomUp));
        const std::vector<uint32_t> page = LoadedPage(font);
        const std::vector<uint32_t> expected =
            ExpectedScreen(glyphs != nullptr ? *glyphs : font.glyphs, font.size, &page, font.scaleW,
                           font.scaleH, descriptor);
        if (exitStatus == 0) {
            return RunAndCompare(dir.path(), {descriptor}, expected);
        }
        // As RunAndCompare does, for a run that must end with another status.
        const RunOptions options = DisplayOptions(dir.path());
        EXPECT_EQ(RunProcess({X_WINDOW_PROBE, "absent", "glyphview", "5000"}, options).exitStatus,
                  0);
        BackgroundProcess process = StartProcess({GLYPHVIEW_BINARY, descriptor}, options);
        std::string window = FindWindow(options, 10000);
        EXPECT_FALSE(window.empty()) << "no glyphview window appeared";
        if (!window.empty()) {
            std::vector<uint32_t> shown;
            for (int attempt = 0; attempt < 100 && shown != expected; ++attempt) {
                shown = Capture(window, options);
                if (shown.empty()) {
                    window = FindWindow(options, 1000);
                }
                usleep(50000);
            }
            ExpectSamePicture(shown, expected);
            RunProcess(
                {"/usr/bin/xdotool", "mousemove", "--window", window, "5", "5", "key", "space"},
                options);
        }
        ProcessResult result = WaitProcess(process, 10);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, exitStatus) << result.standardError;
        return result;
    }
};

TEST_F(DemoWindowForms, DrawsTheSampleLinesFromXmlAndBinaryFonts) {
    const TestFont font = MakeTestFont();
    for (const DescriptorForm form : {DescriptorForm::kXml, DescriptorForm::kBinary}) {
        SCOPED_TRACE(FormName(form));
        const ProcessResult result = RunDescriptor(font, DescriptorIn(font, form));
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
    }
}

TEST_F(DemoWindowForms, LineStepFollowsTheSizeInEveryForm) {
    // The binary form holds the size in 16 signed bits.
    const struct {
        DescriptorForm form;
        int32_t size;
    } cases[] = {{DescriptorForm::kXml, -2},         {DescriptorForm::kXml, 150},
                 {DescriptorForm::kXml, 2147483647}, {DescriptorForm::kBinary, -30},
                 {DescriptorForm::kBinary, 0},       {DescriptorForm::kBinary, 32767}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(FormName(testCase.form)) + " " + std::to_string(testCase.size));
        TestFont font = MakeTestFont();
        font.size = testCase.size;
        RunDescriptor(font, DescriptorIn(font, testCase.form));
    }
}

TEST_F(DemoWindowForms, GlyphsOutsideThePageAreClampedInEveryForm) {
    TestFont font = MakeTestFont();
    font.glyphs['H'].x = 120;
    font.glyphs['e'].y = 90;
    font.glyphs['l'].x = 500;
    font.glyphs['T'].xoffset = -40;
    font.glyphs['@'].yoffset = -200;
    for (const DescriptorForm form : {DescriptorForm::kXml, DescriptorForm::kBinary}) {
        SCOPED_TRACE(FormName(form));
        RunDescriptor(font, DescriptorIn(font, form));
    }
    font.glyphs['W'].x = -3;  // Only XML holds a negative position.
    RunDescriptor(font, DescriptorIn(font, DescriptorForm::kXml));
}

TEST_F(DemoWindowForms, DescriptorInAnotherDirectoryFindsItsPageInEveryForm) {
    const TestFont font = MakeTestFont();
    for (const DescriptorForm form : {DescriptorForm::kXml, DescriptorForm::kBinary}) {
        SCOPED_TRACE(FormName(form));
        RunDescriptor(font, DescriptorIn(font, form), "fonts/font.xml");
    }
}

// A broken file shows what was read before the fault, then ends with 1 after the key.
// The fault's line comes first, as ever, also where the page is decoded on a thread while the
// window starts (the larger scale).
TEST_F(DemoWindowForms, BrokenFilesShowWhatWasReadAndEndWithOne) {
    for (const int32_t scale : {0, 512}) {
        SCOPED_TRACE(scale);
        TestFont font = MakeTestFont();
        if (scale != 0) {
            font.scaleW = scale;
            font.scaleH = scale;
        }
        ExpectBrokenFileShownAndEndingWithOne(font);
    }
}

void DemoWindowForms::ExpectBrokenFileShownAndEndingWithOne(const TestFont& font) {
    // Glyphs up to 'M' are whole before either cut.
    std::vector<GlyphInfo> before(font.glyphs.begin(), font.glyphs.begin() + 'N');
    const std::string xml = DescriptorIn(font, DescriptorForm::kXml);
    const std::string binary = DescriptorIn(font, DescriptorForm::kBinary);
    const size_t xmlCut = xml.find("<char id=\"78\"") + 20;
    // Binary char records are 20 bytes from the chars block on, ids 32 to 126 in order.
    const size_t charsHeader = binary.find(std::string("\x04\x6c\x07\0\0", 5));
    ASSERT_NE(charsHeader, std::string::npos) << "no chars block of 95 records";
    const size_t charsStart = charsHeader + 5;
    const size_t binaryCut = charsStart + 20 * ('N' - 32) + 7;
    std::string cutBinary = binary.substr(0, binaryCut);
    const struct {
        const char* what;
        std::string bytes;
        std::string errorStart;
    } cases[] = {
        {"XML", xml.substr(0, xmlCut), "glyphview: font.fnt:"},
        {"binary", cutBinary, "glyphview: font.fnt: byte "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const ProcessResult result = RunDescriptor(font, testCase.bytes, "font.fnt", &before, 1);
        EXPECT_EQ(result.standardError.rfind(testCase.errorStart, 0), 0u) << result.standardError;
    }
}

}  // namespace
