#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "render/DrawText.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "render/GraphicsScreen.h"
#include "render/Image.h"

namespace {

int32_t FirstKerning(const BitmapFont& font, int32_t first, int32_t second) {
    for (int32_t index = 0; index <= UpperBound(font.kernings); ++index) {
        const KerningPair& pair = font.kernings[static_cast<size_t>(index)];
        if (pair.first == first && pair.second == second) {
            return pair.amount;
        }
    }
    return 0;
}

// The byte that a glyph of a packed font takes its coverage from; the page's rule otherwise.
BlitChannel ModelChannel(const BitmapFont& font, const GlyphInfo& glyph) {
    if (font.packed != 1) {
        return BlitChannel::kImageRule;
    }
    return glyph.chnl == 1   ? BlitChannel::kBlue
           : glyph.chnl == 2 ? BlitChannel::kGreen
           : glyph.chnl == 4 ? BlitChannel::kRed
           : glyph.chnl == 8 ? BlitChannel::kAlpha
                             : BlitChannel::kImageRule;
}

// The drawing rules applied to a plain pixel buffer: each byte's glyph cut from the page and
// placed at (pen + xoffset + kerning, y + yoffset), the pen moved by xadvance. Bytes above the
// table draw nothing and leave the pen; glyphs without area draw nothing. The one page is the
// font's page for a font of at most one page line; for more, a glyph draws from the image of
// its page, and this check makes none.
void ModelDrawText(PixelTarget target, const BitmapFont& font, const Image& page, int32_t x,
                   int32_t y, std::string_view text, bool useKerning) {
    int32_t pen = x;
    for (size_t index = 0; index < text.size(); ++index) {
        const int32_t code = static_cast<unsigned char>(text[index]);
        if (code > UpperBound(font.glyphs)) {
            continue;
        }
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(code)];
        if (glyph.width > 0 && glyph.height > 0 && font.pagesCountReal <= 1) {
            int32_t kerning = 0;
            if (useKerning && index > 0) {
                kerning = FirstKerning(font, static_cast<unsigned char>(text[index - 1]), code);
            }
            const int32_t left = WrappedPosition(int64_t{pen} + glyph.xoffset + kerning);
            const int32_t top = WrappedPosition(int64_t{y} + glyph.yoffset);
            int32_t roundedLeft = 0;
            int32_t roundedTop = 0;
            if (RoundBlitPosition(static_cast<float>(left), &roundedLeft) &&
                RoundBlitPosition(static_cast<float>(top), &roundedTop)) {
                BlitImageRegion(target, roundedLeft, roundedTop, page, glyph.x, glyph.y,
                                glyph.width - 1, glyph.height - 1, ModelChannel(font, glyph));
            }
        }
        pen = WrappedPosition(int64_t{pen} + glyph.xadvance);
    }
}

// Page pixels from a fixed pseudo-random sequence, about one in four of the mask colour (with
// varying alpha, which the mask rule ignores).
void FillPage(Image& page) {
    uint32_t state = 0x9E3779B9u;
    for (uint32_t& pixel : page.pixels) {
        state = state * 1664525u + 1013904223u;
        pixel = (state >> 30) == 0 ? (state & 0xFF000000u) | kMaskRgb : state;
    }
}

struct Placement {
    int32_t x = 0;
    int32_t y = 0;
};

}  // namespace

bool OpenDrawScreen() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return OpenScreen(kDrawScreenWidth, kDrawScreenHeight, 32, 1, 0, 0);
}

std::string CheckDescriptorDraw(std::string_view input) {
    if (!ScreenIsOpen() || ScreenWidth() != kDrawScreenWidth ||
        ScreenHeight() != kDrawScreenHeight) {
        return "the drawing screen is not open";
    }
    if (LargestCharId(input) > kLargestFuzzedId) {
        return {};
    }
    BitmapFont font;
    ReadDescriptorText(font, input);
    font.pageImage = CreateImage(std::clamp(font.scaleW, 1, kDrawLargestPageSide),
                                 std::clamp(font.scaleH, 1, kDrawLargestPageSide));
    if (font.pageImage == nullptr) {
        return "CreateImage failed for a small page";
    }
    FillPage(*font.pageImage);

    std::string everyByte(256, '\0');
    for (size_t code = 0; code < everyByte.size(); ++code) {
        everyByte[code] = static_cast<char>(code);
    }
    // The origin, values the descriptor chose (any 32-bit number), and corners off the screen.
    const Placement placements[] = {{0, 0},
                                    {font.base, font.lineHeight},
                                    {-40, kDrawScreenHeight - 8},
                                    {kDrawScreenWidth - 8, -20}};

    SetColors(0xFFFFFFFFu, kDrawBackground);
    ClearScreen();
    std::vector<uint32_t> model(static_cast<size_t>(kDrawScreenWidth) * kDrawScreenHeight,
                                kDrawBackground);
    const PixelTarget modelTarget{model.data(), kDrawScreenWidth, kDrawScreenHeight};

    std::string failure;
    for (const Placement placement : placements) {
        for (const bool useKerning : {false, true}) {
            DrawText(font, placement.x, placement.y, everyByte, useKerning);
            ModelDrawText(modelTarget, font, *font.pageImage, placement.x, placement.y, everyByte,
                          useKerning);
            if (!std::equal(model.begin(), model.end(), ScreenPixels())) {
                failure = "DrawText at (" + std::to_string(placement.x) + ", " +
                          std::to_string(placement.y) + (useKerning ? ") with" : ") without") +
                          " kerning drew other pixels than the drawing rules give";
                break;
            }
        }
        if (!failure.empty()) {
            break;
        }
    }
    DestroyImage(font.pageImage);
    font.pageImage = nullptr;
    return failure;
}
