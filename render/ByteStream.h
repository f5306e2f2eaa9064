#pragma once

#include <cstddef>
#include <cstdint>

// Bytes that a page decoder reads front to back: a buffer in memory, or an open file read with
// pread, so a page file is never held whole in memory.
struct ByteStream {
    const uint8_t* data = nullptr;  // The bytes in memory; null for a file.
    int fileDescriptor = -1;        // The file, when data is null.
    uint64_t size = 0;              // How many bytes there are.
    uint64_t position = 0;          // Where the next read starts.
};

// A stream over bytes in memory.
ByteStream MemoryStream(const uint8_t* data, size_t size);

// A stream over an open file of the given size, from its start.
ByteStream FileStream(int fileDescriptor, uint64_t size);

// Copies up to length bytes from the position into out and moves past them. Returns how many
// were copied: fewer only at the end of the bytes (or when a file can no longer be read).
size_t ReadBytes(ByteStream& stream, void* out, size_t length);

// Moves the position on by length bytes. Returns false when that passes the end; the position
// then stays at the end.
bool SkipBytes(ByteStream& stream, uint64_t length);
