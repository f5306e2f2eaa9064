// What cocos2d-x's loader needs of a font written for it.

#include "check/engines/LoaderNeeds.h"

// cocos2d-x reads the text form (and version 3 of the binary one, whose kerning pairs it counts
// by half) into 512-byte lines, asserts one page of a name under 255 bytes, and refuses
// lineHeight 0. The merged page is kept within 4096 on each side, the texture size every
// desktop GPU takes.
extern const LoaderNeeds kCocos2dxNeeds = {
    .engine = Engine::kCocos2dx,
    .forms = FormBit(DescriptorForm::kText) | FormBit(DescriptorForm::kBinary),
    .pageKinds = kPagePng | kPageTga | kPageWebp,
    .onePage = true,
    .largestPageSide = 4096,
    .needsLineHeight = true,
    .longestLine = 511,
    .longestPageFile = 254,
    .binaryLosesKerning = true,
};
