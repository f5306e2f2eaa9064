#pragma once

#include <cstdint>
#include <vector>

// How page pixels are put into a picture: every kind of page, and every way of drawing one, is
// told here, and the blit below is the one drawing that the window and any other pixel buffer
// share. Pixels are 0xAARRGGBB.

struct Image;

// How a page's picture is drawn, as its decoder tells from the file. The blend of a colour s
// with coverage a (0-255) over a target pixel d is, for each of red, green and blue,
// (s * a + d * (255 - a) + 127) / 255 in integers; the target keeps alpha 0xFF there.
enum class DrawRule : uint8_t {
    kMaskColor,     // Mask-colour pixels are skipped, every other one copied (low 24 bits).
    kAlphaBlend,    // Each pixel's colour blended by its alpha byte.
    kGreyCoverage,  // White blended by the pixel's grey value (its blue byte).
    // The page holds a distance field (the font says so): drawn by the distance each pixel's
    // sample gives, at any scale, by DrawDistanceRegion (DistanceField.h).
    kDistanceField,
};

// Which byte of a page pixel a blit takes as the coverage of white, for the glyphs of packed
// fonts; kImageRule draws by the page's own rule.
enum class BlitChannel : uint8_t { kImageRule, kBlue, kGreen, kRed, kAlpha };

// Every pixel whose low 24 bits are this is the mask colour: blits leave the target there.
constexpr uint32_t kMaskRgb = 0x00FF00FFu;
// New images are filled with the opaque mask colour.
constexpr uint32_t kMaskColor = 0xFFFF00FFu;

// The ways a region is drawn, one row loop each: what a page's rule and a glyph's channel come
// to together.
enum class DrawWay : uint8_t {
    kCopyUnlessMask,  // Every pixel but the mask colour copied, as its low 24 bits.
    kBlendByAlpha,    // The pixel's colour blended by its alpha byte.
    kWhiteByBlue,     // White blended by the blue byte (grey pages, and packed channel 1).
    kWhiteByGreen,    // White blended by the green byte (packed channel 2).
    kWhiteByRed,      // White blended by the red byte (packed channel 4).
    kWhiteByAlpha,    // White blended by the alpha byte (packed channel 8).
    kDistance,        // White blended by the coverage the distance field gives.
};

// The way a region of a page is drawn: a distance field is drawn by distance whatever the
// glyph's channel; otherwise a named channel wins over the page's rule, and a grey page is white
// by its blue byte, which in a grey pixel equals the other two.
DrawWay DrawWayOf(DrawRule rule, BlitChannel channel);

// The channel a glyph is drawn by: in a font with packed=1 its chnl names the byte of the page
// that holds it (1 blue, 2 green, 4 red, 8 alpha); any other chnl, and every glyph of a font
// that is not packed, draws by the page's own rule.
BlitChannel GlyphChannel(int32_t packed, int32_t chnl);

// The blend of one 8-bit colour value s with coverage a over d: (s * a + d * (255 - a) + 127) /
// 255, by a shift form that equals the division for every value the sum can take.
constexpr uint32_t BlendChannel(uint32_t s, uint32_t d, uint32_t a) {
    const uint32_t sum = s * a + d * (255 - a) + 127;
    return (sum + 1 + (sum >> 8)) >> 8;
}

// The blend of a 0xRRGGBB colour with coverage a over a target pixel; the result is opaque.
constexpr uint32_t BlendPixel(uint32_t color, uint32_t a, uint32_t destination) {
    return 0xFF000000u | BlendChannel((color >> 16) & 0xFFu, (destination >> 16) & 0xFFu, a) << 16 |
           BlendChannel((color >> 8) & 0xFFu, (destination >> 8) & 0xFFu, a) << 8 |
           BlendChannel(color & 0xFFu, destination & 0xFFu, a);
}

// A colour times a tint, channel by channel, rounded: each of red, green and blue becomes
// (c * t + 127) / 255. White leaves a colour as it is.
constexpr uint32_t TintColor(uint32_t color, uint32_t tint) {
    uint32_t tinted = 0;
    for (uint32_t shift = 0; shift <= 16; shift += 8) {
        const uint32_t product = ((color >> shift) & 0xFFu) * ((tint >> shift) & 0xFFu);
        tinted |= (product + 127) / 255 << shift;
    }
    return tinted;
}

