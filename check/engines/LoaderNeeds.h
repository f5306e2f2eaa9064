#pragma once

// What an engine's loader needs of a font written for it (glyphview --convert --target ENGINE):
// the forms and page files it reads, the ranges of its numbers, and what it takes of one page
// or several. Each engine gives its own facts beside its rules (<Engine>Needs.cpp), and the
// table of engines hands them out (NeedsOf).

#include <cstddef>
#include <cstdint>

#include "check/engines/Engine.h"
#include "font/Descriptor.h"

// Bits of the page files a loader decodes.
enum PageKind : uint8_t {
    kPagePng = 1,
    kPageBmp = 2,
    kPageTga = 4,
    kPageWebp = 8,
};

// Bit of a descriptor form among a loader's forms.
constexpr uint8_t FormBit(DescriptorForm form) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(form));
}

struct LoaderNeeds {
    Engine engine = Engine::kGodot;
    uint8_t forms = 0;      // FormBit of each form the loader reads.
    uint8_t pageKinds = 0;  // PageKind bits of the page files it decodes.
    // The output's name must end in ".fnt" (or ".xml" too, with xmlExtension): the loader is
    // picked by it.
    bool fntExtension = false;
    bool xmlExtension = false;
    // The highest glyph id the loader keeps; higher ones cannot be written for it.
    int32_t largestId = 0x10FFFF;
    // The highest glyph id its binary reader keeps, where that is lower.
    int32_t largestBinaryId = 0x10FFFF;
    // Glyph ids must be Unicode code points, in a font that says unicode=1: a font of
    // unicode=0 is written with its ids 128 to 255 taken through its code page.
    bool unicodeIds = false;
    // The loader reads packed and the channels, and draws only some setups of them.
    bool readsChannels = false;
    // The loader takes one page: several are merged into one of at most largestPageSide on each
    // side, or refused.
    bool onePage = false;
    int32_t largestPageSide = 0;
    // The loader draws a distance field, and in which forms (FormBit) it reads one.
    uint8_t distanceFieldForms = 0;
    // x, y, width and height must not be negative.
    bool positionsNotNegative = false;
    // xadvance must not be negative: the loader takes a negative one as the glyph's width.
    bool advancesNotNegative = false;
    // Every page must load: a page that is not found or does not decode refuses the font.
    bool pagesMustLoad = false;
    // Every glyph rectangle must lie inside its page.
    bool glyphsInsidePage = false;
    // A kerning pair whose glyph the font lacks crashes the loader: such pairs are left out.
    bool pairsNeedGlyphs = false;
    // The font must hold a char.
    bool needsChars = false;
    // The font must hold a glyph of pixels (at least one with width and height).
    bool needsGlyphOfPixels = false;
    // The font must have a line height above 0.
    bool needsLineHeight = false;
    // The XML form's spacing must not be negative (it is not drawn, so it becomes 0).
    bool xmlSpacingNotNegative = false;
    // The longest line the text form may have, in bytes before its LF; 0 for no limit.
    size_t longestLine = 0;
    // The longest page file name, in bytes; 0 for no limit.
    size_t longestPageFile = 0;
    // The loader reads pages only within the font's own folder tree (no ".." and no absolute
    // path): a page elsewhere is written again beside the output.
    bool pagesWithinFolder = false;
    // The loader's binary reader loses kerning pairs: a font of pairs is not written binary.
    bool binaryLosesKerning = false;
};

// The engines' facts, each in its engine's file.
extern const LoaderNeeds kGodotNeeds;
extern const LoaderNeeds kGodot3Needs;
extern const LoaderNeeds kRaylibNeeds;
extern const LoaderNeeds kLoveNeeds;
extern const LoaderNeeds kPixiNeeds;
extern const LoaderNeeds kPhaserNeeds;
extern const LoaderNeeds kLibgdxNeeds;
extern const LoaderNeeds kCocos2dxNeeds;
extern const LoaderNeeds kMonoGameExtendedNeeds;
extern const LoaderNeeds kLoadBmfontNeeds;

// The facts of the engine, or nullptr for an engine that has none yet (it cannot be converted
// for).
const LoaderNeeds* NeedsOf(Engine engine);
