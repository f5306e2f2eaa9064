// The drawing of --render and --show: regions of pages of every rule, a distance field among
// them, scaled, tinted and over opaque or transparent targets, against a model that draws each
// target pixel from the page pixels it takes; and the layout of a user's text, whose glyphs must
// lie within the picture made for them and whose missing code points must be the ones a plainly
// written UTF-8 reader finds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "render/DistanceField.h"
#include "render/DrawRules.h"
#include "FuzzChecks.h"
#include "render/Image.h"
#include "app/picture/Picture.h"
#include "render/TextLayout.h"

namespace {

// Takes the input's bytes one value at a time; past its end every value is 0.
struct InputReader {
    // A view, not a copy: the input must outlive the reader and what Rest returns.
    std::string_view bytes;
    size_t at = 0;

    uint32_t Byte() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0; }
    uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | Byte() << 24; }
    std::string_view Rest() const { return bytes.substr(std::min(at, bytes.size())); }
};

uint32_t Channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFFu;
}

// "Over" in exact integers, a half rounding up, as the rule says.
uint32_t ModelOver(uint32_t color, uint32_t coverage, uint32_t destination) {
    // The doubled remainder decides the rounding, so 3 / 2 gives 2. The denominator must not be 0,
    // which the return for a zero alphaSum ensures.
    const auto rounded = [](uint64_t numerator, uint64_t denominator) {
        return static_cast<uint32_t>(numerator / denominator +
                                     (numerator % denominator * 2 >= denominator ? 1 : 0));
    };
    // This is the resulting alpha times 255. Coverage 128 over alpha 128 gives 32640 + 16256 =
    // 48896, which rounds to 192.
    const uint64_t alphaSum =
        uint64_t{coverage} * 255 + uint64_t{destination >> 24} * (255 - coverage);
    // Happens only when coverage and the target's alpha are both 0; the target keeps its colour
    // bits.
    if (alphaSum == 0) {
        return destination;
    }
    uint32_t result = rounded(alphaSum, 255) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Colours are stored unmultiplied, so each is weighted by its alpha and the sum divided by
        // alphaSum. In the case above, 255 over 0 gives 8323200 / 48896, rounded to 170.
        const uint64_t weighted =
            uint64_t{Channel(color, shift)} * coverage * 255 +
            uint64_t{Channel(destination, shift)} * (destination >> 24) * (255 - coverage);
        result |= rounded(weighted, alphaSum) << shift;
    }
    return result;
}

// For opaque targets only: the destination's alpha is not read, and the result's is always 0xFF.
uint32_t ModelBlend(uint32_t color, uint32_t coverage, uint32_t destination) {
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        result |= (Channel(color, shift) * coverage +
                   Channel(destination, shift) * (255 - coverage) + 127) /
                      255
                  << shift;
    }
    return result;
}

// White leaves a colour as it is, while a white colour becomes the tint itself; 200 tinted by 128
// gives 100. The result's top byte is 0.
uint32_t ModelTint(uint32_t color, uint32_t tint) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        result |=
            static_cast<uint32_t>(std::lround(Channel(color, shift) * Channel(tint, shift) / 255.0))
            << shift;
    }
    return result;
}

// The region's page pixel that a target pixel's centre falls in, or false when it lies outside
// the region's scaled rectangle.
bool SourcePixel(double centre, double origin, double scale, int32_t low, int32_t high,
                 int64_t& index) {
    // The negated test also turns away NaN, and the size is worked out in double because high -
    // low + 1 could overflow in 32 bits. With origin 2, scale 3 and columns 5 to 6, centre 6.5 has
    // offset 1.5 and takes column 6; centre 8.5 has offset 2.17 and lies outside.
    const double offset = (centre - origin) / scale;
    if (!(offset >= 0) || offset >= static_cast<double>(high) - low + 1) {
        return false;
    }
    index = low + static_cast<int64_t>(std::floor(offset));
    index = std::min<int64_t>(index, high);
    return true;
}

