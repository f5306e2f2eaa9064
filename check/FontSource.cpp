/*
 * Loads one font descriptor for the checks and answers where its records stand. OpenFontSource
 * opens the path, then either reads a large regular file where it lies or holds the bytes in
 * memory, and leaves the font, places, form and fault in the FontSource that the later calls take.
 * A fault met while reading is reported through source.fault with status kRead, so a caller has to
 * look at both. IndexGlyphs runs on the font once read, and its result must be stored in
 * source.glyphIndex before GlyphPlace can find a glyph.
 */
#include "check/FontSource.h"

#include <algorithm>
#include <cerrno>
#include <exception>

#include "font/ReadingFaults.h"
#include "font/TextSlices.h"

namespace {

// Reads the rest of an opened pipe after the bytes that told its form into memory, up to the
// limit. False when it runs past the limit.
bool HoldRestOfInput(font_internal::OpenedDescriptor& opened, std::string& memory) {
    // The bytes already taken to tell the form cannot be read from a pipe again, so they become
    // the start of the result.
    memory = std::move(opened.start.bytes);
    constexpr size_t kBlock = size_t{1} << 20;
    for (;;) {
        const size_t have = memory.size();
        memory.resize(have + kBlock);
        const int64_t got =
            font_internal::ReadSome(opened.file.value, memory.data() + have, kBlock);
        // Cuts the block back to what arrived: a short read of 100 bytes keeps 100, and an end or
        // a failure keeps none, so no zero padding is left behind.
        memory.resize(have + static_cast<size_t>(std::max<int64_t>(got, 0)));
        if (got <= 0) {
            return true;
        }
        // Tested after the append, so an input of exactly kLongestHeldInput bytes is still held
        // and one byte more is refused.
        if (static_cast<int64_t>(memory.size()) > kLongestHeldInput) {
            memory.clear();
            memory.shrink_to_fit();
            return false;
        }
    }
}

}  // namespace

bool ReadHeldFile(const std::string& path, std::string& bytes, int& errorNumber) {
    font_internal::OpenedDescriptor opened;
    errorNumber = 0;
    if (!font_internal::OpenDescriptor(path, opened)) {
        errorNumber = opened.error;
        return false;
    }
    if (opened.regular && opened.size <= kLongestHeldInput) {
        bytes = font_internal::ReadWholeFile(opened);
        // The size known at opening chose this branch, but a file can grow meanwhile, so the bytes
        // really read are measured again. errorNumber is still 0 here, which tells "too long" from
        // a system error.
        return static_cast<int64_t>(bytes.size()) <= kLongestHeldInput;
    }
    return HoldRestOfInput(opened, bytes);
}

