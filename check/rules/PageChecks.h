#pragma once

// The checks of a font's pages, each looked for beside the descriptor (where engines look, not
// in the current folder) and decoded by the page decoders: found, decoded, of scaleW x scaleH,
// with the channels that packed and the *Chnl values say hold the glyphs, names of one length,
// and on alpha pages the colour of transparent texels beside glyph pixels (fringes) and a look
// of premultiplied alpha. Fills source.pages for the checks after it.

#include <cstdint>

#include "check/Checks.h"
#include "render/Image.h"

void CheckPages(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);

// What a look at an alpha page's texels found.
struct TexelFindings {
    // Fully transparent texels next to a glyph pixel (alpha above 0) of another colour: how
    // many, and the first in row order with its colour and its neighbour's.
    int64_t fringes = 0;
    int32_t fringeX = 0;
    int32_t fringeY = 0;
    uint32_t fringeColor = 0;
    uint32_t neighbourColor = 0;
    // Every texel's colour is at most its alpha, and the partly covered texels' colours fade
    // with their alpha: the page looks premultiplied.
    bool premultiplied = false;
    // Every texel has equal red, green and blue.
    bool grey = true;
};

// Looks at the texels of the image that its picture covers.
TexelFindings LookAtTexels(const Image& image);
