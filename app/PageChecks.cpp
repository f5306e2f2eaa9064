/*
 * Decodes the picture of each page the font names, judges its pixels and reports what does not fit
 * the descriptor. CheckPages drives the work: for each named page CheckPage decodes the file
 * through DecodeWhole, has LookAtTexels scan the pixels, and passes the results to CheckChannels
 * and CheckFieldLook. Each outcome is kept as a PageSource in source.pages. The channel checks go
 * through glyphIndex and the glyph table, so the font's records must be in place first. Findings
 * about the pages as a whole come last, once every page has been seen.
 */
#include "PageChecks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "CheckOutput.h"
#include "FieldLook.h"
#include "FontChecks.h"
#include "PageDecoders.h"

namespace {

// How far apart two colours' channels must be for a transparent texel to carry "another"
// colour than its neighbour: an eighth of the range, which linear filtering shows at the
// glyph's edge.
constexpr uint32_t kFringeDifference = 32;
// A page looks premultiplied only with this many partly covered texels to judge by, nearly all
// of them coloured (black glyphs look the same either way).
constexpr int64_t kFewestPartialTexels = 16;

// Pixels hold alpha in the top byte, then red, green and blue downwards.
uint32_t Alpha(uint32_t pixel) {
    return pixel >> 24;
}

// The largest difference among red, green and blue; alpha is left out. For 0x102030 and 0x182840
// the channels differ by 8, 8 and 16, so the result is 16. The larger value is always the one
// subtracted from, since an unsigned difference would otherwise wrap round.
uint32_t ChannelDifference(uint32_t left, uint32_t right) {
    uint32_t largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (left >> shift) & 0xFFu;
        const uint32_t b = (right >> shift) & 0xFFu;
        largest = std::max(largest, a > b ? a - b : b - a);
    }
    return largest;
}

// The eight bytes are just enough for the hash sign, six digits and the terminating zero. The mask
// keeps alpha from adding digits: 0x80FF8000 becomes #FF8000.
std::string ColorText(uint32_t pixel) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(pixel & 0xFFFFFFu));
    return text;
}

std::string PageName(const PageSource& page) {
    return Joined({"page ", std::to_string(page.id), " (\"", ShownValue(page.file), "\")"});
}

// Where the page record of the id stands: the last one that named it.
DiagnosticPlace PageRecordPlace(const FontSource& source, int32_t id) {
    const std::vector<int32_t>& ids = source.places.pageIds;
    // The test comes before the decrement, so three records are visited as 2, 1, 0 and an empty
    // list is not entered at all.
    for (size_t record = ids.size(); record-- > 0;) {
        if (ids[record] == id) {
            return PlaceAt(PlaceOf(source.places.pages, static_cast<int64_t>(record)),
                           source.places.bytes, source.places.columns);
        }
    }
    // No record named the id, so the diagnostic goes out without a position.
    return DiagnosticPlace{};
}

// The page's picture, decoded whole: at scaleW x scaleH first, and again at its own size when
// that differs.
DecodedPage DecodeWhole(const std::string& path, const BitmapFont& font) {
    // Both sizes fall back to 1 when either is missing, so width and height are taken from the
    // font together or not at all. The first decode then serves mainly to learn the picture's real
    // size.
    const int32_t width = font.scaleW > 0 && font.scaleH > 0 ? font.scaleW : 1;
    const int32_t height = font.scaleW > 0 && font.scaleH > 0 ? font.scaleH : 1;
    DecodedPage decoded = ReadPageFile(path, width, height);
    if (decoded.image != nullptr &&
        (decoded.pictureWidth != width || decoded.pictureHeight != height) &&
        decoded.pictureWidth > 0 && decoded.pictureHeight > 0) {
        // The first image is released before the second decode, so two full pictures are not held
        // at once. If that second decode fails, its status and null image are what the caller
        // gets.
        decoded.image.reset();
        decoded = ReadPageFile(path, decoded.pictureWidth, decoded.pictureHeight);
    }
    return decoded;
}

// Any other value makes no demand on the channel, so a page without alpha is then no finding.
bool HoldsData(int32_t channel) {
    return channel == 0 || channel == 1 || channel == 2;  // Glyph, outline, or both.
}

