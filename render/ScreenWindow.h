#pragma once

#include <cstdint>
#include <string>

// The window behind the graphics screen. SdlWindow.cpp is the one file that talks to SDL2;
// everything else hands it finished 0xAARRGGBB pixels.

// Sets what the window system reads from the environment when it starts (no compose table for
// the input method, since no text is taken). OpenWindow does it too; a program that starts
// threads before its window does it first, as the environment cannot be changed safely while
// another thread may read it.
void PrepareWindowSystem();

// Opens a visible window titled "glyphview" with room for width x height pixels, on a desktop
// (X11 or Wayland) unless SDL_VIDEODRIVER names another driver. SDL2 is loaded on the first call
// (libSDL2-2.0.so.0, or the file that GLYPHVIEW_SDL2_LIBRARY names); when it cannot be, one line
// on standard error names the library and the reason. Returns false when SDL2, the video system
// or the window cannot be had.
bool OpenWindow(int32_t width, int32_t height);

// Why the last OpenWindow failed: SDL's own reason, or why SDL2 could not be loaded.
std::string WindowFailure();

// Shows the pixels (width x height, row by row) in the window, all of them as opaque colours.
// Does nothing without a window or when the window's surface cannot be had.
void ShowWindowPixels(const uint32_t* pixels, int32_t width, int32_t height);

// Handles the window's pending events. Returns true once a key has been pressed in the window
// or the window has been asked to close, at any time since it opened.
bool PollWindowKey();

enum class WindowWait { kKey, kRedraw };

// Sleeps until the window has an event that matters: a key or a close request, at any time
// since it opened (kKey, also at once when there is no window), or a change that needs the
// picture shown again (kRedraw).
WindowWait WaitWindowEvent();

// Milliseconds since some fixed point in the past; for pacing presents.
uint64_t WindowTicks();

// Closes the window (the video system stays up for a later window); does nothing when none is
// open.
void CloseWindow();
