/*
 * Reads the start of a font file once and gives the engines' rules a common way to look records up
 * and report on them. ReadEngineInput makes the head that BinaryVersion and HeadLineAt later
 * search without touching the file again. The place helpers turn a record's index, id or kind into
 * a position through RecordAt, and the Flag functions walk the parsed font and attach such a
 * position to each finding. The engine passes the finding, its limits and the closing words
 * (fate), so one walk serves loaders that fail in different ways. Nothing here changes the
 * FontSource.
 */
#include "check/engines/EngineInput.h"

#include <algorithm>
#include <limits>

#include "check/rules/FontChecks.h"
#include "font/ReadingFaults.h"

EngineInput ReadEngineInput(const FontSource& source) {
    EngineInput input{source, {}, {}, false};
    // The buffer is sized to the smaller of the file and kHeadBytes, then cut to what ReadAt
    // delivered. A file of 200 bytes asks for 200, one of 100000 for 65536.
    input.start.resize(static_cast<size_t>(std::min<int64_t>(source.size, kHeadBytes)));
    input.start.resize(
        font_internal::ReadAt(source.bytes, 0, input.start.data(), input.start.size()));
    if (source.form != DescriptorForm::kText) {
        return input;
    }
    // The head's lines are views into input.start, not copies, so that string must not be changed
    // while they are in use.
    const std::string_view start = input.start;
    // A short read also makes this false, and the last piece without a line feed is then taken as
    // cut, not as a line.
    const bool whole = static_cast<int64_t>(start.size()) == source.size;
    // Numbering goes on after the line feeds already folded away, so that head lines carry the
    // same numbers as the diagnostics. With foldedLineFeeds 2 the first line here gets 3, with 0
    // it gets 1.
    int64_t number = source.foldedLineFeeds;
    size_t at = 0;
    while (at < start.size()) {
        const size_t end = start.find('\n', at);
        if (end == std::string_view::npos && !whole) {
            break;  // Cut by the head's end.
        }
        // The last line of a whole file may lack its line feed and then runs to the end. "a\nb"
        // gives two lines; "a\n" gives one, as no empty line is added after the final line feed.
        const size_t stop = end == std::string_view::npos ? start.size() : end;
        input.head.push_back(HeadLine{start.substr(at, stop - at), ++number});
        at = end == std::string_view::npos ? start.size() : end + 1;
    }
    input.headIsWhole = whole;
    return input;
}

int BinaryVersion(const EngineInput& input) {
    if (!input.start.starts_with("BMF")) {
        return -1;
    }
    // The cast keeps bytes from 0x80 up positive: 0x83 gives 131, which cannot be mistaken for the
    // -1 of a missing version. A file of just the three letters gives -1 too.
    return input.start.size() > 3 ? static_cast<unsigned char>(input.start[3]) : -1;
}

const HeadLine* HeadLineAt(const EngineInput& input, int64_t number) {
    for (const HeadLine& line : input.head) {
        if (line.number == number) {
            return &line;
        }
    }
    return nullptr;
}

DiagnosticPlace RecordAt(const FontSource& source, int64_t place) {
    return PlaceAt(place, source.places.bytes, source.places.columns);
}

DiagnosticPlace GlyphAt(const FontSource& source, int32_t id) {
    return RecordAt(source, GlyphPlace(source, id));
}

DiagnosticPlace CharRecordAt(const FontSource& source, int64_t record) {
    return RecordAt(source, PlaceOf(source.places.chars, record));
}

DiagnosticPlace KerningAt(const FontSource& source, size_t index) {
    return RecordAt(source, PlaceOf(source.places.kernings, static_cast<int64_t>(index)));
}

DiagnosticPlace PageRecordAt(const FontSource& source, int64_t record) {
    return RecordAt(source, PlaceOf(source.places.pages, record));
}

DiagnosticPlace PageAt(const FontSource& source, int32_t id) {
    const std::vector<int32_t>& ids = source.places.pageIds;
    // Walks backwards so that the latest of several records with one id wins. The test comes
    // before the decrement, so the unsigned index stops at 0 and an empty list is never entered.
    for (size_t record = ids.size(); record-- > 0;) {
        if (ids[record] == id) {
            return PageRecordAt(source, static_cast<int64_t>(record));
        }
    }
    return DiagnosticPlace{};
}

