#pragma once

// The XML form's reader, used by nothing outside font/.

#include <cstddef>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordPlaces.h"

namespace font_internal {

// The most that expat may hold at once for one document: an element that never ends (an
// attribute value that a pipe goes on feeding) would otherwise grow its buffer until the machine
// runs out; a descriptor's largest elements are a few megabytes.
inline constexpr size_t kLargestXmlHolding = size_t{512} << 20;

// Reads an XML descriptor from the input into the font (see ReadDescriptorXml); a document
// that is not well-formed, or that would make expat hold more than holdingLimit bytes at once,
// keeps what was read before the fault, which comes back. With places, the places of the
// records are kept there.
DescriptorFault ReadXmlInput(BitmapFont& font, const ByteInput& input,
                             RecordPlaces* places = nullptr,
                             size_t holdingLimit = kLargestXmlHolding);

}  // namespace font_internal
