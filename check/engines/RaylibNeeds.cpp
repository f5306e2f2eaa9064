// What raylib's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// raylib reads the text form by fixed patterns from a file named *.fnt, lines of up to 255
// bytes and quoted page names of up to 128; it crashes on more than one page. Its default build
// decodes PNG pages (BMP and TGA are left out of its default configuration). The merged page
// is kept within 4096 on each side, the texture size every desktop GPU takes.
extern const LoaderNeeds kRaylibNeeds = {
    .engine = Engine::kRaylib,
    .forms = FormBit(DescriptorForm::kText),
    .pageKinds = kPagePng,
    .fntExtension = true,
    .onePage = true,
    .largestPageSide = 4096,
    .longestLine = 255,
    .longestPageFile = 128,
};