DiagnosticPlace HeaderAt(const FontSource& source, RecordKind kind) {
    return RecordAt(source, PlaceOfHeader(source, kind));
}

bool HasHeader(const FontSource& source, RecordKind kind) {
    return PlaceOfHeader(source, kind) >= 0;
}

// Takes the first match in the order of places.headers, which is what an order check needs when a
// header is repeated.
int64_t FirstHeaderPlace(const FontSource& source, RecordKind kind) {
    for (const HeaderPlace& header : source.places.headers) {
        if (header.kind == kind) {
            return header.place;
        }
    }
    return -1;
}

std::string_view FormPhrase(DescriptorForm form) {
    switch (form) {
        case DescriptorForm::kText:
            return "a text descriptor";
        case DescriptorForm::kXml:
            return "an XML descriptor";
        case DescriptorForm::kBinary:
            return "a binary descriptor";
        case DescriptorForm::kJson:
            return "a JSON descriptor";
    }
    return "a descriptor";
}

void ForEachGlyph(const FontSource& source, const std::function<void(const GlyphInfo&)>& visit) {
    // By the records, not the table: one char of a high id makes a table of a million entries.
    const std::vector<int32_t>& ids = source.places.charIds;
    const std::vector<int32_t>& records = source.glyphIndex.lastRecord;
    for (size_t record = 0; record < ids.size(); ++record) {
        const int32_t id = ids[record];
        // A record counts only if it is the one that lastRecord names for its id, so a repeated id
        // is visited once, at its last record. For ids 65, 66, 65 the visits are 66, then 65. The
        // range test must come first, as it guards the index into records.
        if (id >= 0 && static_cast<size_t>(id) < records.size() &&
            records[static_cast<size_t>(id)] == static_cast<int32_t>(record)) {
            visit(source.font.glyphs[static_cast<size_t>(id)]);
        }
    }
}

// The result points into source.pages and holds only as long as that vector is unchanged. If pages
// share an id, the first is returned.
const PageSource* PageOf(const FontSource& source, int32_t id) {
    for (const PageSource& page : source.pages) {
        if (page.id == id) {
            return &page;
        }
    }
    return nullptr;
}

std::string_view Unquoted(std::string_view value) {
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    // One pair at most is removed, and a value quoted on one side stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool IsNumberKey(std::string_view key) {
    // letter: the glyph's character, which Glyph Designer and others write on each char line.
    constexpr std::string_view kTextKeys[] = {"face", "charset",   "padding", "spacing",
                                              "file", "fieldType", "letter"};
    // Any key outside the list counts as a number, unknown ones included, so a new text key must
    // be added above or its values are judged as numbers. The comparison is exact, case included.
    return std::find(std::begin(kTextKeys), std::end(kTextKeys), key) == std::end(kTextKeys);
}

const TextField* FieldOf(const TextLine& line, std::string_view key) {
    // With a key given twice on a line, the first field is returned.
    for (const TextField& field : line.fields) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

size_t RawLength(const TextLine& line) {
    // Adds back what was split off from text: a line of 510 bytes that ended in CR LF counts 511.
    return line.text.size() + (line.crlf ? 1 : 0) +
           (line.byteOrderMark ? kTextByteOrderMark.size() : 0);
}

void FlagIdsAbove(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                  Finding finding, int32_t limit, std::string_view fate) {
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // The limit itself is still allowed: with 0xFF, id 255 passes and 256 is flagged.
        if (glyph.id > limit) {
            Flag(diagnostics, engine, finding, GlyphAt(source, glyph.id), [&] {
                return Joined({CodePointName(glyph.id), " ", fate});
            });
        }
    });
}

