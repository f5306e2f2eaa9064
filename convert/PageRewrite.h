#pragma once

// Pages written again for engines that cannot draw them as they are: every engine draws a page
// as glyphs only by its alpha, so a page keyed by the mask colour or a grey page without alpha
// becomes a page with alpha, as glyphview draws it; several pages become one for an engine that
// takes one; and the result is a PNG file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/DrawRules.h"
#include "render/Image.h"

// The kind of page file that the bytes are, by their first bytes: PNG, BMP, WebP ("RIFF" and
// "WEBP"), or TGA by a name ending in ".tga" (any case); 0 for none of them. The values are
// LoaderNeeds' PageKind bits.
uint8_t PageKindOf(std::string_view firstBytes, std::string_view name);

// Whether the bytes start a PNG whose samples hold alpha (grey and alpha, or RGBA): its IHDR's
// size goes to width and height. Such a page is drawn by its alpha as it is.
bool IsPngWithAlpha(std::string_view firstBytes, int32_t& width, int32_t& height);

// Makes the image's pixels straight RGBA as its rule draws them, and its rule kAlphaBlend: a
// mask-colour page's mask texels transparent (0x00000000) and the rest opaque; a grey page white
// with its grey as alpha; a page with alpha as it is. Distance-field pages are left alone.
void MakeAlphaPage(Image& image);

// Gives each fully transparent texel the colour of its nearest texel that is not transparent,
// keeping its alpha 0, so that linear filtering brings no other colour into glyph edges. Nearest
// counts steps to any of the eight neighbours. A page with no such texel is left as it is.
// Returns false, the pixels unchanged, when memory runs out.
bool BleedTransparentTexels(std::vector<uint32_t>& pixels, int32_t width, int32_t height);

// Where several pages of one size go in a page of them all: a grid of columns x rows, page i at
// column i % columns and row i / columns.
struct MergeLayout {
    bool fits = false;  // The grid stays within the largest side on both sides.
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t width = 0;  // The merged page's size.
    int32_t height = 0;
};

// The grid of the fewest texels (then the squarest) that holds count pages of pageWidth x
// pageHeight within largestSide on each side; fits is false when none does.
MergeLayout PlanMerge(int32_t count, int32_t pageWidth, int32_t pageHeight, int32_t largestSide);

// Copies the page's pixels into the merged canvas with its top left at (left, top).
void CopyPageInto(Canvas& merged, const Image& page, int32_t left, int32_t top);

// The page as a PNG file with alpha, in memory; empty with the reason in error when it cannot
// be encoded.
std::string EncodeAlphaPage(Canvas& page, std::string& error);
