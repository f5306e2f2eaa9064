#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "render/GraphicsScreen.h"
#include "ProcessRunner.h"
#include "RenderBmpWriter.h"
#include "render/TextFont.h"

namespace {

// Opens the 640x480 screen on SDL's dummy driver, which needs no display.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
            GTEST_SKIP() << "SDL's dummy video driver is not available";
        }
    }
    void TearDown() override { CloseScreen(); }

    static uint32_t Pixel(int32_t x, int32_t y) { return ScreenPixels()[y * ScreenWidth() + x]; }

    // Checks the text cell at (x, y) against the built-in font.
    static void ExpectCell(int32_t x, int32_t y, char code, uint32_t foreground,
                           uint32_t background) {
        for (int32_t row = 0; row < kTextCellHeight; ++row) {
            for (int32_t column = 0; column < kTextCellWidth; ++column) {
                const bool set = TextGlyphPixel(static_cast<unsigned char>(code), column, row - 1);
                ASSERT_EQ(Pixel(x + column, y + row), set ? foreground : background)
                    << "'" << code << "' at cell pixel (" << column << ", " << row << ")";
            }
        }
    }
};

// The screen keeps why it is not open: what the last OpenScreen was refused for, or that the
// screen was closed; nothing while it is open.
TEST(ScreenClosed, SaysWhyNoScreenIsOpen) {
    ASSERT_FALSE(ScreenIsOpen());
    EXPECT_FALSE(ScreenFailure().empty());
    EXPECT_FALSE(OpenScreen(20000, 480, 32, 1, 0, 0));
    EXPECT_EQ(ScreenFailure(),
              "no screen is offered for width 20000, height 480, depth 32 and pages 1");
    EXPECT_FALSE(OpenScreen(640, 480, 16, 0, 0, 0));
    EXPECT_EQ(ScreenFailure(),
              "no screen is offered for width 640, height 480, depth 16 and pages 0");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
        GTEST_SKIP() << "SDL's dummy video driver is not available: " << ScreenFailure();
    }
    EXPECT_EQ(ScreenFailure(), "");
    CloseScreen();
    EXPECT_EQ(ScreenFailure(), "the screen was closed");
}

// The input method gets an empty compose table, whatever the environment gave, before the
// window system starts: by PrepareScreen, and by OpenScreen where nothing came before it.
TEST(ScreenClosed, TheInputMethodGetsNoComposeTable) {
    for (const char* given : {static_cast<const char*>(nullptr), "/usr/share/X11/compose"}) {
        SCOPED_TRACE(given != nullptr ? given : "unset");
        for (const bool opened : {false, true}) {
            if (given != nullptr) {
                setenv("XCOMPOSEFILE", given, 1);
            } else {
                unsetenv("XCOMPOSEFILE");
            }
            if (opened) {
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                OpenScreen(640, 480, 32, 1, 0, 0);
                CloseScreen();
            } else {
                PrepareScreen();
            }
            const char* const table = std::getenv("XCOMPOSEFILE");
            ASSERT_NE(table, nullptr);
            EXPECT_STREQ(table, "/dev/null");
        }
    }
}

TEST(ScreenClosed, NothingIsMadeOrDrawnWithoutAScreen) {
    ASSERT_FALSE(ScreenIsOpen());
    EXPECT_EQ(CreateImage(4, 4), nullptr);
    EXPECT_EQ(ScreenPixels(), nullptr);
    EXPECT_EQ(ScreenWidth(), 0);
    Image image;
    image.width = 1;
    image.height = 1;
    image.pixels = {0xFF123456u};
    BlitRegion(0.0f, 0.0f, &image, 0, 0, 0, 0);  // Must not touch anything.
    PresentScreen();
    // Sizes and depths the screen does not offer are refused before any window is tried.
    EXPECT_FALSE(OpenScreen(0, 480, 32, 1, 0, 0));
    EXPECT_FALSE(OpenScreen(640, -1, 32, 1, 0, 0));
    EXPECT_FALSE(OpenScreen(640, 480, 16, 1, 0, 0));
    EXPECT_FALSE(OpenScreen(640, 480, 32, 0, 0, 0));
    EXPECT_FALSE(ScreenIsOpen());
}

