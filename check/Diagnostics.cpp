/*
 * Collects a font's findings into one Diagnostics value that is passed to each function in turn. A
 * finding first passes FoldFinding when it may repeat, then Admit, which counts it and decides
 * whether its text is made; the caller appends the record to shown. Four stores have to agree
 * along the way: found (counts), kept (slots taken per kind), folds with foldIndex (first
 * occurrences by key), and the links between folds and shown, which are plain indexes. Collections
 * made apart are joined by MergeDiagnostics while those links still hold, and OrderByPlace comes
 * last because it drops them. The constant table at the top gives each kind its id and level and
 * is indexed directly by the enum's value.
 */
#include "check/Diagnostics.h"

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
    {Finding::kGlyphInvalidChar, "glyph-invalid-char", Level::kNote},
    {Finding::kGlyphPageMissing, "glyph-page-missing", Level::kError},
    {Finding::kGlyphOutsidePage, "glyph-outside-page", Level::kError},
    {Finding::kGlyphEmpty, "glyph-empty", Level::kWarning},
    {Finding::kGlyphAbove255, "glyph-above-255", Level::kWarning},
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
    {Finding::kGodotForm, "godot-form", Level::kError, Engine::kGodot},
    {Finding::kGodotBinaryVersion, "godot-binary-version", Level::kError, Engine::kGodot},
    {Finding::kGodotBinaryBlock, "godot-binary-block", Level::kError, Engine::kGodot},
    {Finding::kGodotTab, "godot-tab", Level::kError, Engine::kGodot},
    {Finding::kGodotNumber, "godot-number", Level::kWarning, Engine::kGodot},
    {Finding::kGodotLineOrder, "godot-line-order", Level::kError, Engine::kGodot},
    {Finding::kGodotNotUnicode, "godot-not-unicode", Level::kError, Engine::kGodot},
    {Finding::kGodotCodePage, "godot-code-page", Level::kWarning, Engine::kGodot},
    {Finding::kGodotIdAbove255, "godot-id-above-255", Level::kError, Engine::kGodot},
    {Finding::kGodotPageFormat, "godot-page-format", Level::kError, Engine::kGodot},
    {Finding::kGodotChannels, "godot-channels", Level::kError, Engine::kGodot},
    {Finding::kGodotNegativeAdvance, "godot-negative-advance", Level::kWarning, Engine::kGodot},
    {Finding::kGodotKerningAmount, "godot-kerning-amount", Level::kError, Engine::kGodot},
    {Finding::kGodot3Form, "godot3-form", Level::kError, Engine::kGodot3},
    {Finding::kGodot3Tab, "godot3-tab", Level::kError, Engine::kGodot3},
    {Finding::kGodot3Number, "godot3-number", Level::kWarning, Engine::kGodot3},
    {Finding::kGodot3NegativeAdvance, "godot3-negative-advance", Level::kWarning, Engine::kGodot3},
    {Finding::kGodot3PageImage, "godot3-page-image", Level::kError, Engine::kGodot3},
    {Finding::kRaylibForm, "raylib-form", Level::kError, Engine::kRaylib},
    {Finding::kRaylibExtension, "raylib-extension", Level::kError, Engine::kRaylib},
    {Finding::kRaylibCommonLine, "raylib-common-line", Level::kError, Engine::kRaylib},
    {Finding::kRaylibPageLine, "raylib-page-line", Level::kError, Engine::kRaylib},
    {Finding::kRaylibCountLine, "raylib-count-line", Level::kError, Engine::kRaylib},
    {Finding::kRaylibCharLine, "raylib-char-line", Level::kError, Engine::kRaylib},
    {Finding::kRaylibCharCount, "raylib-char-count", Level::kError, Engine::kRaylib},
    {Finding::kRaylibLongLine, "raylib-long-line", Level::kError, Engine::kRaylib},
    {Finding::kRaylibPages, "raylib-pages", Level::kError, Engine::kRaylib},
    {Finding::kRaylibPageSize, "raylib-page-size", Level::kWarning, Engine::kRaylib},
    {Finding::kRaylibGlyphOutside, "raylib-glyph-outside", Level::kError, Engine::kRaylib},
    {Finding::kRaylibOctal, "raylib-octal", Level::kWarning, Engine::kRaylib},
    {Finding::kLoveStart, "love-start", Level::kError, Engine::kLove},
    {Finding::kLoveTab, "love-tab", Level::kNote, Engine::kLove},
    {Finding::kLoveNoChars, "love-no-chars", Level::kError, Engine::kLove},
    {Finding::kLoveNotUnicode, "love-not-unicode", Level::kError, Engine::kLove},
    {Finding::kLoveCharPage, "love-char-page", Level::kError, Engine::kLove},
    {Finding::kLovePageImage, "love-page-image", Level::kError, Engine::kLove},
    {Finding::kLoveGlyphOutside, "love-glyph-outside", Level::kError, Engine::kLove},
    {Finding::kLovePageOpaque, "love-page-opaque", Level::kWarning, Engine::kLove},
    {Finding::kPixiExtension, "pixi-extension", Level::kError, Engine::kPixi},
    {Finding::kPixiForm, "pixi-form", Level::kError, Engine::kPixi},
    {Finding::kPixiXmlFont, "pixi-xml-font", Level::kError, Engine::kPixi},
    {Finding::kPixiUnknownLine, "pixi-unknown-line", Level::kError, Engine::kPixi},
    {Finding::kPixiDistanceField, "pixi-distance-field", Level::kWarning, Engine::kPixi},
    {Finding::kPixiValueEquals, "pixi-value-equals", Level::kWarning, Engine::kPixi},
    {Finding::kPixiMissingHeader, "pixi-missing-header", Level::kError, Engine::kPixi},
    {Finding::kPixiIdAboveFfff, "pixi-id-above-ffff", Level::kWarning, Engine::kPixi},
    {Finding::kPixiKerningNoGlyph, "pixi-kerning-no-glyph", Level::kWarning, Engine::kPixi},
    {Finding::kPixiPageId, "pixi-page-id", Level::kError, Engine::kPixi},
    {Finding::kPixiPageOrder, "pixi-page-order", Level::kWarning, Engine::kPixi},
    {Finding::kPixiLetter, "pixi-letter", Level::kError, Engine::kPixi},
    {Finding::kPixiPages, "pixi-pages", Level::kWarning, Engine::kPixi},
    {Finding::kPixiTab, "pixi-tab", Level::kWarning, Engine::kPixi},
    {Finding::kPixiAdvanceMissing, "pixi-advance-missing", Level::kWarning, Engine::kPixi},
    {Finding::kPhaserForm, "phaser-form", Level::kError, Engine::kPhaser},
    {Finding::kPhaserPages, "phaser-pages", Level::kWarning, Engine::kPhaser},
    {Finding::kPhaserMissingHeader, "phaser-missing-header", Level::kError, Engine::kPhaser},
    {Finding::kPhaserIdAboveFfff, "phaser-id-above-ffff", Level::kError, Engine::kPhaser},
    {Finding::kPhaserKerningNoGlyph, "phaser-kerning-no-glyph", Level::kError, Engine::kPhaser},
    {Finding::kPhaserGlyphOutside, "phaser-glyph-outside", Level::kWarning, Engine::kPhaser},
    {Finding::kLibgdxForm, "libgdx-form", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxLineOrder, "libgdx-line-order", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxPadding, "libgdx-padding", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxCommonLine, "libgdx-common-line", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxPageLine, "libgdx-page-line", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxCharLine, "libgdx-char-line", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxIdAboveFfff, "libgdx-id-above-ffff", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxKerningAmount, "libgdx-kerning-amount", Level::kWarning, Engine::kLibgdx},
    {Finding::kLibgdxCharPage, "libgdx-char-page", Level::kError, Engine::kLibgdx},
    {Finding::kLibgdxNoGlyph, "libgdx-no-glyph", Level::kError, Engine::kLibgdx},
    {Finding::kCocosForm, "cocos2d-x-form", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosLinePrefix, "cocos2d-x-line-prefix", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosCharLine, "cocos2d-x-char-line", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosKerningLine, "cocos2d-x-kerning-line", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosLongLine, "cocos2d-x-long-line", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosLastLine, "cocos2d-x-last-line", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosPadding, "cocos2d-x-padding", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosCommonLine, "cocos2d-x-common-line", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosPages, "cocos2d-x-pages", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosPageLine, "cocos2d-x-page-line", Level::kError, Engine::kCocos2dx},
    {Finding::kCocos16Bit, "cocos2d-x-16-bit", Level::kWarning, Engine::kCocos2dx},
    {Finding::kCocosKerningPlane, "cocos2d-x-kerning-plane", Level::kWarning, Engine::kCocos2dx},
    {Finding::kCocosBinaryKerning, "cocos2d-x-binary-kerning", Level::kError, Engine::kCocos2dx},
    {Finding::kCocosLineHeight, "cocos2d-x-line-height", Level::kError, Engine::kCocos2dx},
    {Finding::kMonoGameForm, "monogame-extended-form", Level::kError, Engine::kMonoGameExtended},
    {Finding::kMonoGameTab, "monogame-extended-tab", Level::kError, Engine::kMonoGameExtended},
    {Finding::kMonoGameValueEquals, "monogame-extended-value-equals", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameNumber, "monogame-extended-number", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameMissingHeader, "monogame-extended-missing-header", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameXmlBom, "monogame-extended-xml-bom", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameNegativeSpacing, "monogame-extended-negative-spacing", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameCharPage, "monogame-extended-char-page", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGamePageOrder, "monogame-extended-page-order", Level::kWarning,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameRepeated, "monogame-extended-repeated", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kMonoGameIdAboveFfff, "monogame-extended-id-above-ffff", Level::kError,
     Engine::kMonoGameExtended},
    {Finding::kLoadBmfontBinaryVersion, "load-bmfont-binary-version", Level::kError,
     Engine::kLoadBmfont},
    {Finding::kLoadBmfontLineSpace, "load-bmfont-line-space", Level::kError, Engine::kLoadBmfont},
    {Finding::kLoadBmfontPageLine, "load-bmfont-page-line", Level::kError, Engine::kLoadBmfont},
    {Finding::kLoadBmfontBinaryBlocks, "load-bmfont-binary-blocks", Level::kError,
     Engine::kLoadBmfont},
    {Finding::kLoadBmfontPageNames, "load-bmfont-page-names", Level::kError, Engine::kLoadBmfont},
    {Finding::kLoadBmfontPageSize, "load-bmfont-page-size", Level::kWarning, Engine::kLoadBmfont},
    {Finding::kLoadBmfontPages, "load-bmfont-pages", Level::kWarning, Engine::kLoadBmfont},
    {Finding::kLoadBmfontXmlPages, "load-bmfont-xml-pages", Level::kError, Engine::kLoadBmfont},
    {Finding::kLoadBmfontIdAboveFfff, "load-bmfont-id-above-ffff", Level::kWarning,
     Engine::kLoadBmfont},
    {Finding::kLoadBmfontRepeated, "load-bmfont-repeated", Level::kWarning, Engine::kLoadBmfont},
    {Finding::kLoadBmfontTab, "load-bmfont-tab", Level::kWarning, Engine::kLoadBmfont},
};

