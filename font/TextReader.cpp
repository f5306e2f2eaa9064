#include "TextReader.h"

#include <cstring>
#include <string>
#include <vector>

#include "Descriptor.h"
#include "ReadingFaults.h"

namespace font_internal {
namespace {

// How a pass over the lines of an input ended.
struct LinesEnd {
    bool readable = true;  // False when the very first read failed with nothing read.
    int64_t lines = 0;     // The lines handed over.
    int64_t end = 0;       // Where the input ended, or where the line longer than the limit starts.
    bool longLine = false;  // Stopped before line lines + 1, which is longer than the limit.
};

// Calls onLine for every line of text in memory, up to the first one of more than limit bytes.
template <typename OnLine>
LinesEnd ForEachTextLine(std::string_view text, int64_t limit, OnLine&& onLine) {
    LinesEnd result;
    size_t start = 0;
    while (start < text.size()) {
        const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t end = found != nullptr
                               ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                               : text.size();
        if (static_cast<int64_t>(end - start) > limit) {
            result.longLine = true;
            result.end = static_cast<int64_t>(start);
            return result;
        }
        onLine(DropLineEnd(text.substr(start, end - start)));
        ++result.lines;
        start = end + 1;
    }
    result.end = static_cast<int64_t>(text.size());
    return result;
}

// Calls onLine for every line of already and then of the rest of an open file, read in large
// blocks, up to the first line of more than limit bytes, which is never held; a line split
// across two blocks is joined first. The result is not readable when the very first read fails
// with nothing already read (a directory opens but cannot be read); a failure after that ends
// the input like its end.
template <typename OnLine>
LinesEnd ForEachFileLine(int file, std::string_view already, int64_t limit, OnLine&& onLine) {
    constexpr size_t kBlockSize = 1 << 20;
    std::vector<char> block(kBlockSize);
    std::string partial;
    LinesEnd result;
    int64_t consumed = 0;   // The bytes of the input handed to applyBlock so far.
    int64_t lineStart = 0;  // Where the line in partial, or the next one, starts.
    // Applies the lines that end in data and keeps its unfinished last line in partial; false at
    // a line longer than the limit.
    const auto applyBlock = [&](std::string_view data) {
        const int64_t dataStart = consumed;
        consumed += static_cast<int64_t>(data.size());
        size_t from = 0;
        for (;;) {
            const void* found = std::memchr(data.data() + from, '\n', data.size() - from);
            const size_t stop =
                found != nullptr
                    ? static_cast<size_t>(static_cast<const char*>(found) - data.data())
                    : data.size();
            if (static_cast<int64_t>(partial.size() + (stop - from)) > limit) {
                result.longLine = true;
                return false;
            }
            if (found == nullptr) {
                AppendToLine(partial, data.substr(from), limit);
                return true;
            }
            if (partial.empty()) {
                onLine(DropLineEnd(data.substr(from, stop - from)));
            } else {
                AppendToLine(partial, data.substr(from, stop - from), limit);
                onLine(DropLineEnd(partial));
                partial.clear();
            }
            ++result.lines;
            from = stop + 1;
            lineStart = dataStart + static_cast<int64_t>(from);
        }
    };
    bool anyRead = !already.empty();
    bool whole = already.empty() || applyBlock(already);
    while (whole) {
        const int64_t got = ReadSome(file, block.data(), block.size());
        if (got < 0 && !anyRead) {
            result.readable = false;
            return result;
        }
        if (got <= 0) {
            break;
        }
        anyRead = true;
        whole = applyBlock(std::string_view(block.data(), static_cast<size_t>(got)));
    }
    if (!whole) {
        result.end = lineStart;
        return result;
    }
    if (!partial.empty()) {
        onLine(DropLineEnd(partial));
        ++result.lines;
    }
    result.end = consumed;
    return result;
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

// How a reading of the lines twice ended.
struct TwoPasses {
    LinesEnd counted;
    LinesEnd applied;
    bool outOfMemory = false;
    int64_t failedLine = 0;  // When memory ran out: the line being read or applied.
};

// Reads the lines that forEachLine(onLine) delivers twice: a first pass counts the kerning
// lines, so that the list is sized once (and proves the input readable before anything is
// applied), the second applies them. A pass that cannot start reading leaves the font
// untouched; memory that runs out stops the reading with what was applied kept.
// With places, the second pass tells each line's number (from lineOffset + 1) to them before
// it applies the line; without, it does nothing more than apply it.
template <typename ForEachLine>
TwoPasses ReadLines(BitmapFont& font, ForEachLine&& forEachLine, RecordPlaces* places,
                    int64_t lineOffset) {
    TwoPasses passes;
    TextReader reader{{font}};
    reader.store.places = places;
    int64_t kerningLines = 0;
    int64_t linesDone = 0;
    bool applying = false;
    passes.outOfMemory = !WithinMemory([&] {
        passes.counted = forEachLine([&](std::string_view line) {
            kerningLines += IsKerningLine(line);
            ++linesDone;
        });
        if (!passes.counted.readable) {
            return;
        }
        ReserveKernings(font, kerningLines);
        linesDone = 0;
        applying = true;
        if (places == nullptr) {
            passes.applied = forEachLine([&](std::string_view line) {
                ApplyLine(reader, line);
                ++linesDone;
            });
        } else {
            passes.applied = forEachLine([&](std::string_view line) {
                places->current = lineOffset + linesDone + 1;
                ApplyLine(reader, line);
                ++linesDone;
            });
        }
    });
    passes.failedLine = linesDone + 1;
    if (applying && passes.applied.readable) {
        FinishReading(reader);
    }
    return passes;
}

// The fault of a reading that ended so, its lines numbered from lineOffset + 1.
DescriptorFault FaultOfLines(const LinesEnd& end, bool outOfMemory, int64_t failedLine,
                             int64_t limit, int64_t lineOffset) {
    if (outOfMemory) {
        return FaultOf(DescriptorForm::kText, kOutOfMemory, lineOffset + failedLine);
    }
    if (end.longLine) {
        return FaultOf(DescriptorForm::kText, LongLineReason(limit), lineOffset + end.lines + 1);
    }
    return DescriptorFault{};
}

}  // namespace

DescriptorFault ReadTextInMemory(BitmapFont& font, std::string_view text, int64_t lineLimit,
                                 int64_t lineOffset, RecordPlaces* places) {
    const TwoPasses passes = ReadLines(
        font, [&](auto&& onLine) { return ForEachTextLine(text, lineLimit, onLine); }, places,
        lineOffset);
    // The reason of a long line is a text of its own: the entries in memory throw nothing, even
    // when that cannot be had.
    DescriptorFault fault;
    if (!WithinMemory([&] {
            fault = FaultOfLines(passes.applied, passes.outOfMemory, passes.failedLine, lineLimit,
                                 lineOffset);
        })) {
        fault = FaultOf(DescriptorForm::kText, kOutOfMemory, lineOffset + passes.applied.lines + 1);
    }
    return fault;
}

bool ReadTextStream(BitmapFont& font, int file, const SniffedStart& start, int64_t lineLimit,
                    DescriptorFault& fault, RecordPlaces* places) {
    TextReader reader{{font}};
    reader.store.places = places;
    LinesEnd end;
    int64_t linesDone = 0;
    const bool withinMemory = WithinMemory([&] {
        end = ForEachFileLine(file, start.bytes, lineLimit, [&](std::string_view line) {
            if (places != nullptr) {
                places->current = start.foldedLineFeeds + linesDone + 1;
            }
            ApplyLine(reader, line);
            ++linesDone;
        });
    });
    if (!end.readable) {
        return false;
    }
    FinishReading(reader);
    // Blank lines folded away at the start still count.
    fault = FaultOfLines(end, !withinMemory, linesDone + 1, lineLimit, start.foldedLineFeeds);
    return true;
}

bool ReadTextFileInOrder(BitmapFont& font, int file, int64_t size, int64_t lineLimit,
                         DescriptorFault& fault, RecordPlaces* places) {
    const TwoPasses passes = ReadLines(
        font,
        [&](auto&& onLine) {
            if (!RewindFile(file)) {
                return LinesEnd{false};
            }
            return ForEachFileLine(file, "", lineLimit, onLine);
        },
        places, 0);
    if (!passes.outOfMemory && (!passes.counted.readable || !passes.applied.readable)) {
        return false;
    }
    const LinesEnd& counted = passes.counted;
    const LinesEnd& applied = passes.applied;
    const bool changed = counted.lines != applied.lines || counted.end != applied.end ||
                         counted.longLine != applied.longLine ||
                         (!applied.longLine && applied.end < size);
    if (!passes.outOfMemory && changed) {
        fault = FaultOf(DescriptorForm::kText, kChangedWhileRead, kWholeFile);
    } else {
        fault = FaultOfLines(applied, passes.outOfMemory, passes.failedLine, lineLimit, 0);
    }
    return true;
}

}  // namespace font_internal

void ReadDescriptorText(BitmapFont& font, std::string_view text) {
    font_internal::ReadTextInMemory(font, text, font_internal::kLongestLine, 0);
}
