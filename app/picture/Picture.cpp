/*
 * Turns a request into a finished canvas: a switch picks the maker for the text, the atlas or the
 * demo, and a bad_alloc thrown on the way becomes an ordinary refusal. The text maker runs the
 * same layout several times with different visitors: one measures, one draws, and two more add
 * guides when asked. What is drawn goes through a PictureFrame, which maps layout units to picture
 * pixels, so glyphs and their guides stay aligned. A size check takes the same path with sizeOnly
 * set and turns back before pixels are allocated.
 */
#include "app/picture/Picture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/DemoScreen.h"
#include "app/picture/Guides.h"
#include "render/DistanceField.h"
#include "render/DrawText.h"
#include "render/Image.h"
#include "render/TextLayout.h"

namespace {

// Where the layout's origin lands in the picture, and how a glyph is drawn there.
struct PictureFrame {
    double originX = 0;
    double originY = 0;
    RegionPlacement style;  // Scale, tint and target; the position is each glyph's own.
};

// Scales the position first and adds the origin after, so the origin is already in picture pixels:
// with origin 10, scale 2 and left 5 the glyph starts at x = 10 + 2 * 5 = 20.
RegionPlacement PlacementOf(const PictureFrame& frame, int64_t left, int64_t top) {
    RegionPlacement placement = frame.style;
    placement.x = frame.originX + frame.style.scale * static_cast<double>(left);
    placement.y = frame.originY + frame.style.scale * static_cast<double>(top);
    return placement;
}

// Starts from PlacementOf, as the drawing does, so an outline follows its glyph at any scale or
// origin.
PixelRect GlyphPixels(PixelTarget target, const PictureFrame& frame, const GlyphInfo& glyph,
                      int64_t left, int64_t top) {
    const RegionPlacement placement = PlacementOf(frame, left, top);
    return PixelsCovered(target, placement.x, placement.y, frame.style.scale * glyph.width,
                         frame.style.scale * glyph.height);
}

// A line's guides: its top and bottom, then its base.
void PaintLineGuides(PixelTarget target, const PictureFrame& frame, const BitmapFont& font,
                     int64_t top) {
    const auto rowOf = [&](int64_t y) {
        return RowAt(target, frame.originY + frame.style.scale * static_cast<double>(y));
    };
    PaintRow(target, rowOf(top), kLineGuideColor);
    PaintRow(target, rowOf(top + font.lineHeight), kLineGuideColor);
    PaintRow(target, rowOf(top + font.base), kBaseGuideColor);
}

// Notes the first of each code point without a glyph.
struct MissingGlyphs {
    // One flag for each value from 0 to 0x10FFFF. Creating it may throw bad_alloc, which
    // MakePicture catches.
    std::vector<bool> seen = std::vector<bool>(0x110000);
    Picture* picture = nullptr;

    // The range test comes first because it guards the index into seen. Repeats are dropped, so
    // with 25 different missing code points the list stops at 20 names while the count reaches 25.
    void Note(char32_t codePoint) {
        if (codePoint >= seen.size() || seen[codePoint]) {
            return;
        }
        seen[codePoint] = true;
        if (picture->missing.size() < kMissingNamed) {
            picture->missing.push_back(codePoint);
        }
        ++picture->missingCount;
    }
};

// The first pass: how far the text reaches, and what it lacks.
struct MeasuringVisitor {
    TextBoundsVisitor bounds;
    // Not owned; it has to be set before the layout runs, since Missing follows it without a test.
    MissingGlyphs* missing = nullptr;

    void Glyph(const PlacedGlyph& placed) { bounds.Glyph(placed); }
    void Line(const PlacedLine& line) { bounds.Line(line); }
    void Missing(char32_t codePoint) { missing->Note(codePoint); }
};

// Lines and missing code points are ignored here because the measuring pass has already dealt with
// both.
struct DrawingVisitor {
    PixelTarget target;
    const BitmapFont* font = nullptr;
    PictureFrame frame;

    void Glyph(const PlacedGlyph& placed) {
        DrawGlyphAt(target, *font, *placed.glyph, PlacementOf(frame, placed.left, placed.top));
    }
    void Line(const PlacedLine&) {}
    void Missing(char32_t) {}
};

struct LineGuideVisitor {
    PixelTarget target;
    const BitmapFont* font = nullptr;
    PictureFrame frame;