// The alpha a distance field gives at a target pixel's centre, worked out in double.
uint32_t ModelDistanceAlpha(const Image& page, const ImageRegion& region, double u, double v,
                            double range) {
    // Whole values of u and v stand for the centres of page pixels, so the floor gives the upper
    // left of the four pixels blended.
    const double u0 = std::floor(u);
    const double v0 = std::floor(v);
    const auto texel = [&](double column, double row) {
        // Clamping to the region, not the page, keeps neighbouring glyphs out of the blend: with
        // region.left 4 and u 3.7, columns 3 and 4 both read column 4.
        const int64_t c =
            std::clamp<int64_t>(static_cast<int64_t>(column), region.left, region.right);
        const int64_t r = std::clamp<int64_t>(static_cast<int64_t>(row), region.top, region.bottom);
        return page.pixels[static_cast<size_t>(r * page.width + c)];
    };
    double sample[4];
    for (int channel = 0; channel < 4; ++channel) {
        // Channels 0 to 3 take shifts 16, 8, 0 and 24, so sample[3] is alpha and the first three
        // are the colours the median is taken of.
        const int shift = channel == 3 ? 24 : 16 - 8 * channel;
        const double fu = u - u0;
        const double fv = v - v0;
        const double top =
            Channel(texel(u0, v0), shift) * (1 - fu) + Channel(texel(u0 + 1, v0), shift) * fu;
        const double bottom = Channel(texel(u0, v0 + 1), shift) * (1 - fu) +
                              Channel(texel(u0 + 1, v0 + 1), shift) * fu;
        sample[channel] = top * (1 - fv) + bottom * fv;
    }
    // The median of three without sorting: for 10, 200 and 90 it is max(10, min(200, 90)) = 90.
    const double median = std::max(std::min(sample[0], sample[1]),
                                   std::min(std::max(sample[0], sample[1]), sample[2]));
    // The alpha sample can only lower the distance. Half of full scale is the outline, and range
    // sets how steeply alpha rises around it: a smaller value of 140 with range 3 gives alpha 165.
    const double distance = std::min(median, sample[3]) / 255.0;
    return static_cast<uint32_t>(
        std::lround(std::clamp((distance - 0.5) * range + 0.5, 0.0, 1.0) * 255));
}

}  // namespace