// What the descriptor says the page's channels hold, against the channels it has.
void CheckChannels(const FontSource& source, const PageSource& page, DiagnosticPlace place,
                   Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    const bool alpha = page.rule == DrawRule::kAlphaBlend;
    if (font.packed != 0) {
        // Each glyph is in the channel its chnl names: the page must have that channel, and a
        // grey page's colour channels are one.
        const bool onePage = font.pagesCountReal <= 1;
        // Counts glyphs for the message, whereas the colour channels only need to be known as used
        // or not.
        int64_t inAlpha = 0;
        bool colourChannels[3] = {};
        for (const int32_t id : source.glyphIndex.ids) {
            const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(id)];
            // With at most one page the glyph's own page number is ignored, so a glyph with a
            // stray number is still counted for that page.
            if (!onePage && glyph.page != page.id) {
                continue;
            }
            // chnl is a bit mask: bits 1, 2 and 4 set entries 0, 1 and 2 of colourChannels, and
            // bit 8 means alpha. A glyph with chnl 15 therefore counts in all four.
            inAlpha += (glyph.chnl & 8) != 0;
            for (int channel = 0; channel < 3; ++channel) {
                colourChannels[channel] |= (glyph.chnl & (1 << channel)) != 0;
            }
        }
        // Between 0 and 3. A single colour channel is fine on a grey page, because nothing else
        // overlaps the glyphs there.
        const int coloursUsed = colourChannels[0] + colourChannels[1] + colourChannels[2];
        if (inAlpha > 0 && !alpha) {
            Report(diagnostics, Finding::kPageChannels, place, [&] {
                return Joined({"packed font: ", Counted(inAlpha, "glyph is", "glyphs are"),
                               " in the alpha channel (chnl 8), which ", PageName(page),
                               " does not have"});
            });
        } else if (page.grey && coloursUsed > 1) {
            Report(diagnostics, Finding::kPageChannels, place, [&] {
                return Joined({"packed font: glyphs are in several colour channels, but ",
                               PageName(page), " is grey, so they lie on each other"});
            });
        }
        // alphaChnl, redChnl and the others are compared with the page only for fonts that are not
        // packed.
        return;
    }
    if (HoldsData(font.alphaChnl) && !alpha) {
        Report(diagnostics, Finding::kPageChannels, place, [&] {
            return Joined({"alphaChnl ", std::to_string(font.alphaChnl),
                           " says the alpha channel holds the glyphs, but ", PageName(page),
                           " has no alpha channel"});
        });
    } else if (page.grey && (font.redChnl != font.greenChnl || font.greenChnl != font.blueChnl)) {
        // Equal settings pass, because one grey value can serve three channels that say the same
        // thing.
        Report(diagnostics, Finding::kPageChannels, place, [&] {
            return Joined({"redChnl, greenChnl and blueChnl say different things (",
                           std::to_string(font.redChnl), ", ", std::to_string(font.greenChnl), ", ",
                           std::to_string(font.blueChnl), "), but ", PageName(page),
                           " is grey: its three colour channels are one"});
        });
    }
}

// A page that looks like a distance field the font does not declare, or whose field reads
// inverted.
void CheckFieldLook(const FontSource& source, const PageSource& page, const Image& image,
                    DiagnosticPlace place, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    const FieldLook look = LookAtField(font, page.id, image);
    if (look.kind == FieldKind::kNone) {
        return;
    }
    // Only the first finding depends on this; an inverted field is reported whether or not the
    // font declares one, so a page can get both.
    const bool declared = !font.fieldType.empty();
    if (!declared) {
        Report(diagnostics, Finding::kDistanceFieldUndeclared, place, [&] {
            return Joined({PageName(page), " looks like a ", FieldKindName(look.kind), " of range ",
                           std::to_string(look.range), " (its edges change by about 255 / ",
                           std::to_string(look.range),
                           " per pixel), but the font declares none, so it draws as raw "
                           "blocks: draw it with ",
                           FieldOption(look)});
        });
    }
    if (look.inverted) {
        Report(diagnostics, Finding::kDistanceFieldInverted, place, [&] {
            return Joined({PageName(page),
                           ": the distance field reads inverted (the corners of most glyph "
                           "rectangles read as inside), so it draws as dark glyphs in light "
                           "boxes: draw it with --invert-field"});
        });
    }
}