// Walks the table at compile time and checks that the entry at each index names the Finding of
// that value, so a line out of place, doubled or left out in the middle fails at the first index
// that is off.
constexpr bool KindsInOrder() {
    for (size_t index = 0; index < std::size(kFindingKinds); ++index) {
        if (static_cast<size_t>(kFindingKinds[index].finding) != index) {
            return false;
        }
    }
    // The loop sees only the entries that exist: a table that lacks just its last kinds would pass
    // it. Comparing the size with kCount catches that.
    return std::size(kFindingKinds) == static_cast<size_t>(Finding::kCount);
}
// KindOf indexes the table by the enum's value without a search, so a shifted entry would silently
// give a finding another kind's id, level and engine. The build stops here instead.
static_assert(KindsInOrder(), "kFindingKinds must list every Finding in its order");

// Places in file order: lines, and columns within a line; byte offsets; none first.
std::pair<int64_t, int64_t> PlaceKey(const DiagnosticPlace& place) {
    // Lines count from 1, so 0 means that the place has no line. A column of 0 (not known) sorts
    // ahead of the known columns of the same line.
    if (place.line > 0) {
        return {place.line, place.column};
    }
    return {place.byte >= 0 ? place.byte + 1 : 0, 0};
}

}  // namespace

std::string_view LevelName(Level level) {
    switch (level) {
        case Level::kNote:
            return "note";
        case Level::kWarning:
            return "warning";
        case Level::kError:
            return "error";
    }
    // Reached only by a value that is none of the enumerators; it reads as the severest level.
    return "error";
}

