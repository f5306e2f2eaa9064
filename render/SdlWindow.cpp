#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/ScreenWindow.h"

namespace {

// SDL2 is opened by name the first time a window is asked for, so that the report, the help and
// the error paths never load it (nor the few dozen display libraries behind it). SDL.h gives the
// types and constants; the functions are looked up in the loaded library.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
// Names another file to load instead, for running against another SDL build.
constexpr const char* kSdlLibrarySetting = "GLYPHVIEW_SDL2_LIBRARY";
// The compose table that Xlib's input method loads, and the empty one glyphview gives it.
constexpr const char* kComposeTableSetting = "XCOMPOSEFILE";
constexpr const char* kNoComposeTable = "/dev/null";

struct SdlFunctions {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_SetHintWithPriority) SetHintWithPriority = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_Quit) Quit = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&SDL_GetWindowSurface) GetWindowSurface = nullptr;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
    decltype(&SDL_LockSurface) LockSurface = nullptr;
    decltype(&SDL_UnlockSurface) UnlockSurface = nullptr;
    decltype(&SDL_ConvertPixels) ConvertPixels = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_WaitEvent) WaitEvent = nullptr;
    decltype(&SDL_PumpEvents) PumpEvents = nullptr;
    decltype(&SDL_FlushEvents) FlushEvents = nullptr;
};

struct WindowState {
    bool loadTried = false;
    bool loaded = false;
    SdlFunctions sdl;
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    bool keySeen = false;
    std::string failure;           // Why the last OpenWindow failed.
    std::vector<uint32_t> opaque;  // For other surfaces: the framebuffer with alpha 0xFF.
};

WindowState& State() {
    static WindowState state;
    return state;
}

template <typename Function>
bool LookUp(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && missing.empty()) {
        missing = name;
    }
    return function != nullptr;
}

// Loads SDL2 and its functions once per process. A library that cannot be loaded, or lacks a
// function, is named on standard error with the reason, and the program goes on as it does
// without a display. The library stays loaded until the process ends.
bool LoadSdl(WindowState& state) {
    if (state.loadTried) {
        return state.loaded;
    }
    state.loadTried = true;
    const char* asked = std::getenv(kSdlLibrarySetting);
    const std::string name = asked != nullptr && asked[0] != '\0' ? asked : kSdlLibrary;
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        state.failure =
            "cannot load " + name + ": " + (reason != nullptr ? reason : "unknown reason");
        std::fprintf(stderr, "glyphview: %s\n", state.failure.c_str());
        return false;
    }
    SdlFunctions& sdl = state.sdl;
    std::string missing;
    LookUp(library, "SDL_SetHint", sdl.SetHint, missing);
    LookUp(library, "SDL_SetHintWithPriority", sdl.SetHintWithPriority, missing);
    LookUp(library, "SDL_InitSubSystem", sdl.InitSubSystem, missing);
    LookUp(library, "SDL_Quit", sdl.Quit, missing);
    LookUp(library, "SDL_GetError", sdl.GetError, missing);
    LookUp(library, "SDL_CreateWindow", sdl.CreateWindow, missing);
    LookUp(library, "SDL_DestroyWindow", sdl.DestroyWindow, missing);
    LookUp(library, "SDL_GetWindowSurface", sdl.GetWindowSurface, missing);
    LookUp(library, "SDL_UpdateWindowSurface", sdl.UpdateWindowSurface, missing);
    LookUp(library, "SDL_LockSurface", sdl.LockSurface, missing);
    LookUp(library, "SDL_UnlockSurface", sdl.UnlockSurface, missing);
    LookUp(library, "SDL_ConvertPixels", sdl.ConvertPixels, missing);
    LookUp(library, "SDL_PollEvent", sdl.PollEvent, missing);
    LookUp(library, "SDL_WaitEvent", sdl.WaitEvent, missing);
    LookUp(library, "SDL_PumpEvents", sdl.PumpEvents, missing);
    LookUp(library, "SDL_FlushEvents", sdl.FlushEvents, missing);
    if (!missing.empty()) {
        state.failure = "cannot load " + name + ": it has no function " + missing;
        std::fprintf(stderr, "glyphview: %s\n", state.failure.c_str());
        state.sdl = {};
        dlclose(library);
        return false;
    }
    state.loaded = true;
    return true;
}

