#include "check/rules/PageChecks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "check/CheckOutput.h"
#include "check/rules/FontChecks.h"
#include "render/FieldLook.h"
#include "render/PageDecoders.h"

namespace {

// A distance-field font: the font says so.
bool IsDistanceField(const FontSource& source) {
    return !source.font.fieldType.empty() || PlaceOfHeader(source, RecordKind::kDistanceField) >= 0;
}

// A glyph texel shows the colour of a transparent neighbour only when it is itself this opaque:
// fainter edges (alpha 1 to 31) blend too little of it to be seen.
constexpr uint32_t kFringeNeighbourAlpha = 32;

// How far apart two colours' channels must be for a transparent texel to carry "another"
// colour than its neighbour: an eighth of the range, which linear filtering shows at the
// glyph's edge.
constexpr uint32_t kFringeDifference = 32;
// A page looks premultiplied only with this many partly covered texels to judge by, nearly all
// of them coloured (black glyphs look the same either way).
constexpr int64_t kFewestPartialTexels = 16;

uint32_t Alpha(uint32_t pixel) {
    return pixel >> 24;
}

uint32_t ChannelDifference(uint32_t left, uint32_t right) {
    uint32_t largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (left >> shift) & 0xFFu;
        const uint32_t b = (right >> shift) & 0xFFu;
        largest = std::max(largest, a > b ? a - b : b - a);
    }
    return largest;
}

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
    for (size_t record = ids.size(); record-- > 0;) {
        if (ids[record] == id) {
            return PlaceAt(PlaceOf(source.places.pages, static_cast<int64_t>(record)),
                           source.places.bytes, source.places.columns);
        }
    }
    return DiagnosticPlace{};
}

// What the decoding of one page file gave, kept for every page line that names the file, so
// that it is decoded once.
struct PageLook {
    DecodeStatus status = DecodeStatus::kRefused;
    std::string reason;
    bool decoded = false;  // A decoder took it (whole, or a BMP cut short).
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    DrawRule rule = DrawRule::kMaskColor;
    TexelFindings texels;
};

