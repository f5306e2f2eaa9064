#include <SDL.h>

#include <algorithm>
#include <vector>

#include "ScreenWindow.h"

namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    bool keySeen = false;
    std::vector<uint32_t> opaque;  // The framebuffer with alpha forced to 0xFF, for showing.
};

WindowState& State() {
    static WindowState state;
    return state;
}

}  // namespace

bool OpenWindow(int32_t width, int32_t height) {
    WindowState& state = State();
    if (state.window != nullptr) {
        return false;
    }
    // Ctrl+C keeps ending the process as it does elsewhere instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();  // Whatever the failed start did set up is taken down again.
        return false;
    }
    // With no desktop to reach, SDL falls back to its offscreen driver. Such a window has no
    // keyboard, so no key could ever end the wait: it counts as no screen, unless SDL's
    // windowless drivers were asked for by name (as the tests do).
    const char* const driver = SDL_GetCurrentVideoDriver();
    const char* const asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool windowless = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                  SDL_strcmp(driver, "dummy") == 0);
    if (windowless && (asked == nullptr || asked[0] == '\0')) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    state.window = SDL_CreateWindow("glyphview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width, height, SDL_WINDOW_SHOWN);
    if (state.window == nullptr || SDL_GetWindowSurface(state.window) == nullptr) {
        if (state.window != nullptr) {
            SDL_DestroyWindow(state.window);
            state.window = nullptr;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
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
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}
