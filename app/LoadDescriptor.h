#pragma once

#include <string>

#include "BitmapFont.h"
#include "Descriptor.h"

// Reads the descriptor at path into the font, in whichever form it is written. When the file
// cannot be opened it prints "Error: Cano not open " and the path, then the system's reason on
// standard error ("glyphview: PATH: No such file or directory"), and ends the process with exit
// code -1. Returns false when the descriptor has a fault (a broken XML or binary document, a
// text line too long to hold, a file that changed while it was read, memory that ran out): what
// was read before the fault is kept, and one line naming the file, the position and the reason
// goes to standard error ("glyphview: FILE:LINE: REASON", "glyphview: FILE: byte OFFSET:
// REASON", "glyphview: FILE: REASON").
bool LoadDescriptor(BitmapFont& font, const std::string& path);

// What LoadDescriptor does for a file that cannot be opened or read: "Error: Cano not open PATH",
// the system's reason from the fault on standard error, and the end of the process with -1.
[[noreturn]] void EndUnreadableDescriptor(const std::string& path, const DescriptorFault& fault);

// Writes the line of a broken descriptor on standard error, as LoadDescriptor does. Returns
// false when there was one, true for a whole descriptor.
bool TellDescriptorFault(const std::string& path, const DescriptorFault& fault);
