#pragma once

// The loader's view of a font, which every engine's rules share: its first bytes and first lines
// as a loader meets them, the places of its records as diagnostics point at them, and the
// findings that several loaders share (ids past a limit, repeated ids, kerning pairs without
// their glyph, several pages, pages of another size); and the row each engine gives the table of
// engines.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/CheckOutput.h"
#include "check/TextLines.h"
#include "check/engines/Engine.h"
#include "check/engines/LoaderNumbers.h"

// A line among the first of a text descriptor, as a loader reading line by line gets it: the
// bytes before its LF, a CR and on the first line a byte-order mark included.
struct HeadLine {
    std::string_view text;
    int64_t number = 0;  // From 1.
};

// What every engine's rules look at for one font.
struct EngineInput {
    const FontSource& source;
    std::string start;           // The first kHeadBytes bytes (fewer in a shorter file).
    std::vector<HeadLine> head;  // The lines that start holds whole, for a text descriptor.
    bool headIsWhole = false;    // head holds every line of the file.
};

// How many bytes of the start of a descriptor the rules keep at hand.
inline constexpr size_t kHeadBytes = size_t{1} << 16;

// The font's first bytes and, for the text form, its first lines; a short read keeps fewer.
EngineInput ReadEngineInput(const FontSource& source);

// The binary form's version byte, or -1 for a file that does not start with "BMF".
int BinaryVersion(const EngineInput& input);

// The line of the head with the number, or nullptr.
const HeadLine* HeadLineAt(const EngineInput& input, int64_t number);

// A line of a text descriptor as a diagnostic's place.
inline DiagnosticPlace LineAt(int64_t number) {
    return DiagnosticPlace{number, -1};
}

// The number in decimal, for the texts of diagnostics.
inline std::string Decimal(int64_t number) {
    return std::to_string(number);
}

// Reports a finding of the engine's rule.
template <typename Place, typename MakeText>
void Flag(Diagnostics& diagnostics, Engine engine, Finding finding, Place&& place,
          MakeText&& makeText) {
    Report(diagnostics, finding, std::forward<Place>(place), std::forward<MakeText>(makeText),
           EngineName(engine));
}

// The line's type as a loader that splits on spaces or tabs sees it: its bytes up to the first.
inline std::string_view LineType(const TextLine& line) {
    const std::string_view text = line.text;
    const size_t start = std::min(text.find_first_not_of(' '), text.size());
    const size_t end = text.find_first_of(" \t", start);
    return text.substr(start, end == std::string_view::npos ? end : end - start);
}

// Reports a finding of the engine's rule that may repeat over many lines of one kind: one
// diagnostic for each key, at its first line, that counts the others (ReportRepeating).
template <typename MakeText>
void FlagRepeating(Diagnostics& diagnostics, Engine engine, Finding finding, std::string_view key,
                   const TextLine& line, MakeText&& makeText) {
    ReportRepeating(diagnostics, finding, key, LineNoun(line.keyword), LineAt(line.number),
                    std::forward<MakeText>(makeText), EngineName(engine));
}

// Where a record stands, as a diagnostic's place.
DiagnosticPlace RecordAt(const FontSource& source, int64_t place);
DiagnosticPlace GlyphAt(const FontSource& source, int32_t id);
DiagnosticPlace CharRecordAt(const FontSource& source, int64_t record);
DiagnosticPlace KerningAt(const FontSource& source, size_t index);
DiagnosticPlace PageRecordAt(const FontSource& source, int64_t record);
// The last page record of the id.
DiagnosticPlace PageAt(const FontSource& source, int32_t id);
DiagnosticPlace HeaderAt(const FontSource& source, RecordKind kind);
bool HasHeader(const FontSource& source, RecordKind kind);
// The place of the first header record of the kind, -1 when there is none.
int64_t FirstHeaderPlace(const FontSource& source, RecordKind kind);

// "an XML descriptor" and the like, for the texts that name the form a loader does not read.
std::string_view FormPhrase(DescriptorForm form);

// Calls visit(glyph) for each glyph of the font's table, in the order of the records that wrote
// them.
void ForEachGlyph(const FontSource& source, const std::function<void(const GlyphInfo&)>& visit);

// The page of the id as the checks of the pages found it, or nullptr.
const PageSource* PageOf(const FontSource& source, int32_t id);

// The value without the double quotes around it.
std::string_view Unquoted(std::string_view value);

// Whether a key of a text line holds a number (not a name, a file or a list).
bool IsNumberKey(std::string_view key);

// The line's field of the key, or nullptr.
const TextField* FieldOf(const TextLine& line, std::string_view key);

// The line's bytes as they stand in the file before its LF.
size_t RawLength(const TextLine& line);

// A line check of the engine's per-line rules, and the engines' line checks run together.
struct EngineLineCheck {
    Engine engine;
    TextLineCheck check;
};

// Each glyph with an id above limit: how the engine fares with it is what follows its name.
void FlagIdsAbove(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                  Finding finding, int32_t limit, std::string_view fate);

// Each char record whose id an earlier record gave; the text says which the engine keeps.
void FlagRepeatedIds(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                     Finding finding, std::string_view fate);

// Each kerning pair whose second has no glyph.
void FlagKerningWithoutSecond(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                              Finding finding, std::string_view fate);

// The second page record of a font of several pages.
void FlagSeveralPages(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                      Finding finding, std::string_view fate);

// Each page that decoded to another size than scaleW x scaleH.
void FlagPageSizes(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                   Finding finding, std::string_view fate);

// The font without an info or a common record, once for each.
void FlagMissingHeaders(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                        Finding finding, std::string_view fate);

// Each glyph of pixels that reaches outside width x height.
void FlagGlyphsOutside(const FontSource& source, Diagnostics& diagnostics, Engine engine,
                       Finding finding, const GlyphInfo& glyph, int64_t width, int64_t height,
                       std::string_view fate);

// An engine's row in the table of engines (Engines.cpp), given by the engine's own file: its
// name, whether its loader reads the font's form at all (its line rules run only then), its
// rules of the whole font, and its rules of single lines, which run in one pass over the lines
// with the other engines'.
struct EngineRules {
    Engine engine;
    std::string_view name;
    bool (*readsForm)(const EngineInput& input);
    void (*check)(const EngineInput& input, Diagnostics& diagnostics);
    TextLineCheck lineCheck;  // nullptr: the engine has no rule of single lines.
};

extern const EngineRules kGodotRules;
extern const EngineRules kGodot3Rules;
extern const EngineRules kRaylibRules;
extern const EngineRules kLoveRules;
extern const EngineRules kPixiRules;
extern const EngineRules kPhaserRules;
extern const EngineRules kLibgdxRules;
extern const EngineRules kCocos2dxRules;
extern const EngineRules kMonoGameExtendedRules;
extern const EngineRules kLoadBmfontRules;