// The span views the constant table itself, so it stays valid for the whole run and costs no copy.
std::span<const FindingKind> FindingKinds() {
    return kFindingKinds;
}

// The finding must be a real kind: kCount, the default of a Diagnostic not yet filled in, would
// index one past the end of the table.
const FindingKind& KindOf(Finding finding) {
    return kFindingKinds[static_cast<size_t>(finding)];
}

// Compares the whole id exactly, case included, one entry after another. The pointer leads into
// the constant table, so the caller may keep it and must not free it.
const FindingKind* FindKind(std::string_view id) {
    for (const FindingKind& kind : kFindingKinds) {
        if (kind.id == id) {
            return &kind;
        }
    }
    return nullptr;
}

// Only the pointer is kept, so the filter has to outlive every call that reports into the
// collection. The count vectors already have one zero for each kind, which is why the other
// functions index them without a check of the size.
Diagnostics MakeDiagnostics(const FindingFilter* filter) {
    Diagnostics diagnostics;
    diagnostics.filter = filter;
    return diagnostics;
}

// A true result has already taken one of the kind's kShownPerId slots, so the caller must then
// append exactly one diagnostic to shown, or kept and shown drift apart.
bool Admit(Diagnostics& diagnostics, Finding finding) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter != nullptr && diagnostics.filter->ignored[index]) {
        return false;
    }
    // Counted before the limit is looked at, so found also covers what is not shown: 150 findings
    // of one kind leave found at 150 and kept at 100.
    ++diagnostics.found[index];
    if (diagnostics.kept[index] >= kShownPerId) {
        return false;
    }
    ++diagnostics.kept[index];
    return true;
}