TEST_F(ScreenTest, OpensBlackAndHandsOutMaskColouredImages) {
    ASSERT_TRUE(ScreenIsOpen());
    ASSERT_EQ(ScreenWidth(), 640);
    ASSERT_EQ(ScreenHeight(), 480);
    EXPECT_EQ(std::vector<uint32_t>(ScreenPixels(), ScreenPixels() + 640 * 480),
              std::vector<uint32_t>(640 * 480, 0xFF000000u));

    Image* image = CreateImage(3, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels, std::vector<uint32_t>(6, 0xFFFF00FFu));
    EXPECT_EQ(CreateImage(0, 2), nullptr);
    EXPECT_EQ(CreateImage(16385, 16384), nullptr);
    DestroyImage(image);
    DestroyImage(image);  // A handle already freed is ignored.
    DestroyImage(nullptr);
}

TEST_F(ScreenTest, ClearScreenFillsWithTheBackground) {
    SetColors(0xFF112233u, 0x00445566u);
    ClearScreen();
    EXPECT_EQ(std::vector<uint32_t>(ScreenPixels(), ScreenPixels() + 640 * 480),
              std::vector<uint32_t>(640 * 480, 0x00445566u));
}

// PrintLine draws at the text cursor, one row lower per line, and copies each line to standard
// error; standard output gets nothing while the screen is open.
TEST_F(ScreenTest, PrintLineDrawsRowsAndCopiesToStandardError) {
    const uint32_t foreground = 0xFFFFFF00u;
    const uint32_t background = 0xFF000080u;
    SetColors(foreground, background);
    ClearScreen();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PrintLine("Hi");
    PrintLine("g~");
    FlushConsole();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Hi\r\ng~\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ExpectCell(0, 0, 'H', foreground, background);
    ExpectCell(kTextCellWidth, 0, 'i', foreground, background);
    ExpectCell(0, kTextCellHeight, 'g', foreground, background);
    ExpectCell(kTextCellWidth, kTextCellHeight, '~', foreground, background);
    EXPECT_EQ(Pixel(2 * kTextCellWidth, 0), background);

    // Clearing puts the cursor back at the top.
    ClearScreen();
    testing::internal::CaptureStderr();
    PrintLine("x");
    testing::internal::GetCapturedStderr();
    ExpectCell(0, 0, 'x', foreground, background);
    EXPECT_EQ(Pixel(0, kTextCellHeight + 5), background);
}

// When the cursor reaches the bottom the picture moves up and the new line takes the last row.
TEST_F(ScreenTest, PrintLineScrollsAtTheBottom) {
    ClearScreen();
    const int32_t rowsOnScreen = 480 / kTextCellHeight;
    testing::internal::CaptureStderr();
    for (int32_t line = 0; line < rowsOnScreen + 3; ++line) {
        PrintLine(std::string(1, static_cast<char>('A' + line % 26)));
    }
    testing::internal::GetCapturedStderr();
    const int32_t lastRow = 480 - kTextCellHeight;
    const char last = static_cast<char>('A' + (rowsOnScreen + 2) % 26);
    const char before = static_cast<char>('A' + (rowsOnScreen + 1) % 26);
    ExpectCell(0, lastRow, last, 0xFFFFFFFFu, 0xFF000000u);
    ExpectCell(0, lastRow - kTextCellHeight, before, 0xFFFFFFFFu, 0xFF000000u);
}