// The page's picture, decoded into an image no larger than the part of scaleW x scaleH that the
// file fills (what glyphs can use), so that the time and memory follow the picture's real
// pixels, not the font's claim. A font without a page size has its pictures looked at whole.
PageLook LookAtPageFile(const std::string& path, const BitmapFont& font,
                        const std::function<void(const Image&)>& withImage) {
    const bool sized =
        font.scaleW > 0 && font.scaleH > 0 && int64_t{font.scaleW} * font.scaleH <= kMaxImagePixels;
    const PageFit fit{true, kMaxImagePixels};
    DecodedPage decoded =
        ReadPageFile(path, sized ? font.scaleW : 1, sized ? font.scaleH : 1, nullptr, fit);
    if (!sized && decoded.image != nullptr && decoded.pictureWidth > 0 &&
        decoded.pictureHeight > 0 &&
        int64_t{decoded.pictureWidth} * decoded.pictureHeight <= kMaxImagePixels) {
        decoded.image.reset();
        decoded = ReadPageFile(path, decoded.pictureWidth, decoded.pictureHeight, nullptr, fit);
    }
    PageLook look;
    look.status = decoded.status;
    look.reason = decoded.reason;
    look.pictureWidth = decoded.pictureWidth;
    look.pictureHeight = decoded.pictureHeight;
    if (decoded.image != nullptr) {
        look.decoded = true;
        look.rule = decoded.image->rule;
        look.texels = LookAtTexels(*decoded.image);
        withImage(*decoded.image);
    }
    return look;
}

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
        int64_t inAlpha = 0;
        bool colourChannels[3] = {};
        for (const int32_t id : source.glyphIndex.ids) {
            const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(id)];
            if (!onePage && glyph.page != page.id) {
                continue;
            }
            inAlpha += (glyph.chnl & 8) != 0;
            for (int channel = 0; channel < 3; ++channel) {
                colourChannels[channel] |= (glyph.chnl & (1 << channel)) != 0;
            }
        }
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
        return;
    }
    if (HoldsData(font.alphaChnl) && !alpha) {
        Report(diagnostics, Finding::kPageChannels, place, [&] {
            return Joined({"alphaChnl ", std::to_string(font.alphaChnl),
                           " says the alpha channel holds the glyphs, but ", PageName(page),
                           " has no alpha channel"});
        });
    } else if (page.grey && (font.redChnl != font.greenChnl || font.greenChnl != font.blueChnl)) {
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
void CheckFieldLook(const FontSource& source, const PageSource& page, const FieldLook& look,
                    DiagnosticPlace place, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    if (look.kind == FieldKind::kNone) {
        return;
    }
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

// Whether the texel holds ink for a glyph of the channels chnl names (packed fonts; 0 for any):
// coverage above 0 as the page's rule reads it, or inside the edge of a distance field.
bool IsInk(uint32_t pixel, DrawRule rule, bool distanceField, int32_t chnl) {
    const uint32_t alpha = pixel >> 24;
    const uint32_t red = (pixel >> 16) & 0xFFu;
    const uint32_t green = (pixel >> 8) & 0xFFu;
    const uint32_t blue = pixel & 0xFFu;
    const bool opaque = rule == DrawRule::kMaskColor || rule == DrawRule::kGreyCoverage;
    if (distanceField) {
        // The distance is min(median(r, g, b), a); the edge lies at half of it.
        const uint32_t median =
            std::max(std::min(red, green), std::min(std::max(red, green), blue));
        return std::min(median, opaque ? 255u : alpha) >= 128;
    }
    if (chnl != 0 && chnl != 15) {
        return ((chnl & 1) != 0 && blue > 0) || ((chnl & 2) != 0 && green > 0) ||
               ((chnl & 4) != 0 && red > 0) || ((chnl & 8) != 0 && alpha > 0);
    }
    switch (rule) {
        case DrawRule::kAlphaBlend:
        case DrawRule::kDistanceField:
            return alpha > 0;
        case DrawRule::kGreyCoverage:
            return blue > 0;
        case DrawRule::kMaskColor:
            break;
    }
    return (pixel & 0xFFFFFFu) != kMaskRgb && (pixel & 0xFFFFFFu) != 0;
}

// The rows of the glyph's rectangle, within the image, that hold ink.
GlyphInk MeasureInk(const Image& image, const GlyphInfo& glyph, bool distanceField, bool packed) {
    GlyphInk ink;
    ink.measured = true;
    const int64_t left = std::max<int64_t>(glyph.x, 0);
    const int64_t right = std::min<int64_t>(int64_t{glyph.x} + glyph.width, image.width);
    const int64_t top = std::max<int64_t>(glyph.y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{glyph.y} + glyph.height, image.height);
    const int32_t chnl = packed ? glyph.chnl : 0;
    const auto rowHasInk = [&](int64_t y) {
        const int64_t covered =
            image.coveredColumns.empty()
                ? right
                : std::min<int64_t>(right, image.coveredColumns[static_cast<size_t>(y)]);
        const uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
        for (int64_t x = left; x < covered; ++x) {
            if (IsInk(row[x], image.rule, distanceField, chnl)) {
                return true;
            }
        }
        return false;
    };
    int64_t first = top;
    while (first < bottom && !rowHasInk(first)) {
        ++first;
    }
    int64_t last = bottom;
    while (last > first && !rowHasInk(last - 1)) {
        --last;
    }
    ink.top = static_cast<int32_t>(first - glyph.y);
    ink.bottom = static_cast<int32_t>(first < last ? last - glyph.y : first - glyph.y);
    return ink;
}

// The glyphs of each page, by their place among the glyph index's ids; a glyph of a page with
// no record has no page to measure. Made when a first page decodes: a font without its pages
// spends nothing on it.
std::vector<std::vector<uint32_t>> GlyphsOfPages(const FontSource& source) {
    const BitmapFont& font = source.font;
    std::vector<std::vector<uint32_t>> glyphsOfPage(font.pageFiles.size());
    const std::vector<int32_t>& ids = source.glyphIndex.ids;
    for (size_t at = 0; at < ids.size(); ++at) {
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(ids[at])];
        if (glyph.page >= 0 && static_cast<size_t>(glyph.page) < glyphsOfPage.size() &&
            glyph.width > 0 && glyph.height > 0) {
            glyphsOfPage[static_cast<size_t>(glyph.page)].push_back(static_cast<uint32_t>(at));
        }
    }
    return glyphsOfPage;
}

PageSource CheckPage(FontSource& source, int32_t id, const std::string& file,
                     std::map<std::string, PageLook>& looks,
                     std::vector<std::vector<uint32_t>>& glyphsOfPage,
                     std::map<int32_t, FieldLook>& fieldLooks, Diagnostics& diagnostics) {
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
    auto known = looks.find(page.path);
    if (known == looks.end()) {
        // The ink of the glyphs of every page the file is for, while its picture is at hand.
        const auto measureInk = [&](const Image& image) {
            if (glyphsOfPage.empty()) {
                glyphsOfPage = GlyphsOfPages(source);
            }
            const bool distanceField = IsDistanceField(source);
            for (size_t other = 0; other < font.pageFiles.size(); ++other) {
                const PageFile& otherFile = font.pageFiles[other];
                if (!otherFile.named || otherFile.file.empty() ||
                    (static_cast<int32_t>(other) != id &&
                     PathBeside(source, otherFile.file) != page.path)) {
                    continue;
                }
                // Whether the page looks like a distance field, while its texels are at hand.
                fieldLooks[static_cast<int32_t>(other)] =
                    LookAtField(font, static_cast<int32_t>(other), image);
                const std::vector<uint32_t>& glyphs = glyphsOfPage[other];
                if (!glyphs.empty() && source.ink.empty()) {
                    source.ink.resize(source.glyphIndex.ids.size());
                }
                for (const uint32_t at : glyphs) {
                    const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(
                        source.glyphIndex.ids[static_cast<size_t>(at)])];
                    source.ink[at] = MeasureInk(image, glyph, distanceField, font.packed != 0);
                }
            }
        };
        known = looks.emplace(page.path, LookAtPageFile(page.path, font, measureInk)).first;
    }
    const PageLook& decoded = known->second;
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
    if (!decoded.decoded || decoded.status == DecodeStatus::kEndedEarly) {
        page.reason = decoded.reason;
        Report(diagnostics, Finding::kPageUndecodable, place, [&] {
            return Joined({PageName(page), " does not decode: ", ShownValue(decoded.reason, 200)});
        });
        if (!decoded.decoded) {
            return page;
        }
    }
    page.decoded = true;
    page.width = decoded.pictureWidth;
    page.height = decoded.pictureHeight;
    page.rule = decoded.rule;
    const bool alpha = page.rule == DrawRule::kAlphaBlend;
    const TexelFindings& texels = decoded.texels;
    page.grey = page.rule == DrawRule::kGreyCoverage || texels.grey;
    const bool sized = font.scaleW > 0 && font.scaleH > 0;
    if (sized && (page.width != font.scaleW || page.height != font.scaleH)) {
        Report(diagnostics, Finding::kPageSize, place, [&] {
            return Joined({PageName(page), " is ", std::to_string(page.width), "x",
                           std::to_string(page.height), ", not scaleW x scaleH ",
                           std::to_string(font.scaleW), "x", std::to_string(font.scaleH)});
        });
    }
    CheckChannels(source, page, place, diagnostics);
    const auto field = fieldLooks.find(id);
    if (field != fieldLooks.end()) {
        CheckFieldLook(source, page, field->second, place, diagnostics);
    }
    // A distance field's colours fade with the distance, and are drawn as a tint, not as they
    // are: neither a premultiplied look nor a fringe's colour means anything there.
    const bool distanceField = IsDistanceField(source);
    if (alpha && texels.premultiplied && !distanceField) {
        Report(diagnostics, Finding::kPagePremultiplied, place, [&] {
            return Joined({PageName(page),
                           " looks premultiplied (no colour exceeds its alpha, and the colours "
                           "fade with it): readers that blend straight alpha draw its glyph "
                           "edges too dark"});
        });
    } else if (alpha && texels.fringes > 0 && !distanceField) {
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

TexelFindings LookAtTexels(const Image& image) {
    TexelFindings found;
    const int32_t width = image.width;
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
            found.grey = found.grey && red == green && green == blue;
            const uint32_t brightest = std::max({red, green, blue});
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
                if (nx < 0 || ny < 0 || nx >= width || ny >= image.height || !covered(nx, ny)) {
                    continue;
                }
                const uint32_t other = at(nx, ny);
                if (Alpha(other) >= kFringeNeighbourAlpha &&
                    ChannelDifference(pixel, other) > kFringeDifference) {
                    if (found.fringes++ == 0) {
                        found.fringeX = x;
                        found.fringeY = y;
                        found.fringeColor = pixel;
                        found.neighbourColor = other;
                    }
                    break;
                }
            }
        }
    }
    found.premultiplied =
        colourWithinAlpha && partial >= kFewestPartialTexels && colouredPartial * 10 >= partial * 9;
    return found;
}

