// One drawing for the file and the window: the demo screen that --render writes is the fixed
// form's window under Xvfb, pixel for pixel, for pages of every kind; and --show's window is the
// picture --render writes, cut at 2048 x 2048.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "RenderBmpWriter.h"
#include "RenderPageWriters.h"
#include "XDisplay.h"

namespace {

// The demo screen's background without its alpha byte, as ReadRgb and the window captures give it.
// DrawnPixels counts whatever differs from it.
constexpr uint32_t kBlue = 0x2850A0u;

// A picture as a window capture gives it: 0x00RRGGBB.
struct RgbPicture {
    // Pixels run row by row from the top, width * height of them. A default one is empty, and
    // Shown returns that when no window appears.
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

RgbPicture ReadRgb(const std::string& bytes) {
    PngPixels file = ReadPngPixels(bytes);
    // A capture has zero in the top byte, so the alpha is dropped: 0xFF2850A0 from the file
    // becomes 0x002850A0 and can equal the captured pixel.
    for (uint32_t& pixel : file.pixels) {
        pixel &= 0x00FFFFFFu;
    }
    return RgbPicture{file.width, file.height, std::move(file.pixels)};
}

// The kinds of font whose demo screen is compared.
enum class FontKind { kBmp, kRgbaPng, kTga, kGreyPng, kPacked, kThreePages, kMsdf };

// Printable ASCII in cells of 8 x 13 on pages of 128 x 96, with small offsets either way.
std::string CharLines(int32_t pageCount) {
    // The count must be at least 1, as it divides the code to choose a page. For 'A', code 65, the
    // cell is 33: x = 1 * 8 = 8, y = 2 * 13 = 26, width 5, height 12, xoffset 1, yoffset 0 and
    // xadvance 8. Widths reach 7 and heights 12, so a glyph stays inside its cell, and the last
    // row ends well above 96.
    std::string lines;
    for (int code = 33; code <= 126; ++code) {
        const int cell = code - 32;
        lines +=
            "char id=" + std::to_string(code) + " x=" + std::to_string(cell % 16 * 8) +
            " y=" + std::to_string(cell / 16 * 13) + " width=" + std::to_string(4 + code % 4) +
            " height=" + std::to_string(7 + code % 6) + " xoffset=" + std::to_string(code % 3 - 1) +
            " yoffset=" + std::to_string(code % 5) + " xadvance=" + std::to_string(6 + code % 3) +
            " page=" + std::to_string(code % pageCount) +
            " chnl=" + std::to_string(pageCount == 1 ? 1 << (code % 4) : 15) + "\n";
    }
    // The space has an advance but no rectangle, so it moves the pen and draws nothing.
    return lines + "char id=32 xadvance=5\n";
}

// A page picture: a pattern of colours and coverages; the distance-field page holds, in each
// cell, three channels of a ring's distance cut differently.
std::vector<uint32_t> PagePixels(FontKind kind, uint32_t salt) {
    // The result depends on the arguments alone, so a failing comparison can be repeated exactly.
    std::vector<uint32_t> pixels(128 * 96);
    for (int32_t y = 0; y < 96; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            uint32_t& pixel = pixels[static_cast<size_t>(y * 128 + x)];
            if (kind == FontKind::kMsdf) {
                // The ring is centred in the 8 x 13 cell that CharLines uses, at radius 2.5, and
                // the distance is positive up to 2.2 from that radius. Changing the cell size in
                // one place requires the same change in the other.
                const double cx = x % 8 - 3.5;
                const double cy = y % 13 - 5.5;
                const double ring = 2.2 - std::abs(std::hypot(cx, cy) - 2.5);
                // Distance 0 maps to 128 and one pixel to 64 steps, so 256 steps span 4 pixels,
                // the distanceRange that WriteFont declares. The clamp comes before the cast
                // because a negative double has no defined unsigned value, and one above 255 would
                // spill into the next channel.
                const auto field = [](double distance) {
                    return static_cast<uint32_t>(std::clamp(128 + distance * 64, 0.0, 255.0));
                };
                // Red and green are cut by slanted lines and blue is a thinner ring, so the
                // channels differ. At cx 2.5 and cy -0.5 the ring is about 2.15, which gives red
                // 176, green 217 and blue 246.
                pixel = 0xFF000000u | field(std::min(ring, 1.5 - cx * 0.3)) << 16 |
                        field(std::min(ring, 1.5 + cy * 0.2)) << 8 | field(ring - 0.3);
                continue;
            }
            // The product wraps modulo 2^32, which is well defined for unsigned numbers, and
            // spreads neighbouring positions over all the bits.
            const uint32_t value = static_cast<uint32_t>(x * 97 + y * 57) * 2654435761u ^ salt;
            // The top three bits choose the coverage: 0 and 4 give a clear pixel, 1 and 5 an
            // opaque one, and the rest take the top byte itself, which is then 0x40 to 0x7F or
            // 0xC0 to 0xFF.
            const uint32_t alpha = (value >> 29) % 4 == 0   ? 0
                                   : (value >> 29) % 4 == 1 ? 255
                                                            : value >> 24;
            // Where the top five bits are a multiple of 5 the pixel is opaque magenta instead, in
            // 7 of the 32 possible values.
            pixel = (value >> 27) % 5 == 0 ? 0xFFFF00FFu : alpha << 24 | (value & 0xFFFFFF);
        }
    }
    return pixels;
}

// The colour type is PNG's own: 0 is grey with one sample a pixel, 2 is RGB with three and 6 is
// RGBA with four. The number of samples pushed must match it, or the rows would be out of step.
std::string RgbaPng(const std::vector<uint32_t>& pixels, int colorType) {
    PngRecipe png;
    png.width = 128;
    png.height = 96;
    png.colorType = colorType;
    for (const uint32_t pixel : pixels) {
        const uint16_t red = (pixel >> 16) & 0xFF;
        const uint16_t green = (pixel >> 8) & 0xFF;
        const uint16_t blue = pixel & 0xFF;
        if (colorType == 0) {
            // The grey page takes its shade from the alpha byte and ignores the colours.
            png.samples.push_back(pixel >> 24);
        } else {
            png.samples.insert(png.samples.end(), {red, green, blue});
            if (colorType == 6) {
                png.samples.push_back(static_cast<uint16_t>(pixel >> 24));
            }
        }
    }
    return MakePng(png);
}

std::string Bmp(const std::vector<uint32_t>& pixels) {
    BmpRecipe bmp;
    bmp.width = 128;
    bmp.height = 96;
    // BMP stores the bottom row first, so the rows are added from 95 down to 0. Each pixel is
    // written blue, green, red and loses its alpha. A row is 128 * 3 = 384 bytes, a multiple of 4,
    // so no padding is needed.
    for (int32_t stored = 95; stored >= 0; --stored) {
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < 128; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(stored * 128 + x)];
            row.insert(row.end(), {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                                   static_cast<uint8_t>(pixel >> 16)});
        }
        bmp.rows.push_back(row);
    }
    return MakeBmp(bmp);
}