namespace {

// Puts the kind in front of the key as two bytes, low byte first, so equal keys of different kinds
// get separate entries. For kTextUnknownKey, whose value is 10, and the key "char foo" the result
// is the bytes 10 and 0 followed by "char foo". The prefix has a fixed width, so no separator is
// needed, and the zero byte does no harm because std::string compares and hashes by length.
std::string FoldKey(Finding finding, std::string_view key) {
    std::string folded(2, '\0');
    folded[0] = static_cast<char>(static_cast<uint16_t>(finding) & 0xFFu);
    folded[1] = static_cast<char>(static_cast<uint16_t>(finding) >> 8);
    folded.append(key);
    return folded;
}

}  // namespace

// Has three outcomes: folded, when the kind is ignored or the key is known; not folded with an
// entry, for the first of its key; not folded with entry -1, when the folds are full. In the last
// two the caller still has to report the finding through Admit, since found is not touched here.
// The records view is stored without copying its characters, so its text must outlive the
// collection; a string literal does.
FoldStep FoldFinding(Diagnostics& diagnostics, Finding finding, std::string_view key,
                     std::string_view records) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter != nullptr && diagnostics.filter->ignored[index]) {
        return FoldStep{true, -1};  // Neither counted nor shown.
    }
    std::string folded = FoldKey(finding, key);
    const auto found = diagnostics.foldIndex.find(folded);
    if (found != diagnostics.foldIndex.end()) {
        FoldedFinding& entry = diagnostics.folds[found->second];
        ++entry.more;
        // The entry has no diagnostic when the first occurrence came after its kind's slots were
        // used up. The repeat is then counted in the entry alone.
        if (entry.shown >= 0) {
            // The diagnostic carries its own copy of the count, which is the one OrderByPlace
            // writes out, so both have to rise together.
            ++diagnostics.shown[static_cast<size_t>(entry.shown)].more;
        }
        return FoldStep{true, -1};
    }
    // Tested only after the lookup, so keys that already have an entry go on folding when the
    // limit is reached; only new keys are turned away.
    if (diagnostics.folds.size() >= kMostFolds) {
        return FoldStep{};
    }
    // The size before the push is the index the new entry will get, so the index is filled first.
    // The key is copied here and moved from on the next line; the other way round, the map would
    // receive a moved-from string.
    diagnostics.foldIndex.emplace(folded, diagnostics.folds.size());
    // The diagnostic is not known yet, hence -1: ReportRepeating sets shown once Admit has let the
    // finding through.
    diagnostics.folds.push_back(FoldedFinding{std::move(folded), finding, -1, 0, records});
    return FoldStep{false, static_cast<int64_t>(diagnostics.folds.size() - 1)};
}

