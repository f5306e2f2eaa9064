#include "check/rules/FontChecks.h"

#include <algorithm>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "check/CheckOutput.h"
#include "check/rules/UnicodeData.h"
#include "font/LineSlices.h"
#include "font/TextSlices.h"

namespace {

DiagnosticPlace PlaceOfRecord(const FontSource& source, int64_t place) {
    return PlaceAt(place, source.places.bytes, source.places.columns);
}

DiagnosticPlace HeaderDiagnosticPlace(const FontSource& source, RecordKind kind) {
    return PlaceOfRecord(source, PlaceOfHeader(source, kind));
}

std::string Number(int64_t value) {
    return std::to_string(value);
}

// The announced count against the records read.
void CheckCount(const FontSource& source, Diagnostics& diagnostics, Finding finding,
                RecordKind header, std::string_view announced, int64_t count, int64_t read,
                std::string_view record, std::string_view records) {
    if (count == read) {
        return;
    }
    const int64_t place = PlaceOfHeader(source, header);
    Report(diagnostics, finding, PlaceOfRecord(source, place), [&] {
        const std::string given = place < 0 ? Joined({"no ", announced, " is given"})
                                            : Joined({announced, " is ", Number(count)});
        return Joined({given, " but ", Number(read), " ", read == 1 ? record : records,
                       read == 1 ? " was read" : " were read"});
    });
}

// The size a glyph's rectangle must lie in: its page's picture when it was decoded, otherwise
// scaleW x scaleH; none (0 x 0) when neither is known.
std::pair<int64_t, int64_t> PageBounds(const FontSource& source, int32_t page) {
    for (const PageSource& candidate : source.pages) {
        if (candidate.id == page && candidate.decoded) {
            return {candidate.width, candidate.height};
        }
    }
    return {source.font.scaleW, source.font.scaleH};
}

bool NamesPage(const BitmapFont& font, int32_t page) {
    return page >= 0 && static_cast<size_t>(page) < font.pageFiles.size() &&
           font.pageFiles[static_cast<size_t>(page)].named;
}

// How far a glyph may reach into the glyphs of the line below before it is said to.
constexpr int64_t kRoundingPixels = 1;

// The kerning list is checked a part of this many pairs at a time, parts side by side.
constexpr size_t kPairsPerPart = size_t{1} << 16;

size_t PartsOf(size_t pairs) {
    return (pairs + kPairsPerPart - 1) / kPairsPerPart;
}

uint64_t PairKey(const KerningPair& pair) {
    return uint64_t{static_cast<uint32_t>(pair.first)} << 32 | static_cast<uint32_t>(pair.second);
}

// Whether the info record gives the unicode key (a binary descriptor always does): a font
// without it reads as unicode=0 too, and the message says which it is.
bool UnicodeKeyGiven(const FontSource& source) {
    if (source.form == DescriptorForm::kBinary) {
        return true;
    }
    const int64_t info = PlaceOfHeader(source, RecordKind::kInfo);
    std::string start(static_cast<size_t>(std::min<int64_t>(source.size, int64_t{1} << 16)), '\0');
    start.resize(font_internal::ReadAt(source.bytes, 0, start.data(), start.size()));
    if (source.form == DescriptorForm::kJson) {
        return start.find("\"unicode\"") != std::string::npos;
    }
    // The info record's line, among the first lines.
    size_t at = 0;
    for (int64_t line = 1 + source.foldedLineFeeds; line < info && at != std::string::npos;
         ++line) {
        at = start.find('\n', at);
        at = at == std::string::npos ? at : at + 1;
    }
    if (at == std::string::npos || info <= 0) {
        return true;  // Not at hand: "unicode is 0" is true either way.
    }
    const std::string_view line = std::string_view(start).substr(at, start.find('\n', at) - at);
    return line.find("unicode=") != std::string_view::npos;
}

}  // namespace

std::string PlaceText(const FontSource& source, int64_t place) {
    if (source.places.columns && place >= 0) {
        return Joined(
            {"line ", Number(LineOfPlace(place)), ", column ", Number(ColumnOfPlace(place))});
    }
    return Joined({source.places.bytes ? "byte " : "line ", Number(place)});
}

