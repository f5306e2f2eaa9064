#include "DumpReport.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Console.h"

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
// lines is the order of the blocks.
struct BlockPipeline {
    const BitmapFont& font;
    size_t bodyLines = 0;
    size_t blockLines = 0;
    size_t blockCount = 0;
    std::vector<BlockBuffer> slots = {};
    std::vector<bool> ready = {};
    size_t nextBlock = 0;  // The next block a worker takes.
    size_t written = 0;    // Blocks written so far.
    std::mutex mutex{};
    std::condition_variable changed{};
};

void FormatBlocks(BlockPipeline& pipeline) {
    std::unique_lock lock(pipeline.mutex);
    for (;;) {
        const size_t block = pipeline.nextBlock;
        if (block >= pipeline.blockCount) {
            return;
        }
        ++pipeline.nextBlock;
        const size_t slot = block % pipeline.slots.size();
        pipeline.changed.wait(lock,
                              [&] { return block < pipeline.written + pipeline.slots.size(); });
        lock.unlock();
        const size_t first = block * pipeline.blockLines;
        FormatBody(pipeline.font, first, std::min(first + pipeline.blockLines, pipeline.bodyLines),
                   pipeline.slots[slot]);
        lock.lock();
        pipeline.ready[slot] = true;
        pipeline.changed.notify_all();
    }
}

void PrintBodyInParallel(const BitmapFont& font, const ReportPlan& plan, unsigned threads) {
    BlockPipeline pipeline{font};
    pipeline.bodyLines = BodyLines(font);
    pipeline.blockLines = plan.blockLines;
    pipeline.blockCount = (pipeline.bodyLines + plan.blockLines - 1) / plan.blockLines;
    // A slot for each worker's block and a few finished ones waiting for the writer.
    pipeline.slots.resize(size_t{threads} + 4);
    pipeline.ready.assign(pipeline.slots.size(), false);
    std::vector<std::jthread> workers;
    for (unsigned index = 0; index < threads; ++index) {
        workers.emplace_back([&pipeline] { FormatBlocks(pipeline); });
    }
    for (size_t block = 0; block < pipeline.blockCount; ++block) {
        const size_t slot = block % pipeline.slots.size();
        {
            std::unique_lock lock(pipeline.mutex);
            pipeline.changed.wait(lock, [&] { return pipeline.ready[slot]; });
        }
        // The slot is this thread's until it is marked free again.
        PrintLines(Contents(pipeline.slots[slot]));
        std::lock_guard lock(pipeline.mutex);
        pipeline.ready[slot] = false;
        pipeline.written = block + 1;
        pipeline.changed.notify_all();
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
