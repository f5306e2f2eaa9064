#pragma once

#include <cstdint>

#include "font/BitmapFont.h"
#include "render/DrawRules.h"
#include "render/Image.h"

// Distance-field fonts (MSDF, SDF, and Hiero's with the distance in alpha): their pages hold, for
// each pixel, how far it lies inside or outside the glyph's edge, and are drawn by that distance
// at any scale instead of being copied.

// Whether the font's pages are drawn by distance: its field type is "sdf", "psdf" or "msdf" and
// its range at least 1 page pixel. A font that names no field, or a range that cannot draw an
// edge, draws as a bitmap.
bool IsDistanceFieldFont(const BitmapFont& font);

// Turns a decoded page into a distance field of the range (page pixels from fully outside to
// fully inside): its rule becomes kDistanceField, a page whose file has no alpha gets a full
// alpha (its distance is in the colour), and pixels the picture does not cover become distance
// 0, far outside, so that a sample near the picture's end fades out as the glyph's own edge
// would. Afterwards every pixel counts. An inverted field (inside stored as outside) is turned
// round: where the colours carry the distance they are inverted, where only the alpha does (a
// page with alpha whose colours hold no distance) the alpha is, under white.
void MakeDistanceFieldPage(Image& image, float range, bool inverted = false);

// The alpha (0-255) that a sample's channels give, with the field's range in target pixels
// (the page's range times the scale): d = min(median(r, g, b), a) / 255 and coverage =
// clamp((d - 0.5) x range + 0.5, 0, 1), rounded to the nearest of 255 steps.
uint32_t DistanceAlpha(float red, float green, float blue, float alpha, float targetRange);

// Draws the region of a distance-field page into the target at the placement: every target
// pixel whose centre lies in the region's scaled rectangle samples the page bilinearly at the
// matching point (texel centres at +0.5, samples clamped to the region, so that no neighbour
// bleeds in), and the tint is drawn with the alpha DistanceAlpha gives, blended over an opaque
// target or composited over a transparent one.
void DrawDistanceRegion(PixelTarget target, const RegionPlacement& placement, const Image& image,
                        const ImageRegion& region);
