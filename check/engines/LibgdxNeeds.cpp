// What libGDX's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// libGDX reads the text form in a fixed order, skips ids above 0xFFFF and refuses a font without
// a glyph of pixels. Its Pixmap decodes PNG, BMP and JPEG.
extern const LoaderNeeds kLibgdxNeeds = {
    .engine = Engine::kLibgdx,
    .forms = FormBit(DescriptorForm::kText),
    .pageKinds = kPagePng | kPageBmp,
    .largestId = 0xFFFF,
    .needsGlyphOfPixels = true,
};
