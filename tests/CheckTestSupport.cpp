/*
 * Builds the small inputs of the --check tests and brings the results into a form that is easy to
 * compare. MakeCleanPage asks InGlyph, and for distance fields InsideDistance, about each texel
 * and passes the samples to MakePng. The glyph rectangles are written out here and must agree with
 * the "char" lines of kCleanFont. Edited makes faulty fonts from a good text, CheckPath checks one
 * in the test's own process, and SeenOf reduces its diagnostics to id and place.
 */
#include "CheckTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "RenderPageWriters.h"

namespace {

// Must equal scaleW and scaleH in kCleanFont.
constexpr uint32_t kPageSide = 32;

// Whether the texel lies in the rectangle of 'A' (2,2 8x12) or 'B' (12,2 8x12).
bool InGlyph(uint32_t x, uint32_t y) {
    return y >= 2 && y < 14 && ((x >= 2 && x < 10) || (x >= 12 && x < 20));
}

// The distance of the texel's centre to the box 2 pixels inside its glyph's rectangle, in
// pixels, inside positive (far outside for a texel in no rectangle).
double InsideDistance(uint32_t x, uint32_t y) {
    const double centreX = x + 0.5;
    const double centreY = y + 0.5;
    // Column 11 lies in the gap between the glyphs, so the split gives each texel the box of its
    // own glyph: x from 4 to 8 for 'A', 14 to 18 for 'B'.
    const double left = x < 11 ? 4 : 14;
    const double right = left + 4;
    const double top = 4;
    const double bottom = 12;
    const double outsideX = std::max({left - centreX, centreX - right, 0.0});
    const double outsideY = std::max({top - centreY, centreY - bottom, 0.0});
    // Outside the box the distance is negative and rounds the corners: texel (2,2) has its centre
    // 1.5 off both ways and gives about -2.12.
    if (outsideX > 0 || outsideY > 0) {
        return -std::hypot(outsideX, outsideY);
    }
    return std::min({centreX - left, right - centreX, centreY - top, bottom - centreY});
}

}  // namespace

std::string MakeCleanPage(PageLook look) {
    PngRecipe recipe;
    recipe.width = kPageSide;
    recipe.height = kPageSide;
    // PNG colour type 2 is RGB and 6 is RGBA. The type also decides below whether a fourth sample
    // is added, as the sample count must fit it.
    recipe.colorType = look == PageLook::kRgb ? 2 : 6;
    for (uint32_t y = 0; y < kPageSide; ++y) {
        for (uint32_t x = 0; x < kPageSide; ++x) {
            const bool ink = InGlyph(x, y);
            uint16_t colour = 255;
            uint16_t alpha = ink ? 255 : 0;
            switch (look) {
                case PageLook::kClean:
                    break;
                case PageLook::kBlackFringes:
                case PageLook::kRgb:
                    colour = ink ? 255 : 0;
                    break;
                case PageLook::kFaintFringes:
                    colour = ink ? 255 : 0;
                    alpha = ink ? 4 : 0;
                    break;
                case PageLook::kDistanceField:
                case PageLook::kInvertedField: {
                    // The box's edge lies at 127.5 and each pixel is worth 63.75, so values
                    // saturate 2 pixels to either side. Texel (5,8) is 1.5 inside and becomes 223,
                    // or 32 when inverted; texel (2,2) falls below 0 and is clamped.
                    const double value = 127.5 + InsideDistance(x, y) * 255.0 / 4;
                    alpha = static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 255L));
                    if (look == PageLook::kInvertedField) {
                        alpha = static_cast<uint16_t>(255 - alpha);
                    }
                    break;
                }
                case PageLook::kPremultiplied:
                    // Half-covered glyphs, their colour scaled by their coverage.
                    alpha = ink ? 128 : 0;
                    colour = alpha;
                    break;
            }
            recipe.samples.insert(recipe.samples.end(), {colour, colour, colour});
            if (recipe.colorType == 6) {
                recipe.samples.push_back(alpha);
            }
        }
    }
    return MakePng(recipe);
}

std::string Edited(std::string_view text,
                   const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::string edited(text);
    // Each replacement works on the result of the one before. A text that is not found fails the
    // test, since an unchanged font would no longer test what its case is about.
    for (const auto& [from, to] : replacements) {
        const size_t at = edited.find(from);
        if (at != std::string::npos) {
            edited.replace(at, from.size(), to);
        } else {
            ADD_FAILURE() << "no " << from << " to replace";
        }
    }
    return edited;
}

std::vector<Seen> SeenOf(const Diagnostics& diagnostics) {
    std::vector<Seen> seen;
    for (const Diagnostic& diagnostic : diagnostics.shown) {
        seen.push_back(Seen{std::string(KindOf(diagnostic.finding).id), diagnostic.place.line,
                            diagnostic.place.byte});
    }
    return seen;
}

FontOutcome CheckPath(const std::string& path, const CheckSettings& settings,
                      const TextReadPlan& plan) {
    FontOutcome outcome;
    FontSource source;
    source.plan = plan;
    int errorNumber = 0;
    const SourceStatus status = OpenFontSource(path, source, errorNumber);
    // Name and form are taken before the status is looked at, so that a font that was not read
    // still has them in its outcome.
    outcome.file = ShownName(source);
    outcome.form = source.form;
    if (status != SourceStatus::kRead) {
        outcome.unchecked = "not read";
        return outcome;
    }
    outcome.diagnostics = CheckFontSource(source, settings);
    return outcome;
}