// SDL's own words for its last failure, or a plain stand-in where it gives none.
std::string SdlReason(const SdlFunctions& sdl) {
    const char* reason = sdl.GetError();
    return reason != nullptr && reason[0] != '\0' ? reason : "SDL gives no reason";
}

// Starts SDL's video system once per process. It is not shut down when the window closes:
// SDL_Quit unloads the X11 client libraries SDL opened at run time, and what they still hold
// then looks like leaked memory to LeakSanitizer; the end of the process frees it all anyway.
bool StartVideo(WindowState& state) {
    if (state.videoStarted) {
        return true;
    }
    if (!LoadSdl(state)) {
        return false;
    }
    const SdlFunctions& sdl = state.sdl;
    // Ctrl+C keeps ending the process as it does elsewhere instead of becoming a quit event.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The framebuffer is shown with the window system's own image transfer. Left to itself SDL
    // may put an OpenGL renderer behind the window surface, which destroys the first window and
    // makes a new one, and costs a GL start-up for one picture.
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only desktop windows: with no desktop to reach SDL would otherwise fall back to its
    // offscreen driver (or take over a text console through KMSDRM), where no key can ever end
    // the wait; such a run counts as no screen and gets the console instead. SDL_VIDEODRIVER in
    // the environment still wins, so tests can ask for the dummy driver by name; set but empty
    // it would mean every driver again, so then the list overrides it.
    const char* const asked = std::getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || asked[0] == '\0') {
        sdl.SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_OVERRIDE);
    }
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.failure = SdlReason(sdl);  // Taken before SDL_Quit, which clears it.
        sdl.Quit();  // Whatever the failed start did set up is taken down again.
        return false;
    }
    state.videoStarted = true;
    return true;
}

// Notes what an event means for the wait: a key or a close request ends it.
void NoteEvent(WindowState& state, const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        state.keySeen = true;
    }
}

// Writes each memory page of the surface's pixels back as it is, so that the first frame shown
// does not wait for the system to map the surface's memory: with a page decoded beside the
// window's start, that frame comes once the page is ready, and would wait there. Nothing is
// shown by it.
void TouchSurface(const SdlFunctions& sdl, SDL_Surface* surface) {
    if (surface == nullptr || surface->pixels == nullptr || surface->h < 1 || surface->pitch < 1) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && sdl.LockSurface(surface) != 0) {
        return;
    }
    constexpr size_t kMemoryPage = 4096;
    volatile uint8_t* const bytes = static_cast<uint8_t*>(surface->pixels);
    const size_t size = static_cast<size_t>(surface->h) * static_cast<size_t>(surface->pitch);
    for (size_t offset = 0; offset < size; offset += kMemoryPage) {
        bytes[offset] = bytes[offset];
    }
    if (SDL_MUSTLOCK(surface)) {
        sdl.UnlockSurface(surface);
    }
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

void PrepareWindowSystem() {
    // glyphview takes key presses, never text, yet the X input method that SDL opens loads the
    // compose table of the locale: half a megabyte read a byte at a time in UTF-8 locales, about
    // 12 ms of SDL's 33 ms start here, and more while other threads run, since every byte then
    // takes a lock. With an empty table the keys come as ever. Once set it is not written again,
    // so that threads started meanwhile may read the environment.
    const char* const current = std::getenv(kComposeTableSetting);
    if (current == nullptr || std::strcmp(current, kNoComposeTable) != 0) {
        setenv(kComposeTableSetting, kNoComposeTable, 1);
    }
}