void FlagRepeatedIds(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                     Finding finding, std::string_view fate) {
    const std::vector<int32_t>& ids = source.places.charIds;
    // One flag for each possible id, with one more than kMaxGlyphId so that the highest id has a
    // slot. Ids outside that range are skipped below, before they can index it.
    std::vector<bool> seen(static_cast<size_t>(kMaxGlyphId) + 1, false);
    for (size_t record = 0; record < ids.size(); ++record) {
        const int32_t id = ids[record];
        if (id < 0 || id > kMaxGlyphId) {
            continue;
        }
        // The first record of an id passes and each later one is flagged at its own place, so
        // three records of one id give two findings.
        if (seen[static_cast<size_t>(id)]) {
            Flag(
                diagnostics, engine, finding,
                [&] { return CharRecordAt(source, static_cast<int64_t>(record)); },
                [&] {
                    return Joined({CodePointName(id), " is given again: ", fate});
                });
        }
        seen[static_cast<size_t>(id)] = true;
    }
}

void FlagKerningWithoutSecond(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                              Finding finding, std::string_view fate) {
    const std::vector<KerningPair>& pairs = source.font.kernings;
    for (size_t index = 0; index < pairs.size(); ++index) {
        // Only the second glyph is looked up here; a missing first is not reported. Each pair is
        // reported by itself, even when several share the same missing glyph.
        if (!HasGlyph(source.glyphIndex, pairs[index].second)) {
            Flag(
                diagnostics, engine, finding, [&] { return KerningAt(source, index); },
                [&] {
                    return Joined({"the kerning pair's second, ",
                                   CodePointName(pairs[index].second), ", has no glyph: ", fate});
                });
        }
    }
}

void FlagSeveralPages(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                      Finding finding, std::string_view fate) {
    if (source.places.pages.count > 1) {
        // Records count from 0, so 1 is the second page. There is one finding however many pages
        // follow.
        Flag(diagnostics, engine, finding, PageRecordAt(source, 1), [&] {
            return Joined(
                {"a font of ", std::to_string(source.places.pages.count), " pages: ", fate});
        });
    }
}

void FlagPageSizes(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                   Finding finding, std::string_view fate) {
    const BitmapFont& font = source.font;
    for (const PageSource& page : source.pages) {
        // A page that did not decode is passed over, as its size says nothing about the image. Any
        // difference counts, larger or smaller, on either side.
        if (page.decoded && (page.width != font.scaleW || page.height != font.scaleH)) {
            Flag(diagnostics, engine, finding, PageAt(source, page.id), [&] {
                return Joined({"page ", std::to_string(page.id), " is ", std::to_string(page.width),
                               "x", std::to_string(page.height), ", not scaleW x scaleH ",
                               std::to_string(font.scaleW), "x", std::to_string(font.scaleH), ": ",
                               fate});
            });
        }
    }
}

void FlagMissingHeaders(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                        Finding finding, std::string_view fate) {
    for (const auto& header :
         {std::pair{RecordKind::kInfo, "info"}, std::pair{RecordKind::kCommon, "common"}}) {
        const RecordKind kind = header.first;
        const std::string_view name = header.second;
        if (!HasHeader(source, kind)) {
            // An absent record has no position, so the place stays empty. A font that lacks both
            // headers gets two findings.
            Flag(diagnostics, engine, finding, DiagnosticPlace{}, [&] {
                return Joined({"the font has no ", name, " record: ", fate});
            });
        }
    }
}

void FlagGlyphsOutside(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                       Finding finding, const GlyphInfo& glyph, int64_t width, int64_t height,
                       std::string_view fate) {
    // A glyph without area, such as a space of width 0, has no pixels to draw, so its position
    // does not matter.
    if (glyph.width <= 0 || glyph.height <= 0) {
        return;
    }
    // Widened before the addition, so that a huge x plus width cannot overflow and pass as small.
    // Touching the edge is allowed: in an image 256 wide, x=240 with width 16 ends at 256 and
    // fits, while x=241 does not.
    const int64_t right = int64_t{glyph.x} + glyph.width;
    const int64_t bottom = int64_t{glyph.y} + glyph.height;
    if (glyph.x < 0 || glyph.y < 0 || right > width || bottom > height) {
        Flag(diagnostics, engine, finding, GlyphAt(source, glyph.id), [&] {
            return Joined({CodePointName(glyph.id), " reaches outside the ", std::to_string(width),
                           "x", std::to_string(height), " image: ", fate});
        });
    }
}
