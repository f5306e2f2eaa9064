/*
 * Holds the one table that gives each finding its id and level, and the counting that decides
 * which diagnostics of a font keep their text. A finding passes through Admit, which counts it and
 * tells whether there is room to show it; collections filled separately are joined by
 * MergeDiagnostics, OrderByPlace sorts what is shown, and TotalsOf adds up the counts by level. A
 * finding's enum value is the index into the table, the filter's flags and both counter vectors,
 * so all of them must follow Finding's order and length. Nothing here locks, so threads need a
 * collection each, merged afterwards.
 */
#include "Diagnostics.h"

#include <algorithm>
#include <utility>

namespace {

// The ids are the program's interface to scripts and --ignore: once given, an id keeps its
// meaning.
constexpr FindingKind kFindingKinds[] = {
    {Finding::kXmlFault, "xml-fault", Level::kError},
    {Finding::kBinaryFault, "binary-fault", Level::kError},
    {Finding::kJsonFault, "json-fault", Level::kError},
    {Finding::kLineTooLong, "line-too-long", Level::kError},
    {Finding::kFileChanged, "file-changed", Level::kError},
    {Finding::kOutOfMemory, "out-of-memory", Level::kError},
    {Finding::kTextByteOrderMark, "text-bom", Level::kWarning},
    {Finding::kTextCrLf, "text-crlf", Level::kNote},
    {Finding::kTextTab, "text-tab", Level::kWarning},
    {Finding::kTextUnknownLine, "text-unknown-line", Level::kWarning},
    {Finding::kTextUnknownKey, "text-unknown-key", Level::kWarning},
    {Finding::kTextRepeatedKey, "text-repeated-key", Level::kWarning},
    {Finding::kTextMissingSpace, "text-missing-space", Level::kError},
    {Finding::kTextUnclosedQuote, "text-unclosed-quote", Level::kError},
    {Finding::kNumberFraction, "number-fraction", Level::kWarning},
    {Finding::kNumberSuffix, "number-suffix", Level::kWarning},
    {Finding::kCountChars, "count-chars", Level::kWarning},
    {Finding::kCountKernings, "count-kernings", Level::kWarning},
    {Finding::kCountPages, "count-pages", Level::kWarning},
    {Finding::kPageIds, "page-ids", Level::kWarning},
    {Finding::kGlyphRepeated, "glyph-repeated", Level::kWarning},
    {Finding::kGlyphIdRange, "glyph-id-range", Level::kError},
    {Finding::kGlyphPageMissing, "glyph-page-missing", Level::kError},
    {Finding::kGlyphOutsidePage, "glyph-outside-page", Level::kError},
    {Finding::kGlyphEmpty, "glyph-empty", Level::kWarning},
    {Finding::kGlyphAbove255, "glyph-above-255", Level::kError},
    {Finding::kKerningRepeated, "kerning-repeated", Level::kWarning},
    {Finding::kKerningNoGlyph, "kerning-no-glyph", Level::kWarning},
    {Finding::kKerningZero, "kerning-zero", Level::kNote},
    {Finding::kBaseAboveLine, "base-above-line", Level::kWarning},
    {Finding::kLineHeightZero, "line-height-zero", Level::kError},
    {Finding::kSizeNegative, "size-negative", Level::kNote},
    {Finding::kGlyphAboveLine, "glyph-above-line", Level::kWarning},
    {Finding::kGlyphBelowLine, "glyph-below-line", Level::kWarning},
    {Finding::kPageMissing, "page-missing", Level::kError},
    {Finding::kPageUndecodable, "page-undecodable", Level::kError},
    {Finding::kPageSize, "page-size", Level::kError},
    {Finding::kPageSizeMissing, "page-size-missing", Level::kNote},
    {Finding::kPageChannels, "page-channels", Level::kError},
    {Finding::kPageNameLengths, "page-name-lengths", Level::kWarning},
    {Finding::kPageFringe, "page-fringe", Level::kWarning},
    {Finding::kPagePremultiplied, "page-premultiplied", Level::kWarning},
    {Finding::kDistanceFieldNoPages, "distance-field-no-pages", Level::kError},
    {Finding::kDistanceFieldRange, "distance-field-range", Level::kError},
    {Finding::kDistanceFieldUndeclared, "distance-field-undeclared", Level::kNote},
    {Finding::kDistanceFieldInverted, "distance-field-inverted", Level::kNote},
    {Finding::kMissingGlyph, "missing-glyph", Level::kError},
    {Finding::kCoverage, "coverage", Level::kNote},
    {Finding::kGodotForm, "godot-form", Level::kError},
    {Finding::kGodotBinaryVersion, "godot-binary-version", Level::kError},
    {Finding::kGodotBinaryBlock, "godot-binary-block", Level::kError},
    {Finding::kGodotTab, "godot-tab", Level::kError},
    {Finding::kGodotNumber, "godot-number", Level::kWarning},
    {Finding::kGodotLineOrder, "godot-line-order", Level::kError},
    {Finding::kGodotNotUnicode, "godot-not-unicode", Level::kError},
    {Finding::kGodotCodePage, "godot-code-page", Level::kWarning},
    {Finding::kGodotIdAbove255, "godot-id-above-255", Level::kError},
    {Finding::kGodotPageFormat, "godot-page-format", Level::kError},
    {Finding::kGodotChannels, "godot-channels", Level::kError},
    {Finding::kGodotNegativeAdvance, "godot-negative-advance", Level::kWarning},
    {Finding::kGodotKerningAmount, "godot-kerning-amount", Level::kError},
    {Finding::kRaylibForm, "raylib-form", Level::kError},
    {Finding::kRaylibExtension, "raylib-extension", Level::kError},
    {Finding::kRaylibCommonLine, "raylib-common-line", Level::kError},
    {Finding::kRaylibPageLine, "raylib-page-line", Level::kError},
    {Finding::kRaylibCountLine, "raylib-count-line", Level::kError},
    {Finding::kRaylibCharLine, "raylib-char-line", Level::kError},
    {Finding::kRaylibLongLine, "raylib-long-line", Level::kError},
    {Finding::kRaylibPages, "raylib-pages", Level::kError},
    {Finding::kRaylibPageSize, "raylib-page-size", Level::kWarning},
    {Finding::kRaylibGlyphOutside, "raylib-glyph-outside", Level::kError},
    {Finding::kRaylibOctal, "raylib-octal", Level::kWarning},
    {Finding::kLoveStart, "love-start", Level::kError},
    {Finding::kLoveTab, "love-tab", Level::kError},
    {Finding::kLoveNoChars, "love-no-chars", Level::kError},
    {Finding::kLoveNotUnicode, "love-not-unicode", Level::kError},
    {Finding::kLoveCharPage, "love-char-page", Level::kError},
    {Finding::kLovePageImage, "love-page-image", Level::kError},
    {Finding::kLoveGlyphOutside, "love-glyph-outside", Level::kError},
    {Finding::kPixiExtension, "pixi-extension", Level::kError},
    {Finding::kPixiForm, "pixi-form", Level::kError},
    {Finding::kPixiXmlFont, "pixi-xml-font", Level::kError},
    {Finding::kPixiUnknownLine, "pixi-unknown-line", Level::kError},
    {Finding::kPixiDistanceField, "pixi-distance-field", Level::kWarning},
    {Finding::kPixiValueEquals, "pixi-value-equals", Level::kWarning},
    {Finding::kPixiMissingHeader, "pixi-missing-header", Level::kError},
    {Finding::kPixiIdAboveFfff, "pixi-id-above-ffff", Level::kWarning},
    {Finding::kPixiKerningNoGlyph, "pixi-kerning-no-glyph", Level::kError},
    {Finding::kPixiPageId, "pixi-page-id", Level::kError},
    {Finding::kPixiPages, "pixi-pages", Level::kWarning},
    {Finding::kPhaserForm, "phaser-form", Level::kError},
    {Finding::kPhaserPages, "phaser-pages", Level::kWarning},
    {Finding::kPhaserMissingHeader, "phaser-missing-header", Level::kError},
    {Finding::kPhaserIdAboveFfff, "phaser-id-above-ffff", Level::kError},
    {Finding::kPhaserKerningNoGlyph, "phaser-kerning-no-glyph", Level::kError},
    {Finding::kPhaserGlyphOutside, "phaser-glyph-outside", Level::kWarning},
    {Finding::kLibgdxForm, "libgdx-form", Level::kError},
    {Finding::kLibgdxLineOrder, "libgdx-line-order", Level::kError},
    {Finding::kLibgdxPadding, "libgdx-padding", Level::kError},
    {Finding::kLibgdxCommonLine, "libgdx-common-line", Level::kError},
    {Finding::kLibgdxPageLine, "libgdx-page-line", Level::kError},
    {Finding::kLibgdxCharLine, "libgdx-char-line", Level::kError},
    {Finding::kLibgdxIdAboveFfff, "libgdx-id-above-ffff", Level::kError},
    {Finding::kLibgdxKerningAmount, "libgdx-kerning-amount", Level::kWarning},
    {Finding::kLibgdxCharPage, "libgdx-char-page", Level::kError},
    {Finding::kLibgdxNoGlyph, "libgdx-no-glyph", Level::kError},
    {Finding::kCocosForm, "cocos2d-x-form", Level::kError},
    {Finding::kCocosLinePrefix, "cocos2d-x-line-prefix", Level::kError},
    {Finding::kCocosCharLine, "cocos2d-x-char-line", Level::kError},
    {Finding::kCocosLongLine, "cocos2d-x-long-line", Level::kError},
    {Finding::kCocosLastLine, "cocos2d-x-last-line", Level::kError},
    {Finding::kCocosPadding, "cocos2d-x-padding", Level::kError},
    {Finding::kCocosCommonLine, "cocos2d-x-common-line", Level::kError},
    {Finding::kCocosPages, "cocos2d-x-pages", Level::kError},
    {Finding::kCocosPageLine, "cocos2d-x-page-line", Level::kError},
    {Finding::kCocos16Bit, "cocos2d-x-16-bit", Level::kWarning},
    {Finding::kCocosKerningPlane, "cocos2d-x-kerning-plane", Level::kWarning},
    {Finding::kCocosBinaryKerning, "cocos2d-x-binary-kerning", Level::kError},
    {Finding::kCocosLineHeight, "cocos2d-x-line-height", Level::kError},
    {Finding::kMonoGameForm, "monogame-extended-form", Level::kError},
    {Finding::kMonoGameTab, "monogame-extended-tab", Level::kError},
    {Finding::kMonoGameValueEquals, "monogame-extended-value-equals", Level::kError},
    {Finding::kMonoGameNumber, "monogame-extended-number", Level::kError},
    {Finding::kMonoGameMissingHeader, "monogame-extended-missing-header", Level::kError},
    {Finding::kMonoGameXmlBom, "monogame-extended-xml-bom", Level::kError},
    {Finding::kMonoGameNegativeSpacing, "monogame-extended-negative-spacing", Level::kError},
    {Finding::kMonoGameCharPage, "monogame-extended-char-page", Level::kError},
    {Finding::kMonoGamePageOrder, "monogame-extended-page-order", Level::kWarning},
    {Finding::kMonoGameRepeated, "monogame-extended-repeated", Level::kError},
    {Finding::kMonoGameIdAboveFfff, "monogame-extended-id-above-ffff", Level::kError},
    {Finding::kLoadBmfontBinaryVersion, "load-bmfont-binary-version", Level::kError},
    {Finding::kLoadBmfontLineSpace, "load-bmfont-line-space", Level::kError},
    {Finding::kLoadBmfontPageLine, "load-bmfont-page-line", Level::kError},
    {Finding::kLoadBmfontBinaryBlocks, "load-bmfont-binary-blocks", Level::kError},
    {Finding::kLoadBmfontPageNames, "load-bmfont-page-names", Level::kError},
    {Finding::kLoadBmfontPageSize, "load-bmfont-page-size", Level::kWarning},
    {Finding::kLoadBmfontPages, "load-bmfont-pages", Level::kWarning},
    {Finding::kLoadBmfontIdAboveFfff, "load-bmfont-id-above-ffff", Level::kError},
    {Finding::kLoadBmfontRepeated, "load-bmfont-repeated", Level::kWarning},
};

// Evaluated at compile time. Each row must sit at the index equal to its own enum value: with the
// first two rows swapped, index 0 would hold kBinaryFault, whose value is 1, and the result is
// false.
constexpr bool KindsInOrder() {
    for (size_t index = 0; index < std::size(kFindingKinds); ++index) {
        if (static_cast<size_t>(kFindingKinds[index].finding) != index) {
            return false;
        }
    }
    // A table that lacks its last rows passes the loop, since the rows it has are all in place;
    // only the length gives it away.
    return std::size(kFindingKinds) == static_cast<size_t>(Finding::kCount);
}
// KindOf indexes the table without searching, so a misplaced row would give findings another
// kind's id and level. This turns that into a build error. It checks the order only, not that the
// ids differ from one another.
static_assert(KindsInOrder(), "kFindingKinds must list every Finding in its order");

// Places in file order: lines, and columns within a line; byte offsets; none first.
std::pair<int64_t, int64_t> PlaceKey(const DiagnosticPlace& place) {
    // Lines count from 1, so 0 means that no line is known. A column of 0 sorts before the known
    // columns of the same line.
    if (place.line > 0) {
        return {place.line, place.column};
    }
    return {place.byte >= 0 ? place.byte + 1 : 0, 0};
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a Level is added.
std::string_view LevelName(Level level) {
    switch (level) {
        case Level::kNote:
            return "note";
        case Level::kWarning:
            return "warning";
        case Level::kError:
            return "error";
    }
    // Reached only with a value that is no enumerator of Level; it then gets the severest name.
    return "error";
}

// The span views a table with static lifetime, so it and pointers into it may be kept for the
// whole run.
std::span<const FindingKind> FindingKinds() {
    return kFindingKinds;
}

// The finding must be a real kind, below kCount. A default-constructed Diagnostic holds kCount,
// which lies one past the table, so its finding has to be set before it is passed here.
const FindingKind& KindOf(Finding finding) {
    return kFindingKinds[static_cast<size_t>(finding)];
}

// A linear search for the exact, case-sensitive id; a mere prefix such as "glyph" finds nothing.
// The first match wins, so each id must stay unique in the table.
const FindingKind* FindKind(std::string_view id) {
    for (const FindingKind& kind : kFindingKinds) {
        if (kind.id == id) {
            return &kind;
        }
    }
    return nullptr;
}

// Only the pointer is stored, so the filter must outlive the collection and every copy made of it.
Diagnostics MakeDiagnostics(const FindingFilter* filter) {
    Diagnostics diagnostics;
    diagnostics.filter = filter;
    return diagnostics;
}

// A true result has already taken one of the kind's kShownPerId places, so the caller must then
// append exactly one diagnostic to shown, as Report does. Otherwise kept no longer matches what
// shown holds.
bool Admit(Diagnostics& diagnostics, Finding finding) {
    const auto index = static_cast<size_t>(finding);
    // Tested before any counting, so that an ignored kind stays out of the totals as well as out
    // of the list.
    if (diagnostics.filter != nullptr && diagnostics.filter->ignored[index]) {
        return false;
    }
    // Counted before the limit is tested, so findings past it still reach the totals: after 250 of
    // one kind, found is 250 and kept is 100, which leaves 150 to be reported as a number.
    ++diagnostics.found[index];
    if (diagnostics.kept[index] >= kShownPerId) {
        return false;
    }
    ++diagnostics.kept[index];
    return true;
}

// Raises found alone. kept stays as it is because no diagnostic is added to shown, so the places
// left for this kind are not used up.
void CountUnshown(Diagnostics& diagnostics, Finding finding, int64_t count) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter == nullptr || !diagnostics.filter->ignored[index]) {
        diagnostics.found[index] += count;
    }
}