// Adds to the repeats only and leaves found alone, because a repeated finding counts once however
// many records give it.
bool AddRepeats(Diagnostics& diagnostics, Finding finding, std::string_view key, int64_t count) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter != nullptr && diagnostics.filter->ignored[index]) {
        // An ignored kind has no entry by design, so it answers true: false would tell the caller
        // that the repeats still need a place.
        return true;
    }
    const auto found = diagnostics.foldIndex.find(FoldKey(finding, key));
    if (found == diagnostics.foldIndex.end()) {
        return false;
    }
    FoldedFinding& entry = diagnostics.folds[found->second];
    entry.more += count;
    if (entry.shown >= 0) {
        diagnostics.shown[static_cast<size_t>(entry.shown)].more += count;
    }
    return true;
}

// Raises found but not kept, so these findings enter the totals without using up slots that later
// diagnostics of the kind could still take.
void CountUnshown(Diagnostics& diagnostics, Finding finding, int64_t count) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter == nullptr || !diagnostics.filter->ignored[index]) {
        diagnostics.found[index] += count;
    }
}

// Works in two passes whose order matters: the first decides for each fold of from whether it is
// absorbed, becomes an entry of into or finds no room, and the second uses those answers to carry
// over the shown diagnostics. No filter is consulted, so from must have been collected under the
// same one as into; otherwise kinds that into ignores would come in here.
void MergeDiagnostics(Diagnostics& into, const Diagnostics& from) {
    // A repeated finding that into has already is folded into it, records and all, and counts
    // no further; one that is new to into becomes its entry.
    std::vector<int64_t> folded(from.folds.size(), -1);  // Its entry in into, when new there.
    std::vector<bool> absorbed(from.folds.size(), false);
    // A copy, because from is const and the counts of absorbed findings are taken off before the
    // sum at the end.
    std::vector<int64_t> found = from.found;
    for (size_t at = 0; at < from.folds.size(); ++at) {
        const FoldedFinding& entry = from.folds[at];
        const auto earlier = into.foldIndex.find(entry.key);
        if (earlier != into.foldIndex.end()) {
            FoldedFinding& kept = into.folds[earlier->second];
            // The first record of from is itself a repeat as seen from into, hence the 1. With 4
            // more in into and 2 more in from, the result is 4 + 1 + 2 = 7 more, which with the
            // first makes the 5 + 3 = 8 records of both.
            kept.more += 1 + entry.more;
            if (kept.shown >= 0) {
                into.shown[static_cast<size_t>(kept.shown)].more += 1 + entry.more;
            }
            absorbed[at] = true;
            // Both sides counted the finding once when it was first reported. Taking from's count
            // off keeps it a single finding: 1 in into and 1 in from add up to 1, not 2.
            --found[static_cast<size_t>(entry.finding)];
        } else if (into.folds.size() < kMostFolds) {
            folded[at] = static_cast<int64_t>(into.folds.size());
            into.foldIndex.emplace(entry.key, into.folds.size());
            // Starts with shown at -1, since an index into from.shown means nothing in into. The
            // second pass fills it in if the diagnostic gets a slot; if not, the entry remains and
            // still swallows later repeats.
            into.folds.push_back(
                FoldedFinding{entry.key, entry.finding, -1, entry.more, entry.records});
        }
    }
    for (const Diagnostic& diagnostic : from.shown) {
        // For a fold of -1 this wraps to a huge index, so each use of it below comes after a test
        // that fold is not negative.
        const auto entry = static_cast<size_t>(diagnostic.fold);
        if (diagnostic.fold >= 0 && absorbed[entry]) {
            continue;
        }
        const auto index = static_cast<size_t>(diagnostic.finding);
        // The limit holds for the merged collection: if into keeps 70 of a kind and from brings
        // 50, the first 30 are taken and the other 20 are left to the count in found.
        if (into.kept[index] < kShownPerId) {
            ++into.kept[index];
            into.shown.push_back(diagnostic);
            Diagnostic& shown = into.shown.back();
            // The copied index refers to from.folds and must not survive the copy; it is replaced
            // below only where into has an entry of its own for this finding.
            shown.fold = -1;
            if (diagnostic.fold >= 0 && folded[entry] >= 0) {
                shown.fold = static_cast<int32_t>(folded[entry]);
                // Links the entry back to its diagnostic, so that repeats reported or merged later
                // raise the count that is written out.
                into.folds[static_cast<size_t>(folded[entry])].shown =
                    static_cast<int64_t>(into.shown.size() - 1);
            }
        }
    }
    // Adds all findings of from, those beyond the limit included, less the absorbed ones. The kept
    // counts need no such step, having risen with each diagnostic taken over.
    for (size_t index = 0; index < into.found.size(); ++index) {
        into.found[index] += found[index];
    }
}

