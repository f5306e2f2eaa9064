#pragma once

// The diagnostics of glyphview --check: every kind of finding with its stable id and level, one
// diagnostic record (where, what, and for which engine), and the collection of a font's
// diagnostics, which keeps the first kShownPerId of each id and counts the rest, leaves out the
// ids --ignore names, and adds up the errors and warnings.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

enum class Level : uint8_t { kNote, kWarning, kError };

// "note", "warning" or "error".
std::string_view LevelName(Level level);

// Every kind of finding, in the order glyphview(1) lists them. A new kind adds its line here and
// in kFindingKinds (Diagnostics.cpp), in the same place.
enum class Finding : uint16_t {
    // The faults of the forms, which stop the reading.
    kXmlFault,
    kBinaryFault,
    kJsonFault,
    kLineTooLong,
    kFileChanged,
    kOutOfMemory,
    // What the text form's reader tolerated, and numbers that do not read wholly in any form.
    kTextByteOrderMark,
    kTextCrLf,
    kTextTab,
    kTextUnknownLine,
    kTextUnknownKey,
    kTextRepeatedKey,
    kTextMissingSpace,
    kTextUnclosedQuote,
    kNumberFraction,
    kNumberSuffix,
    // Counts.
    kCountChars,
    kCountKernings,
    kCountPages,
    kPageIds,
    // Glyphs.
    kGlyphRepeated,
    kGlyphIdRange,
    kGlyphPageMissing,
    kGlyphOutsidePage,
    kGlyphEmpty,
    kGlyphAbove255,
    // Kerning.
    kKerningRepeated,
    kKerningNoGlyph,
    kKerningZero,
    // Metrics.
    kBaseAboveLine,
    kLineHeightZero,
    kSizeNegative,
    kGlyphAboveLine,
    kGlyphBelowLine,
    // Pages.
    kPageMissing,
    kPageUndecodable,
    kPageSize,
    kPageSizeMissing,
    kPageChannels,
    kPageNameLengths,
    kPageFringe,
    kPagePremultiplied,
    // Distance fields.
    kDistanceFieldNoPages,
    kDistanceFieldRange,
    kDistanceFieldUndeclared,
    kDistanceFieldInverted,
    // The text asked for, and the Unicode blocks the font touches.
    kMissingGlyph,
    kCoverage,
    // What the engines' loaders demand (EngineChecks.h).
    kGodotForm,
    kGodotBinaryVersion,
    kGodotBinaryBlock,
    kGodotTab,
    kGodotNumber,
    kGodotLineOrder,
    kGodotNotUnicode,
    kGodotCodePage,
    kGodotIdAbove255,
    kGodotPageFormat,
    kGodotChannels,
    kGodotNegativeAdvance,
    kGodotKerningAmount,
    kRaylibForm,
    kRaylibExtension,
    kRaylibCommonLine,
    kRaylibPageLine,
    kRaylibCountLine,
    kRaylibCharLine,
    kRaylibLongLine,
    kRaylibPages,
    kRaylibPageSize,
    kRaylibGlyphOutside,
    kRaylibOctal,
    kLoveStart,
    kLoveTab,
    kLoveNoChars,
    kLoveNotUnicode,
    kLoveCharPage,
    kLovePageImage,
    kLoveGlyphOutside,
    kPixiExtension,
    kPixiForm,
    kPixiXmlFont,
    kPixiUnknownLine,
    kPixiDistanceField,
    kPixiValueEquals,
    kPixiMissingHeader,
    kPixiIdAboveFfff,
    kPixiKerningNoGlyph,
    kPixiPageId,
    kPixiPages,
    kPhaserForm,
    kPhaserPages,
    kPhaserMissingHeader,
    kPhaserIdAboveFfff,
    kPhaserKerningNoGlyph,
    kPhaserGlyphOutside,
    kLibgdxForm,
    kLibgdxLineOrder,
    kLibgdxPadding,
    kLibgdxCommonLine,
    kLibgdxPageLine,
    kLibgdxCharLine,
    kLibgdxIdAboveFfff,
    kLibgdxKerningAmount,
    kLibgdxCharPage,
    kLibgdxNoGlyph,
    kCocosForm,
    kCocosLinePrefix,
    kCocosCharLine,
    kCocosLongLine,
    kCocosLastLine,
    kCocosPadding,
    kCocosCommonLine,
    kCocosPages,
    kCocosPageLine,
    kCocos16Bit,
    kCocosKerningPlane,
    kCocosBinaryKerning,
    kCocosLineHeight,
    kMonoGameForm,
    kMonoGameTab,
    kMonoGameValueEquals,
    kMonoGameNumber,
    kMonoGameMissingHeader,
    kMonoGameXmlBom,
    kMonoGameNegativeSpacing,
    kMonoGameCharPage,
    kMonoGamePageOrder,
    kMonoGameRepeated,
    kMonoGameIdAboveFfff,
    kLoadBmfontBinaryVersion,
    kLoadBmfontLineSpace,
    kLoadBmfontPageLine,
    kLoadBmfontBinaryBlocks,
    kLoadBmfontPageNames,
    kLoadBmfontPageSize,
    kLoadBmfontPages,
    kLoadBmfontIdAboveFfff,
    kLoadBmfontRepeated,
    kCount,
};

