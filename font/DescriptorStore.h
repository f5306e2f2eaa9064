#pragma once

// Shared by the readers of the three descriptor forms (text, XML, binary), and by nothing
// outside font/: where their bytes come from and how a file's first bytes tell its form.

#include <cstdint>
#include <string>
#include <string_view>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "RecordStore.h"

namespace font_internal {

// Where the bytes of a descriptor come from: first the bytes already read (all of them when
// the descriptor is in memory), then, when file is not -1, the rest of the open file.
struct ByteInput {
    std::string_view already;
    int file = -1;
    // The whole input's size in bytes when it is known (memory, a regular file); -1 for a pipe.
    // Only a hint for sizing tables, never trusted for reading.
    int64_t knownSize = -1;
    // Line ends that the first bytes stood for but no longer hold (see SniffDescriptorForm).
    int64_t foldedLineEnds = 0;
};

// Reads up to size bytes of the open file into buffer, retrying after interruptions. Returns
// the number read: less than size only at the end of the file or when reading fails, which
// ends the input like its end.
size_t ReadFully(int file, char* buffer, size_t size);

// The first bytes of an open file, read until they tell its form.
struct SniffedStart {
    DescriptorForm form = DescriptorForm::kText;
    std::string bytes;  // Every byte read, with long runs of leading blank lines folded.
    int64_t foldedLineEnds = 0;
};

// Reads from the file's current position until the bytes tell the form (see
// DetectDescriptorForm), keeping them so that the reader of a pipe can carry on with them. A
// long run of blank lines before the first other byte is folded into a single LF and its line
// ends counted, so that a pipe of blank lines costs no memory: no form gives such lines any
// meaning but the XML line numbers. Returns false when the very first read fails.
bool SniffDescriptorForm(int file, SniffedStart& start);

// The XML and the binary reader, on bytes in memory or on an open file.
DescriptorFault ReadXmlInput(BitmapFont& font, const ByteInput& input);
DescriptorFault ReadBinaryInput(BitmapFont& font, const ByteInput& input);

}  // namespace font_internal
