// What PixiJS's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// PixiJS picks its loader by the extension .fnt or .xml and reads the text and XML forms; it
// keys glyphs by String.fromCharCode, 16 bits, and draws a distance field only from XML (the
// text form's distanceField line is lost); its XML parser crashes on a kerning pair whose char
// is missing. Its pages load in a browser: no TGA.
extern const LoaderNeeds kPixiNeeds = {
    .engine = Engine::kPixi,
    .forms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kXml),
    .pageKinds = kPagePng | kPageBmp | kPageWebp,
    .fntExtension = true,
    .xmlExtension = true,
    .largestId = 0xFFFF,
    .distanceFieldForms = FormBit(DescriptorForm::kXml),
    .pairsNeedGlyphs = true,
};
