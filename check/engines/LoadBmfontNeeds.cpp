// What load-bmfont (and three-bmfont-text, which draws its fonts) needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// load-bmfont reads every form; layout-bmfont-text looks glyphs up by charCodeAt (16 bits), and
// three-bmfont-text draws a distance field with the shader its user picks. Its pages load in a
// browser: no TGA.
extern const LoaderNeeds kLoadBmfontNeeds = {
    .engine = Engine::kLoadBmfont,
    .forms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kXml) |
             FormBit(DescriptorForm::kBinary) | FormBit(DescriptorForm::kJson),
    .pageKinds = kPagePng | kPageBmp | kPageWebp,
    .largestId = 0xFFFF,
    .distanceFieldForms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kXml) |
                          FormBit(DescriptorForm::kBinary) | FormBit(DescriptorForm::kJson),
};
