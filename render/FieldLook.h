#pragma once

#include <cstdint>
#include <string>

#include "font/BitmapFont.h"
#include "render/Image.h"

// A look at a page's texels for a distance field the font does not declare: msdf-bmfont-xml's
// text output and older MSDF fonts store one without saying so, and drawn as a bitmap they show
// raw colour blocks. A field changes smoothly across each glyph's edge (about 255 / range per
// pixel), where an anti-aliased bitmap changes in one pixel; a multi-channel field's colours
// differ near the edges, where a single-channel one's are grey or its distance is in the alpha.

// What the look found.
enum class FieldKind : uint8_t {
    kNone,         // A bitmap, or too few texels across an edge to tell.
    kSingle,       // A single-channel distance field (--sdf).
    kMultiChannel  // A multi-channel distance field (--msdf).
};

struct FieldLook {
    FieldKind kind = FieldKind::kNone;
    int32_t range = 0;  // The range the edges measure, in page pixels (at least 1).
    // The texels at the corners of most glyph rectangles read as inside: the field is stored
    // inverted (three-bmfont-text's shader negates its samples).
    bool inverted = false;
};

// Looks at the texels of the page's glyph rectangles (the glyphs whose page is pageId, every
// glyph for a font of one page line), at most a few million of them.
FieldLook LookAtField(const BitmapFont& font, int32_t pageId, const Image& page);

// The option that draws the field as it is meant: "--msdf 4", "--sdf 8 --invert-field";
// empty for kNone.
std::string FieldOption(const FieldLook& look);

// "multi-channel distance field" or "single-channel distance field".
std::string FieldKindName(FieldKind kind);