void CheckCounts(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    CheckCount(source, diagnostics, Finding::kCountChars, RecordKind::kChars, "chars count",
               font.charsCount, font.charsCountReal, "char record", "char records");
    CheckCount(source, diagnostics, Finding::kCountKernings, RecordKind::kKernings,
               "kernings count", font.kerningsCount, font.kerningsCountReal, "kerning record",
               "kerning records");
    CheckCount(source, diagnostics, Finding::kCountPages, RecordKind::kCommon, "pages", font.pages,
               font.pagesCountReal, "page record", "page records");
    // The page records should number their pages 0 to n - 1, each once.
    const std::vector<int32_t>& ids = source.places.pageIds;
    std::vector<bool> seen(ids.size(), false);
    for (size_t record = 0; record < ids.size(); ++record) {
        const int32_t id = ids[record];
        const DiagnosticPlace place =
            PlaceOfRecord(source, PlaceOf(source.places.pages, static_cast<int64_t>(record)));
        if (id < 0 || static_cast<size_t>(id) >= ids.size()) {
            Report(diagnostics, Finding::kPageIds, place, [&] {
                return Joined(
                    {"page id ", Number(id), " is not in 0..", Number(ids.size() - 1), " (",
                     Counted(static_cast<int64_t>(ids.size()), "page record", "page records"),
                     ")"});
            });
        } else if (seen[static_cast<size_t>(id)]) {
            Report(diagnostics, Finding::kPageIds, place, [&] {
                return Joined({"page id ", Number(id), " is given again; the later page is kept"});
            });
        } else {
            seen[static_cast<size_t>(id)] = true;
        }
    }
}

void CheckGlyphs(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    const RecordPlaces& places = source.places;
    const GlyphIndex& index = source.glyphIndex;
    // Ids given twice, and ids the table has no place for, in reading order.
    std::vector<int32_t> firstRecord(font.glyphs.size(), -1);
    for (size_t record = 0; record < places.charIds.size(); ++record) {
        const int32_t id = places.charIds[record];
        const int64_t place = PlaceOf(places.chars, static_cast<int64_t>(record));
        if (id == -1) {
            Report(diagnostics, Finding::kGlyphInvalidChar, PlaceOfRecord(source, place), [] {
                return std::string(
                    "glyph id -1 is the glyph BMFont writes for characters the font lacks, when "
                    "asked to: glyphview and other readers drop it");
            });
            continue;
        }
        if (id < 0 || id > kMaxGlyphId) {
            Report(diagnostics, Finding::kGlyphIdRange, PlaceOfRecord(source, place), [&] {
                return Joined({"glyph id ", Number(id),
                               id < 0 ? " is below 0" : " is above U+10FFFF, the last code point",
                               ": the glyph is not kept"});
            });
            continue;
        }
        if (static_cast<size_t>(id) >= firstRecord.size()) {
            continue;  // Memory ran out before the table reached it.
        }
        int32_t& first = firstRecord[static_cast<size_t>(id)];
        if (first < 0) {
            first = static_cast<int32_t>(record);
            continue;
        }
        Report(diagnostics, Finding::kGlyphRepeated, PlaceOfRecord(source, place), [&] {
            return Joined({"glyph ", CodePointName(id), " is given again (first at ",
                           PlaceText(source, PlaceOf(places.chars, first)),
                           "); the later one is kept"});
        });
    }
    int64_t above255 = 0;
    int32_t firstAbove255 = -1;
    // Without any page record every glyph lacks its page: that is said once.
    const bool anyPage = std::any_of(font.pageFiles.begin(), font.pageFiles.end(),
                                     [](const PageFile& page) { return page.named; });
    if (!anyPage && font.charsCountReal > 0) {
        Report(diagnostics, Finding::kGlyphPageMissing, DiagnosticPlace{}, [] {
            return std::string(
                "no page record names a page: the glyphs have none to be drawn from");
        });
    }
    for (const int32_t id : index.ids) {
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(id)];
        const DiagnosticPlace place = PlaceOfRecord(source, GlyphPlace(source, glyph.id));
        if (id > 255 && font.unicode == 0) {
            firstAbove255 = above255++ == 0 ? glyph.id : firstAbove255;
        }
        if (anyPage && !NamesPage(font, glyph.page)) {
            Report(diagnostics, Finding::kGlyphPageMissing, place, [&] {
                return Joined({"glyph ", CodePointName(glyph.id), " is on page ",
                               Number(glyph.page), ", which no page record names"});
            });
        }
        if (glyph.width <= 0 || glyph.height <= 0) {
            // A space or a joiner has nothing to draw; only Unicode's data tells which are.
            if (UnicodeDataAtHand() && !IsSpaceLike(glyph.id)) {
                Report(diagnostics, Finding::kGlyphEmpty, place, [&] {
                    return Joined({"glyph ", CodePointName(glyph.id), " is ", Number(glyph.width),
                                   "x", Number(glyph.height),
                                   " pixels: it draws nothing, but is no space"});
                });
            }
            continue;
        }
        // Plain variables: lambdas of clang before 16 cannot capture structured bindings.
        const std::pair<int64_t, int64_t> bounds = PageBounds(source, glyph.page);
        const int64_t pageWidth = bounds.first;
        const int64_t pageHeight = bounds.second;
        if (pageWidth <= 0 || pageHeight <= 0) {
            continue;  // No page size to hold it against.
        }
        const int64_t right = int64_t{glyph.x} + glyph.width;
        const int64_t bottom = int64_t{glyph.y} + glyph.height;
        if (glyph.x < 0 || glyph.y < 0 || right > pageWidth || bottom > pageHeight) {
            Report(diagnostics, Finding::kGlyphOutsidePage, place, [&] {
                return Joined({"glyph ", CodePointName(glyph.id), " at ", Number(glyph.x), ",",
                               Number(glyph.y), " of ", Number(glyph.width), "x",
                               Number(glyph.height), " reaches outside its page of ",
                               Number(pageWidth), "x", Number(pageHeight)});
            });
        }
    }
    if (above255 > 0 && PlaceOfHeader(source, RecordKind::kInfo) >= 0) {
        Report(diagnostics, Finding::kGlyphAbove255,
               HeaderDiagnosticPlace(source, RecordKind::kInfo), [&] {
                   return Joined({UnicodeKeyGiven(source) ? "unicode is 0" : "unicode is not given",
                                  ", so ids are bytes of the charset, but ",
                                  Counted(above255, "glyph has an id", "glyphs have ids"),
                                  " above 255 (the first ", CodePointName(firstAbove255), " at ",
                                  PlaceText(source, GlyphPlace(source, firstAbove255)), ")"});
               });
    }
}

