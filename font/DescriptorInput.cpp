#include "DescriptorInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

namespace font_internal {
namespace {

// How much of a file the cursor reads at a time.
constexpr size_t kCursorBlockSize = 1 << 20;

bool IsXmlBlank(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// How the first characters of a descriptor are stored: in bytes after an optional UTF-8
// byte-order mark, or in UTF-16 code units after a UTF-16 one, the ASCII byte of each unit first
// (little-endian) or second (big-endian).
struct StartCharacters {
    size_t from = 0;  // Where the characters begin, after the byte-order mark.
    size_t unit = 1;  // Bytes per character.
    size_t low = 0;   // The byte of a unit that holds an ASCII character.
};

StartCharacters CharactersOfStart(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        return StartCharacters{2, 2, 0};
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return StartCharacters{2, 2, 1};
    }
    if (bytes.starts_with(kByteOrderMark)) {
        return StartCharacters{kByteOrderMark.size(), 1, 0};
    }
    return StartCharacters{};
}

// The character that the unit at index holds, after the byte-order mark, when it is ASCII;
// byte 0x80 for any other.
char CharacterAt(std::string_view bytes, const StartCharacters& characters, size_t index) {
    const std::string_view unit = bytes.substr(characters.from + index * characters.unit);
    const auto low = static_cast<unsigned char>(unit[characters.low]);
    const bool highZero = characters.unit == 1 || unit[1 - characters.low] == '\0';
    return low < 0x80 && highZero ? static_cast<char>(low) : '\x80';
}

// The form that the first bytes of a descriptor tell, or nothing while more bytes could still
// change it (complete: there are no more bytes).
std::optional<DescriptorForm> FormOfStart(std::string_view bytes, bool complete) {
    constexpr std::string_view kBinaryMagic = "BMF";
    if (bytes.size() > kBinaryMagic.size() && bytes.starts_with(kBinaryMagic)) {
        return DescriptorForm::kBinary;  // The fourth byte is the version.
    }
    if (!complete && bytes.size() <= kBinaryMagic.size() && kBinaryMagic.starts_with(bytes)) {
        return std::nullopt;
    }
    if (!complete && bytes.size() < kByteOrderMark.size() &&
        (kByteOrderMark.starts_with(bytes) || std::string_view("\xFF\xFE").starts_with(bytes) ||
         std::string_view("\xFE\xFF").starts_with(bytes))) {
        return std::nullopt;
    }
    const StartCharacters characters = CharactersOfStart(bytes);
    const size_t units = (bytes.size() - characters.from) / characters.unit;
    size_t index = 0;
    if (characters.unit == 1) {
        // The usual case, and the one a long run of blanks takes: found in one library scan.
        index = std::min(bytes.find_first_not_of(" \t\r\n", characters.from), bytes.size()) -
                characters.from;
    }
    while (index < units && IsXmlBlank(CharacterAt(bytes, characters, index))) {
        ++index;
    }
    std::string rest;
    for (; index < units && rest.size() < 5; ++index) {
        rest.push_back(CharacterAt(bytes, characters, index));
    }
    for (const std::string_view start : {std::string_view("<?xml"), std::string_view("<font")}) {
        if (rest.starts_with(start)) {
            return DescriptorForm::kXml;
        }
        if (!complete && rest.size() < start.size() && start.starts_with(rest)) {
            return std::nullopt;
        }
    }
    // JSON is UTF-8 only.
    if (characters.unit == 1 && rest.starts_with('{')) {
        return DescriptorForm::kJson;
    }
    return DescriptorForm::kText;
}

// Folds the blank lines at the start of the bytes (after a byte-order mark), up to the last
// LF, into one LF, counting the XML line ends they held beyond that one: LF, CR LF and a lone CR
// each end a line. In UTF-16 the blanks are code units, and so is the LF that stays. A long run
// of blanks after the last LF (or without any) is folded too, into one blank before its last
// one: a space where it holds nothing but spaces, which the text form skips like many, a tab
// otherwise, since a tab or a CR before the first keyword leaves the text form's line unread
// either way; its lone CRs are counted as XML line ends. JSON from a pipe then counts the
// columns of that one line as if the run were one blank.
void FoldBlankLines(SniffedStart& start) {
    std::string& bytes = start.bytes;
    const StartCharacters characters = CharactersOfStart(bytes);
    const size_t from = characters.from;
    const size_t unit = characters.unit;
    const auto character = [&](size_t at) { return bytes[at + characters.low]; };
    // A UTF-16 unit is a blank only where its other byte is 0.
    const auto blank = [&](size_t at) {
        return IsXmlBlank(character(at)) && (unit == 1 || bytes[at + 1 - characters.low] == '\0');
    };
    size_t lastLineEnd = std::string::npos;
    size_t blankEnd = from;
    if (unit == 1) {
        blankEnd = std::min(bytes.find_first_not_of(" \t\r\n", from), bytes.size());
        const size_t lineFeed = blankEnd > from ? bytes.rfind('\n', blankEnd - 1) : bytes.npos;
        lastLineEnd = lineFeed != bytes.npos && lineFeed >= from ? lineFeed : bytes.npos;
    }
    for (; blankEnd + unit <= bytes.size() && blank(blankEnd); blankEnd += unit) {
        if (character(blankEnd) == '\n') {
            lastLineEnd = blankEnd;
        }
    }
    if (lastLineEnd != std::string::npos && lastLineEnd > from) {
        int64_t lineEnds = 0;
        int64_t lineFeeds = 0;
        for (size_t at = from; at <= lastLineEnd; at += unit) {
            lineEnds +=
                character(at) == '\n' || (character(at) == '\r' && character(at + unit) != '\n');
            lineFeeds += character(at) == '\n';
        }
        bytes[from + characters.low] = '\n';
        bytes.erase(from + unit, lastLineEnd - from);
        start.foldedLineEnds += lineEnds - 1;
        start.foldedLineFeeds += lineFeeds - 1;
        blankEnd -= lastLineEnd - from;
        lastLineEnd = from;
    }
    // The run after the LF that stays, up to its last blank, which may be a CR whose LF is yet
    // to come.
    constexpr size_t kLongestKeptRun = 4 << 10;
    const size_t runStart = lastLineEnd == std::string::npos ? from : lastLineEnd + unit;
    if (blankEnd < runStart + 2 * unit || blankEnd - runStart <= kLongestKeptRun * unit) {
        return;
    }
    const size_t runLast = blankEnd - unit;
    bool onlySpaces = true;
    for (size_t at = runStart; at < runLast; at += unit) {
        onlySpaces = onlySpaces && character(at) == ' ';
        start.foldedLineEnds += character(at) == '\r';  // No LF follows one here.
    }
    bytes[runStart + characters.low] = onlySpaces ? ' ' : '\t';
    bytes.erase(runStart + unit, runLast - runStart - unit);
}

// Calls readPart(done), which reads the bytes from done on, until size bytes are read,
// retrying after interruptions. Returns the number read: less than size only at the end of the
// input or when reading fails.
template <typename ReadPart>
size_t ReadUntilFull(size_t size, ReadPart&& readPart) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = readPart(done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

size_t ReadFully(int file, char* buffer, size_t size) {
    return ReadUntilFull(size, [&](size_t done) { return read(file, buffer + done, size - done); });
}

int64_t ReadSome(int file, char* buffer, size_t size) {
    ssize_t got;
    do {
        got = read(file, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool SniffDescriptorForm(int file, SniffedStart& start) {
    // A pipe hands over what it holds; the form is nearly always plain after the first read.
    constexpr size_t kReadSize = 64 << 10;
    constexpr size_t kFoldAbove = 64 << 10;
    bool anyRead = false;
    for (;;) {
        if (const std::optional<DescriptorForm> form = FormOfStart(start.bytes, false)) {
            start.form = *form;
            return true;
        }
        // Folded only once the bytes are known not to tell the form: all of them are blanks
        // then, but for the start of "<?xml" or "<font" at their end.
        if (start.bytes.size() > kFoldAbove) {
            FoldBlankLines(start);
        }
        const size_t before = start.bytes.size();
        start.bytes.resize(before + kReadSize);
        const int64_t got = ReadSome(file, start.bytes.data() + before, kReadSize);
        if (got < 0 && !anyRead) {
            return false;
        }
        start.bytes.resize(before + static_cast<size_t>(std::max<int64_t>(got, 0)));
        if (got <= 0) {
            start.form = FormOfStart(start.bytes, true).value_or(DescriptorForm::kText);
            return true;
        }
        anyRead = true;
    }
}

FileDescriptor::~FileDescriptor() {
    if (value >= 0) {
        close(value);
    }
}

bool OpenDescriptor(const std::string& path, OpenedDescriptor& opened) {
    opened.file.value = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (opened.file.value < 0 || fstat(opened.file.value, &status) != 0) {
        opened.error = errno;
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        opened.error = EISDIR;
        return false;
    }
    opened.regular = S_ISREG(status.st_mode);
    opened.size = opened.regular ? static_cast<int64_t>(status.st_size) : -1;
    if (!SniffDescriptorForm(opened.file.value, opened.start)) {
        opened.error = errno;
        return false;
    }
    return true;
}

ByteInput InputOf(const OpenedDescriptor& opened) {
    return ByteInput{opened.start.bytes, opened.file.value, opened.size,
                     opened.start.foldedLineEnds};
}

std::string ReadWholeFile(OpenedDescriptor& opened) {
    std::string bytes = std::move(opened.start.bytes);
    size_t have = bytes.size();
    bytes.resize(std::max<size_t>(have, static_cast<size_t>(opened.size)) + 1);
    for (;;) {
        have += ReadFully(opened.file.value, bytes.data() + have, bytes.size() - have);
        if (have < bytes.size()) {
            break;  // The end: the byte beyond the size it had did not come.
        }
        bytes.resize(bytes.size() * 2);  // The file grew while it was read.
    }
    bytes.resize(have);
    return bytes;
}

bool EndedBeforeItsSize(const OpenedDescriptor& opened) {
    const off_t readTo = lseek(opened.file.value, 0, SEEK_CUR);
    return opened.regular && readTo >= 0 && static_cast<int64_t>(readTo) < opened.size;
}

bool RewindFile(int file) {
    return lseek(file, 0, SEEK_SET) == 0;
}

size_t ReadAt(const PositionalInput& input, int64_t offset, char* buffer, size_t size) {
    if (input.file < 0) {
        if (offset >= static_cast<int64_t>(input.memory.size())) {
            return 0;
        }
        const size_t count = std::min(size, input.memory.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, input.memory.data() + offset, count);
        return count;
    }
    return ReadUntilFull(size, [&](size_t done) {
        return pread(input.file, buffer + done, size - done,
                     static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}

bool Refill(InputCursor& cursor) {
    if (!cursor.pending.empty()) {
        return true;
    }
    if (cursor.file < 0) {
        return false;
    }
    // A gathered block of up to twice the usual size goes on serving, a larger one is let go.
    if (cursor.block.size() < kCursorBlockSize || cursor.block.size() > 2 * kCursorBlockSize) {
        cursor.block = std::vector<char>(kCursorBlockSize);
    }
    const size_t got = ReadFully(cursor.file, cursor.block.data(), cursor.block.size());
    cursor.pending = std::string_view(cursor.block.data(), got);
    if (got == 0) {
        cursor.file = -1;  // Nothing follows the end.
    }
    return got > 0;
}

bool Gather(InputCursor& cursor, size_t size) {
    if (cursor.pending.size() >= size || cursor.file < 0) {
        return true;
    }
    std::vector<char> gathered;
    try {
        gathered.resize(size);
    } catch (const std::exception&) {
        return true;
    }
    std::memcpy(gathered.data(), cursor.pending.data(), cursor.pending.size());
    const size_t have = cursor.pending.size();
    const size_t got = ReadFully(cursor.file, gathered.data() + have, size - have);
    cursor.block = std::move(gathered);
    cursor.pending = std::string_view(cursor.block.data(), have + got);
    if (have + got < size) {
        cursor.file = -1;  // The file ended early after all: nothing follows.
        return false;
    }
    return true;
}

size_t ReadBytes(InputCursor& cursor, unsigned char* out, size_t size) {
    size_t done = 0;
    while (done < size && Refill(cursor)) {
        const size_t part = std::min(size - done, cursor.pending.size());
        std::memcpy(out + done, cursor.pending.data(), part);
        Consume(cursor, part);
        done += part;
    }
    return done;
}

uint64_t SkipBytes(InputCursor& cursor, uint64_t size) {
    uint64_t done = 0;
    while (done < size && Refill(cursor)) {
        const size_t part =
            static_cast<size_t>(std::min<uint64_t>(size - done, cursor.pending.size()));
        Consume(cursor, part);
        done += part;
    }
    return done;
}

}  // namespace font_internal

DescriptorForm DetectDescriptorForm(std::string_view bytes) {
    return font_internal::FormOfStart(bytes, true).value_or(DescriptorForm::kText);
}