std::string Tga(const std::vector<uint32_t>& pixels) {
    TgaRecipe tga;
    // Image type 10 is run-length encoded true colour, and 32 bits a pixel keep the alpha.
    tga.imageType = 10;
    tga.bits = 32;
    tga.width = 128;
    tga.height = 96;
    tga.pixels = pixels;
    return MakeTga(tga);
}

// Writes the font of the kind into the directory as font.fnt and its pages.
void WriteFont(const TempDir& dir, FontKind kind) {
    std::string head =
        "info face=\"Test\" size=16\ncommon lineHeight=20 base=15 scaleW=128 "
        "scaleH=96 packed=" +
        std::string(kind == FontKind::kPacked ? "1" : "0") + "\n";
    int32_t pageCount = kind == FontKind::kPacked ? 1 : 0;
    switch (kind) {
        case FontKind::kBmp:
            // The descriptor says page.png while the file is page.bmp, so this kind covers a page
            // found under the .bmp name. The first of the three pages below is set up in the same
            // way.
            head += "page id=0 file=\"page.png\"\n";
            dir.Write("page.bmp", Bmp(PagePixels(kind, 1)));
            break;
        case FontKind::kRgbaPng:
        // These two kinds share one page and differ in the packed flag of the common line, so the
        // same pixels are drawn both as colours and as packed channels.
        case FontKind::kPacked:
            head += "page id=0 file=\"page.png\"\n";
            dir.Write("page.png", RgbaPng(PagePixels(kind, 2), 6));
            break;
        case FontKind::kTga:
            head += "page id=0 file=\"page.tga\"\n";
            dir.Write("page.tga", Tga(PagePixels(kind, 3)));
            break;
        case FontKind::kGreyPng:
            head += "page id=0 file=\"page.png\"\n";
            dir.Write("page.png", RgbaPng(PagePixels(kind, 4), 0));
            break;
        case FontKind::kThreePages:
            head +=
                "page id=0 file=\"p0.png\"\npage id=1 file=\"p1.png\"\npage id=2 file=\"p2.tga\"\n";
            dir.Write("p0.bmp", Bmp(PagePixels(kind, 5)));
            dir.Write("p1.png", RgbaPng(PagePixels(kind, 6), 6));
            dir.Write("p2.tga", Tga(PagePixels(kind, 7)));
            pageCount = 3;
            break;
        case FontKind::kMsdf:
            // The range of 4 must agree with the 64 steps a pixel in PagePixels. The page is
            // written as RGB, since the three channels carry the distances and no alpha is needed.
            head += "distanceField fieldType=msdf distanceRange=4\npage id=0 file=\"page.png\"\n";
            dir.Write("page.png", RgbaPng(PagePixels(kind, 8), 2));
            break;
    }
    // Most kinds leave the count at 0, and the max turns it into the 1 that CharLines needs to
    // divide by.
    dir.Write("font.fnt", head + CharLines(std::max(pageCount, 1)));
}

