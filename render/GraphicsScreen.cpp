#include "render/GraphicsScreen.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "render/Bmp.h"
#include "cli/Console.h"
#include "render/ConsoleFallback.h"
#include "render/Image.h"
#include "render/PageDecoders.h"
#include "render/ScreenWindow.h"
#include "render/TextFont.h"

namespace {

constexpr uint32_t kDefaultForeground = 0xFFFFFFFFu;
constexpr uint32_t kDefaultBackground = 0xFF000000u;
constexpr int32_t kMaxScreenSide = 16384;
// Drawing shows the framebuffer at most this often, so a text of many glyphs costs a few
// presents rather than one per glyph; WaitKey and PresentScreen always show it.
constexpr uint64_t kPresentIntervalMilliseconds = 20;

struct ScreenState {
    bool open = false;
    Canvas framebuffer;  // Of the window's size while it is open, of none otherwise.
    std::string failure = "no screen was opened";  // Why none is open.
    uint32_t foreground = kDefaultForeground;
    uint32_t background = kDefaultBackground;
    int32_t textY = 0;  // Top of the next PrintLine row.
    uint64_t lastPresent = 0;
    std::vector<std::unique_ptr<Image>> images;  // Every image CreateImage handed out.
};

ScreenState& State() {
    static ScreenState state;
    return state;
}

void Present(ScreenState& state) {
    ShowWindowPixels(state.framebuffer.pixels.data(), state.framebuffer.width,
                     state.framebuffer.height);
    PollWindowKey();  // Keeps the window responsive and notes keys for WaitKey.
    state.lastPresent = WindowTicks();
}

void NoteDrawn(ScreenState& state) {
    if (WindowTicks() - state.lastPresent >= kPresentIntervalMilliseconds) {
        Present(state);
    }
}

// Moves the whole picture up by the given number of rows and fills the freed rows with the
// background, as a console does when its cursor reaches the bottom.
void ScrollUp(ScreenState& state, int32_t rows) {
    std::vector<uint32_t>& pixels = state.framebuffer.pixels;
    const size_t width = static_cast<size_t>(state.framebuffer.width);
    const size_t kept = static_cast<size_t>(state.framebuffer.height - rows) * width;
    std::memmove(pixels.data(), pixels.data() + rows * width, kept * sizeof(uint32_t));
    std::fill(pixels.begin() + static_cast<ptrdiff_t>(kept), pixels.end(), state.background);
}

// PrintLine while the screen is open: the line is drawn at the text cursor and, since a later
// ClearScreen may wipe it, also written to standard error.
void ScreenPrintLine(std::string_view text) {
    ScreenState& state = State();
    WriteAllBytes(STDERR_FILENO, text);
    WriteAllBytes(STDERR_FILENO, "\r\n");
    if (!state.open) {
        return;
    }
    const int32_t height = state.framebuffer.height;
    if (height >= kTextCellHeight && state.textY + kTextCellHeight > height) {
        ScrollUp(state, state.textY + kTextCellHeight - height);
        state.textY = height - kTextCellHeight;
    }
    DrawTextLine(TargetOf(state.framebuffer), 0, state.textY, text, state.foreground,
                 state.background);
    state.textY = std::min(state.textY + kTextCellHeight, height);
    NoteDrawn(state);
}

}  // namespace

