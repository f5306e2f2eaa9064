#include "Diagnostics.h"

#include <algorithm>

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
    {Finding::kPageChannels, "page-channels", Level::kError},
    {Finding::kPageNameLengths, "page-name-lengths", Level::kWarning},
    {Finding::kPageFringe, "page-fringe", Level::kWarning},
    {Finding::kPagePremultiplied, "page-premultiplied", Level::kWarning},
    {Finding::kDistanceFieldNoPages, "distance-field-no-pages", Level::kError},
    {Finding::kDistanceFieldRange, "distance-field-range", Level::kError},
    {Finding::kMissingGlyph, "missing-glyph", Level::kError},
    {Finding::kCoverage, "coverage", Level::kNote},
};

constexpr bool KindsInOrder() {
    for (size_t index = 0; index < std::size(kFindingKinds); ++index) {
        if (static_cast<size_t>(kFindingKinds[index].finding) != index) {
            return false;
        }
    }
    return std::size(kFindingKinds) == static_cast<size_t>(Finding::kCount);
}
static_assert(KindsInOrder(), "kFindingKinds must list every Finding in its order");

int64_t PlaceKey(const DiagnosticPlace& place) {
    if (place.line > 0) {
        return place.line;
    }
    return place.byte >= 0 ? place.byte + 1 : 0;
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
    return "error";
}

std::span<const FindingKind> FindingKinds() {
    return kFindingKinds;
}

const FindingKind& KindOf(Finding finding) {
    return kFindingKinds[static_cast<size_t>(finding)];
}

const FindingKind* FindKind(std::string_view id) {
    for (const FindingKind& kind : kFindingKinds) {
        if (kind.id == id) {
            return &kind;
        }
    }
    return nullptr;
}

Diagnostics MakeDiagnostics(const FindingFilter* filter) {
    Diagnostics diagnostics;
    diagnostics.filter = filter;
    return diagnostics;
}

bool Admit(Diagnostics& diagnostics, Finding finding) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter != nullptr && diagnostics.filter->ignored[index]) {
        return false;
    }
    ++diagnostics.found[index];
    if (diagnostics.kept[index] >= kShownPerId) {
        return false;
    }
    ++diagnostics.kept[index];
    return true;
}

void CountUnshown(Diagnostics& diagnostics, Finding finding, int64_t count) {
    const auto index = static_cast<size_t>(finding);
    if (diagnostics.filter == nullptr || !diagnostics.filter->ignored[index]) {
        diagnostics.found[index] += count;
    }
}

void MergeDiagnostics(Diagnostics& into, const Diagnostics& from) {
    for (const Diagnostic& diagnostic : from.shown) {
        const auto index = static_cast<size_t>(diagnostic.finding);
        if (into.kept[index] < kShownPerId) {
            ++into.kept[index];
            into.shown.push_back(diagnostic);
        }
    }
    for (size_t index = 0; index < into.found.size(); ++index) {
        into.found[index] += from.found[index];
    }
}

void OrderByPlace(Diagnostics& diagnostics) {
    std::stable_sort(diagnostics.shown.begin(), diagnostics.shown.end(),
                     [](const Diagnostic& left, const Diagnostic& right) {
                         return PlaceKey(left.place) < PlaceKey(right.place);
                     });
}

LevelTotals TotalsOf(const Diagnostics& diagnostics) {
    LevelTotals totals;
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
