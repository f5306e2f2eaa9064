#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "render/ByteStream.h"
#include "ProcessRunner.h"

namespace {

// The same ten bytes in memory and in a file: every read, view and seek gives the same bytes,
// fewer only at the end, and memory is viewed where it lies.
TEST(ByteStream, MemoryAndFilesViewSeekAndEndAlike) {
    const std::string bytes = "0123456789";
    TempDir dir;
    const std::string path = dir.Write("bytes", bytes).string();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (const bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "memory" : "file");
        ByteStream stream = inMemory ? MemoryStream(data, bytes.size()) : FileStream(file, 10);
        std::vector<uint8_t> buffer;
        const uint8_t* view = nullptr;
        ASSERT_EQ(ViewBytes(stream, 4, buffer, &view), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 4), "0123");
        EXPECT_EQ(view == data, inMemory) << "memory is handed out in place";
        EXPECT_EQ(stream.position, 4u);

        ASSERT_TRUE(SeekBytes(stream, 7));
        ASSERT_EQ(ViewBytes(stream, 8, buffer, &view), 3u) << "only what is left";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 3), "789");
        EXPECT_EQ(ViewBytes(stream, 1, buffer, &view), 0u);

        ASSERT_TRUE(SeekBytes(stream, 2));
        char out[3] = {};
        EXPECT_EQ(ReadBytes(stream, out, 3), 3u);
        EXPECT_EQ(std::string(out, 3), "234");
        EXPECT_TRUE(SeekBytes(stream, 10)) << "the end itself can be reached";
        EXPECT_FALSE(SeekBytes(stream, 11));
        EXPECT_EQ(stream.position, 10u);
        EXPECT_FALSE(SkipBytes(stream, 1));
    }
    close(file);
}

// A file that is shorter than the stream was told ends where the file does.
TEST(ByteStream, AFileThatShrankEndsWhereItEnds) {
    TempDir dir;
    const std::string path = dir.Write("short", "abc").string();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ByteStream stream = FileStream(file, 100);
    std::vector<uint8_t> buffer;
    const uint8_t* view = nullptr;
    EXPECT_EQ(ViewBytes(stream, 50, buffer, &view), 3u);
    EXPECT_EQ(stream.size, 3u);
    EXPECT_FALSE(SeekBytes(stream, 50));
    close(file);
}

// A file whose reading is given up ends where the stream stood, so that its decoder stops at its
// next read; until then it reads as ever. Bytes in memory are read on: they cost no reading.
TEST(ByteStream, AFileWhoseReadingIsGivenUpEndsWhereItStood) {
    const std::string bytes = "0123456789";
    TempDir dir;
    const std::string path = dir.Write("bytes", bytes).string();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    std::atomic<bool> stop{false};
    ByteStream stream = FileStream(file, 10, &stop);
    char out[4] = {};
    ASSERT_EQ(ReadBytes(stream, out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "0123");
    stop = true;
    EXPECT_EQ(ReadBytes(stream, out, 4), 0u);
    EXPECT_EQ(stream.size, 4u) << "the file ends where the stream stood";
    std::vector<uint8_t> buffer;
    const uint8_t* view = nullptr;
    EXPECT_EQ(ViewBytes(stream, 2, buffer, &view), 0u);
    EXPECT_FALSE(SeekBytes(stream, 8));
    close(file);

    ByteStream memory = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    memory.stop = &stop;
    EXPECT_EQ(ReadBytes(memory, out, 4), 4u);
}

}  // namespace
