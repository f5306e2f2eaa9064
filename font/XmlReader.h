#pragma once

// The XML form's reader, used by nothing outside font/.

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordPlaces.h"

namespace font_internal {

// Reads an XML descriptor from the input into the font (see ReadDescriptorXml); a document
// that is not well-formed keeps what was read before the fault, which comes back. With places,
// the places of the records are kept there.
DescriptorFault ReadXmlInput(BitmapFont& font, const ByteInput& input,
                             RecordPlaces* places = nullptr);

}  // namespace font_internal