// Page, region, placement and target are all read from the input in a fixed order, so moving a
// read changes what existing inputs test. An empty result means that drawing and model agree.
std::string CheckRegionDraw(std::string_view input) {
    InputReader reader{input};
    Image page;
    page.width = static_cast<int32_t>(1 + reader.Byte() % 12);
    page.height = static_cast<int32_t>(1 + reader.Byte() % 12);
    // Values 0 to 2 are cast straight to a rule; 3 would lie outside them and becomes kAlphaBlend.
    const uint32_t kind = reader.Byte() % 4;
    page.rule = kind == 3 ? DrawRule::kAlphaBlend : static_cast<DrawRule>(kind);
    const bool distanceField = reader.Byte() % 3 == 0;
    for (int32_t index = 0; index < page.width * page.height; ++index) {
        const uint32_t value = reader.Word();
        // One word in eight becomes the mask colour with its alpha kept, as random words would
        // hardly ever hit it.
        page.pixels.push_back((value & 7) == 0 ? (value & 0xFF000000u) | kMaskRgb : value);
    }
    // The other half of the inputs leave the list empty, which means that whole rows are covered.
    if (reader.Byte() % 2 == 0) {
        for (int32_t row = 0; row < page.height; ++row) {
            // The remainder can reach width + 1, which the transform below cuts back to the width,
            // making full rows likelier.
            page.coveredColumns.push_back(static_cast<int32_t>(reader.Byte() % (page.width + 2)));
        }
        std::transform(page.coveredColumns.begin(), page.coveredColumns.end(),
                       page.coveredColumns.begin(),
                       [&](int32_t covered) { return std::min(covered, page.width); });
    }
    // The five values are kImageRule and the four single channels, matching the five entries of
    // shifts below.
    const BlitChannel channel = static_cast<BlitChannel>(reader.Byte() % 5);
    // The region's corners may lie anywhere, as a descriptor's values can put them.
    const auto corner = [&reader]() {
        // Bit 8 chooses between the whole word, which may be huge or negative, and a small value
        // from -2 to 13 that falls on or near a page of at most 12 pixels a side.
        const uint32_t value = reader.Word();
        return (value & 0x100) != 0 ? static_cast<int32_t>(value)
                                    : static_cast<int32_t>(value % 16) - 2;
    };
    const int32_t sx = corner();
    const int32_t sy = corner();
    const int32_t dx = corner();
    const int32_t dy = corner();
    RegionPlacement placement;
    // Signed bytes in quarters give -32 to 31.75, so a placement may start off the target and
    // between pixels.
    placement.x = static_cast<int8_t>(reader.Byte()) / 4.0;
    placement.y = static_cast<int8_t>(reader.Byte()) / 4.0;
    // Distance fields take quarter steps from 0.25 to 16, the other pages whole scales from 1 to
    // 6. One byte is read either way.
    placement.scale = distanceField ? (1 + reader.Byte() % 64) / 4.0 : 1 + reader.Byte() % 6;
    placement.tint = reader.Byte() % 2 == 0 ? 0xFFFFFFu : reader.Word() & 0xFFFFFFu;
    placement.overTransparent = reader.Byte() % 2 == 0;
    // Read even without a distance field, so that the target's pixels start at the same place in
    // the input.
    const float range = static_cast<float>(1 + reader.Byte() % 8);
    if (distanceField) {
        MakeDistanceFieldPage(page, range);
    }
    constexpr int32_t kWidth = 40;
    constexpr int32_t kHeight = 30;
    std::vector<uint32_t> before(kWidth * kHeight);
    // The untouched copy is needed after drawing, since the model blends over what was there
    // before.
    for (uint32_t& pixel : before) {
        pixel = reader.Word();
        if (!placement.overTransparent) {
            pixel |= 0xFF000000u;
        }
    }
    std::vector<uint32_t> target = before;
    DrawImageRegion(PixelTarget{target.data(), kWidth, kHeight}, placement, page, sx, sy, dx, dy,
                    channel);

    // The region comes from ClampRegion itself, so this check is about the pixels within it;
    // ModelBlit in the pages check works out the clamping on its own.
    const ImageRegion region = ClampRegion(page, sx, sy, dx, dy);
    const uint32_t tint = placement.tint & 0xFFFFFFu;
    // A copied pixel over an opaque target keeps the window's alpha 0: only colours count there.
    const uint32_t compared = placement.overTransparent ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (int32_t py = 0; py < kHeight; ++py) {
        for (int32_t px = 0; px < kWidth; ++px) {
            const size_t index = static_cast<size_t>(py * kWidth + px);
            const uint32_t destination = before[index];
            // A target pixel whose centre misses the scaled region must come out unchanged, so
            // drawing outside it fails too.
            uint32_t expected = destination;
            int64_t column = 0;
            int64_t row = 0;
            if (SourcePixel(px + 0.5, placement.x, placement.scale, region.left, region.right,
                            column) &&
                SourcePixel(py + 0.5, placement.y, placement.scale, region.top, region.bottom,
                            row)) {
                const uint32_t pixel = page.pixels[static_cast<size_t>(row * page.width + column)];
                uint32_t color = 0xFFFFFF;
                uint32_t coverage = 0;
                bool copies = false;
                // The order of the cases is part of the rule. A distance field ignores covered
                // columns, channel and page rule; an uncovered pixel draws nothing whatever the
                // channel; a chosen channel overrides the page's rule.
                if (distanceField) {
                    // Taking off 0.5 moves from pixel edges to pixel centres. With region.left 4,
                    // placement.x 0 and scale 2, target column 0 gives 4 + 0.25 - 0.5 = 3.75.
                    const double u = region.left + (px + 0.5 - placement.x) / placement.scale - 0.5;
                    const double v = region.top + (py + 0.5 - placement.y) / placement.scale - 0.5;
                    // The range is in page pixels; times the scale it is in target pixels, so
                    // enlarging does not blur the edge.
                    coverage = ModelDistanceAlpha(page, region, u, v, range * placement.scale);
                } else if (!page.coveredColumns.empty() &&
                           column >= page.coveredColumns[static_cast<size_t>(row)]) {
                    coverage = 0;
                } else if (channel != BlitChannel::kImageRule) {
                    // The first entry only fills the place of kImageRule, so values 1 to 4 give
                    // shifts 0, 8, 16 and 24.
                    const int shifts[] = {0, 0, 8, 16, 24};
                    coverage = Channel(pixel, shifts[static_cast<int>(channel)]);
                } else if (page.rule == DrawRule::kAlphaBlend) {
                    color = pixel & 0xFFFFFF;
                    coverage = pixel >> 24;
                } else if (page.rule == DrawRule::kGreyCoverage) {
                    coverage = pixel & 0xFF;
                } else {
                    color = pixel & 0xFFFFFF;
                    // The mask is tested on the page's own colour, before the tint, so tinting can
                    // neither hide a pixel nor reveal a masked one.
                    coverage = color == kMaskRgb ? 0 : 255;
                    copies = true;
                }
                color = ModelTint(color, tint);
                const auto put = [&](uint32_t alpha) {
                    // Zero coverage keeps the target's bits exactly; without this a masked pixel
                    // would be copied.
                    if (alpha == 0) {
                        return destination;
                    }
                    // Over a transparent target even a copied pixel goes through ModelOver, where
                    // coverage 255 yields its colour with full alpha.
                    return placement.overTransparent ? ModelOver(color, alpha, destination)
                           : copies                  ? color
                                                     : ModelBlend(color, alpha, destination);
                };
                expected = put(coverage);
                if (distanceField && (target[index] & compared) != (expected & compared)) {
                    // The sampler works in float, the model in double: a coverage one step
                    // either side of the model's, at a rounding's edge, is the same drawing.
                    for (const uint32_t near : {coverage - 1, coverage + 1}) {
                        // For coverage 0, coverage - 1 wraps to the largest unsigned value, and
                        // this limit drops it just as it drops 256.
                        if (near <= 255 && (put(near) & compared) == (target[index] & compared)) {
                            expected = put(near);
                        }
                    }
                }
            }
            const uint32_t drawn = target[index];
            const bool same = (drawn & compared) == (expected & compared);
            if (!same) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "broken property: pixel (%d, %d) drawn %08X, the model gives %08X",
                              px, py, drawn, expected);
                // The return type is std::string, so the text is copied before the local array
                // goes away.
                return text;
            }
        }
    }
    return {};
}

