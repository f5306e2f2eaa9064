#pragma once

// ReadDescriptorFile in its two steps, for this project's programs (the installed library has
// only the one entry): opening the file, so that a program knows the descriptor can be read
// before it starts work that only a readable font pays for, and reading what was opened, on
// whichever thread.

#include <string>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"

// Opens the descriptor at path and reads its first bytes until they tell its form. Returns
// false, with the system's reason in fault.systemError, where ReadDescriptorFile returns false
// for the file's opening. Memory that runs out meanwhile is the descriptor's fault (true, and
// fault.broken()), as it is for ReadDescriptorFile.
bool OpenDescriptorFile(font_internal::OpenedDescriptor& opened, const std::string& path,
                        DescriptorFault& fault);

// Reads the rest of the opened descriptor into the font, with the result and the fault that
// ReadDescriptorFile gives for the file. After a fault of the opening nothing more is read.
bool ReadOpenedDescriptor(BitmapFont& font, font_internal::OpenedDescriptor& opened,
                          DescriptorFault& fault);
