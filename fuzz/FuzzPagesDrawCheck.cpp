// Drawing from pages of every rule, one page or several, packed or not: the screen after
// DrawText against a model that chooses the page, clamps the region, keeps to what the picture
// covers and blends pixel by pixel with a true division, apart from the blitter's vector code.

#include <algorithm>
#include <cstdint>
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

// Both multipliers are odd and each xor with a shifted copy can be undone, so different inputs
// never give the same result. Zero stays zero, which is why callers add 1 to an id or a seed
// before mixing it.
uint32_t Mix(uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

// A page of pseudo-random pixels (mask-colour ones among them), drawn by a rule and covered up
// to a pseudo-random column in each row, all chosen by the seed.
void FillPage(Image& page, uint32_t seed) {
    // The cast relies on the rules having the values 0 to 2.
    page.rule = static_cast<DrawRule>(Mix(seed) % 3);
    for (size_t index = 0; index < page.pixels.size(); ++index) {
        // The product is taken before the xor, so neighbouring indices differ in many bits before
        // Mix sees them.
        const uint32_t value = Mix(seed ^ static_cast<uint32_t>(index) * 0x9E3779B9u);
        // Three clear top bits, one value in eight, turn the pixel into the mask colour. Its alpha
        // byte is kept and is then below 0x20, so rules that use alpha still meet a coverage
        // there.
        page.pixels[index] = (value >> 29) == 0 ? (value & 0xFF000000u) | kMaskRgb : value;
    }
    if (Mix(seed + 1) % 5 == 0) {
        page.coveredColumns.clear();  // Every pixel counts, as for an image filled by hand.
        return;
    }
    // One entry a row is required: ModelBlit draws nothing from a page whose list has another
    // length.
    page.coveredColumns.assign(static_cast<size_t>(page.height), 0);
    for (int32_t row = 0; row < page.height; ++row) {
        const uint32_t value = Mix(seed + 2 + static_cast<uint32_t>(row));
        // The remainder may pass the width by up to 3 and is cut back, so full rows come up more
        // often. With width 8 it runs from 0 to 11, and 8 to 11 all mean the full row; 0 means
        // nothing in the row is covered.
        page.coveredColumns[static_cast<size_t>(row)] =
            std::min<int32_t>(page.width, static_cast<int32_t>(value % (page.width + 4)));
    }
}

// Adding 127 before dividing by 255 rounds to nearest, and an odd divisor leaves no ties. Source
// 200 over 100 at coverage 64 is (12800 + 19100 + 127) / 255 = 125. The division binds tighter
// than the shift, and the top byte is always 0xFF.
uint32_t ModelBlend(uint32_t color, uint32_t coverage, uint32_t screen) {
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (color >> shift) & 0xFFu;
        const uint32_t d = (screen >> shift) & 0xFFu;
        result |= (s * coverage + d * (255 - coverage) + 127) / 255 << shift;
    }
    return result;
}

// The first matching pair in the list wins, so later duplicates have no effect; without a pair the
// kerning is 0.
int32_t FirstKerning(const BitmapFont& font, int32_t first, int32_t second) {
    for (const KerningPair& pair : font.kernings) {
        if (pair.first == first && pair.second == second) {
            return pair.amount;
        }
    }
    return 0;
}