namespace {

// The code points of UTF-8 text as Unicode's recommended practice reads them, written byte by
// byte apart from the program's decoder: each maximal part of an ill-formed sequence is U+FFFD.
std::vector<char32_t> ReferenceCodePoints(std::string_view text) {
    std::vector<char32_t> codePoints;
    size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        size_t length = 0;
        char32_t value = 0;
        // The range allowed for the second byte, which some lead bytes narrow; later bytes may be
        // anything from 0x80 to 0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            codePoints.push_back(lead);
            ++index;
            continue;
        }
        // 0xC0 and 0xC1 could only begin overlong forms, so they fall to the last branch with
        // stray continuation bytes and 0xF5 upwards, each a U+FFFD of its own.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F
            // would give a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F
            // would pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            codePoints.push_back(0xFFFD);
            ++index;
            continue;
        }
        size_t taken = 1;
        bool whole = true;
        for (; taken < length; ++taken) {
            if (index + taken >= text.size()) {
                whole = false;
                break;
            }
            const auto next = static_cast<unsigned char>(text[index + taken]);
            const unsigned char first = taken == 1 ? low : 0x80;
            const unsigned char last = taken == 1 ? high : 0xBF;
            if (next < first || next > last) {
                whole = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 130 to 8364, which is
            // U+20AC.
            value = value << 6 | (next & 0x3F);
        }
        codePoints.push_back(whole ? value : 0xFFFD);
        // The byte that broke the sequence is not taken and is read again as a lead: E2 82 41
        // gives U+FFFD and then A, while E0 80 gives U+FFFD twice. At least one byte is always
        // taken, so the loop ends.
        index += taken;
    }
    return codePoints;
}

// Checks each glyph placed lies inside the picture, as its bounds promise.
struct InsideVisitor {
    // CheckPictureText fills these fields by position, so their order must match its initializer.
    const BitmapFont* font = nullptr;
    double originX = 0;
    double originY = 0;
    double scale = 1;
    int32_t width = 0;
    int32_t height = 0;
    std::string failure;

    void Glyph(const PlacedGlyph& placed) {
        const double left = originX + scale * static_cast<double>(placed.left);
        const double top = originY + scale * static_cast<double>(placed.top);
        // Only the first glyph outside is reported. The small tolerance absorbs rounding in the
        // scaled sums, so a glyph exactly on the border passes.
        if (failure.empty() &&
            (left < -1e-6 || top < -1e-6 || left + scale * placed.glyph->width > width + 1e-6 ||
             top + scale * placed.glyph->height > height + 1e-6)) {
            failure = "broken property: glyph " + std::to_string(placed.glyph->id) +
                      " lies outside the picture made for the text";
        }
    }
    // Lines and missing code points are not judged here; CheckPictureText compares the missing
    // ones through picture.missingCount.
    void Line(const PlacedLine&) {}
    void Missing(char32_t) {}
};

}  // namespace