    void Glyph(const PlacedGlyph&) {}
    void Line(const PlacedLine& line) { PaintLineGuides(target, frame, *font, line.top); }
    void Missing(char32_t) {}
};

struct GlyphGuideVisitor {
    PixelTarget target;
    PictureFrame frame;

    void Glyph(const PlacedGlyph& placed) {
        PaintBoxAround(target, GlyphPixels(target, frame, *placed.glyph, placed.left, placed.top),
                       kGlyphGuideColor);
    }
    void Line(const PlacedLine&) {}
    void Missing(char32_t) {}
};

// Leaves the origin at 0, 0: the demo keeps it, and the text maker moves it once the bounds are
// known.
PictureFrame FrameOf(const PictureRequest& request, uint32_t background) {
    PictureFrame frame;
    frame.style.scale = request.scale;
    frame.style.tint = request.color;
    // The top byte is the alpha: 0xFF2850A0 gives 0xFF and counts as opaque, any smaller alpha
    // sets the flag.
    frame.style.overTransparent = background >> 24 != 0xFFu;
    return frame;
}

bool MakeTextPicture(const BitmapFont& font, const PictureRequest& request, uint32_t background,
                     Picture& picture, std::string& error) {
    KerningIndex kerning;
    if (request.kerning) {
        kerning = MakeKerningIndex(font);
    }
    // Null stands for no kerning. Every pass gets this same pointer, as a pass with other pairs
    // would put glyphs where the measured bounds do not expect them.
    const KerningIndex* pairs = request.kerning ? &kerning : nullptr;
    MissingGlyphs missing;
    // Notes go straight into the caller's picture and nothing clears them first, so the caller
    // hands in a fresh Picture.
    missing.picture = &picture;
    MeasuringVisitor measuring;
    measuring.bounds.font = &font;
    measuring.missing = &missing;
    LayOutText(font, pairs, request.text, measuring);
    LayoutBounds bounds = measuring.bounds.bounds;
    // With nothing laid out the box becomes zero by zero, which leaves a picture of two margins:
    // 20 x 20 at the default of 10. With margin 0 as well, the size is 0 x 0 and the canvas is
    // refused.
    if (bounds.empty) {
        bounds = LayoutBounds{false, 0, 0, 0, 0};
    }

    PictureFrame frame = FrameOf(request, background);
    const double scale = request.scale;
    const double margin = request.margin;
    double width = request.fixedWidth;
    double height = request.fixedHeight;
    frame.originX = margin;
    frame.originY = margin;
    // The width alone decides for both sides, because --size sets both to 1 or more. A fixed size
    // keeps the layout's origin at the margin and does not follow the bounds, so text may reach
    // past the edge.
    if (request.fixedWidth == 0) {
        // Worked out in double, so a huge text gives a large number for the size check and not an
        // integer overflow. With left -2, right 101, scale 1.5 and margin 10 the width is
        // ceil(154.5) + 20 = 175, and the origin moves to 10 + 3 = 13, which puts the leftmost
        // point at 13 - 3 = 10, right on the margin.
        width = std::ceil(scale * static_cast<double>(bounds.right - bounds.left)) + 2 * margin;
        height = std::ceil(scale * static_cast<double>(bounds.bottom - bounds.top)) + 2 * margin;
        frame.originX = margin - scale * static_cast<double>(bounds.left);
        frame.originY = margin - scale * static_cast<double>(bounds.top);
    }
    if (!MakePictureCanvas(picture, width, height, background, error)) {
        return false;
    }
    // The canvas has no pixels in this case, so drawing has to stop here.
    if (picture.sizeOnly) {
        return true;
    }
    const PixelTarget target = TargetOf(picture.canvas);
    DrawingVisitor drawing{target, &font, frame};
    LayOutText(font, pairs, request.text, drawing);
    // Guides come after the glyphs so that they lie on top, and the boxes come last, over the line
    // guides.
    if (request.guides) {
        LineGuideVisitor lines{target, &font, frame};
        LayOutText(font, pairs, request.text, lines);
        GlyphGuideVisitor boxes{target, frame};
        LayOutText(font, pairs, request.text, boxes);
    }
    return true;
}

// The demo screen by the window's own layout, at the scale: 640 x 480 times it.
bool MakeDemoPicture(const BitmapFont& font, const std::string& fileName,
                     const PictureRequest& request, uint32_t background, Picture& picture,
                     std::string& error) {
    const PictureFrame frame = FrameOf(request, background);
    // Rounded up, so a fractional scale does not cut the last pixel: at 0.33 the sides 211.2 and
    // 158.4 become 212 and 159.
    if (!MakePictureCanvas(picture, std::ceil(kDemoWidth * request.scale),
                           std::ceil(kDemoHeight * request.scale), background, error)) {
        return false;
    }
    if (picture.sizeOnly) {
        return true;
    }
    const PixelTarget target = TargetOf(picture.canvas);
    const std::array<std::string, kDemoLineCount> lines = DemoLines(fileName);
    // Shared by the drawing and the outlines, so both walk the same glyphs at the same places.
    const auto forEachGlyph = [&](const auto& place) {
        for (int32_t index = 0; index < kDemoLineCount; ++index) {
            ForEachDrawnGlyph(font, kDemoLeft, DemoLineTop(font, index),
                              lines[static_cast<size_t>(index)], false, place);
        }
    };
    forEachGlyph([&](const GlyphInfo& glyph, int32_t left, int32_t top) {
        DrawGlyphAt(target, font, glyph, PlacementOf(frame, left, top));
    });
    if (request.guides) {
        for (int32_t index = 0; index < kDemoLineCount; ++index) {
            PaintLineGuides(target, frame, font, DemoLineTop(font, index));
        }
        forEachGlyph([&](const GlyphInfo& glyph, int32_t left, int32_t top) {
            PaintBoxAround(target, GlyphPixels(target, frame, glyph, left, top), kGlyphGuideColor);
        });
    }
    return true;
}

}  // namespace