// What every finding of a kind shares: its stable id and its level.
struct FindingKind {
    Finding finding;
    std::string_view id;  // "glyph-outside-page"
    Level level;
};

// Every kind, in Finding's order.
std::span<const FindingKind> FindingKinds();

// Whether the kind is a rule of an engine's loader (--target) rather than one of glyphview's own
// checks.
inline bool IsEngineFinding(Finding finding) {
    return finding >= Finding::kGodotForm && finding < Finding::kCount;
}

const FindingKind& KindOf(Finding finding);

// The kind with the id, or nullptr.
const FindingKind* FindKind(std::string_view id);

// Where a diagnostic points: a line (from 1) of a text, XML or JSON descriptor, with its column
// (a byte of the line, from 1; 0 where the reader does not know it, as in the text form), or a
// byte offset (from 0) of a binary one; neither for a finding of the whole font.
struct DiagnosticPlace {
    int64_t line = 0;
    int64_t byte = -1;
    int64_t column = 0;
};

// The place of a record: a line, a line and its column where the places hold columns (the XML
// and JSON forms' LineAndColumn), or a byte offset where the places count bytes; none for a
// place below 0 (a record whose place is not known).
inline DiagnosticPlace PlaceAt(int64_t place, bool bytes, bool columns = false) {
    if (place < 0) {
        return DiagnosticPlace{};
    }
    if (bytes) {
        return DiagnosticPlace{0, place};
    }
    if (columns) {
        return DiagnosticPlace{place >> 32, -1, place & 0xFFFFFFFF};
    }
    return DiagnosticPlace{place, -1};
}

struct Diagnostic {
    Finding finding = Finding::kCount;
    DiagnosticPlace place;
    std::string_view engine;  // The engine whose rule it is; empty for glyphview's own.
    std::string text;
};

// How many diagnostics of one id a font shows; the others are counted in one line.
inline constexpr int64_t kShownPerId = 100;

// The ids the command line silences.
struct FindingFilter {
    std::vector<bool> ignored = std::vector<bool>(static_cast<size_t>(Finding::kCount), false);
};

// The diagnostics of a font (or of a part of it that is merged into the font's later).
struct Diagnostics {
    const FindingFilter* filter = nullptr;
    std::vector<Diagnostic> shown;
    std::vector<int64_t> found = std::vector<int64_t>(static_cast<size_t>(Finding::kCount), 0);
    std::vector<int64_t> kept = std::vector<int64_t>(static_cast<size_t>(Finding::kCount), 0);
};

// A collection that leaves out what the filter silences (none when it is null).
Diagnostics MakeDiagnostics(const FindingFilter* filter);

// Counts a finding of the kind; true when its diagnostic is to be shown, so that the caller
// makes its text only then. An ignored kind is neither counted nor shown.
bool Admit(Diagnostics& diagnostics, Finding finding);

// Reports a finding; makeText() makes its text, and runs only when the diagnostic is shown.
// The place is a DiagnosticPlace, or what makes one (called only then too): a check of a
// million records finds most of their places only for those it shows.
template <typename Place, typename MakeText>
void Report(Diagnostics& diagnostics, Finding finding, Place&& place, MakeText&& makeText,
            std::string_view engine = {}) {
    if (Admit(diagnostics, finding)) {
        if constexpr (std::is_invocable_v<Place>) {
            diagnostics.shown.push_back(Diagnostic{finding, place(), engine, makeText()});
        } else {
            diagnostics.shown.push_back(Diagnostic{finding, place, engine, makeText()});
        }
    }
}

// Counts findings of the kind that are not shown (their diagnostics were left out before they
// got here), unless the kind is ignored.
void CountUnshown(Diagnostics& diagnostics, Finding finding, int64_t count);

// Adds what another collection of the same font found after what this one holds, as if it had
// been reported here in that order.
void MergeDiagnostics(Diagnostics& into, const Diagnostics& from);

// Puts the shown diagnostics in the order of their places, those of the whole font first;
// diagnostics of one place keep the order in which they were reported.
void OrderByPlace(Diagnostics& diagnostics);

// The findings of each level, those not shown included.
struct LevelTotals {
    int64_t errors = 0;
    int64_t warnings = 0;
    int64_t notes = 0;
};

LevelTotals TotalsOf(const Diagnostics& diagnostics);
