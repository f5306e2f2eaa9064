// What Godot 3's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// Godot 3 reads the text form alone (anything else opens as an empty font), keys split on
// spaces; it reads no unicode, charset, packed or channels, so ids and channel setups are kept
// as they are. It takes a negative xadvance as the glyph's width. A page that does not load
// leaves its glyphs drawing nothing.
extern const LoaderNeeds kGodot3Needs = {
    .engine = Engine::kGodot3,
    .forms = FormBit(DescriptorForm::kText),
    .pageKinds = kPagePng | kPageBmp | kPageTga | kPageWebp,
    .advancesNotNegative = true,
    .pagesMustLoad = true,
};
