#pragma once

// The shared input of the descriptor readers, used by nothing outside font/: every open, read
// and pread of the folder, and how a descriptor's first bytes tell its form. The readers never
// touch a file but through these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Descriptor.h"

namespace font_internal {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// A descriptor in memory as an input.
inline ByteInput MemoryInput(std::string_view bytes) {
    return ByteInput{bytes, -1, static_cast<int64_t>(bytes.size()), 0};
}

// Reads up to size bytes of the open file into buffer, retrying after interruptions. Returns
// the number read: less than size only at the end of the file or when reading fails, which
// ends the input like its end.
size_t ReadFully(int file, char* buffer, size_t size);

// Reads once from the open file into buffer, retrying after interruptions. Returns the number
// of bytes read, 0 at the end of the file, -1 when reading fails.
int64_t ReadSome(int file, char* buffer, size_t size);

// The first bytes of an open file, read until they tell its form.
struct SniffedStart {
    DescriptorForm form = DescriptorForm::kText;
    std::string bytes;            // Every byte read, with long runs of leading blank lines folded.
    int64_t foldedLineEnds = 0;   // The XML line ends folded away (LF, CR LF, a lone CR).
    int64_t foldedLineFeeds = 0;  // The LFs folded away: the text form's lines.
};

// Reads from the file's current position until the bytes tell the form (see
// DetectDescriptorForm), keeping them so that the reader of a pipe can carry on with them. A
// long run of blank lines before the first other byte is folded into a single LF and its line
// ends counted, and a long run of blanks without a LF into one blank, so that a pipe of blanks
// costs no memory: no form gives them any meaning but the line numbers. Returns false when the very
// first read fails.
bool SniffDescriptorForm(int file, SniffedStart& start);

// An open file, closed with its owner.
struct FileDescriptor {
    int value = -1;

    FileDescriptor() = default;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
};

// A descriptor file opened for reading, with the first bytes that told its form.
struct OpenedDescriptor {
    FileDescriptor file;
    bool regular = false;  // A regular file: its size is known and it can be read again.
    int64_t size = -1;     // The file's size when it is regular.
    SniffedStart start;
    int error = 0;  // Why the file could not be opened or read: the system's error number.
};

// Opens the descriptor at path and reads its first bytes until they tell its form. Returns
// false, with the reason in opened.error, when the file cannot be opened, is a directory, or
// its very first read fails.
bool OpenDescriptor(const std::string& path, OpenedDescriptor& opened);

// The opened descriptor as an input: the bytes that told its form, then the rest of the file.
ByteInput InputOf(const OpenedDescriptor& opened);

// Reads the rest of an opened regular file in as few reads as it takes and returns all of its
// bytes, the first ones included (taken from opened). A file that grows while it is read is
// read to its new end.
std::string ReadWholeFile(OpenedDescriptor& opened);

// Whether reading the opened regular file in order, to its end, stopped before the size that
// the file had when it was opened: the file was cut short while it was read.
bool EndedBeforeItsSize(const OpenedDescriptor& opened);

// Moves the open file back to its start; false when it cannot be.
bool RewindFile(int file);

// An input read at any offset: bytes in memory, or, when file is not -1, an open regular file
// read with pread, so that threads can read their own ranges of it.
struct PositionalInput {
    std::string_view memory;
    int file = -1;
};

// Reads up to size bytes at offset; fewer arrive only at the end of the input or when reading
// fails, which ends the input there.
size_t ReadAt(const PositionalInput& input, int64_t offset, char* buffer, size_t size);

// A bounded cursor over an input's bytes in order: those already read first, then the file's,
// a block at a time. A size that the input claims is only a claim: nothing is allocated for it
// before its bytes are there.
struct InputCursor {
    std::string_view pending;  // Bytes at hand, not yet read.
    int file = -1;
    std::vector<char> block;
    int64_t offset = 0;  // Offset in the input of pending's first byte.
};

inline InputCursor CursorOf(const ByteInput& input) {
    return InputCursor{input.already, input.file, {}, 0};
}

// Makes bytes available in pending; false at the end of the input.
bool Refill(InputCursor& cursor);

// Reads on until pending holds size bytes, in one block of that size; when that memory is not
// there, pending stays as it was. The caller has made sure, by the file's size, that the file
// holds the bytes: false when it ends before them after all (it was cut short meanwhile).
bool Gather(InputCursor& cursor, size_t size);

// Passes over size bytes of pending, which holds them.
inline void Consume(InputCursor& cursor, size_t size) {
    cursor.pending.remove_prefix(size);
    cursor.offset += static_cast<int64_t>(size);
}

// Copies up to size bytes into out; returns how many the input still had.
size_t ReadBytes(InputCursor& cursor, unsigned char* out, size_t size);

// Passes over up to size bytes; returns how many the input still had.
uint64_t SkipBytes(InputCursor& cursor, uint64_t size);

}  // namespace font_internal