// Looks the page up beside the descriptor and checks what it holds.
PageSource CheckPage(const FontSource& source, int32_t id, const std::string& file,
                     Diagnostics& diagnostics) {
    // Each early return hands back a page that still has its id, file name and path, so CheckPages
    // keeps an entry for a page that failed too.
    const BitmapFont& font = source.font;
    PageSource page;
    page.id = id;
    page.file = file;
    page.path = PathBeside(source, file);
    const DiagnosticPlace place = PageRecordPlace(source, id);
    if (file.empty()) {
        Report(diagnostics, Finding::kPageMissing, place, [&] {
            return Joined({"page ", std::to_string(id), " names no file"});
        });
        return page;
    }
    const DecodedPage decoded = DecodeWhole(page.path, font);
    if (decoded.status == DecodeStatus::kCannotOpen) {
        page.reason = decoded.reason;
        Report(diagnostics, Finding::kPageMissing, place, [&] {
            // glyphview's window also looks in the current folder; engines do not.
            const bool inCurrentFolder =
                !source.folder.empty() && !file.starts_with('/') && access(file.c_str(), R_OK) == 0;
            return Joined({PageName(page), " is not found beside the descriptor, at ",
                           ShownValue(page.path, 200), ": ", decoded.reason,
                           inCurrentFolder ? " (the current folder has it, where engines do "
                                             "not look)"
                                           : ""});
        });
        return page;
    }
    page.found = true;
    // A picture that ended early is reported but still checked as far as it goes; only a missing
    // image stops here.
    if (decoded.image == nullptr || decoded.status == DecodeStatus::kEndedEarly) {
        page.reason = decoded.reason;
        Report(diagnostics, Finding::kPageUndecodable, place, [&] {
            return Joined({PageName(page), " does not decode: ", ShownValue(decoded.reason, 200)});
        });
        if (decoded.image == nullptr) {
            return page;
        }
    }
    // Set only with an image in hand; CheckPages looks for this flag when it needs a page whose
    // size is known.
    page.decoded = true;
    page.width = decoded.pictureWidth;
    page.height = decoded.pictureHeight;
    page.rule = decoded.image->rule;
    const bool alpha = page.rule == DrawRule::kAlphaBlend;
    const TexelFindings texels = LookAtTexels(*decoded.image);
    // Grey either by how the page is drawn or because every pixel looked at has equal red, green
    // and blue. This and page.rule must be set before CheckChannels, which reads both.
    page.grey = page.rule == DrawRule::kGreyCoverage || texels.grey;
    // Without a full page size there is nothing to compare with; CheckPages reports that once for
    // the font.
    const bool sized = font.scaleW > 0 && font.scaleH > 0;
    if (sized && (page.width != font.scaleW || page.height != font.scaleH)) {
        Report(diagnostics, Finding::kPageSize, place, [&] {
            return Joined({PageName(page), " is ", std::to_string(page.width), "x",
                           std::to_string(page.height), ", not scaleW x scaleH ",
                           std::to_string(font.scaleW), "x", std::to_string(font.scaleH)});
        });
    }
    CheckChannels(source, page, place, diagnostics);
    CheckFieldLook(source, page, *decoded.image, place, diagnostics);
    // Premultiplied is tested first because such a page has black under its transparent texels,
    // which differ from bright neighbours and would be counted as fringes too.
    if (alpha && texels.premultiplied) {
        Report(diagnostics, Finding::kPagePremultiplied, place, [&] {
            return Joined({PageName(page),
                           " looks premultiplied (no colour exceeds its alpha, and the colours "
                           "fade with it): readers that blend straight alpha draw its glyph "
                           "edges too dark"});
        });
    } else if (alpha && texels.fringes > 0) {
        Report(diagnostics, Finding::kPageFringe, place, [&] {
            return Joined(
                {PageName(page), ": ",
                 Counted(texels.fringes, "fully transparent texel", "fully transparent texels"),
                 " next to glyph pixels carry another colour (the first, at ",
                 std::to_string(texels.fringeX), ",", std::to_string(texels.fringeY), ", is ",
                 ColorText(texels.fringeColor), " beside ", ColorText(texels.neighbourColor),
                 "): glyph edges take that colour under linear filtering without "
                 "premultiplied alpha"});
        });
    }
    return page;
}

}  // namespace

