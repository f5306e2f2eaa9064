#pragma once

// The text form read in slices on several threads, used by nothing outside font/ but the tests
// and fuzz checks that hold the parallel reading against the plain one: the plan by which a text
// descriptor file is read (nothing else needs to choose), and the reader in slices.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordPlaces.h"
#include "TextFields.h"

// A regular text file of up to wholeFileLimit bytes is read into memory at once and applied line
// by line. A larger one is cut into slices of whole lines of about sliceBytes bytes (0: enough
// for four slices a thread, at least 1 MiB), read chunkBytes at a time and parsed by up to
// threads threads (0: one per processor, up to 16; 1: the plain reader, in order on this thread).
// The slices keep their char records and the places of their header lines until every slice is
// read; past keptLimit bytes of them (0: 16 MiB, or an eighth of the input when that is more)
// the plain reader reads instead. Every reader stops before a line of more than lineLimit bytes.
struct TextReadPlan {
    int64_t wholeFileLimit = int64_t{4} << 20;
    int64_t sliceBytes = 0;
    size_t chunkBytes = size_t{128} << 10;
    unsigned threads = 0;
    int64_t keptLimit = 0;
    int64_t lineLimit = font_internal::kLongestLine;
};

// ReadDescriptorFile as the plan says; every plan reads the same font.
bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault,
                        const TextReadPlan& plan);

// Applies text in memory as ReadDescriptorText does, in slices on threads as the plan says
// (wholeFileLimit is not looked at). Returns false, with the font untouched, where the slices
// would cost more than the plain reading (which the caller then does). The second form also
// gives the fault of a line longer than the plan's limit, or of memory that ran out.
bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan);
bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan,
                                DescriptorFault& fault);

// Applies text in memory as ReadDescriptorText does, in order, with the plan's limit on a line.
DescriptorFault ReadDescriptorTextInOrder(BitmapFont& font, std::string_view text,
                                          const TextReadPlan& plan);

namespace font_internal {

// Reads the text, size bytes when it is read, in slices on up to threads threads, as the plan
// says. Returns false, with the font untouched, when the slices would hold more than a plain
// reading costs (many char or header lines, which are kept until the end), the pairs cannot be
// counted in 31 bits, memory runs out, or a file is not what the slices' first pass counted (it
// ended early, a line no longer ends where a slice does, or the lines of a slice differ); the
// plain reader then reads, in order. Otherwise true, with the fault of a line longer than the
// plan's limit, or of a file that changed or memory that ran out while the slices were put
// together.
// With places, the places of the records are kept there.
bool ReadTextInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                      const TextReadPlan& plan, unsigned threads, DescriptorFault& fault,
                      RecordPlaces* places = nullptr);

// How many threads read a large text file: the plan's number, or one per processor, up to 16.
unsigned ReadThreads(const TextReadPlan& plan);

}  // namespace font_internal
