#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/DrawRules.h"
#include "render/Image.h"

// The graphics screen: one window with a 32-bit framebuffer (pixels 0xAARRGGBB), the images it
// keeps, BMP loading, region blits by each image's drawing rule (DrawRules.h) and a key wait.
// Without a window the colour, clear and wait operations act on the console instead.

// Opens a window of width x height with a 32-bit framebuffer, titled "glyphview", foreground
// 0xFFFFFFFF and background 0xFF000000. Only depth 32 with at least one page is offered; flags
// and refreshRate are accepted and ignored (always an ordinary window). While it is open,
// PrintLine draws its lines on it (and copies them to standard error) and EndProgram closes it.
// Returns false when no window can be had (sizes above 16384 included); the console then stands
// in for SetColors, ClearScreen and WaitKey.
bool OpenScreen(int32_t width, int32_t height, int32_t depth, int32_t pages, uint32_t flags,
                int32_t refreshRate);

// Sets what the window system reads from the environment when OpenScreen starts it; to be
// called before starting any thread that runs while the window opens, since the environment
// cannot be changed safely while another thread may read it. OpenScreen does it too.
void PrepareScreen();

// Whether a window is open.
bool ScreenIsOpen();

// Why no screen is open: what made the last OpenScreen fail, in SDL's own words where the window
// could not be had, or that none was opened; empty while one is open.
std::string ScreenFailure();

// Stores both colours unchanged. Without a window it sets the console's text colours (only when
// standard output is a terminal).
void SetColors(uint32_t foreground, uint32_t background);

// Fills the whole screen with the background colour and puts the text cursor at the top left.
// Without a window it clears the console (only when standard output is a terminal).
void ClearScreen();

// Makes an image with every pixel 0xFFFF00FF. Returns null when no screen is open, when width or
// height is below 1, when it would exceed 2^28 pixels, or when memory runs out.
Image* CreateImage(int32_t width, int32_t height);

// Takes an image made elsewhere (a page a decoder made) into the facility's keeping, with or
// without a screen, until DestroyImage. Returns its handle; null for a null image, or when memory
// runs out (the image is then freed).
Image* KeepImage(std::unique_ptr<Image> image);

// Frees an image made by CreateImage or kept by KeepImage; null and unknown handles are ignored.
void DestroyImage(Image* image);

// Copies a BMP picture into the image (the overlap of both sizes, from the top left). Returns
// false when the file cannot be opened, is no BMP this loader takes, or ends early; the image then
// keeps what was written so far (nothing at all for a refused file).
bool LoadBmp(const std::string& path, Image* image);

// Draws the region with corners (sx, sy) and (sx + dx, sy + dy), both inclusive, onto the screen
// with its top left at (x, y) rounded half away from zero, by the image's rule (under the mask
// rule, mask-colour pixels are skipped and others written as their low 24 bits) or, when a
// channel is named, as white with that byte as coverage. Pixels the picture does not cover draw
// nothing. Draws nothing without a screen, for a null image, or for x or y that is not finite or
// lies far off the screen.
void BlitRegion(float x, float y, Image* image, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                BlitChannel channel = BlitChannel::kImageRule);

// Shows the framebuffer and returns once a key has been pressed in the window since it opened,
// or the window was asked to close; it sleeps on the window's events, not on a timer, and shows
// the framebuffer again when the window needs it. Without a window it reads one key from the
// terminal, or one byte from standard input (returning at its end).
void WaitKey();

// The framebuffer while a screen is open, width x height pixels row by row; nullptr otherwise.
const uint32_t* ScreenPixels();
// The open screen's width and height; 0 when none is open.
int32_t ScreenWidth();
int32_t ScreenHeight();

// The framebuffer as a target to draw into while a screen is open (shown at the next present);
// a target of no pixels otherwise.
PixelTarget ScreenTarget();

// Shows the framebuffer in the window now; does nothing without a window.
void PresentScreen();

// Closes the window and restores plain console output; does nothing when none is open. Images
// stay alive until DestroyImage.
void CloseScreen();
