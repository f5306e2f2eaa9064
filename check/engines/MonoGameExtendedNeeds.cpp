// What MonoGame.Extended's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// MonoGame.Extended reads every form but JSON, converts numbers strictly (a negative position
// throws), casts ids to a 16-bit char, and since 5.3.0 stops at XML of a negative spacing.
extern const LoaderNeeds kMonoGameExtendedNeeds = {
    .engine = Engine::kMonoGameExtended,
    .forms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kXml) |
             FormBit(DescriptorForm::kBinary),
    .pageKinds = kPagePng | kPageBmp | kPageTga,
    .largestId = 0xFFFF,
    .positionsNotNegative = true,
    .xmlSpacingNotNegative = true,
};