// The closing step of a collection: it turns the repeat counts into text and gives up the folds,
// so merging and repeat counting have to be finished before it. The totals can be taken before or
// after, since found does not change.
void OrderByPlace(Diagnostics& diagnostics) {
    for (Diagnostic& diagnostic : diagnostics.shown) {
        if (diagnostic.more > 0) {
            diagnostic.text += ", and on " + std::to_string(diagnostic.more) + " more ";
            diagnostic.text += diagnostic.records;
            // The plural is a plain "s" after the record's name, so records must be a singular
            // that takes one: one repeat ends in "1 more char line", two in "2 more char lines".
            diagnostic.text += diagnostic.more > 1 ? "s" : "";
            // Cleared once it is written, so that a second call does not append the same words
            // again.
            diagnostic.more = 0;
        }
        diagnostic.fold = -1;
    }
    // The entries refer to diagnostics by their index in shown, and the sort below moves those.
    // Entries left here would add later repeats to the wrong diagnostic.
    diagnostics.folds.clear();
    diagnostics.foldIndex.clear();
    // A stable sort is what keeps diagnostics with equal keys in the order they were reported;
    // std::sort would not promise that.
    std::stable_sort(diagnostics.shown.begin(), diagnostics.shown.end(),
                     [](const Diagnostic& left, const Diagnostic& right) {
                         return PlaceKey(left.place) < PlaceKey(right.place);
                     });
}

// Sums found rather than the size of shown: 150 separate warnings of one kind add 150 though only
// 100 are shown. A repeated finding that was folded adds 1, and an ignored kind adds nothing
// because its count never rose.
LevelTotals TotalsOf(const Diagnostics& diagnostics) {
    LevelTotals totals;
    // The table supplies each kind's level, which the counts themselves do not hold.
    for (const FindingKind& kind : kFindingKinds) {
        const int64_t found = diagnostics.found[static_cast<size_t>(kind.finding)];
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