// A 0xRRGGBB colour with coverage a composited "over" a target pixel of colour and alpha
// (0xAARRGGBB, not premultiplied), rounded to nearest. Over an opaque pixel it is BlendPixel.
constexpr uint32_t CompositeOver(uint32_t color, uint32_t a, uint32_t destination) {
    const uint32_t destinationAlpha = destination >> 24;
    if (a == 255 || destinationAlpha == 0) {
        return a == 0 ? destination : a << 24 | (color & 0x00FFFFFFu);
    }
    if (destinationAlpha == 255) {
        return BlendPixel(color, a, destination);
    }
    // In units of 1/65025: the alpha that results, and each colour weighted by its alpha.
    const uint32_t alphaSum = a * 255 + destinationAlpha * (255 - a);
    uint32_t result = (alphaSum + 127) / 255 << 24;
    for (uint32_t shift = 0; shift <= 16; shift += 8) {
        const uint32_t weighted = ((color >> shift) & 0xFFu) * a * 255 +
                                  ((destination >> shift) & 0xFFu) * destinationAlpha * (255 - a);
        result |= (2 * weighted + alphaSum) / (2 * alphaSum) << shift;
    }
    return result;
}

// A pixel buffer to draw into: width x height pixels, row by row, no padding. It belongs to
// someone else: the window's framebuffer, a canvas, a test's buffer.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// A picture drawn off the screen, holding its own pixels, for drawing without a window.
struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Makes a canvas of width x height pixels, all of the colour. Returns one of no pixels when
// width or height is below 1, the size exceeds 2^28 pixels or memory runs out.
Canvas MakeCanvas(int32_t width, int32_t height, uint32_t color);

// The canvas as a target to draw into; it stays valid while the canvas keeps its size.
inline PixelTarget TargetOf(Canvas& canvas) {
    return PixelTarget{canvas.pixels.data(), canvas.width, canvas.height};
}

// A region of an image: its corners in order and inside the image, both inclusive.
struct ImageRegion {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The region with corners (sx, sy) and (sx + dx, sy + dy) put in order, each corner clamped into
// the image on its own: a region lying wholly outside the image shrinks to the nearest edge row
// or column, not to nothing. The image must have a size of at least 1 x 1.
ImageRegion ClampRegion(const Image& image, int32_t sx, int32_t sy, int32_t dx, int32_t dy);

// Where and how a region goes into a target when it is drawn as a picture of its own rather
// than by the window's 1:1 copy.
struct RegionPlacement {
    double x = 0;  // The top left in target pixels, which need not be whole.
    double y = 0;
    double scale = 1;              // Target pixels per page pixel.
    uint32_t tint = 0x00FFFFFFu;   // Each colour channel times tint / 255 (TintColor).
    bool overTransparent = false;  // The target holds alpha: glyphs are composited "over" it.
    // The page shown as the picture it holds: a distance field as its colours blended by its
    // alpha, as a packer wrote it, rather than by its distance.
    bool asPicture = false;
};

// Rounds a blit position half away from zero. Returns false for NaN, infinities and values so far
// off any target that nothing could be drawn, so no float-to-int conversion goes out of range.
bool RoundBlitPosition(float value, int32_t* rounded);

// Draws the region of the image with corners (sx, sy) and (sx + dx, sy + dy), both inclusive,
// into the target with its top left at (x, y), the way DrawWayOf gives for the image's rule and
// the channel, only where the picture covers the image. The corners are put in order and each
// is clamped into the image; anything outside the target is dropped.
void BlitImageRegion(PixelTarget target, int32_t x, int32_t y, const Image& image, int32_t sx,
                     int32_t sy, int32_t dx, int32_t dy,
                     BlitChannel channel = BlitChannel::kImageRule);

// Draws the region of the image with corners (sx, sy) and (sx + dx, sy + dy), clamped as
// ClampRegion does, into the target at the placement, by the way DrawWayOf gives: a distance
// field at any scale (DrawDistanceRegion); bitmaps page pixel by page pixel, each one the target
// pixels whose centres fall in its scaled square (an S x S block at a whole scale S and a whole
// position). Each way gives a colour (the page's own, or white) and a coverage; the colour is
// tinted, then blended by the coverage over an opaque target or composited over a transparent
// one. At scale 1, no tint, a whole position and an opaque target this is BlitImageRegion. A
// target pixel is drawn only where the picture covers the page pixel it takes.
void DrawImageRegion(PixelTarget target, const RegionPlacement& placement, const Image& image,
                     int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                     BlitChannel channel = BlitChannel::kImageRule);

// The same at a position given in floats, rounded half away from zero. Returns false, drawing
// nothing, for a null image or a position that RoundBlitPosition refuses. Inline, since a glyph
// is only a few pixels and a call more per glyph costs as much as some of them.
inline bool BlitImageAt(PixelTarget target, float x, float y, const Image* image, int32_t sx,
                        int32_t sy, int32_t dx, int32_t dy,
                        BlitChannel channel = BlitChannel::kImageRule) {
    int32_t left = 0;
    int32_t top = 0;
    if (image == nullptr || !RoundBlitPosition(x, &left) || !RoundBlitPosition(y, &top)) {
        return false;
    }
    BlitImageRegion(target, left, top, *image, sx, sy, dx, dy, channel);
    return true;
}
