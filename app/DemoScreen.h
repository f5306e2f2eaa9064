#pragma once

#include <string>

#include "BitmapFont.h"

// Opens the 640x480 window, loads the font's page image, paints the blue background, draws the
// eight sample lines and waits for a key; then releases the page image. The screen stays open.
// Nothing fails: a window or page that cannot be had only leaves the screen without text.
void RunDemo(BitmapFont& font, const std::string& fileName);
