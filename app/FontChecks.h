#pragma once

// The checks of what a font's records say: the announced counts against the records read and
// the page ids, the glyphs (ids given twice or out of range, pages without a record, rectangles
// outside their page, glyphs of no pixels, ids past 255 without unicode), the kerning pairs
// (given twice, naming no glyph, of no amount), the metrics and the distance field.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "CheckMode.h"

void CheckCounts(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckGlyphs(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckKerning(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckMetrics(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckDistanceField(FontSource& source, const CheckSettings& settings,
                        Diagnostics& diagnostics);

// The pairs of the list given again: for each, its index and that of the first pair of the same
// first and second, in the order of the later ones. Made with two bit sets of hashes and an
// exact look at the pairs whose hashes meet, so that a million pairs take a few MB, on up to
// threads threads.
std::vector<std::pair<size_t, size_t>> RepeatedPairs(const std::vector<KerningPair>& pairs,
                                                     unsigned threads);

// The bit sets of RepeatedPairs: a pair's hash picks its bit, in seen, and in twice when seen
// had it already. Threads mark pairs side by side; which bits end in twice does not depend on
// the order they come in.
struct PairMarks {
    int bits = 0;
    std::unique_ptr<std::atomic<uint64_t>[]> seen;
    std::unique_ptr<std::atomic<uint64_t>[]> twice;
};

// Marks for a list of that many pairs.
PairMarks MakePairMarks(size_t pairs);

// Marks a pair; any thread may, at any time before RepeatedMarkedPairs.
void MarkPair(PairMarks& marks, const KerningPair& pair);

// RepeatedPairs of a list whose every pair has been marked; the marks are given up on the way.
std::vector<std::pair<size_t, size_t>> RepeatedMarkedPairs(const std::vector<KerningPair>& pairs,
                                                           PairMarks& marks, unsigned threads);

// "line 12" or "byte 40": a place as a diagnostic's text names it.
std::string PlaceText(const FontSource& source, int64_t place);
