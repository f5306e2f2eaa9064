#pragma once

#include <string>

#include "BitmapFont.h"

// Reads the descriptor at path into the font, in whichever form it is written. When the file
// cannot be opened it prints "Error: Cano not open " and the path, and ends the process with
// exit code -1. Returns false when an XML or binary descriptor is broken: what was read before
// the fault is kept, and one line naming the file, the position and the reason goes to
// standard error ("glyphview: FILE:LINE: REASON", "glyphview: FILE: byte OFFSET: REASON").
bool LoadDescriptor(BitmapFont& font, const std::string& path);