TEST_F(ScreenTest, BlitRegionRoundsHalvesAwayFromZero) {
    ClearScreen();
    Image* image = CreateImage(2, 1);
    ASSERT_NE(image, nullptr);
    image->pixels = {0xFF123456u, 0xFFFF00FFu};
    BlitRegion(9.5f, 2.5f, image, 0, 0, 1, 0);
    EXPECT_EQ(Pixel(10, 3), 0x00123456u);
    EXPECT_EQ(Pixel(11, 3), 0xFF000000u);  // The mask colour leaves the screen as it was.
    EXPECT_EQ(Pixel(9, 2), 0xFF000000u);
    BlitRegion(-0.5f, 4.49f, image, 0, 0, 0, 0);  // Lands at (-1, 4): off the screen.
    EXPECT_EQ(Pixel(0, 4), 0xFF000000u);
    BlitRegion(std::nanf(""), 0.0f, image, 0, 0, 0, 0);
    BlitRegion(0.0f, INFINITY, image, 0, 0, 0, 0);
    BlitRegion(0.0f, 0.0f, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    DestroyImage(image);
}

TEST_F(ScreenTest, LoadBmpFillsAnImageFromAFile) {
    TempDir directory;
    BmpRecipe fields;
    fields.width = 2;
    fields.height = 1;
    fields.rows = {{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}};
    const std::string path = directory.Write("two.bmp", MakeBmp(fields)).string();
    Image* image = CreateImage(3, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(LoadBmp(path, image));
    EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFF112233u, 0xFF445566u, 0xFFFF00FFu}));
    EXPECT_FALSE(LoadBmp(path + ".missing", image));
    EXPECT_FALSE(LoadBmp(path, nullptr));
    DestroyImage(image);
}

TEST_F(ScreenTest, CloseScreenRestoresConsoleOutput) {
    CloseScreen();
    EXPECT_FALSE(ScreenIsOpen());
    EXPECT_EQ(ScreenPixels(), nullptr);
    testing::internal::CaptureStdout();
    PrintLine("back");
    FlushConsole();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "back\r\n");
}

// Without any display the console stands in: with standard input closed or a pipe the wait
// returns, nothing but the lines reach a non-terminal standard output, and the exit status is 0.
// This holds however SDL is pointed at the missing desktop: left to choose a driver itself it
// must not settle for a windowless one, where no key could ever arrive.
TEST(ScreenFallback, ConsoleRunEndsWithoutAKeyboardOrEscapes) {
    struct DriverCase {
        const char* name;
        std::vector<std::string> set;
        std::vector<std::string> unset;
    };
    const std::vector<DriverCase> drivers = {
        {"x11 asked for", {"SDL_VIDEODRIVER=x11"}, {}},
        {"driver left to SDL", {}, {"SDL_VIDEODRIVER"}},
        {"driver set empty", {"SDL_VIDEODRIVER="}, {}},
    };
    for (const DriverCase& driver : drivers) {
        for (const char* input : {"", "xy"}) {
            SCOPED_TRACE(std::string(driver.name) +
                         (input[0] == '\0' ? ", stdin /dev/null" : ", stdin xy"));
            RunOptions options;
            options.unsetEnvironment = driver.unset;
            options.unsetEnvironment.insert(options.unsetEnvironment.end(),
                                            {"DISPLAY", "WAYLAND_DISPLAY"});
            options.setEnvironment = driver.set;
            options.timeoutSeconds = 20;
            if (input[0] != '\0') {
                options.standardInput = input;
            }
            const ProcessResult result = RunProcess({RENDER_SCREEN_PROBE, "console"}, options);
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.standardOutput, "no screen\r\ncleared\r\nkey\r\n");
        }
    }
}

// EndProgram closes an open screen; lines printed on it went to standard error, not output.
TEST(ScreenFallback, EndProgramClosesTheScreen) {
    RunOptions options;
    options.setEnvironment = {"SDL_VIDEODRIVER=dummy"};
    options.timeoutSeconds = 20;
    const ProcessResult result = RunProcess({RENDER_SCREEN_PROBE, "screen"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.standardError, "open\r\n");
    EXPECT_EQ(result.standardOutput, "screen closed\n");
}

}  // namespace
