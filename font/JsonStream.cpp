/*
 * Feeds the JSON parser its input block by block and turns input offsets into lines and columns.
 * StreamOf and StreamAt set up a stream, after which Peek and Take call Refill whenever next
 * reaches end. A stream with a cursor cannot go back, so Refill counts a block's lines and saves
 * its last bytes before letting it go, for PlaceOf, LineAt and NumberStartBefore to draw on. Over
 * a file, PlaceOf and NumberStartBefore read the source again.
 */
#include "JsonStream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace font_internal {

// If the mapping fails, begin and limit both stay null, so the first Put finds textNext equal to
// limit and throws JsonStringTooLong instead of writing.
JsonTextRegion::JsonTextRegion() {
    void* reserved = mmap(nullptr, kLongestString + 1, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved != MAP_FAILED) {
        begin = static_cast<char*>(reserved);
        limit = begin + kLongestString + 1;
    }
}

JsonTextRegion::~JsonTextRegion() {
    if (begin != nullptr) {
        munmap(begin, kLongestString + 1);
    }
}

JsonTextRegion& ThreadTextRegion() {
    thread_local JsonTextRegion region;
    return region;
}

void LetGoOfLongText(JsonStream& stream) {
    constexpr uintptr_t kKept = uintptr_t{1} << 20;
    JsonTextRegion& text = *stream.text;
    // textHigh leaves out the last string, so textNext is compared too. With a high mark of 3 MiB,
    // the 2 MiB past the first are given back, while the range stays mapped for later strings.
    const char* high = std::max(stream.textHigh, stream.textNext);
    if (text.begin == nullptr || high == nullptr ||
        high - text.begin <= static_cast<ptrdiff_t>(kKept)) {
        return;
    }
    madvise(text.begin + kKept, static_cast<size_t>(high - text.begin) - kKept, MADV_DONTNEED);
    stream.textHigh = stream.textNext = text.begin;
}

void CountLines(LinePlace& place, std::string_view bytes, int64_t offset) {
    for (size_t index = 0; index < bytes.size(); ++index) {
        const char byte = bytes[index];
        if (place.afterCr) {
            place.afterCr = false;
            if (byte != '\n') {
                ++place.line;
                place.lineStart = offset + static_cast<int64_t>(index);
            }
        }
        if (byte == '\n') {
            ++place.line;
            place.lineStart = offset + static_cast<int64_t>(index) + 1;
        } else if (byte == '\r') {
            place.afterCr = true;
        }
    }
}

bool JsonStream::Refill() {
    if (ended) {
        return false;
    }
    if (cursor != nullptr) {
        const std::string_view passing(block, static_cast<size_t>(end - block));
        CountLines(passed, passing, blockOffset);
        // This must come before Consume, as passing points into pending. Short blocks add up: a
        // full tail of 4096 bytes and a block of 10 make 4106, of which the first 10 are dropped.
        tail.append(passing.substr(passing.size() - std::min(passing.size(), kLongestNumber)));
        tail.erase(0, tail.size() - std::min(tail.size(), kLongestNumber));
        Consume(*cursor, cursor->pending.size());
        const bool more = font_internal::Refill(*cursor);
        block = next = cursor->pending.data();
        end = block + cursor->pending.size();
        blockOffset = cursor->offset;
        ended = !more;
        return more;
    }
    if (source.file < 0) {
        ended = true;  // Memory is one block.
        return false;
    }
    // After StreamAt or Seek the block is empty, so this adds nothing and the read starts at the
    // offset they set.
    blockOffset += end - block;
    const size_t got = ReadAt(source, blockOffset, buffer, bufferSize);
    block = next = buffer;
    end = block + got;
    ended = got == 0;
    return !ended;
}

// With the block at 1000 and an 8-byte number begun at 995, the tail gives its last 5 bytes and
// the block the other 3. The returned view points into numberStart and lasts until the next call.
std::string_view JsonStream::NumberStartBefore(size_t length) {
    const int64_t start = static_cast<int64_t>(Tell() - length);
    const size_t wanted = std::min(length, kNumberStart);
    if (cursor != nullptr) {
        // The tail ends where the block starts.
        numberStart = tail.substr(tail.size() - static_cast<size_t>(blockOffset - start));
        numberStart.append(block, static_cast<size_t>(end - block));
    } else {
        numberStart.resize(wanted);
        numberStart.resize(ReadAt(source, start, numberStart.data(), wanted));
    }
    return std::string_view(numberStart).substr(0, wanted);
}

