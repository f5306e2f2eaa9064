#include "app/DemoScreen.h"

#include <array>
#include <string>

#include "app/PageLoading.h"
#include "cli/Messages.h"
#include "render/DrawText.h"
#include "render/GraphicsScreen.h"
#include "render/PageImage.h"

namespace {

constexpr uint32_t kForeground = 0xFFFFFFFFu;
constexpr int32_t kTop = 10;

// The bytes from first to last, inclusive.
std::string ByteRun(char first, char last) {
    std::string run;
    for (int byte = first; byte <= last; ++byte) {
        run += static_cast<char>(byte);
    }
    return run;
}

}  // namespace

std::array<std::string, kDemoLineCount> DemoLines(const std::string& fileName) {
    // Nearly all printable ASCII: line 2 leaves out the quote and the full stop.
    return {
        fileName,
        "Hello World ! 0123456789",
        " ! " + ByteRun('#', '-') + "/\\" + ByteRun('0', '?'),
        ByteRun('@', '_'),
        ByteRun('`', '~'),
        "The quick brown fox jumps over the lazy dog",
        "Push Any Key",
        "",
    };
}

int32_t DemoLineTop(const BitmapFont& font, int32_t index) {
    // BMFont writes a negative size when it matches the character height; the lines step by its
    // magnitude. -2^31 has none in 32 bits and stays itself, as the wrap gives.
    const int32_t magnitude = font.size < 0 ? WrapMultiply(font.size, -1) : font.size;
    const int32_t step = WrapAdd(magnitude, 2);
    return WrapAdd(kTop, WrapMultiply(index, step));
}

void RunDemo(BitmapFont& font, const std::string& fileName) {
    // The pages are decoded while the window starts, and given up when no window opens or no
    // page can be made; LoadPageImage's lines and its result come as they would after the
    // window opened.
    PrepareScreen();
    PageLoading loading;
    StartPageLoading(loading, font, fileName, ChoosePageLoadingWay(font));
    OpenScreen(640, 480, 32, 1, 0, 0);
    DecodedPages pages = FinishPageLoading(loading, !PageImageCause(font).empty());
    const bool pageMade = KeepPageImages(font, pages);
    SetColors(kForeground, kDemoBackground);
    ClearScreen();  // Also wipes a line that the page loading printed.
    if (const std::string cause = pageMade ? std::string() : PageImageCause(font); !cause.empty()) {
        // After the clear: without a window it clears the terminal, which would wipe the cause.
        PrintMessage("glyphview", MessagePlace{fileName}, "cannot make the page image: " + cause);
    }

    {
        const std::array<std::string, kDemoLineCount> lines = DemoLines(fileName);
        for (int32_t index = 0; index < kDemoLineCount; ++index) {
            DrawText(font, kDemoLeft, DemoLineTop(font, index), lines[static_cast<size_t>(index)],
                     false);
        }
        PresentScreen();
        WaitKey();
        FreePageImage(font);
    }  // The sample lines are released here, after the page image.
}
