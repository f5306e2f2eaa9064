// Reading a large text descriptor in slices on several threads. A text descriptor of many
// megabytes is nearly all char and kerning lines, whose parsing is most of the time a report
// takes; slices of whole lines are read and parsed side by side, and what the file's order
// decides (the last char line for an id, the order of the pairs, the header lines) is put
// together in that order afterwards, so the font is the one the plain reader makes. A file is
// read more than once, and another program may change it in between: every pass checks that it
// finds the lines the first one counted, and where it does not, the file is read again in order.

#include "TextSlices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LineSlices.h"
#include "ReadingFaults.h"
#include "TextReader.h"

namespace font_internal {
namespace {

// A line's place in the input: its first byte and its length.
struct TextSpan {
    int64_t offset = 0;
    int64_t length = 0;
};

// The reader of one slice of a large text descriptor read in parallel. The lines of one slice
// touch nothing that another slice's lines touch: kerning pairs go straight into the file's
// list at the places that the pairs before them leave (counted beforehand), char records are
// kept in file order, and the lines that set the font's own fields (info, common, page, chars,
// kernings) are kept by their place, to be applied in file order once every slice is read.
struct SliceReader {
    std::vector<KerningPair>& kernings;  // The file's pairs, apart from any the font holds.
    size_t kerningNext = 0;              // Where this slice's next pair goes.
    size_t kerningEnd = 0;               // The end of this slice's pairs, as counted beforehand.
    int32_t kerningLines = 0;
    std::vector<GlyphInfo> glyphs = {};
    std::vector<TextSpan> headerLines = {};
    int64_t lineOffset = 0;  // Where the line being applied starts in the input.
    bool firstLine = false;  // True only for the slice at the start of the input.
    // When the places of the records are kept: the line being applied, counted from the
    // slice's first (1), and the lines of the slice's records in the same count.
    bool keepPlaces = false;
    int64_t lineNumber = 0;
    PlaceList glyphPlaces = {};
    PlaceList kerningPlaces = {};
    std::vector<int64_t> headerLineNumbers = {};
};

void StoreGlyph(SliceReader& reader, const GlyphInfo& glyph) {
    reader.glyphs.push_back(glyph);
    if (reader.keepPlaces) {
        AddPlace(reader.glyphPlaces, reader.lineNumber);
    }
}

void StoreKerning(SliceReader& reader, const KerningPair& pair) {
    CountRecord(reader.kerningLines);
    if (reader.keepPlaces) {
        AddPlace(reader.kerningPlaces, reader.lineNumber);
    }
    // Only a file that changed since its lines were counted holds more: the extra pairs are
    // counted and not stored, and the count tells that the slice was not what it was.
    if (reader.kerningNext < reader.kerningEnd) {
        reader.kernings[reader.kerningNext++] = pair;
    }
}

// Keeps a header line by its place; line is what is left of whole (the line as delivered, whose
// first byte lies at reader.lineOffset) once a byte-order mark is dropped.
bool DeferHeaderLine(SliceReader& reader, std::string_view whole, std::string_view line) {
    reader.headerLines.push_back(TextSpan{reader.lineOffset + (line.data() - whole.data()),
                                          static_cast<int64_t>(line.size())});
    if (reader.keepPlaces) {
        reader.headerLineNumbers.push_back(reader.lineNumber);
    }
    return true;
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
    // What the first pass found: the lines of each kind, and where a line too long to hold
    // stopped the slice.
    int64_t lines = 0;
    int64_t kerningLines = 0;
    int64_t charLines = 0;
    int64_t headerLines = 0;
    bool longLine = false;
    int64_t longLineStart = 0;
    bool changed = false;
    size_t kerningBase = 0;
    std::unique_ptr<SliceReader> reader = nullptr;
};

// The range that one reading of the slice covers, in an input of size bytes.
SliceRange RangeOf(const TextSlice& slice, int64_t size) {
    return SliceRange{slice.begin, slice.end, std::min(slice.end, size)};
}

// Places the file's pairs, read into a list of their own, in the font's list: the pairs are
// written from index 0 on, and those the font held beyond them stay.
void PlacePairs(BitmapFont& font, std::vector<KerningPair>& pairs) {
    if (pairs.size() >= font.kernings.size()) {
        font.kernings = std::move(pairs);
    } else {
        std::copy(pairs.begin(), pairs.end(), font.kernings.begin());
    }
}

}  // namespace

bool ReadTextInSlices(BitmapFont& font, const PositionalInput& source, int64_t size,
                      const TextReadPlan& plan, unsigned threads, DescriptorFault& fault,
                      RecordPlaces* places) {
    const size_t chunkSize = std::max<size_t>(plan.chunkBytes, 64);
    const int64_t limit = plan.lineLimit;
    const int64_t sliceBytes =
        plan.sliceBytes > 0
            ? plan.sliceBytes
            : std::max<int64_t>(int64_t{1} << 20, size / (int64_t{threads} * 4) + 1);
    std::vector<SliceBounds> bounds;
    if (!CutIntoSlices(source, size, sliceBytes, limit, chunkSize, bounds)) {
        return false;  // Cut short since it was opened, or no memory: read again, in order.
    }
    std::vector<TextSlice> slices;
    if (!WithinMemory([&] {
            slices.reserve(bounds.size());
            for (const SliceBounds& slice : bounds) {
                slices.push_back(TextSlice{slice.begin, slice.end});
            }
        })) {
        return false;
    }

    // First the lines of each kind in each slice, so that every slice knows where its pairs go.
    // The counts are kept on the thread's own stack while it reads: slices that lie side by side
    // in memory are read by different threads.
    if (!ForEachSliceInParallel(
            slices, threads, chunkSize, [&](TextSlice& slice, SliceBuffers& buffers) {
                int64_t counts[4] = {};
                const SliceEnd end =
                    ForEachSliceLine(source, RangeOf(slice, size), limit, buffers,
                                     [&](std::string_view line, int64_t offset) {
                                         line = DropLineEnd(line);
                                         if (offset == 0 && line.starts_with(kByteOrderMark)) {
                                             line.remove_prefix(kByteOrderMark.size());
                                         }
                                         ++counts[static_cast<size_t>(KindOfLine(line))];
                                     });
                slice.lines = end.lines;
                slice.changed = end.changed;
                slice.longLine = end.longLine;
                slice.longLineStart = end.longLineStart;
                slice.charLines = counts[static_cast<size_t>(LineKind::kChar)];
                slice.kerningLines = counts[static_cast<size_t>(LineKind::kKerning)];
                slice.headerLines = counts[static_cast<size_t>(LineKind::kHeader)];
            })) {
        return false;
    }
    // A line too long to hold ends the reading there: the slices after it are not read.
    int64_t linesBefore = 0;
    for (size_t index = 0; index < slices.size(); ++index) {
        TextSlice& slice = slices[index];
        if (slice.changed) {
            return false;
        }
        if (slice.longLine) {
            fault = FaultOf(DescriptorForm::kText, LongLineReason(limit),
                            linesBefore + slice.lines + 1);
            slice.end = slice.longLineStart;
            slice.longLine = false;
            slices.resize(index + 1);
            break;
        }
        linesBefore += slice.lines;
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
        fault = DescriptorFault{};
        return false;
    }
    // The pairs go into a list of their own, so that a reading given up leaves the font as it
    // was.
    std::vector<KerningPair> filePairs;
    if (!WithinMemory([&] {
            ReserveTable(filePairs, static_cast<size_t>(pairs));
            AdviseLargePages(filePairs.data(), filePairs.capacity() * sizeof(KerningPair));
            filePairs.resize(static_cast<size_t>(pairs));
        })) {
        fault = DescriptorFault{};
        return false;  // The plain reader does what memory allows.
    }

    // Then every slice's lines, side by side, each on a reader of the thread's own, whose
    // records are handed to the slice once it is read. A slice that does not find the lines the
    // first pass counted was read from a file that changed in between.
    std::atomic<bool> changed = false;
    if (!ForEachSliceInParallel(
            slices, threads, chunkSize,
            [&](TextSlice& slice, SliceBuffers& buffers) {
                SliceReader reader{filePairs};
                reader.kerningNext = slice.kerningBase;
                reader.kerningEnd = slice.kerningBase + static_cast<size_t>(slice.kerningLines);
                reader.firstLine = slice.begin == 0;
                reader.keepPlaces = places != nullptr;
                reader.glyphs.reserve(static_cast<size_t>(slice.charLines));
                reader.headerLines.reserve(static_cast<size_t>(slice.headerLines));
                const SliceEnd end = ForEachSliceLine(source, RangeOf(slice, size), limit, buffers,
                                                      [&](std::string_view line, int64_t offset) {
                                                          reader.lineOffset = offset;
                                                          ++reader.lineNumber;
                                                          ApplyLine(reader, DropLineEnd(line));
                                                      });
                if (end.changed || end.longLine || end.lines != slice.lines ||
                    reader.kerningLines != slice.kerningLines ||
                    static_cast<int64_t>(reader.glyphs.size()) != slice.charLines ||
                    static_cast<int64_t>(reader.headerLines.size()) != slice.headerLines) {
                    changed = true;
                }
                slice.reader = std::make_unique<SliceReader>(std::move(reader));
            }) ||
        changed) {
        fault = DescriptorFault{};
        return false;  // Nothing of the font was touched, and the plain reader reads anew.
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
            AdviseLargePages(font.glyphs.data(), font.glyphs.capacity() * sizeof(GlyphInfo));
        } catch (const std::exception&) {
            // StoreGlyph grows it as far as memory allows.
        }
    }
    TextReader reader{{font}};
    reader.firstLine = false;  // A byte-order mark was left out of the first line's place.
    reader.store.places = places;
    int64_t linesMerged = 0;  // The lines of the slices put together.
    // The header lines are read again by their places: a place that no longer holds its line
    // means the file changed, too late to read it again, and what was put together stays.
    size_t merged = 0;
    bool whole = true;
    const bool withinMemory = WithinMemory([&] {
        std::string header;
        for (; merged < slices.size() && whole; ++merged) {
            TextSlice& slice = slices[merged];
            for (size_t index = 0; index < slice.reader->headerLines.size(); ++index) {
                const TextSpan& span = slice.reader->headerLines[index];
                header.resize(static_cast<size_t>(span.length));
                if (ReadAt(source, span.offset, header.data(), header.size()) != header.size()) {
                    whole = false;
                    break;
                }
                if (places != nullptr) {
                    places->current = linesMerged + slice.reader->headerLineNumbers[index];
                }
                ApplyLine(reader, header);
            }
            if (!whole) {
                break;
            }
            // The glyphs' places are the slice's, one by one as the glyphs are stored.
            reader.store.places = nullptr;
            for (const GlyphInfo& glyph : slice.reader->glyphs) {
                StoreGlyph(reader, glyph);
            }
            reader.store.places = places;
            if (places != nullptr) {
                AppendPlaces(places->chars, slice.reader->glyphPlaces, linesMerged);
                for (const GlyphInfo& glyph : slice.reader->glyphs) {
                    places->charIds.push_back(glyph.id);
                }
                AppendPlaces(places->kernings, slice.reader->kerningPlaces, linesMerged);
            }
            linesMerged += slice.lines;
            const int64_t sum = int64_t{reader.store.kerningRecords} + slice.reader->kerningLines;
            reader.store.kerningRecords =
                static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
            slice.reader.reset();
        }
    });
    if (!withinMemory || !whole) {
        // Only the pairs of the slices put together stay, as the counts say.
        filePairs.resize(merged < slices.size() ? slices[merged].kerningBase : filePairs.size());
        fault = FaultOf(DescriptorForm::kText, withinMemory ? kChangedWhileRead : kOutOfMemory,
                        kWholeFile);
    }
    PlacePairs(font, filePairs);
    FinishReading(reader);
    return true;
}

unsigned ReadThreads(const TextReadPlan& plan) {
    if (plan.threads != 0) {
        return plan.threads;
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

}  // namespace font_internal

bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan,
                                DescriptorFault& fault) {
    fault = DescriptorFault{};
    return font_internal::ReadTextInSlices(font, font_internal::PositionalInput{text, -1},
                                           static_cast<int64_t>(text.size()), plan,
                                           font_internal::ReadThreads(plan), fault);
}

bool ReadDescriptorTextInSlices(BitmapFont& font, std::string_view text, const TextReadPlan& plan) {
    DescriptorFault fault;
    return ReadDescriptorTextInSlices(font, text, plan, fault);
}

DescriptorFault ReadDescriptorTextInOrder(BitmapFont& font, std::string_view text,
                                          const TextReadPlan& plan) {
    return font_internal::ReadTextInMemory(font, text, plan.lineLimit, 0);
}
