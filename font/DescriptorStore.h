#pragma once

// Shared by the readers of the three descriptor forms (text, XML, binary), and by nothing
// outside font/: where their bytes come from and how a file's first bytes tell its form.

#include <cstdint>
#include <string>
#include <string_view>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordStore.h"

namespace font_internal {

// The binary reader, on bytes in memory or on an open file.
DescriptorFault ReadBinaryInput(BitmapFont& font, const ByteInput& input);

}  // namespace font_internal