// One glyph region drawn pixel by pixel.
void ModelBlit(std::vector<uint32_t>& screen, const BitmapFont& font, const Image& page,
               const GlyphInfo& glyph, int32_t x, int32_t y) {
    if (!page.coveredColumns.empty() &&
        page.coveredColumns.size() != static_cast<size_t>(page.height)) {
        return;
    }
    // Both corners are clamped on their own, so the region never becomes empty: on a page 16 wide,
    // a glyph at x 20 and 5 wide still draws column 15. The sums are 64-bit because a descriptor's
    // x and width together may pass the 32-bit range.
    const int64_t left = std::clamp<int64_t>(glyph.x, 0, page.width - 1);
    const int64_t right =
        std::clamp<int64_t>(int64_t{glyph.x} + glyph.width - 1, 0, page.width - 1);
    const int64_t top = std::clamp<int64_t>(glyph.y, 0, page.height - 1);
    const int64_t bottom =
        std::clamp<int64_t>(int64_t{glyph.y} + glyph.height - 1, 0, page.height - 1);
    // Only a packed font with chnl exactly 1, 2, 4 or 8 reads a single byte as coverage. Another
    // value, such as 15, leaves -1 and the page's own rule applies.
    int shift = -1;
    if (font.packed == 1) {
        shift = glyph.chnl == 1   ? 0
                : glyph.chnl == 2 ? 8
                : glyph.chnl == 4 ? 16
                : glyph.chnl == 8 ? 24
                                  : -1;
    }
    for (int64_t row = top; row <= bottom; ++row) {
        for (int64_t column = left; column <= right; ++column) {
            // Positions count from the clamped corner, not from glyph.x: a glyph at x -3 and 5
            // wide has columns 0 and 1 left, and they land at x and x + 1.
            const int64_t screenX = x + (column - left);
            const int64_t screenY = y + (row - top);
            const bool covered = page.coveredColumns.empty() ||
                                 column < page.coveredColumns[static_cast<size_t>(row)];
            if (!covered || screenX < 0 || screenX >= kDrawScreenWidth || screenY < 0 ||
                screenY >= kDrawScreenHeight) {
                continue;
            }
            const uint32_t pixel = page.pixels[static_cast<size_t>(row * page.width + column)];
            uint32_t& shown = screen[static_cast<size_t>(screenY * kDrawScreenWidth + screenX)];
            if (shift >= 0) {
                // A packed channel is drawn in white whatever rule the page has, so this case must
                // come first.
                shown = ModelBlend(0xFFFFFF, (pixel >> shift) & 0xFF, shown);
            } else if (page.rule == DrawRule::kAlphaBlend) {
                shown = ModelBlend(pixel, pixel >> 24, shown);
            } else if (page.rule == DrawRule::kGreyCoverage) {
                shown = ModelBlend(0xFFFFFF, pixel & 0xFF, shown);
            } else if ((pixel & 0xFFFFFFu) != kMaskRgb) {
                // A copied pixel gets a zero top byte, a blended one 0xFF. CheckPagesDraw compares
                // whole 32-bit values, so the difference counts.
                shown = pixel & 0xFFFFFFu;
            }
        }
    }
}

// The drawing rules: a glyph from the one page of a font of at most one page line, otherwise
// from the page its page names; placed at the pen plus offsets and kerning.
void ModelDrawText(std::vector<uint32_t>& screen, const BitmapFont& font, int32_t x, int32_t y,
                   std::string_view text, bool useKerning) {
    int32_t pen = x;
    for (size_t index = 0; index < text.size(); ++index) {
        const int32_t code = static_cast<unsigned char>(text[index]);
        // A byte beyond the glyph table moves no pen, yet the next byte still looks up kerning
        // against it through text[index - 1].
        if (code > UpperBound(font.glyphs)) {
            continue;
        }
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(code)];
        const Image* page = nullptr;
        // With at most one page the glyph's page number is ignored. With several, a number out of
        // range or an empty slot draws nothing, but the pen still advances.
        if (font.pagesCountReal <= 1) {
            page = font.pageImage;
        } else if (glyph.page >= 0 && static_cast<size_t>(glyph.page) < font.pageImages.size()) {
            page = font.pageImages[static_cast<size_t>(glyph.page)];
        }
        if (page != nullptr && glyph.width > 0 && glyph.height > 0) {
            int32_t kerning = 0;
            if (useKerning && index > 0) {
                kerning = FirstKerning(font, static_cast<unsigned char>(text[index - 1]), code);
            }
            int32_t left = 0;
            int32_t top = 0;
            // The sum is made in 64 bits, wrapped, then passed through float, which is exact only
            // up to 2^24: 16777217 becomes 16777216. The steps must stay in this order for far
            // positions to agree. Kerning moves this glyph alone and is not added to the pen.
            if (RoundBlitPosition(
                    static_cast<float>(WrappedPosition(int64_t{pen} + glyph.xoffset + kerning)),
                    &left) &&
                RoundBlitPosition(static_cast<float>(WrappedPosition(int64_t{y} + glyph.yoffset)),
                                  &top)) {
                ModelBlit(screen, font, *page, glyph, left, top);
            }
        }
        pen = WrappedPosition(int64_t{pen} + glyph.xadvance);
    }
}

}  // namespace