void CheckPages(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const BitmapFont& font = source.font;
    source.pages.clear();
    size_t shortest = SIZE_MAX;
    size_t longest = 0;
    std::map<std::string, PageLook> looks;
    source.ink.clear();
    std::vector<std::vector<uint32_t>> glyphsOfPage;  // Made when a page decodes.
    std::map<int32_t, FieldLook> fieldLooks;          // Made as the pages decode.
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        const PageFile& file = font.pageFiles[id];
        if (!file.named) {
            continue;
        }
        shortest = std::min(shortest, file.file.size());
        longest = std::max(longest, file.file.size());
        // One page at a time: its image goes before the next is decoded, what it showed stays.
        source.pages.push_back(CheckPage(source, static_cast<int32_t>(id), file.file, looks,
                                         glyphsOfPage, fieldLooks, diagnostics));
    }
    if (!source.pages.empty() && (font.scaleW < 1 || font.scaleH < 1)) {
        // Said once for the font, where its common record stands (if it has one).
        const auto decoded = std::find_if(source.pages.begin(), source.pages.end(),
                                          [](const PageSource& page) { return page.decoded; });
        Report(
            diagnostics, Finding::kPageSizeMissing,
            PlaceAt(PlaceOfHeader(source, RecordKind::kCommon), source.places.bytes,
                    source.places.columns),
            [&] {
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
    if (!source.pages.empty() && shortest != longest) {
        Report(diagnostics, Finding::kPageNameLengths, DiagnosticPlace{}, [&] {
            return Joined({"the page names are of different lengths (", std::to_string(shortest),
                           " to ", std::to_string(longest),
                           " bytes): readers of the binary form take each to be as long as the "
                           "first"});
        });
    }
}
