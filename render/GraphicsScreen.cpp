#include "GraphicsScreen.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "Bmp.h"
#include "Console.h"
#include "ConsoleFallback.h"
#include "Image.h"
#include "ScreenWindow.h"
#include "TextFont.h"

namespace {

constexpr uint32_t kDefaultForeground = 0xFFFFFFFFu;
constexpr uint32_t kDefaultBackground = 0xFF000000u;
constexpr int32_t kMaxScreenSide = 16384;
// Drawing shows the framebuffer at most this often, so a text of many glyphs costs a few
// presents rather than one per glyph; WaitKey and PresentScreen always show it.
constexpr uint64_t kPresentIntervalMilliseconds = 20;

struct ScreenState {
    bool open = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> framebuffer;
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

PixelTarget Framebuffer(ScreenState& state) {
    return PixelTarget{state.framebuffer.data(), state.width, state.height};
}

void Present(ScreenState& state) {
    ShowWindowPixels(state.framebuffer.data(), state.width, state.height);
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
    const size_t width = static_cast<size_t>(state.width);
    const size_t kept = static_cast<size_t>(state.height - rows) * width;
    std::memmove(state.framebuffer.data(), state.framebuffer.data() + rows * width,
                 kept * sizeof(uint32_t));
    std::fill(state.framebuffer.begin() + static_cast<ptrdiff_t>(kept), state.framebuffer.end(),
              state.background);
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
    if (state.height >= kTextCellHeight && state.textY + kTextCellHeight > state.height) {
        ScrollUp(state, state.textY + kTextCellHeight - state.height);
        state.textY = state.height - kTextCellHeight;
    }
    DrawTextLine(Framebuffer(state), 0, state.textY, text, state.foreground, state.background);
    state.textY = std::min(state.textY + kTextCellHeight, state.height);
    NoteDrawn(state);
}

}  // namespace

bool OpenScreen(int32_t width, int32_t height, int32_t depth, int32_t pages, uint32_t flags,
                int32_t refreshRate) {
    static_cast<void>(flags);
    static_cast<void>(refreshRate);
    if (width < 1 || height < 1 || width > kMaxScreenSide || height > kMaxScreenSide ||
        depth != 32 || pages < 1) {
        return false;
    }
    CloseScreen();
    ScreenState& state = State();
    try {
        state.framebuffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                                 kDefaultBackground);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!OpenWindow(width, height)) {
        state.framebuffer = {};
        return false;
    }
    state.open = true;
    state.width = width;
    state.height = height;
    state.foreground = kDefaultForeground;
    state.background = kDefaultBackground;
    state.textY = 0;
    // Nothing is shown yet: the first picture the window shows is the first one drawn, not an
    // empty frame before it.
    state.lastPresent = WindowTicks();
    SetScreenLineHooks(ScreenLineHooks{ScreenPrintLine, CloseScreen});
    return true;
}

bool ScreenIsOpen() {
    return State().open;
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
    std::fill(state.framebuffer.begin(), state.framebuffer.end(), state.background);
    state.textY = 0;
    NoteDrawn(state);
}

Image* CreateImage(int32_t width, int32_t height) {
    ScreenState& state = State();
    if (!state.open) {
        return nullptr;
    }
    std::unique_ptr<Image> image = MakeImage(width, height);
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
    return DecodeBmpFile(path, image);
}

void BlitRegion(float x, float y, Image* image, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                BlitChannel channel) {
    ScreenState& state = State();
    int32_t left = 0;
    int32_t top = 0;
    if (!state.open || image == nullptr || !RoundBlitPosition(x, &left) ||
        !RoundBlitPosition(y, &top)) {
        return;
    }
    BlitImageRegion(Framebuffer(state), left, top, *image, sx, sy, dx, dy, channel);
    NoteDrawn(state);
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
    return state.open ? state.framebuffer.data() : nullptr;
}

int32_t ScreenWidth() {
    return State().open ? State().width : 0;
}

int32_t ScreenHeight() {
    return State().open ? State().height : 0;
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
    state.width = 0;
    state.height = 0;
    state.framebuffer = {};
}
