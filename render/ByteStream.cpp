/*
 * Serves bytes from memory or from a file through one position and size, with a null data pointer
 * selecting the file. Views of a file go through ReadBytes, while views of memory point into the
 * caller's bytes and copy nothing. When a file read fails, ends early or is told to stop, the
 * stream's size is cut to what was read, so later calls see an ordinary end.
 */
#include "render/ByteStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ByteStream MemoryStream(const uint8_t* data, size_t size) {
    // Null data would select the file path, so an empty stream points at this byte instead, with
    // size 0.
    static constexpr uint8_t kEmpty[1] = {0};
    return ByteStream{data != nullptr ? data : kEmpty, -1, data != nullptr ? size : 0, 0};
}

ByteStream FileStream(int fileDescriptor, uint64_t size, const std::atomic<bool>* stop) {
    return ByteStream{nullptr, fileDescriptor, size, 0, stop};
}

size_t ReadBytes(ByteStream& stream, void* out, size_t length) {
    if (stream.position >= stream.size) {
        return 0;
    }
    length = static_cast<size_t>(std::min<uint64_t>(length, stream.size - stream.position));
    if (stream.data != nullptr) {
        std::memcpy(out, stream.data + stream.position, length);
        stream.position += length;
        return length;
    }
    if (stream.stop != nullptr && stream.stop->load(std::memory_order_relaxed)) {
        stream.size = stream.position;  // Given up: the file ends here.
        return 0;
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(stream.fileDescriptor, static_cast<uint8_t*>(out) + done,
                                  length - done, static_cast<off_t>(stream.position + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The file shrank or cannot be read: it ends here.
            stream.size = stream.position + done;
            break;
        }
        done += static_cast<size_t>(got);
    }
    stream.position += done;
    return done;
}

bool SkipBytes(ByteStream& stream, uint64_t length) {
    // Compares with what is left, as adding could overflow: at position 8 of 10, a length of 3
    // exceeds 2 and the position becomes 10.
    if (length > stream.size - std::min(stream.position, stream.size)) {
        stream.position = stream.size;
        return false;
    }
    stream.position += length;
    return true;
}

bool SeekBytes(ByteStream& stream, uint64_t offset) {
    if (offset > stream.size) {
        stream.position = stream.size;
        return false;
    }
    stream.position = offset;
    return true;
}

size_t ViewBytes(ByteStream& stream, size_t length, std::vector<uint8_t>& buffer,
                 const uint8_t** bytes) {
    // At the end the caller's pointer is not set, so it may be used only when the result is above
    // 0.
    if (stream.position >= stream.size) {
        return 0;
    }
    length = static_cast<size_t>(std::min<uint64_t>(length, stream.size - stream.position));
    if (stream.data != nullptr) {
        *bytes = stream.data + stream.position;
        stream.position += length;
        return length;
    }
    ReserveViewBuffer(buffer, length);
    *bytes = buffer.data();
    return ReadBytes(stream, buffer.data(), length);
}

// Never shrinks the buffer; growing it may move the bytes and invalidate earlier views into it.
void ReserveViewBuffer(std::vector<uint8_t>& buffer, size_t length) {
    if (buffer.size() < length) {
        buffer.resize(length);
    }
}