bool OpenWindow(int32_t width, int32_t height) {
    PrepareWindowSystem();
    WindowState& state = State();
    if (state.window != nullptr) {
        state.failure = "a window is open already";
        return false;
    }
    if (!StartVideo(state)) {
        return false;
    }
    const SdlFunctions& sdl = state.sdl;
    state.window = sdl.CreateWindow("glyphview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    width, height, SDL_WINDOW_SHOWN);
    if (state.window == nullptr || sdl.GetWindowSurface(state.window) == nullptr) {
        state.failure = SdlReason(sdl);
        if (state.window != nullptr) {
            sdl.DestroyWindow(state.window);
            state.window = nullptr;
        }
        return false;
    }
    TouchSurface(sdl, sdl.GetWindowSurface(state.window));
    state.keySeen = false;
    state.failure.clear();
    return true;
}

std::string WindowFailure() {
    return State().failure;
}

void ShowWindowPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    WindowState& state = State();
    if (state.window == nullptr || pixels == nullptr || width < 1 || height < 1) {
        return;
    }
    const SdlFunctions& sdl = state.sdl;
    // The surface is fetched anew each time: SDL replaces it when the window changes size.
    SDL_Surface* surface = sdl.GetWindowSurface(state.window);
    if (surface == nullptr) {
        return;
    }
    const int32_t shownWidth = std::min(width, surface->w);
    const int32_t shownHeight = std::min(height, surface->h);
    if (shownWidth < 1 || shownHeight < 1) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && sdl.LockSurface(surface) != 0) {
        return;
    }
    // Blits write alpha 0, so a window surface that keeps alpha would show them see-through on
    // a compositing desktop; the framebuffer is shown as opaque colours instead. A surface of
    // 32-bit 0xXXRRGGBB pixels, what X11 desktops give, takes them in one pass.
    const uint32_t format = surface->format->format;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        for (int32_t row = 0; row < shownHeight; ++row) {
            const uint32_t* source = pixels + static_cast<size_t>(row) * width;
            uint32_t* target = reinterpret_cast<uint32_t*>(
                static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch);
            for (int32_t column = 0; column < shownWidth; ++column) {
                target[column] = source[column] | 0xFF000000u;
            }
        }
    } else {
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        state.opaque.resize(count);
        for (size_t index = 0; index < count; ++index) {
            state.opaque[index] = pixels[index] | 0xFF000000u;
        }
        sdl.ConvertPixels(shownWidth, shownHeight, SDL_PIXELFORMAT_ARGB8888, state.opaque.data(),
                          width * 4, format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) {
        sdl.UnlockSurface(surface);
    }
    sdl.UpdateWindowSurface(state.window);
}

bool PollWindowKey() {
    WindowState& state = State();
    if (state.window == nullptr) {
        return false;
    }
    SDL_Event event;
    while (state.sdl.PollEvent(&event) != 0) {
        NoteEvent(state, event);
    }
    return state.keySeen;
}

WindowWait WaitWindowEvent() {
    WindowState& state = State();
    if (state.window == nullptr) {
        return WindowWait::kKey;  // Nothing could ever end a wait on no window.
    }
    for (;;) {
        if (state.keySeen) {
            return WindowWait::kKey;
        }
        SDL_Event event;
        if (state.sdl.WaitEvent(&event) == 0) {
            return WindowWait::kKey;  // The event queue is gone: waiting on would never end.
        }
        NoteEvent(state, event);
        if (!state.keySeen && event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
             event.window.event == SDL_WINDOWEVENT_RESTORED)) {
            return WindowWait::kRedraw;
        }
    }
}

uint64_t WindowTicks() {
    // Asked once for every glyph drawn, to pace the presents every 20 ms: the coarse clock, a
    // few milliseconds fine, is read without the time stamp counter, which cost a sixth of a
    // glyph blit.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u +
           static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void CloseWindow() {
    WindowState& state = State();
    if (state.window == nullptr) {
        return;
    }
    const SdlFunctions& sdl = state.sdl;
    sdl.DestroyWindow(state.window);
    state.window = nullptr;
    state.keySeen = false;
    state.opaque = {};
    // Keys meant for this window must not end the wait of a window opened later.
    sdl.PumpEvents();
    sdl.FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