bool MakePictureCanvas(Picture& picture, double width, double height, uint32_t background,
                       std::string& error) {
    // Written as a negated whole so that a NaN, which fails every comparison, is refused too. Once
    // both sides are at least 1 and their product is within the limit, neither side can exceed the
    // limit, so the casts to int32_t below fit.
    if (!(width >= 1 && height >= 1 && width * height <= static_cast<double>(kMaxImagePixels))) {
        char size[96] = {};
        std::snprintf(size, sizeof size, "%.0fx%.0f", width, height);
        error =
            std::string("the picture would be ") + size + " pixels; it must have 1 to 2^28 of them";
        return false;
    }
    // Comes after the size test and before the allocation: a size check gets the same refusals
    // without taking the memory.
    if (picture.sizeOnly) {
        return true;
    }
    picture.canvas =
        MakeCanvas(static_cast<int32_t>(width), static_cast<int32_t>(height), background);
    // An empty pixel buffer is taken as a failed allocation, since the size is known to be at
    // least one pixel.
    if (picture.canvas.pixels.empty()) {
        error = "out of memory for the picture";
        return false;
    }
    picture.withAlpha = background >> 24 != 0xFFu;
    return true;
}

bool MakePicture(const BitmapFont& font, const std::string& fileName, const PictureRequest& request,
                 uint32_t background, Picture& picture, std::string& error) {
    try {
        switch (request.content) {
            case PictureContent::kText:
                return MakeTextPicture(font, request, background, picture, error);
            case PictureContent::kAtlas:
                return MakeAtlasPicture(font, request, background, picture, error);
            case PictureContent::kDemo:
                break;
        }
        return MakeDemoPicture(font, fileName, request, background, picture, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the picture";
        return false;
    }
}

// The background has no part in the size, so 0 will do. The local picture is dropped with its
// notes of missing glyphs, so they are told only after the real drawing.
bool CheckPictureSize(const BitmapFont& font, const std::string& fileName,
                      const PictureRequest& request, std::string& error) {
    Picture picture;
    picture.sizeOnly = true;
    return MakePicture(font, fileName, request, 0, picture, error);
}

// Meant for a picture with missingCount above 0; otherwise the sentence would end without a name.
std::string MissingGlyphsText(const Picture& picture) {
    std::string text = "no glyph for ";
    for (size_t index = 0; index < picture.missing.size(); ++index) {
        char name[16] = {};
        // Four digits at least, more when needed: U+00E9, U+1F600. The longest, U+10FFFF, fits the
        // buffer with room to spare.
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(picture.missing[index]));
        text += index == 0 ? "" : ", ";
        text += name;
    }
    // The names stop at kMissingNamed but the count does not: 23 missing code points give 20 names
    // and "and 3 more".
    const int64_t more = picture.missingCount - static_cast<int64_t>(picture.missing.size());
    if (more > 0) {
        text += " and " + std::to_string(more) + " more";
    }
    return text;
}
