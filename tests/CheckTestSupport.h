#pragma once

// Small fonts for the tests of glyphview --check: a clean text font of three glyphs and a
// kerning pair on one 32x32 RGBA page, the page itself, and the check of a font in a folder.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/Checks.h"
#include "check/CheckOutput.h"
#include "ProcessRunner.h"

// Its lines: 1 info, 2 common, 3 page, 4 chars, 5 the space, 6 'A', 7 'B', 8 kernings,
// 9 the pair 'A' 'B'.
inline constexpr std::string_view kCleanFont =
    "info face=\"T\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
    "padding=0,0,0,0 spacing=1,1 outline=0\n"
    "common lineHeight=20 base=16 scaleW=32 scaleH=32 pages=1 packed=0 alphaChnl=0 redChnl=4 "
    "greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"p.png\"\n"
    "chars count=3\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=16 xadvance=5 page=0 chnl=15\n"
    "char id=65 x=2 y=2 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\n"
    "char id=66 x=12 y=2 width=8 height=12 xoffset=0 yoffset=4 xadvance=9 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-1\n";

// How the page's texels are coloured.
enum class PageLook {
    kClean,          // White glyphs, and white fully transparent texels around them.
    kBlackFringes,   // White glyphs on black fully transparent texels.
    kPremultiplied,  // Grey edges whose colour is their alpha, on black.
    kRgb,            // White glyphs on black, no alpha channel.
    kFaintFringes,   // White glyphs of alpha 4 on black fully transparent texels.
    kDistanceField,  // A distance field of range 4 in the alpha of white: each glyph a box 2
                     // pixels inside its rectangle.
    kInvertedField,  // The same field stored inverted.
};

// A 32x32 PNG page with the glyphs 'A' and 'B' of kCleanFont drawn in it.
std::string MakeCleanPage(PageLook look = PageLook::kClean);

// The text with each replacement made once, at the first place it fits.
std::string Edited(std::string_view text,
                   const std::vector<std::pair<std::string, std::string>>& replacements);

// A diagnostic as the tests compare them: its id, its line (0: none) or byte (-1: none).
struct Seen {
    std::string id;
    int64_t line = 0;
    int64_t byte = -1;

    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.id << "@" << (seen.byte >= 0 ? seen.byte : seen.line);
}

std::vector<Seen> SeenOf(const Diagnostics& diagnostics);

// Checks the font at the path, as glyphview --check does, with the settings; the plan says how
// the text form is read.
FontOutcome CheckPath(const std::string& path, const CheckSettings& settings = {},
                      const TextReadPlan& plan = {});
