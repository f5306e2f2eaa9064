#include "Descriptor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>

#include "BinaryReader.h"
#include "DescriptorInput.h"
#include "DescriptorSlices.h"
#include "RecordStore.h"
#include "TextFastPath.h"
#include "TextFields.h"
#include "XmlReader.h"

namespace {

using font_internal::ApplyShortPlainLine;
using font_internal::ClassifyKeyword;
using font_internal::DropLineEnd;
using font_internal::ForEachPiece;
using font_internal::IntegerKey;
using font_internal::IsHeaderKeyword;
using font_internal::kByteOrderMark;
using font_internal::kCharKeys;
using font_internal::kCharsKeys;
using font_internal::kCommonKeys;
using font_internal::KeyValue;
using font_internal::Keyword;
using font_internal::kInfoIntegerKeys;
using font_internal::kInfoTextKeys;
using font_internal::kKerningKeys;
using font_internal::kKerningsKeys;
using font_internal::kPageKeys;
using font_internal::PositionalInput;
using font_internal::RecordStore;
using font_internal::SplitField;
using font_internal::TextKey;

// Stores the field's value into record when its key is one of keys; false when it is not.
template <typename Record, size_t kCount>
bool StoreInteger(const IntegerKey<Record> (&keys)[kCount], const KeyValue& field, Record& record) {
    return font_internal::StoreIntegerValue(keys, field.key, field.value, record);
}

// Stores the field's value text into the font when its key is one of keys.
template <size_t kCount>
void StoreText(const TextKey (&keys)[kCount], const KeyValue& field, BitmapFont& font) {
    font_internal::StoreTextValue(keys, field.key, field.value, font);
}

// The page line's file value is the whole field from its sixth byte on (after "file="), so
// that a name holding "=" stays whole. Surrounding quotes are removed where they are there; an
// unquoted name is kept as written.
std::string_view PageFileName(std::string_view field) {
    constexpr size_t kValueStart = 5;
    std::string_view name = field.size() > kValueStart ? field.substr(kValueStart) : "";
    if (!name.empty() && name.front() == '"') {
        name.remove_prefix(1);
    }
    if (!name.empty() && name.back() == '"') {
        name.remove_suffix(1);
    }
    return name;
}

// The text reader's state: the record being filled, and whether the next line is the first.
struct DescriptorReader {
    RecordStore store;
    bool firstLine = true;
};

void StoreGlyph(DescriptorReader& reader, const GlyphInfo& glyph) {
    font_internal::StoreGlyph(reader.store, glyph);
}

void StorePage(DescriptorReader& reader) {
    font_internal::StorePage(reader.store);
}

void StoreKerning(DescriptorReader& reader, const KerningPair& pair) {
    font_internal::StoreKerning(reader.store, pair);
}

// A line's place in the input: its first byte and its length.
struct TextSpan {
    int64_t offset = 0;
    int64_t length = 0;
};

// The reader of one slice of a large text descriptor read in parallel. The lines of one slice
// touch nothing that another slice's lines touch: kerning pairs go straight into the font's
// list at the places that the pairs before them leave (counted beforehand), char records are
// kept in file order, and the lines that set the font's own fields (info, common, page, chars,
// kernings) are kept by their place, to be applied in file order once every slice is read.
struct SliceReader {
    std::vector<KerningPair>& kernings;
    size_t kerningNext = 0;  // Where this slice's next pair goes.
    size_t kerningEnd = 0;   // The end of this slice's pairs, as counted beforehand.
    int32_t kerningLines = 0;
    std::vector<GlyphInfo> glyphs = {};
    std::vector<TextSpan> headerLines = {};
    int64_t lineOffset = 0;  // Where the line being applied starts in the input.
    bool firstLine = false;  // True only for the slice at the start of the input.
};

void StoreGlyph(SliceReader& reader, const GlyphInfo& glyph) {
    reader.glyphs.push_back(glyph);
}

void StoreKerning(SliceReader& reader, const KerningPair& pair) {
    font_internal::CountRecord(reader.kerningLines);
    // Only a file that changed since its lines were counted holds more: the extra pairs are
    // counted and not stored, as when memory runs out.
    if (reader.kerningNext < reader.kerningEnd) {
        reader.kernings[reader.kerningNext++] = pair;
    }
}

void StorePage(SliceReader&) {}  // Page lines are header lines: they never get here.

// Keeps a header line by its place; line is what is left of whole (the line as delivered, whose
// first byte lies at reader.lineOffset) once a byte-order mark is dropped.
bool DeferHeaderLine(SliceReader& reader, std::string_view whole, std::string_view line) {
    reader.headerLines.push_back(TextSpan{reader.lineOffset + (line.data() - whole.data()),
                                          static_cast<int64_t>(line.size())});
    return true;
}

template <typename Reader>
void ApplyLine(Reader& reader, std::string_view line) {
    const std::string_view whole = line;
    if (reader.firstLine) {
        reader.firstLine = false;
        // A UTF-8 byte-order mark is no part of the first keyword.
        if (line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
    }
    if (ApplyShortPlainLine(reader, line)) {
        return;
    }
    Keyword keyword = Keyword::kNone;
    bool atKeyword = true;
    bool deferred = false;
    GlyphInfo glyph;
    KerningPair pair;
    BitmapFont* font = nullptr;
    auto applyPiece = [&](std::string_view piece) {
        if (atKeyword) {
            atKeyword = false;
            keyword = ClassifyKeyword(piece);
            if (IsHeaderKeyword(keyword)) {
                if constexpr (std::is_same_v<Reader, DescriptorReader>) {
                    font = &reader.store.font;
                } else {
                    deferred = DeferHeaderLine(reader, whole, line);
                    return false;
                }
            }
            return keyword != Keyword::kNone;
        }
        const KeyValue field = SplitField(piece);
        switch (keyword) {
            case Keyword::kChar:
                StoreInteger(kCharKeys, field, glyph);
                break;
            case Keyword::kKerning:
                StoreInteger(kKerningKeys, field, pair);
                break;
            case Keyword::kInfo:
                if (!StoreInteger(kInfoIntegerKeys, field, *font)) {
                    StoreText(kInfoTextKeys, field, *font);
                }
                break;
            case Keyword::kCommon:
                StoreInteger(kCommonKeys, field, *font);
                break;
            case Keyword::kPage:
                if (field.key == "file") {
                    font->pageFile = PageFileName(piece);
                } else {
                    StoreInteger(kPageKeys, field, *font);
                }
                break;
            case Keyword::kChars:
                StoreInteger(kCharsKeys, field, *font);
                break;
            case Keyword::kKernings:
                StoreInteger(kKerningsKeys, field, *font);
                break;
            case Keyword::kNone:
                break;
        }
        return true;
    };
    ForEachPiece(line, ' ', applyPiece);
    if (deferred) {
        return;
    }
    if (keyword == Keyword::kChar) {
        StoreGlyph(reader, glyph);
    } else if (keyword == Keyword::kKerning) {
        StoreKerning(reader, pair);
    } else if (keyword == Keyword::kPage) {
        StorePage(reader);
    }
}

void FinishReading(DescriptorReader& reader) {
    font_internal::FinishReading(reader.store);
}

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
        const int64_t got = font_internal::ReadSome(file, block.data(), block.size());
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
    font_internal::ReserveKernings(font, kerningLines);
    DescriptorReader reader{{font}};
    if (!forEachLine([&](std::string_view line) { ApplyLine(reader, line); })) {
        return false;
    }
    FinishReading(reader);
    return true;
}

// Reading a large text descriptor in slices on several threads. A text descriptor of many
// megabytes is nearly all char and kerning lines, whose parsing is most of the time a report
// takes; slices of whole lines are read and parsed side by side, and what the file's order
// decides (the last char line for an id, the order of the pairs, the header lines) is put
// together in that order afterwards, so the font is the one the plain reader makes.

// The buffers one thread reads its slices with.
struct SliceBuffers {
    std::unique_ptr<char[]> chunk;
    size_t chunkSize = 0;
    std::string partial;  // A line that runs past the chunk it started in.
};

// Calls onLine(line, offset) for every line that starts in [begin, end) of the source, without
// its line end, with the offset of its first byte. A line that starts in the range is read to
// its end, past the range if need be.
template <typename OnLine>
void ForEachSliceLine(const PositionalInput& source, int64_t begin, int64_t end,
                      SliceBuffers& buffers, OnLine&& onLine) {
    if (source.file < 0) {
        const std::string_view text = source.memory;
        int64_t start = begin;
        while (start < end && start < static_cast<int64_t>(text.size())) {
            const size_t from = static_cast<size_t>(start);
            const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
            const size_t stop =
                found != nullptr
                    ? static_cast<size_t>(static_cast<const char*>(found) - text.data())
                    : text.size();
            onLine(DropLineEnd(text.substr(from, stop - from)), start);
            start = static_cast<int64_t>(stop) + 1;
        }
        return;
    }
    std::string& partial = buffers.partial;
    partial.clear();
    int64_t position = begin;  // The next byte to read.
    int64_t lineStart = begin;
    while (lineStart < end) {
        const size_t got = ReadAt(source, position, buffers.chunk.get(), buffers.chunkSize);
        if (got == 0) {
            if (!partial.empty()) {
                onLine(DropLineEnd(partial), lineStart);
            }
            return;
        }
        const std::string_view data(buffers.chunk.get(), got);
        size_t cursor = 0;
        while (lineStart < end) {
            const void* found = std::memchr(data.data() + cursor, '\n', data.size() - cursor);
            if (found == nullptr) {
                partial.append(data.substr(cursor));
                break;
            }
            const size_t stop = static_cast<size_t>(static_cast<const char*>(found) - data.data());
            if (partial.empty()) {
                onLine(DropLineEnd(data.substr(cursor, stop - cursor)), lineStart);
            } else {
                partial.append(data.substr(cursor, stop - cursor));
                onLine(DropLineEnd(partial), lineStart);
                partial.clear();
            }
            cursor = stop + 1;
            lineStart = position + static_cast<int64_t>(cursor);
        }
        position += static_cast<int64_t>(got);
    }
}

// The start of the first line that begins at or after position (which is above 0): one past
// the first LF at or after position - 1; end when there is none.
int64_t NextLineStart(const PositionalInput& source, int64_t position, int64_t end,
                      SliceBuffers& buffers) {
    for (int64_t at = position - 1; at < end;) {
        const size_t got = ReadAt(source, at, buffers.chunk.get(),
                                  static_cast<size_t>(std::min<int64_t>(
                                      static_cast<int64_t>(buffers.chunkSize), end - at)));
        if (got == 0) {
            break;
        }
        const void* found = std::memchr(buffers.chunk.get(), '\n', got);
        if (found != nullptr) {
            return at + (static_cast<const char*>(found) - buffers.chunk.get()) + 1;
        }
        at += static_cast<int64_t>(got);
    }
    return end;
}

enum class LineKind { kOther, kChar, kKerning, kHeader };

// What a line adds, told by its keyword alone, as ApplyLine tells it.
LineKind KindOfLine(std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return LineKind::kOther;
    }
    line.remove_prefix(start);
    const size_t space = line.find(' ');
    const std::string_view first = line.substr(0, space);
    if (first.find('"') != std::string_view::npos) {
        return LineKind::kOther;  // A quote joins the keyword to what follows it.
    }
    const Keyword keyword = ClassifyKeyword(first);
    if (keyword == Keyword::kChar) {
        return LineKind::kChar;
    }
    if (keyword == Keyword::kKerning) {
        return LineKind::kKerning;
    }
    return IsHeaderKeyword(keyword) ? LineKind::kHeader : LineKind::kOther;
}

