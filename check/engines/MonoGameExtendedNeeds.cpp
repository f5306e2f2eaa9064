// What MonoGame.Extended's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// MonoGame.Extended reads every form but JSON, converts numbers strictly (a negative position
// throws), and casts ids to a 16-bit char.
extern const LoaderNeeds kMonoGameExtendedNeeds = {
    .engine = Engine::kMonoGameExtended,
    .forms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kXml) |
             FormBit(DescriptorForm::kBinary),
    .pageKinds = kPagePng | kPageBmp | kPageTga,
    .largestId = 0xFFFF,
    .positionsNotNegative = true,
};
