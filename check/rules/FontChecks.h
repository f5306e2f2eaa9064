#pragma once

// The checks of what a font's records say: the announced counts against the records read and
// the page ids, the glyphs (ids given twice or out of range, pages without a record, rectangles
// outside their page, glyphs of no pixels, ids past 255 without unicode), the kerning pairs
// (given twice, naming no glyph, of no amount), the metrics and the distance field.

#include <cstdint>
#include <utility>
#include <vector>

#include "check/Checks.h"

void CheckCounts(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckGlyphs(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckKerning(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
// Each kerning pair of amount 0, but those whose amount is a fraction that reads 0, which
// number-fraction gives: once the check of the text form's lines, which finds those, has run.
void CheckZeroKerning(const FontSource& source, Diagnostics& diagnostics);

void CheckMetrics(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
void CheckDistanceField(FontSource& source, const CheckSettings& settings,
                        Diagnostics& diagnostics);

// The pairs of the list given again: for each, its index and that of the first pair of the same
// first and second, in the order of the later ones. Made with a bit set of hashes and an
// exact look at the pairs whose hashes meet, so that a million pairs take a few MB, on up to
// threads threads, each owning a range of the hashes.
std::vector<std::pair<size_t, size_t>> RepeatedPairs(const std::vector<KerningPair>& pairs,
                                                     unsigned threads);

// "line 12" or "byte 40": a place as a diagnostic's text names it.
std::string PlaceText(const FontSource& source, int64_t place);