// Gathers all pixel findings in one pass over the covered part of the image. Whether alpha means
// anything for this page is left to the caller, which uses the premultiplied and fringe results
// only for alpha-blended pages.
TexelFindings LookAtTexels(const Image& image) {
    TexelFindings found;
    const int32_t width = image.width;
    // coveredColumns gives for each row how many columns, from the left, hold picture data; an
    // empty list means that all do. Columns past that are neither judged nor used as neighbours.
    const auto covered = [&](int32_t x, int32_t y) {
        return image.coveredColumns.empty() || x < image.coveredColumns[static_cast<size_t>(y)];
    };
    const auto at = [&](int32_t x, int32_t y) {
        return image
            .pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    int64_t partial = 0;
    int64_t colouredPartial = 0;
    bool colourWithinAlpha = true;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < width && covered(x, y); ++x) {
            const uint32_t pixel = at(x, y);
            const uint32_t alpha = Alpha(pixel);
            const uint32_t red = (pixel >> 16) & 0xFFu;
            const uint32_t green = (pixel >> 8) & 0xFFu;
            const uint32_t blue = pixel & 0xFFu;
            // One coloured pixel settles it for the whole image, even a fully transparent one.
            found.grey = found.grey && red == green && green == blue;
            const uint32_t brightest = std::max({red, green, blue});
            // In premultiplied data no channel can exceed alpha, so a single pixel such as white
            // at alpha 128 rules it out.
            colourWithinAlpha = colourWithinAlpha && brightest <= alpha;
            if (alpha > 0 && alpha < 255) {
                ++partial;
                colouredPartial += brightest > 0;
            }
            if (alpha != 0) {
                continue;
            }
            // A transparent texel beside a glyph pixel of another colour.
            const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& neighbour : neighbours) {
                const int32_t nx = neighbour[0];
                const int32_t ny = neighbour[1];
                // Bounds are tested before covered, which indexes by row and must not see a row of
                // -1 or one past the end.
                if (nx < 0 || ny < 0 || nx >= width || ny >= image.height || !covered(nx, ny)) {
                    continue;
                }
                const uint32_t other = at(nx, ny);
                // A difference of exactly 32 still passes. Transparent neighbours are skipped,
                // since no glyph edge blends there.
                if (Alpha(other) > 0 && ChannelDifference(pixel, other) > kFringeDifference) {
                    // The first fringe in row order supplies the example for the message; later
                    // ones only add to the count.
                    if (found.fringes++ == 0) {
                        found.fringeX = x;
                        found.fringeY = y;
                        found.fringeColor = pixel;
                        found.neighbourColor = other;
                    }
                    // One differing neighbour is enough, so a texel counts once however many glyph
                    // pixels it touches.
                    break;
                }
            }
        }
    }
    // The nine-tenths test stays in integers: of 20 partly covered texels 18 must be coloured (180
    // >= 180), and 17 are too few (170 < 180).
    found.premultiplied =
        colourWithinAlpha && partial >= kFewestPartialTexels && colouredPartial * 10 >= partial * 9;
    return found;
}

void CheckPages(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    // Emptied first, so that a second call does not add the same pages again.
    source.pages.clear();
    size_t shortest = SIZE_MAX;
    size_t longest = 0;
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        const PageFile& file = font.pageFiles[id];
        // The index in pageFiles is the page id, so ids that no record named leave gaps, which are
        // skipped. A page named with an empty string does go on to CheckPage and counts as length
        // 0.
        if (!file.named) {
            continue;
        }
        shortest = std::min(shortest, file.file.size());
        longest = std::max(longest, file.file.size());
        // One page at a time: its image goes before the next is decoded.
        source.pages.push_back(CheckPage(source, static_cast<int32_t>(id), file.file, diagnostics));
    }
    // A single missing dimension is enough, as DecodeWhole then ignores the other one too.
    if (!source.pages.empty() && (font.scaleW < 1 || font.scaleH < 1)) {
        // Said once for the font, where its common record stands (if it has one).
        const auto decoded = std::find_if(source.pages.begin(), source.pages.end(),
                                          [](const PageSource& page) { return page.decoded; });
        Report(
            diagnostics, Finding::kPageSizeMissing,
            PlaceAt(PlaceOfHeader(source, RecordKind::kCommon), source.places.bytes,
                    source.places.columns),
            [&] {
                // The first decoded page serves as the example of a size; when none decoded, the
                // sentence goes without it.
                return Joined(
                    {"the font gives no page size (scaleW ", std::to_string(font.scaleW),
                     ", scaleH ", std::to_string(font.scaleH),
                     "): glyphview takes each page "
                     "at its own size",
                     decoded == source.pages.end()
                         ? std::string()
                         : Joined({" (", PageName(*decoded), " is ", std::to_string(decoded->width),
                                   "x", std::to_string(decoded->height), ")"}),
                     ", but readers that size their pages by scaleW and scaleH draw nothing"});
            });
    }
    // With no pages the two lengths still hold their starting values, which differ, so the empty
    // case must be excluded. Names such as font_9.png and font_10.png, of 10 and 11 bytes, are
    // enough to cause the finding.
    if (!source.pages.empty() && shortest != longest) {
        Report(diagnostics, Finding::kPageNameLengths, DiagnosticPlace{}, [&] {
            return Joined({"the page names are of different lengths (", std::to_string(shortest),
                           " to ", std::to_string(longest),
                           " bytes): readers of the binary form take each to be as long as the "
                           "first"});
        });
    }
}
