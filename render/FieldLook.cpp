#include "render/FieldLook.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The most texels looked at, and the most rectangles whose corners are read: enough to judge a
// page by, at a cost that no page size or glyph table makes larger.
constexpr int64_t kMostTexels = int64_t{1} << 22;
constexpr int64_t kMostRectangles = int64_t{1} << 16;
// Fewer texels where the signal crosses its middle (an edge) than this tell nothing.
constexpr size_t kFewestEdgeTexels = 32;
// An edge at least this many pixels wide is a field's; an anti-aliased bitmap's is one or two.
constexpr double kLeastFieldRange = 2.5;
// Channels this far apart make a texel coloured; this share of coloured texels across the
// edges makes a multi-channel field.
constexpr uint32_t kColouredSpread = 64;
constexpr double kColouredShare = 0.1;

struct Rectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;  // Past the last column.
    int32_t bottom = 0;
};

uint32_t Median(uint32_t pixel) {
    const uint32_t red = (pixel >> 16) & 0xFFu;
    const uint32_t green = (pixel >> 8) & 0xFFu;
    const uint32_t blue = pixel & 0xFFu;
    return std::max(std::min(red, green), std::min(std::max(red, green), blue));
}

uint32_t Spread(uint32_t pixel) {
    const uint32_t red = (pixel >> 16) & 0xFFu;
    const uint32_t green = (pixel >> 8) & 0xFFu;
    const uint32_t blue = pixel & 0xFFu;
    return std::max({red, green, blue}) - std::min({red, green, blue});
}

// The glyph rectangles of the page that lie on its pixels, of at least 2 x 2.
std::vector<Rectangle> RectanglesOn(const BitmapFont& font, int32_t pageId, const Image& page) {
    std::vector<Rectangle> rectangles;
    const bool onePage = font.pagesCountReal <= 1;
    for (const GlyphInfo& glyph : font.glyphs) {
        if (static_cast<int64_t>(rectangles.size()) >= kMostRectangles) {
            break;
        }
        if ((!onePage && glyph.page != pageId) || glyph.width < 2 || glyph.height < 2 ||
            glyph.x < 0 || glyph.y < 0 || int64_t{glyph.x} + glyph.width > page.width ||
            int64_t{glyph.y} + glyph.height > page.height) {
            continue;
        }
        rectangles.push_back(
            Rectangle{glyph.x, glyph.y, glyph.x + glyph.width, glyph.y + glyph.height});
    }
    return rectangles;
}

// One signal the field may be stored in: the median of the colours, or the alpha.
struct Signal {
    bool alpha = false;
    uint32_t Of(uint32_t pixel) const { return alpha ? pixel >> 24 : Median(pixel); }
};

// What the texels across the edges give for a signal.
struct EdgeTexels {
    std::vector<float> slopes;  // The change per pixel at each texel on an edge.
    size_t coloured = 0;        // Of those, the texels whose channels are far apart.
};

EdgeTexels EdgesOf(const Image& page, const std::vector<Rectangle>& rectangles, Signal signal) {
    EdgeTexels edges;
    const size_t stride = static_cast<size_t>(page.width);
    const auto at = [&](int32_t x, int32_t y) {
        return page.pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
    };
    int64_t looked = 0;
    for (const Rectangle& rectangle : rectangles) {
        for (int32_t y = rectangle.top; y + 1 < rectangle.bottom && looked < kMostTexels; ++y) {
            for (int32_t x = rectangle.left; x + 1 < rectangle.right; ++x) {
                ++looked;
                const uint32_t pixel = at(x, y);
                const uint32_t value = signal.Of(pixel);
                const uint32_t right = signal.Of(at(x + 1, y));
                const uint32_t below = signal.Of(at(x, y + 1));
                // Only where the signal crosses its middle towards a neighbour: a plateau of
                // half coverage is no edge.
                const auto crosses = [value](uint32_t other) {
                    return (value < 128) != (other < 128);
                };
                if (!crosses(right) && !crosses(below)) {
                    continue;
                }
                const double across = static_cast<double>(right) - value;
                const double down = static_cast<double>(below) - value;
                edges.slopes.push_back(static_cast<float>(std::hypot(across, down)));
                edges.coloured += Spread(pixel) > kColouredSpread;
            }
        }
    }
    return edges;
}

// Whether the corners of most rectangles read as inside.
bool CornersReadInside(const Image& page, const std::vector<Rectangle>& rectangles, Signal signal) {
    const size_t stride = static_cast<size_t>(page.width);
    const auto inside = [&](int32_t x, int32_t y) {
        return signal.Of(page.pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)]) >
               127;
    };
    size_t insideCornered = 0;
    for (const Rectangle& rectangle : rectangles) {
        const int corners = inside(rectangle.left, rectangle.top) +
                            inside(rectangle.right - 1, rectangle.top) +
                            inside(rectangle.left, rectangle.bottom - 1) +
                            inside(rectangle.right - 1, rectangle.bottom - 1);
        insideCornered += corners >= 3;
    }
    return !rectangles.empty() && insideCornered * 2 > rectangles.size();
}

}  // namespace

FieldLook LookAtField(const BitmapFont& font, int32_t pageId, const Image& page) {
    FieldLook look;
    if (page.width < 2 || page.height < 2 ||
        page.pixels.size() < static_cast<size_t>(int64_t{page.width} * page.height)) {
        return look;
    }
    const std::vector<Rectangle> rectangles = RectanglesOn(font, pageId, page);
    // The colours' median, and on a page with alpha the alpha too: the field is in the signal
    // that more texels lie on an edge of (Hiero stores its distance in the alpha).
    const Signal colour{false};
    EdgeTexels edges = EdgesOf(page, rectangles, colour);
    Signal signal = colour;
    if (page.rule == DrawRule::kAlphaBlend || page.rule == DrawRule::kDistanceField) {
        const Signal alpha{true};
        EdgeTexels alphaEdges = EdgesOf(page, rectangles, alpha);
        if (alphaEdges.slopes.size() > edges.slopes.size()) {
            edges = std::move(alphaEdges);
            signal = alpha;
        }
    }
    if (edges.slopes.size() < kFewestEdgeTexels) {
        return look;
    }
    // The steepest change across the edges: the fourth of the slopes from the top, past the odd
    // jumps where a multi-channel field's channels change places.
    std::vector<float>& slopes = edges.slopes;
    const size_t quarter = slopes.size() * 3 / 4;
    std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(quarter),
                     slopes.end());
    const double slope = std::max(1.0f, slopes[quarter]);
    const double range = 255.0 / slope;
    if (range < kLeastFieldRange) {
        return look;
    }
    look.range = static_cast<int32_t>(std::lround(range));
    look.kind = !signal.alpha && static_cast<double>(edges.coloured) >=
                                     kColouredShare * static_cast<double>(slopes.size())
                    ? FieldKind::kMultiChannel
                    : FieldKind::kSingle;
    look.inverted = CornersReadInside(page, rectangles, signal);
    return look;
}

std::string FieldOption(const FieldLook& look) {
    if (look.kind == FieldKind::kNone) {
        return {};
    }
    return std::string(look.kind == FieldKind::kMultiChannel ? "--msdf " : "--sdf ") +
           std::to_string(look.range) + (look.inverted ? " --invert-field" : "");
}

std::string FieldKindName(FieldKind kind) {
    return kind == FieldKind::kMultiChannel ? "multi-channel distance field"
                                            : "single-channel distance field";
}