bool OpenScreen(int32_t width, int32_t height, int32_t depth, int32_t pages, uint32_t flags,
                int32_t refreshRate) {
    static_cast<void>(flags);
    static_cast<void>(refreshRate);
    ScreenState& state = State();
    if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide ||
        depth != 32 || pages < 1) {
        state.failure = "no screen is offered for width " + std::to_string(width) + ", height " +
                        std::to_string(height) + ", depth " + std::to_string(depth) +
                        " and pages " + std::to_string(pages);
        return false;
    }
    CloseScreen();
    state.framebuffer = MakeCanvas(width, height, kDefaultBackground);
    if (state.framebuffer.pixels.empty()) {
        state.failure = "out of memory";
        return false;
    }
    if (!OpenWindow(width, height)) {
        state.framebuffer = {};
        state.failure = WindowFailure();
        return false;
    }
    state.open = true;
    state.failure.clear();
    state.foreground = kDefaultForeground;
    state.background = kDefaultBackground;
    state.textY = 0;
    // Nothing is shown yet: the first picture the window shows is the first one drawn, not an
    // empty frame before it.
    state.lastPresent = WindowTicks();
    SetScreenLineHooks(ScreenLineHooks{ScreenPrintLine, CloseScreen});
    return true;
}

void PrepareScreen() {
    PrepareWindowSystem();
}

bool ScreenIsOpen() {
    return State().open;
}

std::string ScreenFailure() {
    const ScreenState& state = State();
    return state.open ? std::string() : state.failure;
}

void SetColors(uint32_t foreground, uint32_t background) {
    ScreenState& state = State();
    state.foreground = foreground;
    state.background = background;
    if (!state.open) {
        ConsoleSetColors(foreground, background);
    }
}

void ClearScreen() {
    ScreenState& state = State();
    if (!state.open) {
        ConsoleClear();
        return;
    }
    std::fill(state.framebuffer.pixels.begin(), state.framebuffer.pixels.end(), state.background);
    state.textY = 0;
    NoteDrawn(state);
}

Image* CreateImage(int32_t width, int32_t height) {
    if (!State().open) {
        return nullptr;
    }
    return KeepImage(MakeImage(width, height));
}

Image* KeepImage(std::unique_ptr<Image> image) {
    ScreenState& state = State();
    if (image == nullptr) {
        return nullptr;
    }
    try {
        state.images.push_back(std::move(image));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return state.images.back().get();
}

void DestroyImage(Image* image) {
    ScreenState& state = State();
    // Only images of ours are freed, so a stale or foreign handle cannot free memory twice.
    auto found = std::find_if(state.images.begin(), state.images.end(),
                              [image](const std::unique_ptr<Image>& owned) {
                                  return image != nullptr && owned.get() == image;
                              });
    if (found != state.images.end()) {
        state.images.erase(found);
    }
}

bool LoadBmp(const std::string& path, Image* image) {
    return LoadPageFileWith(path, DecodeBmp, image).status == DecodeStatus::kComplete;
}

void BlitRegion(float x, float y, Image* image, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                BlitChannel channel) {
    ScreenState& state = State();
    if (state.open &&
        BlitImageAt(TargetOf(state.framebuffer), x, y, image, sx, sy, dx, dy, channel)) {
        NoteDrawn(state);
    }
}

void WaitKey() {
    ScreenState& state = State();
    if (!state.open) {
        ConsoleWaitKey();
        return;
    }
    FlushConsole();
    // The wait sleeps on the window's events and ends with the key's; a window that was
    // covered, resized or restored is shown again.
    Present(state);
    while (WaitWindowEvent() == WindowWait::kRedraw) {
        Present(state);
    }
}

const uint32_t* ScreenPixels() {
    ScreenState& state = State();
    return state.open ? state.framebuffer.pixels.data() : nullptr;
}

int32_t ScreenWidth() {
    return State().open ? State().framebuffer.width : 0;
}

int32_t ScreenHeight() {
    return State().open ? State().framebuffer.height : 0;
}

PixelTarget ScreenTarget() {
    ScreenState& state = State();
    return state.open ? TargetOf(state.framebuffer) : PixelTarget{};
}

void PresentScreen() {
    ScreenState& state = State();
    if (state.open) {
        Present(state);
    }
}

void CloseScreen() {
    ScreenState& state = State();
    if (!state.open) {
        return;
    }
    SetScreenLineHooks(ScreenLineHooks{});
    CloseWindow();
    state.open = false;
    state.framebuffer = {};
    state.failure = "the screen was closed";
}
