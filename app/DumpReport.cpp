#include "app/DumpReport.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Console.h"

namespace {

// Writes numbers and short literals into a buffer that the caller has sized, so that a million
// kerning lines cost no allocation beyond the block they land in.
class LineWriter {
public:
    explicit LineWriter(char* start) : end_(start) {}

    template <size_t kSize>
    LineWriter& operator<<(const char (&literal)[kSize]) {
        std::memcpy(end_, literal, kSize - 1);
        end_ += kSize - 1;
        return *this;
    }
    LineWriter& operator<<(int32_t value) {
        end_ = std::to_chars(end_, end_ + kNumberRoom, value).ptr;
        return *this;
    }
    char* end() const { return end_; }

private:
    static constexpr size_t kNumberRoom = 11;  // "-2147483648"
    char* end_;
};

// The longest body line, eleven numbers of up to 11 characters and the literals, with CR LF.
constexpr size_t kLongestLine = 256;

void PrintLabelled(std::string_view label, std::string_view text) {
    std::string line;
    line.reserve(label.size() + text.size());
    line.append(label).append(text);
    PrintLine(line);
}

void PrintLabelled(std::string_view label, int32_t value) {
    PrintLabelled(label, std::to_string(value));
}

// Body line number `line` counts the glyph table's elements first, then the kerning pairs.
size_t BodyLines(const BitmapFont& font) {
    return font.glyphs.size() + font.kernings.size();
}

// Room for the formatted lines of one block. Only the bytes written are ever touched, so the
// memory a block costs is that of its lines, not of the room for the longest ones.
struct BlockBuffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t size = 0;
};

// Formats body lines [first, last), each ending in CR LF, into out (replacing what it held).
void FormatBody(const BitmapFont& font, size_t first, size_t last, BlockBuffer& out) {
    const size_t needed = (last - first) * kLongestLine;
    if (out.capacity < needed) {
        out.bytes = std::make_unique_for_overwrite<char[]>(needed);
        out.capacity = needed;
    }
    LineWriter line(out.bytes.get());
    const size_t glyphCount = font.glyphs.size();
    for (size_t index = first; index < std::min(last, glyphCount); ++index) {
        const GlyphInfo& glyph = font.glyphs[index];
        line << static_cast<int32_t>(index) << ": id=" << glyph.id << ",xy(" << glyph.x << ","
             << glyph.y << "),wh(" << glyph.width << "," << glyph.height << "),ofs("
             << glyph.xoffset << "," << glyph.yoffset << "),xadd=" << glyph.xadvance
             << ",page=" << glyph.page << ",chnl=" << glyph.chnl << "\r\n";
    }
    for (size_t index = std::max(first, glyphCount); index < last; ++index) {
        const KerningPair& pair = font.kernings[index - glyphCount];
        line << static_cast<int32_t>(index - glyphCount) << ": kerning " << pair.first << ","
             << pair.second << " amount=" << pair.amount << "\r\n";
    }
    out.size = static_cast<size_t>(line.end() - out.bytes.get());
}

std::string_view Contents(const BlockBuffer& buffer) {
    return std::string_view(buffer.bytes.get(), buffer.size);
}

// The blocks in flight: workers take block numbers in order and format each into the slot of
// its number modulo the slot count, once the block that held the slot before has been written;
// the writer takes them in order. So memory stays at slots x block size, and the order of the
// lines is the order of the blocks. Each slot says whose turn it is and which block it holds,
// and waking waits on those words alone, so a block written wakes only the worker that waits
// for its slot: with a slow reader at the end of a pipe, waking every worker for every block
// cost more than the formatting.
struct BlockSlot {
    BlockBuffer buffer;
    std::atomic<size_t> turn = 0;   // The block that may be formatted into it next.
    std::atomic<size_t> ready = 0;  // One past the block it holds formatted; 0 for none.
};

struct BlockPipeline {
    const BitmapFont& font;
    size_t bodyLines = 0;
    size_t blockLines = 0;
    size_t blockCount = 0;
    size_t slotCount = 0;
    std::unique_ptr<BlockSlot[]> slots = nullptr;
    std::atomic<size_t> nextBlock = 0;  // The next block a worker takes.
};

