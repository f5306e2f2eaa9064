#pragma once

// The binary form's reader, used by nothing outside font/.

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordPlaces.h"

namespace font_internal {

// Reads a binary descriptor from the input into the font (see ReadDescriptorBinary); a wrong
// version, a block that runs past the end or a cut-off record keeps what was read before the
// fault, which comes back. With places, the places of the records are kept there.
DescriptorFault ReadBinaryInput(BitmapFont& font, const ByteInput& input,
                                RecordPlaces* places = nullptr);

}  // namespace font_internal
