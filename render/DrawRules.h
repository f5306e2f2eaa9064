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
};

// The way a region of a page is drawn: a named channel wins over the page's rule; a grey page
// is white by its blue byte, which in a grey pixel equals the other two.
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