std::vector<std::pair<size_t, size_t>> RepeatedPairs(const std::vector<KerningPair>& pairs,
                                                     unsigned threads) {
    int bits = 10;
    while (bits < 23 && (size_t{1} << bits) < pairs.size() * 16) {
        ++bits;
    }
    // Each owner takes a range of the bits, whole cache lines of them, and of the list only the
    // pairs whose bit lies there: its bit set is its own, written by no other thread, and
    // equal pairs, which have equal bits, all meet in the one owner, which sorts its candidates
    // alone. Every owner goes through the whole list, twice: hashing a pair costs less than
    // marking a bit that other threads mark too, but past eight owners those passes cost more
    // time on all processors than the further threads save.
    constexpr size_t kLineBits = 512;
    constexpr size_t kMostOwners = 8;
    const size_t lines = (size_t{1} << bits) / kLineBits;
    const size_t owners = std::clamp<size_t>(threads, 1, std::min(lines, kMostOwners));
    const auto hashBit = [&](const KerningPair& pair) {
        return static_cast<size_t>((PairKey(pair) * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
    };
    std::vector<std::vector<std::pair<size_t, size_t>>> found(owners);
    if (!font_internal::ForEachInParallel(
            owners, threads, [] { return 0; },
            [&](size_t owner, int&) {
                const size_t begin = lines * owner / owners * kLineBits;
                const size_t end = lines * (owner + 1) / owners * kLineBits;
                // The bits seen, and those seen again, in one bit set: a pair whose bit is
                // set already is kept by its bit, and the set is then remade of those bits.
                std::vector<uint64_t> marks((end - begin) / 64);
                std::vector<uint32_t> again;
                for (const KerningPair& pair : pairs) {
                    const size_t bit = hashBit(pair) - begin;
                    if (bit < end - begin) {
                        const uint64_t mask = uint64_t{1} << (bit % 64);
                        if ((marks[bit / 64] & mask) != 0) {
                            again.push_back(static_cast<uint32_t>(bit));
                        }
                        marks[bit / 64] |= mask;
                    }
                }
                std::fill(marks.begin(), marks.end(), 0);
                for (const uint32_t bit : again) {
                    marks[bit / 64] |= uint64_t{1} << (bit % 64);
                }
                again = {};
                // The pairs that may be given again, by their places in the list: 4 bytes
                // each, as tens of thousands of them may be held at once.
                std::vector<uint32_t> candidates;
                for (size_t at = 0; at < pairs.size(); ++at) {
                    const size_t bit = hashBit(pairs[at]) - begin;
                    if (bit < end - begin && (marks[bit / 64] >> (bit % 64) & 1) != 0) {
                        candidates.push_back(static_cast<uint32_t>(at));
                    }
                }
                marks = {};
                const auto keyOf = [&](uint32_t at) { return std::pair{PairKey(pairs[at]), at}; };
                std::sort(candidates.begin(), candidates.end(), [&](uint32_t left, uint32_t right) {
                    return keyOf(left) < keyOf(right);
                });
                // Each later pair of a run of equal pairs with the first of the run.
                for (size_t at = 0; at < candidates.size();) {
                    size_t next = at + 1;
                    while (next < candidates.size() &&
                           PairKey(pairs[candidates[next]]) == PairKey(pairs[candidates[at]])) {
                        found[owner].emplace_back(candidates[next], candidates[at]);
                        ++next;
                    }
                    at = next;
                }
            })) {
        throw std::bad_alloc();
    }
    std::vector<std::pair<size_t, size_t>> repeated;
    for (const std::vector<std::pair<size_t, size_t>>& part : found) {
        repeated.insert(repeated.end(), part.begin(), part.end());
    }
    std::sort(repeated.begin(), repeated.end());
    return repeated;
}

void CheckKerning(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const std::vector<KerningPair>& pairs = source.font.kernings;
    const PlaceList& places = source.places.kernings;
    const GlyphIndex& index = source.glyphIndex;
    const unsigned threads = font_internal::ReadThreads(source.plan);
    const auto pairName = [](const KerningPair& pair) {
        return Joined(
            {"kerning pair ", CodePointName(pair.first), ", ", CodePointName(pair.second)});
    };
    const auto placeOf = [&](size_t at) {
        return PlaceOfRecord(source, PlaceOf(places, static_cast<int64_t>(at)));
    };
    // What each pair says of itself, a part of the list at a time side by side, each part's
    // diagnostics put after those of the parts before it.
    const size_t parts = PartsOf(pairs.size());
    std::vector<Diagnostics> found(parts, MakeDiagnostics(diagnostics.filter));
    // Which ids have a glyph, a bit each: a few KB that stay in the cache of every thread, where
    // the glyph index takes 4 bytes an id.
    std::vector<uint64_t> glyphBits((index.lastRecord.size() + 63) / 64);
    for (const int32_t id : index.ids) {
        glyphBits[static_cast<size_t>(id) / 64] |= uint64_t{1} << (id % 64);
    }
    const auto hasGlyph = [&](int32_t id) {
        return id >= 0 && static_cast<size_t>(id) < index.lastRecord.size() &&
               (glyphBits[static_cast<size_t>(id) / 64] >> (id % 64) & 1) != 0;
    };
    // The pairs given again are looked for on threads of their own, beside the look at each
    // pair.
    std::future<std::vector<std::pair<size_t, size_t>>> repeatedFound;
    try {
        repeatedFound =
            std::async(std::launch::async, [&] { return RepeatedPairs(pairs, threads); });
    } catch (const std::system_error&) {
        // No thread to be had: they are looked for afterwards, on this one.
    }
    if (!font_internal::ForEachInParallel(
            parts, threads, [] { return 0; },
            [&](size_t part, int&) {
                Diagnostics& partFound = found[part];
                for (size_t at = part * kPairsPerPart;
                     at < std::min(pairs.size(), (part + 1) * kPairsPerPart); ++at) {
                    const KerningPair& pair = pairs[at];
                    const auto place = [&] { return placeOf(at); };
                    const bool first = hasGlyph(pair.first);
                    const bool second = hasGlyph(pair.second);
                    if (!first || !second) {
                        Report(partFound, Finding::kKerningNoGlyph, place, [&] {
                            const std::string missing =
                                !first && !second && pair.first != pair.second
                                    ? Joined({"neither ", CodePointName(pair.first), " nor ",
                                              CodePointName(pair.second), " has a glyph"})
                                    : Joined({CodePointName(first ? pair.second : pair.first),
                                              " has no glyph"});
                            return Joined({pairName(pair), ": ", missing, ", so it never applies"});
                        });
                    }
                }
            })) {
        throw std::bad_alloc();
    }
    for (const Diagnostics& part : found) {
        MergeDiagnostics(diagnostics, part);
    }
    const std::vector<std::pair<size_t, size_t>> repeatedPairs =
        repeatedFound.valid() ? repeatedFound.get() : RepeatedPairs(pairs, threads);
    for (const std::pair<size_t, size_t>& repeated : repeatedPairs) {
        const size_t at = repeated.first;
        const size_t earlier = repeated.second;
        Report(
            diagnostics, Finding::kKerningRepeated, [&] { return placeOf(at); },
            [&] {
                return Joined({pairName(pairs[at]), " is given again (first at ",
                               PlaceText(source, PlaceOf(places, static_cast<int64_t>(earlier))),
                               "); engines apply the last, as --render and --show do; the "
                               "demo window applies the first"});
            });
    }
}

void CheckZeroKerning(const FontSource& source, Diagnostics& diagnostics) {
    const std::vector<KerningPair>& pairs = source.font.kernings;
    const PlaceList& places = source.places.kernings;
    // A pair whose amount is a fraction that reads 0 is number-fraction's: the XML and JSON
    // readers note their places, the check of the text form's lines their lines.
    const std::vector<int64_t>& fractionZeros = source.form == DescriptorForm::kText
                                                    ? source.fractionZeroLines
                                                    : source.places.fractionZeroAmounts;
    // A part of the list at a time side by side, as CheckKerning goes through it.
    const size_t parts = PartsOf(pairs.size());
    std::vector<Diagnostics> found(parts, MakeDiagnostics(diagnostics.filter));
    if (!font_internal::ForEachInParallel(
            parts, font_internal::ReadThreads(source.plan), [] { return 0; },
            [&](size_t part, int&) {
                for (size_t at = part * kPairsPerPart;
                     at < std::min(pairs.size(), (part + 1) * kPairsPerPart); ++at) {
                    const KerningPair& pair = pairs[at];
                    if (pair.amount != 0) {
                        continue;
                    }
                    // The place of most pairs is wanted only when their diagnostic is shown.
                    const auto placeOf = [&] { return PlaceOf(places, static_cast<int64_t>(at)); };
                    if (!fractionZeros.empty() &&
                        std::binary_search(fractionZeros.begin(), fractionZeros.end(), placeOf())) {
                        continue;
                    }
                    Report(
                        found[part], Finding::kKerningZero,
                        [&] { return PlaceOfRecord(source, placeOf()); },
                        [&] {
                            return Joined({"kerning pair ", CodePointName(pair.first), ", ",
                                           CodePointName(pair.second),
                                           " has an amount of 0: it changes nothing"});
                        });
                }
            })) {
        throw std::bad_alloc();
    }
    for (const Diagnostics& part : found) {
        MergeDiagnostics(diagnostics, part);
    }
}

void CheckMetrics(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    const DiagnosticPlace common = HeaderDiagnosticPlace(source, RecordKind::kCommon);
    if (font.lineHeight == 0) {
        Report(diagnostics, Finding::kLineHeightZero, common, [&] {
            return PlaceOfHeader(source, RecordKind::kCommon) < 0
                       ? std::string(
                             "no common record gives a lineHeight: it is 0, and every "
                             "line is drawn over the one before")
                       : std::string("lineHeight is 0: every line is drawn over the one before");
        });
    }
    // With no lineHeight at all, any base lies below it: that is said by line-height-zero.
    if (font.lineHeight != 0 && font.base > font.lineHeight) {
        Report(diagnostics, Finding::kBaseAboveLine, common, [&] {
            return Joined({"base ", Number(font.base), " is more than lineHeight ",
                           Number(font.lineHeight), ": the baseline lies below the line"});
        });
    }
    if (font.size < 0) {
        Report(diagnostics, Finding::kSizeNegative,
               HeaderDiagnosticPlace(source, RecordKind::kInfo), [&] {
                   return Joined({"size is ", Number(font.size),
                                  ": BMFont writes a negative size when \"match char height\" is "
                                  "on, and readers take its magnitude"});
               });
    }
    // The glyph whose ink reaches furthest above the line, and below it into the ink of the
    // line below (which starts no higher than the highest ink): a glyph a little below
    // lineHeight, as the underscore of many fonts is, touches nothing. One pixel past either is
    // what rounding the metrics to pixels leaves (a baker's underscore and bar, the breve of a
    // capital), and shows as no overlap under the anti-aliased edges. The ink is the texels of
    // non-zero coverage where the page was there to look at, else the glyph's whole rectangle; a
    // glyph without ink reaches nowhere. With no ink at all the line's top is taken.
    const std::vector<int32_t>& ids = source.glyphIndex.ids;
    const auto inkOf = [&](size_t at, int64_t& inkTop, int64_t& inkBottom) {
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(ids[at])];
        if (glyph.height <= 0 || glyph.width <= 0) {
            return false;
        }
        inkTop = glyph.yoffset;
        inkBottom = int64_t{glyph.yoffset} + glyph.height;
        if (at < source.ink.size() && source.ink[at].measured) {
            const GlyphInk& ink = source.ink[at];
            if (ink.top >= ink.bottom) {
                return false;
            }
            inkTop = int64_t{glyph.yoffset} + ink.top;
            inkBottom = int64_t{glyph.yoffset} + ink.bottom;
        }
        return true;
    };
    int64_t top = 0;
    bool inked = false;
    for (size_t at = 0; at < ids.size(); ++at) {
        int64_t inkTop = 0;
        int64_t inkBottom = 0;
        if (inkOf(at, inkTop, inkBottom)) {
            top = inked ? std::min(top, inkTop) : inkTop;
            inked = true;
        }
    }
    const int64_t nextLineInk = int64_t{font.lineHeight} + std::max<int64_t>(top, 0);
    int64_t above = 0;
    int64_t below = 0;
    int32_t highest = -1;
    int32_t lowest = -1;
    int64_t highestBy = 0;
    int64_t lowestBy = 0;
    for (size_t at = 0; at < ids.size(); ++at) {
        int64_t inkTop = 0;
        int64_t inkBottom = 0;
        if (!inkOf(at, inkTop, inkBottom)) {
            continue;
        }
        const int32_t id = ids[at];
        if (inkTop < -kRoundingPixels) {
            ++above;
            if (-inkTop > highestBy) {
                highestBy = -inkTop;
                highest = id;
            }
        }
        const int64_t past = inkBottom - font.lineHeight;
        if (font.lineHeight > 0 && inkBottom > nextLineInk + kRoundingPixels) {
            ++below;
            if (past > lowestBy) {
                lowestBy = past;
                lowest = id;
            }
        }
    }
    if (above > 0) {
        Report(
            diagnostics, Finding::kGlyphAboveLine,
            PlaceOfRecord(source, GlyphPlace(source, highest)), [&] {
                return Joined({Counted(above, "glyph reaches", "glyphs reach"),
                               " above the top of the line; the highest, ", CodePointName(highest),
                               ", by ", Counted(highestBy, "pixel", "pixels")});
            });
    }
    if (below > 0) {
        Report(diagnostics, Finding::kGlyphBelowLine,
               PlaceOfRecord(source, GlyphPlace(source, lowest)), [&] {
                   const std::string start =
                       nextLineInk > font.lineHeight
                           ? Joined({" (which start ",
                                     Counted(nextLineInk - font.lineHeight, "pixel", "pixels"),
                                     " below its top)"})
                           : std::string();
                   return Joined({Counted(below, "glyph reaches", "glyphs reach"),
                                  " below lineHeight ", Number(font.lineHeight),
                                  " into the glyphs of the line below", start, "; the lowest, ",
                                  CodePointName(lowest), ", by ",
                                  Counted(lowestBy, "pixel", "pixels")});
               });
    }
}

void CheckDistanceField(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    const int64_t header = PlaceOfHeader(source, RecordKind::kDistanceField);
    if (header < 0 && font.fieldType.empty()) {
        return;  // A bitmap font.
    }
    const DiagnosticPlace place = PlaceOfRecord(source, header);
    const std::string type =
        font.fieldType.empty() ? std::string("distance field") : ShownValue(font.fieldType);
    if (font.pagesCountReal == 0) {
        Report(diagnostics, Finding::kDistanceFieldNoPages, place, [&] {
            return Joined({"a ", type, " font without a page: there is no field to draw from"});
        });
    }
    if (font.distanceRange <= 0) {
        Report(diagnostics, Finding::kDistanceFieldRange, place, [&] {
            return Joined({"distanceRange is ", Number(font.distanceRange),
                           ": a distance field needs a range of at least one pixel"});
        });
    }
}
