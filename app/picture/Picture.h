#pragma once

// The pictures of --render and --show: a text, the demo screen or the atlas of a font whose
// pages are loaded, drawn into a canvas by the same code for the file and the window.

#include <cstdint>
#include <string>
#include <vector>

#include "app/picture/PictureOptions.h"
#include "font/BitmapFont.h"
#include "render/DrawRules.h"

// How many code points without a glyph a picture names.
constexpr size_t kMissingNamed = 20;

struct Picture {
    Canvas canvas;
    bool sizeOnly = false;          // Only its size is worked out and checked: nothing is drawn.
    bool withAlpha = false;         // The background is not opaque: the file keeps the alpha.
    std::vector<char32_t> missing;  // The first kMissingNamed code points without a glyph.
    int64_t missingCount = 0;       // Every different one.
};

// Draws what the request asks for with the font over the background (0xAARRGGBB; an opaque
// one draws by the window's rules, any other composites over it). fileName is the descriptor's
// name as given, the demo's first line. Returns false with the reason when the picture would
// have more than 2^28 pixels, or memory runs out.
bool MakePicture(const BitmapFont& font, const std::string& fileName, const PictureRequest& request,
                 uint32_t background, Picture& picture, std::string& error);

// Works out the size of the picture that MakePicture would draw, from the font's numbers alone
// (no page is needed), and returns false with MakePicture's reason when it is no size a picture
// can have; no pixel memory is taken.
bool CheckPictureSize(const BitmapFont& font, const std::string& fileName,
                      const PictureRequest& request, std::string& error);

// The atlas: the font's pages side by side, 10 pixels apart, every glyph's rectangle outlined
// (MakePicture's atlas). Returns false as MakePicture does.
bool MakeAtlasPicture(const BitmapFont& font, const PictureRequest& request, uint32_t background,
                      Picture& picture, std::string& error);

// Makes the picture's canvas of width x height filled with the background; false with the
// reason when the size is not 1 to 2^28 pixels or memory runs out.
bool MakePictureCanvas(Picture& picture, double width, double height, uint32_t background,
                       std::string& error);

// The line naming the code points without a glyph: "no glyph for U+00E9, U+4E2D" and, past
// the ones named, " and N more".
std::string MissingGlyphsText(const Picture& picture);