std::string CheckPagesDraw(std::string_view input) {
    // The model is indexed with these constants and compared with the screen's own pixels, so
    // another size would pair up the wrong pixels.
    if (!ScreenIsOpen() || ScreenWidth() != kDrawScreenWidth ||
        ScreenHeight() != kDrawScreenHeight) {
        return "the drawing screen is not open";
    }
    if (LargestCharId(input) > kLargestFuzzedId) {
        return {};
    }
    BitmapFont font;
    ReadDescriptorText(font, input);
    // Zero and negative sizes become 1, which keeps the upper limit of ModelBlit's clamps from
    // falling below 0.
    const int32_t width = std::clamp(font.scaleW, 1, kDrawLargestPageSide);
    const int32_t height = std::clamp(font.scaleH, 1, kDrawLargestPageSide);
    // The unclamped sizes are used, so fonts clamped to the same page can still get different
    // pixels. The inner Mix keeps equal width and height from cancelling to 0.
    const uint32_t seed =
        Mix(static_cast<uint32_t>(font.scaleW) ^ Mix(static_cast<uint32_t>(font.scaleH)));
    std::string failure;
    if (font.pagesCountReal <= 1) {
        font.pageImage = CreateImage(width, height);
        if (font.pageImage == nullptr) {
            return "CreateImage failed for a small page";
        }
        FillPage(*font.pageImage, seed);
    } else {
        font.pageImages.assign(font.pageFiles.size(), nullptr);
        for (size_t id = 0; id < font.pageFiles.size(); ++id) {
            if (!font.pageFiles[id].named) {
                continue;
            }
            font.pageImages[id] = CreateImage(width, height);
            if (font.pageImages[id] == nullptr) {
                // Leaving the loop rather than returning lets the pages already made reach
                // DestroyImage below; the drawing loops see the failure and do nothing.
                failure = "CreateImage failed for a small page";
                break;
            }
            FillPage(*font.pageImages[id], seed ^ Mix(static_cast<uint32_t>(id) + 1));
        }
    }

    // Bytes run from 0 to 255 in order, so the only kerning pairs looked up are those of a code
    // and the one after it.
    std::string everyByte(256, '\0');
    for (size_t code = 0; code < everyByte.size(); ++code) {
        everyByte[code] = static_cast<char>(code);
    }
    const int32_t placements[][2] = {
        {0, 0}, {font.base, font.lineHeight}, {-40, kDrawScreenHeight - 8}};
    SetColors(0xFFFFFFFFu, kDrawBackground);
    ClearScreen();
    // Neither the screen nor the model is cleared between the six drawings, so later ones blend
    // over what earlier ones left.
    std::vector<uint32_t> model(static_cast<size_t>(kDrawScreenWidth) * kDrawScreenHeight,
                                kDrawBackground);
    for (const auto& placement : placements) {
        for (const bool useKerning : {false, true}) {
            if (!failure.empty()) {
                break;
            }
            DrawText(font, placement[0], placement[1], everyByte, useKerning);
            ModelDrawText(model, font, placement[0], placement[1], everyByte, useKerning);
            const uint32_t* shown = ScreenPixels();
            for (size_t index = 0; index < model.size(); ++index) {
                if (shown[index] != model[index]) {
                    failure = "DrawText at (" + std::to_string(placement[0]) + ", " +
                              std::to_string(placement[1]) + ") drew pixel (" +
                              std::to_string(index % kDrawScreenWidth) + ", " +
                              std::to_string(index / kDrawScreenWidth) +
                              ") other than the rules give";
                    break;
                }
            }
        }
    }
    DestroyImage(font.pageImage);
    for (Image* page : font.pageImages) {
        DestroyImage(page);
    }
    return failure;
}
