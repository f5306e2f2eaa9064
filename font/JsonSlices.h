#pragma once

// The JSON form read with its records arrays in slices on several threads, used by nothing
// outside font/ but the tests and fuzz checks that hold the parallel reading against the plain
// one. A JSON file is read by the text form's plan (TextReadPlan): up to wholeFileLimit bytes
// in order on one thread; past that, the chars and kernings arrays of the root object in slices
// of about sliceBytes (0: enough for sixteen a thread, at least 256 KiB), read chunkBytes at a time
// by up to threads threads, whose records are kept (up to keptLimit bytes; 0: 16 MiB, or a
// half of the input when that is more) until they are put together in file order.

#include <cstdint>
#include <string_view>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "TextSlices.h"

// Reads a JSON descriptor in memory as ReadDescriptorJson does, with its records arrays in
// slices on threads as the plan says (wholeFileLimit is not looked at).
DescriptorFault ReadDescriptorJsonInSlices(BitmapFont& font, std::string_view text,
                                           const TextReadPlan& plan);

namespace font_internal {

// Reads a JSON descriptor from the start of memory or of an open regular file of size bytes,
// its records arrays in slices on up to threads threads, as the plan says.
DescriptorFault ReadJsonInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                                 const TextReadPlan& plan, unsigned threads);

}  // namespace font_internal
