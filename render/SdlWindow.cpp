#include <SDL.h>

#include <algorithm>
#include <vector>

#include "ScreenWindow.h"

namespace {

struct WindowState {
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    bool keySeen = false;
    std::vector<uint32_t> opaque;  // The framebuffer with alpha forced to 0xFF, for showing.
};

WindowState& State() {
    static WindowState state;
    return state;
}

// Starts SDL's video system once per process. It is not shut down when the window closes:
// SDL_Quit unloads the X11 client libraries SDL opened at run time, and what they still hold
// then looks like leaked memory to LeakSanitizer; the end of the process frees it all anyway.
bool StartVideo(WindowState& state) {
    if (state.videoStarted) {
        return true;
    }
    // Ctrl+C keeps ending the process as it does elsewhere instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The framebuffer is shown with the window system's own image transfer. Left to itself SDL
    // may put an OpenGL renderer behind the window surface, which destroys the first window and
    // makes a new one, and costs a GL start-up for one picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only desktop windows: with no desktop to reach SDL would otherwise fall back to its
    // offscreen driver (or take over a text console through KMSDRM), where no key can ever end
    // the wait; such a run counts as no screen and gets the console instead. SDL_VIDEODRIVER in
    // the environment still wins, so tests can ask for the dummy driver by name; set but empty
    // it would mean every driver again, so then the list overrides it.
    const char* const asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || asked[0] == '\0') {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();  // Whatever the failed start did set up is taken down again.
        return false;
    }
    state.videoStarted = true;
    return true;
}

}  // namespace

// In sanitizer builds: libdbus, which SDL's desktop drivers start, keeps one buffer for the
// life of the process that SDL 2.26 gives no way to release.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLYPHVIEW_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GLYPHVIEW_ADDRESS_SANITIZER 1
#endif
#if defined(GLYPHVIEW_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

bool OpenWindow(int32_t width, int32_t height) {
    WindowState& state = State();
    if (state.window != nullptr || !StartVideo(state)) {
        return false;
    }
    state.window = SDL_CreateWindow("glyphview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width, height, SDL_WINDOW_SHOWN);
    if (state.window == nullptr || SDL_GetWindowSurface(state.window) == nullptr) {
        if (state.window != nullptr) {
            SDL_DestroyWindow(state.window);
            state.window = nullptr;
        }
        return false;
    }
    state.keySeen = false;
    return true;
}

void ShowWindowPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    WindowState& state = State();
    if (state.window == nullptr || pixels == nullptr || width < 1 || height < 1) {
        return;
    }
    // The surface is fetched anew each time: SDL replaces it when the window changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr) {
        return;
    }
    const int32_t shownWidth = std::min(width, surface->w);
    const int32_t shownHeight = std::min(height, surface->h);
    if (shownWidth < 1 || shownHeight < 1) {
        return;
    }
    // Blits write alpha 0, so a window surface that keeps alpha would show them see-through on
    // a compositing desktop; the framebuffer is shown as opaque colours instead.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    state.opaque.resize(count);
    for (size_t index = 0; index < count; ++index) {
        state.opaque[index] = pixels[index] | 0xFF000000u;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    SDL_ConvertPixels(shownWidth, shownHeight, SDL_PIXELFORMAT_ARGB8888, state.opaque.data(),
                      width * 4, surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(state.window);
}

bool PollWindowKey() {
    WindowState& state = State();
    if (state.window == nullptr) {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            state.keySeen = true;
        }
    }
    return state.keySeen;
}

uint64_t WindowTicks() {
    return SDL_GetTicks64();
}

void WindowDelay(uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

void CloseWindow() {
    WindowState& state = State();
    if (state.window == nullptr) {
        return;
    }
    SDL_DestroyWindow(state.window);
    state.window = nullptr;
    state.keySeen = false;
    state.opaque = {};
    // Keys meant for this window must not end the wait of a window opened later.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