// One X server serves the whole suite: it is started before the first test and stopped after the
// last, as starting one for each test would be slow.
std::unique_ptr<XServer> server;

class PictureWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Room for --show's largest window.
        server = StartSuiteServer("2100x2100x24");
    }
    static void TearDownTestSuite() { StopSuiteServer(server); }
    void SetUp() override {
        // Skipping in SetUp keeps the test's body from running, which matters because Options
        // dereferences the server.
        if (const std::string missing = WindowTestsMissing(server); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }

    RunOptions Options(const TempDir& dir) const {
        // The display, the x11 driver and the missing Wayland variable together send the window to
        // the suite's own server and not to a desktop. Leak checking is off because, in a
        // sanitized build, a leak report would change the exit status that the tests compare with
        // 0.
        RunOptions options;
        options.workingDirectory = dir.path();
        options.setEnvironment = {"DISPLAY=" + server->display(), "SDL_VIDEODRIVER=x11",
                                  "ASAN_OPTIONS=detect_leaks=0"};
        options.unsetEnvironment = {"WAYLAND_DISPLAY"};
        options.timeoutSeconds = 30;
        return options;
    }

    // Writes the picture with --render and returns it, opaque.
    RgbPicture Render(const TempDir& dir, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {GLYPHVIEW_BINARY, "--render"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The output name is the same each time, so --force lets a second call in one folder
        // replace the first file. The earlier picture has been read into memory by then.
        argv.insert(argv.end(), {"out.png", "--force"});
        const ProcessResult result = RunProcess(argv, Options(dir));
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(result.standardError, "");
        return ReadRgb(ReadFileBytes(dir.path() / "out.png"));
    }

    // Runs glyphview with the arguments, captures its window once it shows the expected
    // picture (or after a while), ends it with a key and returns what was shown.
    RgbPicture Shown(const TempDir& dir, const std::vector<std::string>& arguments,
                     const RgbPicture& expected) {
        const RunOptions options = Options(dir);
        // The window is looked up by name, so one left from an earlier run could be captured in
        // place of the new one. The probe waits for it to be gone first.
        EXPECT_EQ(RunProcess({X_WINDOW_PROBE, "absent", "glyphview", "5000"}, options).exitStatus,
                  0)
            << "an earlier glyphview window stayed";
        std::vector<std::string> argv = {GLYPHVIEW_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        BackgroundProcess process = StartProcess(argv, options);
        std::string window = FindGlyphviewWindow(X_WINDOW_PROBE, options, 10000);
        EXPECT_FALSE(window.empty()) << "no glyphview window appeared";
        RgbPicture shown;
        if (!window.empty()) {
            // The window can exist before its picture is drawn, so captures are repeated until one
            // matches, up to 100 times with 50 ms between them. If none does, the last one is
            // returned and ExpectSamePicture reports where it differs.
            for (int attempt = 0; attempt < 100; ++attempt) {
                WindowCapture capture = CaptureWindow(X_WINDOW_PROBE, window, options);
                shown = RgbPicture{capture.width, capture.height, std::move(capture.pixels)};
                if (shown.width == expected.width && shown.pixels == expected.pixels) {
                    break;
                }
                // An empty capture can mean that the window found earlier is no longer there, so
                // it is looked up again.
                if (shown.pixels.empty()) {
                    window = FindGlyphviewWindow(X_WINDOW_PROBE, options, 1000);
                }
                usleep(50000);
            }
            // The pointer goes inside the window first: when X's focus follows the pointer, the
            // key reaches the window under it. The program is expected to end by itself after the
            // key, with status 0.
            RunProcess(
                {"/usr/bin/xdotool", "mousemove", "--window", window, "5", "5", "key", "space"},
                options);
        }
        const ProcessResult result = WaitProcess(process, 10);
        EXPECT_FALSE(result.timedOut) << "glyphview did not end after the key";
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        return shown;
    }

    static void ExpectSamePicture(const RgbPicture& shown, const RgbPicture& expected) {
        // The sizes are asserted first, since the loop uses one index for both pictures.
        ASSERT_EQ(shown.width, expected.width);
        ASSERT_EQ(shown.height, expected.height);
        ASSERT_EQ(shown.pixels.size(), expected.pixels.size());
        size_t differing = 0;
        size_t first = 0;
        for (size_t index = 0; index < shown.pixels.size(); ++index) {
            // The count goes up just for pixels that differ, as && stops before it otherwise, and
            // the position is kept for the first of them.
            if (shown.pixels[index] != expected.pixels[index] && differing++ == 0) {
                first = index;
            }
        }
        // The text after << is evaluated only on failure, so an empty picture leads to no division
        // by zero or read at index 0. At width 640, index 1290 is reported as (10, 2).
        EXPECT_EQ(differing, 0u) << "first at (" << first % static_cast<size_t>(shown.width) << ", "
                                 << first / static_cast<size_t>(shown.width) << "): shown "
                                 << std::hex << shown.pixels[first] << ", written "
                                 << expected.pixels[first];
    }
};

// Used as a lower bound on what was drawn: two empty blue screens would also be equal, and the
// comparison alone would not notice.
size_t DrawnPixels(const RgbPicture& picture) {
    return static_cast<size_t>(std::count_if(picture.pixels.begin(), picture.pixels.end(),
                                             [](uint32_t pixel) { return pixel != kBlue; }));
}

TEST_F(PictureWindow, TheDemoPngIsTheWindowOfEveryKindOfFont) {
    const struct {
        const char* name;
        FontKind kind;
    } kinds[] = {
        {"BMP", FontKind::kBmp},       {"RGBA PNG", FontKind::kRgbaPng},
        {"TGA", FontKind::kTga},       {"grey PNG", FontKind::kGreyPng},
        {"packed", FontKind::kPacked}, {"three pages", FontKind::kThreePages},
        {"MSDF", FontKind::kMsdf},
    };
    for (const auto& font : kinds) {
        SCOPED_TRACE(font.name);
        // Each kind gets a folder of its own, because a page.bmp left from the first kind could be
        // loaded in place of the page.png of a later one.
        TempDir dir;
        WriteFont(dir, font.kind);
        const RgbPicture written = Render(dir, {"font.fnt"});
        ASSERT_EQ(written.width, 640);
        ASSERT_EQ(written.height, 480);
        EXPECT_GT(DrawnPixels(written), 2000u);
        ExpectSamePicture(Shown(dir, {"font.fnt"}, written), written);
    }
}

#if defined(GLYPHBAKE_BINARY)
// The project's own distance-field font, baked by glyphbake from DejaVu Sans.
TEST_F(PictureWindow, TheDemoPngIsTheWindowOfABakedDistanceField) {
    const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The font belongs to the system and not to the project, so the test is skipped where it
    // cannot be read.
    if (access(dejaVu, R_OK) != 0) {
        GTEST_SKIP() << dejaVu << " is not installed (fonts-dejavu-core)";
    }
    TempDir dir;
    const ProcessResult baked =
        RunProcess({GLYPHBAKE_BINARY, dejaVu, (dir.path() / "font.fnt").string(), "--size", "20",
                    "--sdf", "8", "--image", "png"});
    // An ASSERT, since without the baked font.fnt there is nothing to draw or compare.
    ASSERT_EQ(baked.exitStatus, 0) << baked.standardError;
    const RgbPicture written = Render(dir, {"font.fnt"});
    EXPECT_GT(DrawnPixels(written), 5000u);
    ExpectSamePicture(Shown(dir, {"font.fnt"}, written), written);
}
#endif

// --show draws what --render writes, over the same opaque background.
TEST_F(PictureWindow, ShowsThePictureThatRenderWrites) {
    TempDir dir;
    // A distance-field font is needed here because a bitmap font refuses the scale 2.5 used below.
    WriteFont(dir, FontKind::kMsdf);
    // Both commands get the same list, so they cannot drift apart. The background is opaque, so
    // nothing is lost when ReadRgb drops the alpha.
    const std::vector<std::string> options = {
        "--text", "Hello, world!\n\tAVAST", "--scale", "2.5", "--guides", "--color",
        "FFD040", "--background",           "203040"};
    std::vector<std::string> render = {"font.fnt"};
    render.insert(render.end(), options.begin(), options.end());
    const RgbPicture written = Render(dir, render);
    EXPECT_GT(written.width, 200);
    std::vector<std::string> show = {"--show", "font.fnt"};
    show.insert(show.end(), options.begin(), options.end());
    ExpectSamePicture(Shown(dir, show, written), written);

    // The atlas, at scale 2.
    const RgbPicture atlas = Render(dir, {"font.fnt", "--atlas", "--scale", "2"});
    // The page's 128 pixels are doubled and the margin of 10 on either side is not, which makes
    // 276.
    EXPECT_EQ(atlas.width, 2 * 128 + 20);
    ExpectSamePicture(Shown(dir, {"--show", "font.fnt", "--atlas", "--scale", "2"}, atlas), atlas);
}

// A picture larger than 2048 x 2048 shows its top left in a window of that size.
TEST_F(PictureWindow, ALargePictureShowsItsTopLeft) {
    TempDir dir;
    WriteFont(dir, FontKind::kBmp);
    // Both sides exceed 2048, by 52 and 12, so the window must cut the picture in width and in
    // height. Scale 16 is the largest that a bitmap font takes.
    const std::vector<std::string> options = {"--text",  "AB\nCD", "--size",       "2100x2060",
                                              "--scale", "16",     "--background", "405060"};
    std::vector<std::string> render = {"font.fnt"};
    render.insert(render.end(), options.begin(), options.end());
    const RgbPicture written = Render(dir, render);
    ASSERT_EQ(written.width, 2100);
    RgbPicture topLeft{2048, 2048, {}};
    for (int32_t row = 0; row < 2048; ++row) {
        // A row of the written picture is 2100 pixels long and the first 2048 are kept, so each
        // start moves on by the full width and skips the last 52 of the row before.
        const auto start = written.pixels.begin() + static_cast<ptrdiff_t>(row) * written.width;
        topLeft.pixels.insert(topLeft.pixels.end(), start, start + 2048);
    }
    std::vector<std::string> show = {"--show", "font.fnt"};
    show.insert(show.end(), options.begin(), options.end());
    // The cut picture is also what Shown waits for, since the captured window is 2048 wide and
    // could not match the full one.
    ExpectSamePicture(Shown(dir, show, topLeft), topLeft);
}

}  // namespace