// Waits until the word holds the value.
void WaitFor(const std::atomic<size_t>& word, size_t value) {
    for (size_t seen = word.load(); seen != value; seen = word.load()) {
        word.wait(seen);
    }
}

void FormatBlocks(BlockPipeline& pipeline) {
    for (size_t block = pipeline.nextBlock++; block < pipeline.blockCount;
         block = pipeline.nextBlock++) {
        BlockSlot& slot = pipeline.slots[block % pipeline.slotCount];
        WaitFor(slot.turn, block);
        const size_t first = block * pipeline.blockLines;
        FormatBody(pipeline.font, first, std::min(first + pipeline.blockLines, pipeline.bodyLines),
                   slot.buffer);
        slot.ready.store(block + 1);
        slot.ready.notify_all();
    }
}

void PrintBodyInParallel(const BitmapFont& font, const ReportPlan& plan, unsigned threads) {
    BlockPipeline pipeline{font};
    pipeline.bodyLines = BodyLines(font);
    pipeline.blockLines = plan.blockLines;
    pipeline.blockCount = (pipeline.bodyLines + plan.blockLines - 1) / plan.blockLines;
    // A slot for each worker's block and a few finished ones waiting for the writer.
    pipeline.slotCount = size_t{threads} + 4;
    pipeline.slots = std::make_unique<BlockSlot[]>(pipeline.slotCount);
    for (size_t index = 0; index < pipeline.slotCount; ++index) {
        pipeline.slots[index].turn = index;
    }
    std::vector<std::jthread> workers;
    for (unsigned index = 0; index < threads; ++index) {
        workers.emplace_back([&pipeline] { FormatBlocks(pipeline); });
    }
    for (size_t block = 0; block < pipeline.blockCount; ++block) {
        BlockSlot& slot = pipeline.slots[block % pipeline.slotCount];
        WaitFor(slot.ready, block + 1);
        PrintLines(Contents(slot.buffer));
        slot.turn.store(block + pipeline.slotCount);
        slot.turn.notify_all();
    }
}

unsigned WorkerCount(const ReportPlan& plan) {
    if (plan.threads != 0) {
        return plan.threads;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace

void DumpReport(const BitmapFont& font) {
    DumpReport(font, ReportPlan{});
}

void DumpReport(const BitmapFont& font, const ReportPlan& plan) {
    PrintLabelled("filename    = ", font.pageFile);
    PrintLabelled("face        = ", font.face);
    PrintLabelled("charset     = ", font.charset);
    PrintLabelled("unicode     = ", font.unicode);
    PrintLabelled("id          = ", font.pageId);
    PrintLabelled("size        = ", font.size);
    PrintLabelled("lineHeight  = ", font.lineHeight);
    PrintLabelled("base        = ", font.base);
    PrintLabelled("scaleW      = ", font.scaleW);
    PrintLabelled("scaleH      = ", font.scaleH);
    PrintLabelled("chars count           = ", font.charsCount);
    PrintLabelled("chars count (Real)    = ", font.charsCountReal);
    PrintLabelled("kernings count        = ", font.kerningsCount);
    PrintLabelled("kernings count (Real) = ", font.kerningsCountReal);

    const size_t bodyLines = BodyLines(font);
    const unsigned threads = WorkerCount(plan);
    const size_t blockLines = std::max<size_t>(plan.blockLines, 1);
    if (threads >= 2 && bodyLines >= plan.parallelLines && bodyLines > blockLines) {
        PrepareForLargeOutput();
        ReportPlan used = plan;
        used.blockLines = blockLines;
        PrintBodyInParallel(font, used, threads);
        return;
    }
    BlockBuffer block;
    for (size_t first = 0; first < bodyLines; first += blockLines) {
        FormatBody(font, first, std::min(first + blockLines, bodyLines), block);
        PrintLines(Contents(block));
    }
}