SourceStatus OpenFontSource(const std::string& path, FontSource& source, int& errorNumber) {
    source.path = path;
    const bool standardInput = path == "-";
    const size_t slash = path.rfind('/');
    // Keeps the slash, since PathBeside simply appends the name: "fonts/a.fnt" gives "fonts/", and
    // "a.fnt" gives "".
    source.folder = standardInput || slash == std::string::npos ? "" : path.substr(0, slash + 1);
    font_internal::OpenedDescriptor& opened = source.opened;
    bool opens = true;
    const bool withinMemory = font_internal::WithinMemory([&] {
        opens = font_internal::OpenDescriptor(standardInput ? "/dev/stdin" : path, opened);
    });
    // opens keeps its initial true when memory runs out inside the call, so both flags are needed
    // to tell a failed opening from a lack of memory.
    if (withinMemory && !opens) {
        errorNumber = opened.error;
        return SourceStatus::kCannotOpen;
    }
    source.form = opened.start.form;
    source.fault.form = source.form;
    if (!withinMemory) {
        source.fault = font_internal::FaultOf(source.form, font_internal::kOutOfMemory,
                                              font_internal::kWholeFile);
        return SourceStatus::kRead;
    }
    const TextReadPlan& plan = source.plan;
    if (opened.regular && opened.size > plan.wholeFileLimit) {
        // A large file is read where it lies, as --dump reads it, and its bytes from the file.
        if (!ReadOpenedDescriptor(source.font, opened, source.fault, plan, &source.places)) {
            errorNumber = source.fault.systemError;
            return SourceStatus::kCannotOpen;
        }
        // The descriptor stays owned by source.opened, so source must outlive every read through
        // bytes.
        source.bytes = font_internal::PositionalInput{{}, opened.file.value};
        source.size = opened.size;
        return SourceStatus::kRead;
    }
    // A small file, or a pipe, is held in memory and read from there.
    source.foldedLineEnds = opened.start.foldedLineEnds;
    source.foldedLineFeeds = opened.start.foldedLineFeeds;
    bool held = true;
    if (!font_internal::WithinMemory([&] {
            if (opened.regular) {
                source.memory = font_internal::ReadWholeFile(opened);
            } else {
                held = HoldRestOfInput(opened, source.memory);
            }
        })) {
        source.memory.clear();
        source.fault = font_internal::FaultOf(source.form, font_internal::kOutOfMemory,
                                              font_internal::kWholeFile);
        return SourceStatus::kRead;
    }
    if (!held) {
        return SourceStatus::kInputTooLong;
    }
    source.fault = ReadDescriptorBytesWithPlaces(source.font, source.memory, &source.places,
                                                 source.foldedLineEnds, source.foldedLineFeeds);
    // A fault found in the content goes first; only an otherwise whole reading is marked as
    // changed.
    if (!source.fault.broken() && font_internal::EndedBeforeItsSize(opened)) {
        source.fault = font_internal::FaultOf(source.form, font_internal::kChangedWhileRead,
                                              font_internal::kWholeFile);
    }
    // A file of -1 marks the bytes as lying in memory, which CheckTextLines tests to bound its
    // single slice.
    source.bytes = font_internal::PositionalInput{source.memory, -1};
    source.size = static_cast<int64_t>(source.memory.size());
    return SourceStatus::kRead;
}

std::string ShownName(const FontSource& source) {
    return source.path == "-" ? "<stdin>" : source.path;
}

std::string PathBeside(const FontSource& source, const std::string& name) {
    if (name.starts_with('/')) {
        return name;
    }
    return source.folder + name;
}

GlyphIndex IndexGlyphs(const FontSource& source) {
    GlyphIndex index;
    index.lastRecord.assign(source.font.glyphs.size(), -1);
    const std::vector<int32_t>& ids = source.places.charIds;
    for (size_t record = 0; record < ids.size(); ++record) {
        const int32_t id = ids[record];
        if (id >= 0 && static_cast<size_t>(id) < index.lastRecord.size()) {
            // A repeated id is listed once while its last record wins: records 65, 66, 65 give ids
            // 65 and 66, with lastRecord[65] = 2.
            if (index.lastRecord[static_cast<size_t>(id)] < 0) {
                index.ids.push_back(id);
            }
            index.lastRecord[static_cast<size_t>(id)] = static_cast<int32_t>(record);
        }
    }
    std::sort(index.ids.begin(), index.ids.end());
    return index;
}

int64_t GlyphPlace(const FontSource& source, int32_t id) {
    const GlyphIndex& index = source.glyphIndex;
    if (!HasGlyph(index, id)) {
        return -1;
    }
    return PlaceOf(source.places.chars, index.lastRecord[static_cast<size_t>(id)]);
}

int64_t PlaceOfHeader(const FontSource& source, RecordKind kind) {
    const std::vector<HeaderPlace>& headers = source.places.headers;
    // Searches from the back, so the last header of a repeated kind is the one found.
    const auto last = std::find_if(headers.rbegin(), headers.rend(),
                                   [&](const HeaderPlace& header) { return header.kind == kind; });
    return last == headers.rend() ? -1 : last->place;
}
