#pragma once

// What the engines' rules share: the font's first bytes and first lines as a loader meets them,
// the places of its records as diagnostics point at them, scanf's %i as C loaders read numbers,
// and the findings that several loaders share (ids past a limit, repeated ids, kerning pairs
// without their glyph, several pages, pages of another size).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckOutput.h"
#include "EngineChecks.h"
#include "TextLines.h"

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

// Matches text against a scanf pattern of literal bytes, blanks (a run of white space, or
// none) and %i (a C integer: decimal, 0x hex or 0 octal, with a sign); returns how many
// numbers were read, into values, before the first mismatch.
int ScanIntegers(std::string_view text, std::string_view pattern, std::vector<int64_t>& values);

// The value without the double quotes around it.
std::string_view Unquoted(std::string_view value);

// Whether a key of a text line holds a number (not a name, a file or a list).
bool IsNumberKey(std::string_view key);

// Whether the text is an integer as strict readers take it (Java's parseInt, .NET's
// Convert.ToInt32): a sign, then only decimal digits, within 32 bits.
bool IsStrictInteger(std::string_view text);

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

// The rules of each engine, one function each (NativeEngineChecks.cpp, NativeFrameworkChecks.cpp,
// ManagedEngineChecks.cpp, WebEngineChecks.cpp), and their line checks, which run in one pass over
// the lines.
void CheckGodot(const EngineInput& input, Diagnostics& diagnostics);
void CheckRaylib(const EngineInput& input, Diagnostics& diagnostics);
void CheckLove(const EngineInput& input, Diagnostics& diagnostics);
void CheckCocos2dx(const EngineInput& input, Diagnostics& diagnostics);
void CheckLibgdx(const EngineInput& input, Diagnostics& diagnostics);
void CheckMonoGameExtended(const EngineInput& input, Diagnostics& diagnostics);
void CheckPixi(const EngineInput& input, Diagnostics& diagnostics);
void CheckPhaser(const EngineInput& input, Diagnostics& diagnostics);
void CheckLoadBmfont(const EngineInput& input, Diagnostics& diagnostics);

// Whether the engine reads the font's form at all: its line checks run only then.
bool ReadsForm(Engine engine, const EngineInput& input);

void CheckGodotLine(const TextLine& line, LineFindings& findings);
void CheckRaylibLine(const TextLine& line, LineFindings& findings);
void CheckLoveLine(const TextLine& line, LineFindings& findings);
void CheckCocos2dxLine(const TextLine& line, LineFindings& findings);
void CheckLibgdxLine(const TextLine& line, LineFindings& findings);
void CheckMonoGameExtendedLine(const TextLine& line, LineFindings& findings);
void CheckPixiLine(const TextLine& line, LineFindings& findings);
void CheckLoadBmfontLine(const TextLine& line, LineFindings& findings);
