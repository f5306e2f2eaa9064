// What Phaser's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// Phaser reads XML alone and matches glyphs by charCodeAt (16 bits); its pages load in a
// browser: no TGA. A kerning pair whose second char is missing crashes it.
extern const LoaderNeeds kPhaserNeeds = {
    .engine = Engine::kPhaser,
    .forms = FormBit(DescriptorForm::kXml),
    .pageKinds = kPagePng | kPageBmp | kPageWebp,
    .largestId = 0xFFFF,
    .pairsNeedGlyphs = true,
};