JsonStream StreamOf(InputCursor& cursor) {
    JsonStream stream;
    stream.text = &ThreadTextRegion();
    stream.cursor = &cursor;
    stream.block = stream.next = cursor.pending.data();
    stream.end = stream.block + cursor.pending.size();
    return stream;
}

JsonStream StreamAt(const PositionalInput& source, char* buffer, size_t blockSize, int64_t offset) {
    JsonStream stream;
    stream.text = &ThreadTextRegion();
    stream.source = source;
    if (source.file < 0) {
        stream.block = source.memory.data();
        stream.end = stream.block + source.memory.size();
        stream.next =
            stream.block + std::min<size_t>(static_cast<size_t>(offset), source.memory.size());
    } else {
        stream.buffer = buffer;
        stream.bufferSize = blockSize;
        stream.block = stream.next = stream.end = buffer;
        stream.blockOffset = offset;
    }
    return stream;
}

void Seek(JsonStream& stream, int64_t offset) {
    if (stream.source.file < 0) {
        stream.next = stream.block +
                      std::min<size_t>(static_cast<size_t>(offset), stream.source.memory.size());
        return;
    }
    stream.block = stream.next = stream.end = stream.buffer;
    stream.blockOffset = offset;
    // Lets a stream that had reached the end refill again. Memory needs no reset, since its block
    // is the whole input.
    stream.ended = false;
}

bool SkipByteOrderMark(JsonStream& stream) {
    stream.Peek();
    const std::string_view start(stream.next, static_cast<size_t>(stream.end - stream.next));
    if (!start.starts_with(kByteOrderMark)) {
        return false;
    }
    stream.next += kByteOrderMark.size();
    return true;
}

int64_t LineAt(LineCounter& counter, const JsonStream& stream, int64_t offset) {
    if (stream.cursor != nullptr && counter.offset < stream.blockOffset) {
        counter.place = stream.passed;
        counter.offset = stream.blockOffset;
    }
    const int64_t from = counter.offset - stream.blockOffset;
    // With the counter at 100, the block at 80 and an offset of 130, from is 20 and to is 50: 30
    // bytes are counted and the counter moves to 130.
    const int64_t to =
        std::clamp<int64_t>(offset - stream.blockOffset, from, stream.end - stream.block);
    if (from >= 0 && to > from) {
        CountLines(counter.place,
                   std::string_view(stream.block + from, static_cast<size_t>(to - from)),
                   counter.offset);
        counter.offset += to - from;
    }
    // A pending CR counts in the result only; the stored place stays as it is, so an LF that
    // follows is not counted twice.
    return counter.place.line + (counter.place.afterCr ? 1 : 0);
}

FaultPlace PlaceOf(const JsonStream& stream, int64_t offset) {
    LinePlace place;
    if (stream.cursor != nullptr) {
        place = stream.passed;
        const int64_t counted =
            std::clamp<int64_t>(offset - stream.blockOffset, 0, stream.end - stream.block);
        CountLines(place, std::string_view(stream.block, static_cast<size_t>(counted)),
                   stream.blockOffset);
        offset = stream.blockOffset + counted;
    } else if (stream.source.file < 0) {
        CountLines(place, stream.source.memory.substr(0, static_cast<size_t>(offset)), 0);
    } else {
        std::vector<char> chunk(64 << 10);
        for (int64_t at = 0; at < offset;) {
            const size_t got = ReadAt(stream.source, at, chunk.data(),
                                      static_cast<size_t>(std::min<int64_t>(
                                          static_cast<int64_t>(chunk.size()), offset - at)));
            if (got == 0) {
                break;
            }
            CountLines(place, std::string_view(chunk.data(), got), at);
            at += static_cast<int64_t>(got);
        }
    }
    // A CR just before the offset has ended its line, so the offset becomes column 1 of the next.
    if (place.afterCr) {
        ++place.line;
        place.lineStart = offset;
    }
    return FaultPlace{place.line, offset - place.lineStart + 1};
}

}  // namespace font_internal
