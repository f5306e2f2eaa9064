// What LÖVE's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// LÖVE reads the text form when it starts with "info", refuses ids above 127 without unicode=1,
// a font without chars, a page that does not load and glyph rectangles outside their page. Its
// file system (PhysFS) opens no path with ".." and no absolute one.
extern const LoaderNeeds kLoveNeeds = {
    .engine = Engine::kLove,
    .forms = FormBit(DescriptorForm::kText),
    .pageKinds = kPagePng | kPageBmp | kPageTga,
    .unicodeIds = true,
    .pagesMustLoad = true,
    .glyphsInsidePage = true,
    .needsChars = true,
    .pagesWithinFolder = true,
};