struct TextSlice {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t kerningLines = 0;
    int64_t charLines = 0;
    int64_t headerLines = 0;
    size_t kerningBase = 0;
    std::unique_ptr<SliceReader> reader = nullptr;
};

// Runs work(slice, buffers) for every slice on up to threads threads, each with its own buffers.
template <typename Work>
void ForEachSliceInParallel(std::vector<TextSlice>& slices, unsigned threads, size_t chunkSize,
                            Work&& work) {
    std::atomic<size_t> next = 0;
    const auto run = [&] {
        SliceBuffers buffers;
        buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
        buffers.chunkSize = chunkSize;
        for (size_t index = next++; index < slices.size(); index = next++) {
            work(slices[index], buffers);
        }
    };
    std::vector<std::jthread> workers;
    try {
        for (unsigned index = 1; index < std::min<size_t>(threads, slices.size()); ++index) {
            workers.emplace_back(run);
        }
    } catch (const std::exception&) {
        // Fewer threads than asked for: those there are, this one included, read every slice.
    }
    run();
}

// Reads the text in slices as described above. Returns false, with the font untouched, when
// the slices would hold more than a plain reading costs (many char or header lines, which are
// kept until the end) or the pairs cannot be counted in 31 bits; the plain reader then reads.
bool ReadTextInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                      const TextReadPlan& plan, unsigned threads) {
    const size_t chunkSize = std::max<size_t>(plan.chunkBytes, 64);
    const int64_t sliceBytes =
        plan.sliceBytes > 0
            ? plan.sliceBytes
            : std::max<int64_t>(int64_t{1} << 20, size / (int64_t{threads} * 4) + 1);
    // The end of the last slice: memory has its size, a file is read to its end.
    const int64_t inputEnd = source.file < 0 ? static_cast<int64_t>(source.memory.size())
                                             : std::numeric_limits<int64_t>::max();
    std::vector<TextSlice> slices;
    {
        SliceBuffers buffers;
        buffers.chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
        buffers.chunkSize = chunkSize;
        int64_t begin = 0;
        while (begin < size) {
            const int64_t nominal = begin + sliceBytes;
            const int64_t end =
                nominal >= size ? inputEnd : NextLineStart(source, nominal, inputEnd, buffers);
            slices.push_back(TextSlice{begin, end});
            begin = end;
        }
        if (!slices.empty()) {
            slices.back().end = inputEnd;
        }
    }

    // First the lines of each kind in each slice, so that every slice knows where its pairs go.
    // The counts are kept on the thread's own stack while it reads: slices that lie side by side
    // in memory are read by different threads.
    std::atomic<bool> outOfMemory = false;
    ForEachSliceInParallel(
        slices, threads, chunkSize, [&](TextSlice& slice, SliceBuffers& buffers) {
            int64_t counts[4] = {};
            try {
                ForEachSliceLine(source, slice.begin, slice.end, buffers,
                                 [&](std::string_view line, int64_t offset) {
                                     if (offset == 0 && line.starts_with(kByteOrderMark)) {
                                         line.remove_prefix(kByteOrderMark.size());
                                     }
                                     ++counts[static_cast<size_t>(KindOfLine(line))];
                                 });
            } catch (const std::exception&) {
                outOfMemory = true;  // A line too long to hold.
            }
            slice.charLines = counts[static_cast<size_t>(LineKind::kChar)];
            slice.kerningLines = counts[static_cast<size_t>(LineKind::kKerning)];
            slice.headerLines = counts[static_cast<size_t>(LineKind::kHeader)];
        });
    if (outOfMemory) {
        return false;
    }
    int64_t pairs = 0;
    int64_t kept = 0;  // Bytes the slices keep until the end.
    for (TextSlice& slice : slices) {
        slice.kerningBase = static_cast<size_t>(pairs);
        pairs += slice.kerningLines;
        kept += slice.charLines * static_cast<int64_t>(sizeof(GlyphInfo)) +
                slice.headerLines * static_cast<int64_t>(sizeof(TextSpan));
    }
    const int64_t keptLimit =
        plan.keptLimit > 0 ? plan.keptLimit : std::max<int64_t>(int64_t{16} << 20, size / 8);
    if (pairs >= std::numeric_limits<int32_t>::max() || kept > keptLimit) {
        return false;
    }
    try {
        if (static_cast<size_t>(pairs) > font.kernings.size()) {
            font_internal::ReserveKernings(font, pairs);
            font.kernings.resize(static_cast<size_t>(pairs));
        }
    } catch (const std::exception&) {
        return false;  // The plain reader does what memory allows.
    }

    // Then every slice's lines, side by side, each on a reader of the thread's own, whose
    // records are handed to the slice once it is read.
    ForEachSliceInParallel(
        slices, threads, chunkSize, [&](TextSlice& slice, SliceBuffers& buffers) {
            try {
                SliceReader reader{font.kernings};
                reader.kerningNext = slice.kerningBase;
                reader.kerningEnd = slice.kerningBase + static_cast<size_t>(slice.kerningLines);
                reader.firstLine = slice.begin == 0;
                reader.glyphs.reserve(static_cast<size_t>(slice.charLines));
                reader.headerLines.reserve(static_cast<size_t>(slice.headerLines));
                ForEachSliceLine(source, slice.begin, slice.end, buffers,
                                 [&](std::string_view line, int64_t offset) {
                                     reader.lineOffset = offset;
                                     ApplyLine(reader, line);
                                 });
                slice.reader = std::make_unique<SliceReader>(std::move(reader));
            } catch (const std::exception&) {
                outOfMemory = true;
            }
        });
    if (outOfMemory) {
        return false;  // Nothing but the pairs was written, and the plain reader writes them anew.
    }

    // Last, in file order, what the order decides.
    // The glyph table is grown once to the largest id stored, instead of doubling as ids rise.
    int32_t largestId = -1;
    for (const TextSlice& slice : slices) {
        for (const GlyphInfo& glyph : slice.reader->glyphs) {
            if (glyph.id <= kMaxGlyphId) {
                largestId = std::max(largestId, glyph.id);
            }
        }
    }
    if (largestId > UpperBound(font.glyphs) &&
        font.glyphs.capacity() <= static_cast<size_t>(largestId)) {
        try {
            font.glyphs.reserve(static_cast<size_t>(largestId) + 1);
            font_internal::AdviseLargePages(font.glyphs.data(),
                                            font.glyphs.capacity() * sizeof(GlyphInfo));
        } catch (const std::exception&) {
            // StoreGlyph grows it as far as memory allows.
        }
    }
    DescriptorReader reader{{font}};
    reader.firstLine = false;  // A byte-order mark was left out of the first line's place.
    std::string header;
    for (TextSlice& slice : slices) {
        for (const TextSpan& span : slice.reader->headerLines) {
            header.resize(static_cast<size_t>(span.length));
            header.resize(ReadAt(source, span.offset, header.data(), header.size()));
            ApplyLine(reader, header);
        }
        for (const GlyphInfo& glyph : slice.reader->glyphs) {
            StoreGlyph(reader, glyph);
        }
        const int64_t sum = int64_t{reader.store.kerningRecords} + slice.reader->kerningLines;
        reader.store.kerningRecords =
            static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
        slice.reader.reset();
    }
    FinishReading(reader);
    return true;
}

