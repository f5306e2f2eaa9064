#include "TextReader.h"

#include <cstring>
#include <string>
#include <vector>

#include "Descriptor.h"

namespace font_internal {
namespace {

// Calls onLine for every line of text in memory.
template <typename OnLine>
void ForEachTextLine(std::string_view text, OnLine&& onLine) {
    size_t start = 0;
    while (start < text.size()) {
        const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t end = found != nullptr
                               ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                               : text.size();
        onLine(DropLineEnd(text.substr(start, end - start)));
        start = end + 1;
    }
}

// Calls onLine for every line of already and then of the rest of an open file, read in large
// blocks; a line split across two blocks is joined first. Returns false when the very first
// read fails with nothing already read (a directory opens but cannot be read); a failure after
// that ends the input like its end.
template <typename OnLine>
bool ForEachFileLine(int file, std::string_view already, OnLine&& onLine) {
    constexpr size_t kBlockSize = 1 << 20;
    std::vector<char> block(kBlockSize);
    std::string partial;
    bool anyRead = !already.empty();
    // Applies the lines that end in data and keeps its unfinished last line in partial.
    const auto applyBlock = [&](std::string_view data) {
        const void* found;
        while ((found = std::memchr(data.data(), '\n', data.size())) != nullptr) {
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data.data());
            if (partial.empty()) {
                onLine(DropLineEnd(data.substr(0, end)));
            } else {
                partial.append(data.substr(0, end));
                onLine(DropLineEnd(partial));
                partial.clear();
            }
            data.remove_prefix(end + 1);
        }
        partial.append(data);
    };
    if (!already.empty()) {
        applyBlock(already);
    }
    for (;;) {
        const int64_t got = ReadSome(file, block.data(), block.size());
        if (got < 0 && !anyRead) {
            return false;
        }
        if (got <= 0) {
            break;
        }
        anyRead = true;
        applyBlock(std::string_view(block.data(), static_cast<size_t>(got)));
    }
    if (!partial.empty()) {
        onLine(DropLineEnd(partial));
    }
    return true;
}

// Whether the line's keyword is "kerning"; used only to size the kerning list up front.
bool IsKerningLine(std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return false;
    }
    line.remove_prefix(start);
    return line.starts_with("kerning") && (line.size() == 7 || line[7] == ' ');
}

// Reads the lines that forEachLine(onLine) delivers twice: a first pass counts the kerning
// lines, so that the list is sized once (and proves the input readable before anything is
// applied), the second applies them. Returns false when a pass cannot start reading, which
// leaves the font untouched.
template <typename ForEachLine>
bool ReadLines(BitmapFont& font, ForEachLine&& forEachLine) {
    int64_t kerningLines = 0;
    if (!forEachLine([&](std::string_view line) { kerningLines += IsKerningLine(line); })) {
        return false;
    }
    ReserveKernings(font, kerningLines);
    TextReader reader{{font}};
    if (!forEachLine([&](std::string_view line) { ApplyLine(reader, line); })) {
        return false;
    }
    FinishReading(reader);
    return true;
}

}  // namespace

bool ReadTextStream(BitmapFont& font, int file, std::string_view already) {
    TextReader reader{{font}};
    if (!ForEachFileLine(file, already, [&](std::string_view line) { ApplyLine(reader, line); })) {
        return false;
    }
    FinishReading(reader);
    return true;
}

bool ReadTextFileInOrder(BitmapFont& font, int file) {
    return ReadLines(
        font, [&](auto&& onLine) { return RewindFile(file) && ForEachFileLine(file, "", onLine); });
}

}  // namespace font_internal

void ReadDescriptorText(BitmapFont& font, std::string_view text) {
    font_internal::ReadLines(font, [&](auto&& onLine) {
        font_internal::ForEachTextLine(text, onLine);
        return true;
    });
}
