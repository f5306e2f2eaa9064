#pragma once

#include <string>

#include "font/BitmapFont.h"

// Reads the descriptor at path into the font, in whichever form it is written. When the file
// cannot be opened it prints "Error: Cano not open " and the path, then the system's reason on
// standard error ("glyphview: PATH: No such file or directory"), and ends the process with exit
// code -1. Returns false when the descriptor has a fault (a broken XML or binary document, a
// text line too long to hold, a file that changed while it was read, memory that ran out): what
// was read before the fault is kept, and one line naming the file, the position and the reason
// goes to standard error ("glyphview: FILE:LINE: REASON", "glyphview: FILE: byte OFFSET:
// REASON", "glyphview: FILE: REASON").
bool LoadDescriptor(BitmapFont& font, const std::string& path);