// The text is measured first to predict the picture's size, then the picture is made, and the same
// layout is run again to see that its glyphs fit.
std::string CheckPictureText(std::string_view input) {
    InputReader reader{input};
    PictureRequest request;
    request.content = PictureContent::kText;
    request.margin = static_cast<int32_t>(reader.Byte() % 8);
    request.scale = 1 + reader.Byte() % 3;
    request.kerning = reader.Byte() % 2 == 0;
    request.guides = reader.Byte() % 2 == 0;
    const uint32_t background = reader.Byte() % 2 == 0 ? 0 : 0xFF2850A0u;
    // The descriptor, then after a zero byte the text.
    const std::string_view rest = reader.Rest();
    // Only the first zero byte splits, so the text may hold further ones. Without any, the whole
    // rest is the descriptor and the text is empty.
    const size_t split = rest.find('\0');
    const std::string_view descriptor = rest.substr(0, split);
    request.text = split == std::string_view::npos ? "" : std::string(rest.substr(split + 1));
    BitmapFont font;
    ReadDescriptorBytes(font, descriptor);
    if (UpperBound(font.glyphs) > 4095) {
        return {};  // Large tables cost much and show nothing new here.
    }
    // The font holds a bare pointer, so pageImage must live until the last use of the font; the
    // unique_ptr frees it on every return.
    std::unique_ptr<Image> pageImage = MakeImage(16, 16);
    font.pageImage = pageImage.get();
    // Several pages would be looked up in font.pageImages, which is not filled here, so the font
    // is held to its single page.
    font.pagesCountReal = std::min(font.pagesCountReal, 1);

    // Pictures past a few hundred thousand pixels are only slower: their size is checked, not
    // drawn.
    const KerningIndex kerning = MakeKerningIndex(font);
    const KerningIndex* pairs = request.kerning ? &kerning : nullptr;
    TextBoundsVisitor measuring;
    measuring.font = &font;
    LayOutText(font, pairs, request.text, measuring);
    // An empty layout counts as a rectangle of no size, which leaves only the margins: margin 3
    // expects a picture of 6 by 6.
    const LayoutBounds bounds =
        measuring.bounds.empty ? LayoutBounds{false, 0, 0, 0, 0} : measuring.bounds;
    const double width =
        request.scale * static_cast<double>(bounds.right - bounds.left) + 2 * request.margin;
    const double height =
        request.scale * static_cast<double>(bounds.bottom - bounds.top) + 2 * request.margin;
    Picture picture;
    std::string error;
    // A nonzero fixedWidth also marks this case for the checks below, which then skip the size and
    // the glyph positions. A text of 4000 by 70 keeps its size, one of 4000 by 80 does not.
    if (width * height > 300000 || width > 4000 || height > 4000) {
        request.fixedWidth = 64;
        request.fixedHeight = 48;
    }
    const bool made = MakePicture(font, "fuzz.fnt", request, background, picture, error);
    // This must come before the test of made, because here a refusal is the right outcome.
    if (request.fixedWidth == 0 && (width < 1 || height < 1)) {
        // Nothing to show and no margin: a PNG holds at least one pixel.
        return made ? "broken property: a picture of no pixels was made" : "";
    }
    if (!made) {
        return "broken property: no picture of a bounded text: " + error;
    }
    if (request.fixedWidth == 0 &&
        (picture.canvas.width != static_cast<int32_t>(std::ceil(width)) ||
         picture.canvas.height != static_cast<int32_t>(std::ceil(height)))) {
        return "broken property: the picture is not the text's bounds and margin";
    }
    if (request.fixedWidth == 0) {
        // The origin puts the left and top bounds exactly at the margin: with left -2, scale 3 and
        // margin 4 it is 10, and a glyph at -2 lands on 10 - 6 = 4.
        InsideVisitor inside{&font,
                             request.margin - request.scale * static_cast<double>(bounds.left),
                             request.margin - request.scale * static_cast<double>(bounds.top),
                             request.scale,
                             picture.canvas.width,
                             picture.canvas.height,
                             {}};
        LayOutText(font, pairs, request.text, inside);
        if (!inside.failure.empty()) {
            return inside.failure;
        }
    }
    // A set, because a missing code point counts once however often it occurs. Tab, carriage
    // return and line feed are never counted, and ill-formed sequences together add at most one,
    // U+FFFD.
    std::set<char32_t> missing;
    for (const char32_t codePoint : ReferenceCodePoints(request.text)) {
        if (codePoint != U'\t' && codePoint != U'\r' && codePoint != U'\n' &&
            !HasGlyph(font, codePoint)) {
            missing.insert(codePoint);
        }
    }
    // This holds for pictures of fixed size too, so even texts too large to draw in full have
    // their decoding checked.
    if (picture.missingCount != static_cast<int64_t>(missing.size())) {
        return "broken property: " + std::to_string(picture.missingCount) +
               " code points without a glyph, the reference reader finds " +
               std::to_string(missing.size());
    }
    return {};
}