// The two must be different collections, because appending to shown may move the very vector being
// walked. The filter of into is not consulted, so from should have been filled under the same one.
// Parts are best merged in the order in which their findings should appear, as the earlier ones
// take the places first.
void MergeDiagnostics(Diagnostics& into, const Diagnostics& from) {
    for (const Diagnostic& diagnostic : from.shown) {
        const auto index = static_cast<size_t>(diagnostic.finding);
        // The limit holds for the merged whole: if into keeps 70 of a kind and from shows 60, the
        // first 30 are copied and the other 30 are only counted.
        if (into.kept[index] < kShownPerId) {
            ++into.kept[index];
            into.shown.push_back(diagnostic);
        }
    }
    // The counts are added whole rather than once per copied diagnostic, since from.found also
    // holds findings that from itself never showed. Both vectors have one element per Finding, so
    // one index serves both.
    for (size_t index = 0; index < into.found.size(); ++index) {
        into.found[index] += from.found[index];
    }
}

// Belongs after the last merge, because merging appends at the end without regard to place. The
// limit was applied in the order of reporting, so the entries sorted here are the first ones
// reported of each kind, not necessarily those with the lowest places.
void OrderByPlace(Diagnostics& diagnostics) {
    std::stable_sort(diagnostics.shown.begin(), diagnostics.shown.end(),
                     [](const Diagnostic& left, const Diagnostic& right) {
                         // Pairs compare by line first and column second: {3, 9} comes before {4,
                         // 1}, and {0, 0}, a finding of the whole font, before both.
                         return PlaceKey(left.place) < PlaceKey(right.place);
                     });
}

// Sums found rather than the length of shown, so findings beyond the limit count too. Ignored
// kinds add nothing, as neither Admit nor CountUnshown counts them.
LevelTotals TotalsOf(const Diagnostics& diagnostics) {
    LevelTotals totals;
    for (const FindingKind& kind : kFindingKinds) {
        const int64_t found = diagnostics.found[static_cast<size_t>(kind.finding)];
        // The level comes from the table, so changing a row's level there moves its findings to
        // another total. A new Level needs a case here, or its findings would be missing from the
        // totals.
        switch (kind.level) {
            case Level::kError:
                totals.errors += found;
                break;
            case Level::kWarning:
                totals.warnings += found;
                break;
            case Level::kNote:
                totals.notes += found;
                break;
        }
    }
    return totals;
}
