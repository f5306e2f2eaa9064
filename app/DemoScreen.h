#pragma once

#include <string>

#include "BitmapFont.h"

// Reads the descriptor at fileName into the font while the 640x480 window opens, loads the
// font's page image, paints the blue background, draws the eight sample lines and waits for a
// key; then releases the page image. The screen stays open. Ends the process as LoadDescriptor
// does when the descriptor cannot be opened; returns false when it has a fault (what was read
// is shown). A window or page that cannot be had only leaves the screen without text.
bool RunDemo(BitmapFont& font, const std::string& fileName);
