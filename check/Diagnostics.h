#pragma once

// The diagnostics of glyphview --check: every kind of finding with its stable id and level, one
// diagnostic record (where, what, and for which engine), and the collection of a font's
// diagnostics, which keeps the first kShownPerId of each id and counts the rest, folds one
// finding repeated over many records into its first diagnostic, leaves out the ids --ignore
// names, and adds up the errors and warnings.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "check/engines/Engine.h"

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
    kGlyphInvalidChar,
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
    // What the engines' loaders demand (check/engines/, one file each).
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
    kGodot3Form,
    kGodot3Tab,
    kGodot3Number,
    kGodot3NegativeAdvance,
    kGodot3PageImage,
    kRaylibForm,
    kRaylibExtension,
    kRaylibCommonLine,
    kRaylibPageLine,
    kRaylibCountLine,
    kRaylibCharLine,
    kRaylibCharCount,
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
    kLovePageOpaque,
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
    kPixiPageOrder,
    kPixiLetter,
    kPixiPages,
    kPixiTab,
    kPixiAdvanceMissing,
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
    kCocosKerningLine,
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
    kLoadBmfontXmlPages,
    kLoadBmfontIdAboveFfff,
    kLoadBmfontRepeated,
    kLoadBmfontTab,
    kCount,
};

// What every finding of a kind shares: its stable id, its level, and the engine whose loader's
// rule it is (Engine::kCount for glyphview's own checks).
struct FindingKind {
    Finding finding;
    std::string_view id;  // "glyph-outside-page"
    Level level;
    Engine engine = Engine::kCount;
};

// Every kind, in Finding's order.
std::span<const FindingKind> FindingKinds();

// Whether the kind is a rule of an engine's loader (--target) rather than one of glyphview's own
// checks.
const FindingKind& KindOf(Finding finding);

inline bool IsEngineFinding(Finding finding) {
    return KindOf(finding).engine != Engine::kCount;
}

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
    // The later records the same finding was folded from ("char line"), and how many.
    int64_t more = 0;
    std::string_view records;
    int32_t fold = -1;  // Its entry among the collection's folds, while it is collected.
};

// One finding that repeats over records (the same unknown key on every char line): its key,
// the diagnostic it is shown by (-1: none), and how many records after the first gave it.
struct FoldedFinding {
    std::string key;
    Finding finding = Finding::kCount;
    int64_t shown = -1;
    int64_t more = 0;
    std::string_view records;
};

// How many different repeated findings a font folds; past them each is a diagnostic of its own.
inline constexpr size_t kMostFolds = 4096;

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
    std::vector<FoldedFinding> folds;
    std::unordered_map<std::string, size_t> foldIndex;  // By the key FoldKey makes.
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
            diagnostics.shown.push_back(
                Diagnostic{finding, place(), engine, makeText(), 0, {}, -1});
        } else {
            diagnostics.shown.push_back(Diagnostic{finding, place, engine, makeText(), 0, {}, -1});
        }
    }
}

// Where a finding that may repeat goes: folded into an earlier one (nothing more to do), or a
// diagnostic of its own, with its entry among the folds (-1: no room for more folds).
struct FoldStep {
    bool folded = false;
    int64_t entry = -1;
};

// Folds the finding of the key into the earlier one of the same kind and key, or makes room
// for it as the first of its key.
FoldStep FoldFinding(Diagnostics& diagnostics, Finding finding, std::string_view key,
                     std::string_view records);

// Reports a finding that may repeat over many records of one kind: the same finding (the same
// kind and key, such as the keyword and the unknown key's name) is one diagnostic at its first
// place, which counts the records after it; records names one of them ("char line").
template <typename Place, typename MakeText>
void ReportRepeating(Diagnostics& diagnostics, Finding finding, std::string_view key,
                     std::string_view records, Place&& place, MakeText&& makeText,
                     std::string_view engine = {}) {
    const FoldStep step = FoldFinding(diagnostics, finding, key, records);
    if (step.folded) {
        return;
    }
    const size_t before = diagnostics.shown.size();
    Report(diagnostics, finding, std::forward<Place>(place), std::forward<MakeText>(makeText),
           engine);
    if (diagnostics.shown.size() > before) {
        Diagnostic& shown = diagnostics.shown.back();
        shown.records = records;
        if (step.entry >= 0) {
            shown.fold = static_cast<int32_t>(step.entry);
            diagnostics.folds[static_cast<size_t>(step.entry)].shown = static_cast<int64_t>(before);
        }
    }
}

// Folds count more records into the repeated finding of the key, which was reported before;
// false when it has no entry (no room was left for it), and nothing is counted.
bool AddRepeats(Diagnostics& diagnostics, Finding finding, std::string_view key, int64_t count);

// Counts findings of the kind that are not shown (their diagnostics were left out before they
// got here), unless the kind is ignored.
void CountUnshown(Diagnostics& diagnostics, Finding finding, int64_t count);

// Adds what another collection of the same font found after what this one holds, as if it had
// been reported here in that order.
void MergeDiagnostics(Diagnostics& into, const Diagnostics& from);

// Puts the shown diagnostics in the order of their places, those of the whole font first;
// diagnostics of one place keep the order in which they were reported. Each that folds later
// records says how many ("..., and on 857 more char lines"); nothing is folded after it.
void OrderByPlace(Diagnostics& diagnostics);

// The findings of each level, those not shown included.
struct LevelTotals {
    int64_t errors = 0;
    int64_t warnings = 0;
    int64_t notes = 0;
};

LevelTotals TotalsOf(const Diagnostics& diagnostics);
