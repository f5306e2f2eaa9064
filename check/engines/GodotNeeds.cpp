// What Godot 4's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// Godot reads the text form, and the binary form by "BMF" (whose unicode bit it reads in the
// wrong bit order, so that ids above 255 are lost there). It remaps the ids 128 to 255 of a font
// of unicode=0 itself, and some versions refuse such fonts: it is given Unicode ids instead.
// Its pages must be RGBA8, and it draws only some channel setups. It ignores distanceField.
extern const LoaderNeeds kGodotNeeds = {
    .engine = Engine::kGodot,
    .forms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kBinary),
    .pageKinds = kPagePng | kPageBmp | kPageTga | kPageWebp,
    .largestBinaryId = 0xFF,
    .unicodeIds = true,
    .readsChannels = true,
};