// How many threads read a large text file: the plan's number, or one per processor, up to 16.
unsigned ReadThreads(const TextReadPlan& plan) {
    if (plan.threads != 0) {
        return plan.threads;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace

void ReadDescriptorText(BitmapFont& font, std::string_view text) {
    ReadLines(font, [&](auto&& onLine) {
        ForEachTextLine(text, onLine);
        return true;
    });
}

DescriptorFault ReadDescriptorBytes(BitmapFont& font, std::string_view bytes) {
    const font_internal::ByteInput input = font_internal::MemoryInput(bytes);
    switch (DetectDescriptorForm(bytes)) {
        case DescriptorForm::kXml:
            return font_internal::ReadXmlInput(font, input);
        case DescriptorForm::kBinary:
            return font_internal::ReadBinaryInput(font, input);
        case DescriptorForm::kText:
            break;
    }
    ReadDescriptorText(font, bytes);
    return DescriptorFault{};
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault) {
    return ReadDescriptorFile(font, path, fault, TextReadPlan{});
}

bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan) {
    return ReadTextInSlices(font, PositionalInput{text, -1}, static_cast<int64_t>(text.size()),
                            plan, ReadThreads(plan));
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault,
                        const TextReadPlan& plan) {
    fault = DescriptorFault{};
    font_internal::OpenedDescriptor opened;
    if (!font_internal::OpenDescriptor(path, opened)) {
        return false;
    }
    const int file = opened.file.value;
    switch (opened.start.form) {
        case DescriptorForm::kXml:
            fault = font_internal::ReadXmlInput(font, font_internal::InputOf(opened));
            return true;
        case DescriptorForm::kBinary:
            fault = font_internal::ReadBinaryInput(font, font_internal::InputOf(opened));
            return true;
        case DescriptorForm::kText:
            break;
    }
    if (!opened.regular) {
        // A pipe or device cannot be read twice: it is applied as it comes, starting with the
        // bytes that told its form.
        DescriptorReader reader{{font}};
        if (!ForEachFileLine(file, opened.start.bytes,
                             [&](std::string_view line) { ApplyLine(reader, line); })) {
            return false;
        }
        FinishReading(reader);
        return true;
    }
    if (opened.size <= plan.wholeFileLimit) {
        // A file of ordinary size is read whole, in as few reads as it takes, and applied from
        // memory: no read blocks to fill and no second reading of the file.
        ReadDescriptorText(font, font_internal::ReadWholeFile(opened));
        return true;
    }
    const unsigned threads = ReadThreads(plan);
    if (threads >= 2 &&
        ReadTextInSlices(font, PositionalInput{{}, file}, opened.size, plan, threads)) {
        return true;
    }
    return ReadLines(font, [&](auto&& onLine) {
        return font_internal::RewindFile(file) && ForEachFileLine(file, "", onLine);
    });
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path) {
    DescriptorFault fault;
    return ReadDescriptorFile(font, path, fault);
}

std::string DescribeDescriptorFault(const std::string& path, const DescriptorFault& fault) {
    if (fault.form == DescriptorForm::kBinary) {
        return path + ": byte " + std::to_string(fault.position) + ": " + fault.reason;
    }
    return path + ":" + std::to_string(fault.position) + ": " + fault.reason;
}
