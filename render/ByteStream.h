#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes that a page decoder reads front to back: a buffer in memory, or an open file read with
// pread, so a page file is never held whole in memory.
struct ByteStream {
    const uint8_t* data = nullptr;  // The bytes in memory; null for a file.
    int fileDescriptor = -1;        // The file, when data is null.
    uint64_t size = 0;              // How many bytes there are.
    uint64_t position = 0;          // Where the next read starts.
    // A file's reading is given up once this is true: the file then ends where it was, so that
    // its decoder stops at its next read. Null: read to the end.
    const std::atomic<bool>* stop = nullptr;
};

// A stream over bytes in memory.
ByteStream MemoryStream(const uint8_t* data, size_t size);

// A stream over an open file of the given size, from its start; its reading is given up once
// stop (when not null) is true.
ByteStream FileStream(int fileDescriptor, uint64_t size, const std::atomic<bool>* stop = nullptr);

// Copies up to length bytes from the position into out and moves past them. Returns how many
// were copied: fewer only at the end of the bytes (or when a file can no longer be read, or its
// reading is given up).
size_t ReadBytes(ByteStream& stream, void* out, size_t length);

// Moves the position on by length bytes. Returns false when that passes the end; the position
// then stays at the end.
bool SkipBytes(ByteStream& stream, uint64_t length);

// Moves the position to offset, counted from the start of the bytes. Returns false when that is
// past the end; the position then stays at the end.
bool SeekBytes(ByteStream& stream, uint64_t offset);

// Makes up to length bytes from the position on reachable through *bytes and moves past them:
// bytes in memory are handed out where they are, those of a file are read into buffer (which
// grows as needed). Returns how many there are, as ReadBytes does.
size_t ViewBytes(ByteStream& stream, size_t length, std::vector<uint8_t>& buffer,
                 const uint8_t** bytes);

// Makes room in buffer for a view of length bytes of a file, so that ViewBytes makes none then.
// Throws std::bad_alloc when memory runs out.
void ReserveViewBuffer(std::vector<uint8_t>& buffer, size_t length);
