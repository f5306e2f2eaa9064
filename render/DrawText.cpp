#include "render/DrawText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "render/DrawRules.h"
#include "render/GraphicsScreen.h"

namespace {

// The amount of the first pair for (first, second) in list order; 0 when there is none. The
// list keeps no index: the scan is linear, and a later pair for the same codes never counts.
// The scan runs over every pair for every byte drawn, so first and second are compared as one
// 64-bit word, one comparison and one branch a pair.
int32_t KerningAmount(const BitmapFont& font, int32_t first, int32_t second) {
    static_assert(offsetof(KerningPair, first) == 0 && offsetof(KerningPair, second) == 4);
    const KerningPair wanted{first, second, 0};
    uint64_t wantedCodes = 0;
    std::memcpy(&wantedCodes, &wanted, sizeof wantedCodes);
    for (const KerningPair& pair : font.kernings) {
        uint64_t codes = 0;
        std::memcpy(&codes, &pair, sizeof codes);
        if (codes == wantedCodes) {
            return pair.amount;
        }
    }
    return 0;
}

}  // namespace

Image* GlyphPage(const BitmapFont& font, const GlyphInfo& glyph) {
    if (font.pagesCountReal <= 1) {
        return font.pageImage;
    }
    if (glyph.page < 0 || static_cast<size_t>(glyph.page) >= font.pageImages.size()) {
        return nullptr;
    }
    return font.pageImages[static_cast<size_t>(glyph.page)];
}

namespace {

// Lays the text out and hands each glyph with a size to blit, with the position it is drawn at,
// its page (null where it has none) and its channel. The pen wraps in 32 bits, as the
// descriptor's values can make it.
template <typename Blit>
void LayOutText(const BitmapFont& font, int32_t x, int32_t y, std::string_view text,
                bool useKerning, Blit&& blit) {
    const int32_t upperBound = UpperBound(font.glyphs);
    int32_t pen = x;
    for (size_t index = 0; index < text.size(); ++index) {
        const int32_t code = static_cast<unsigned char>(text[index]);
        if (code > upperBound) {
            continue;  // No glyph to read: nothing drawn, and the pen stays.
        }
        const GlyphInfo& glyph = font.glyphs[static_cast<size_t>(code)];
        if (glyph.width >= 1 && glyph.height >= 1) {
            const int32_t kerning =
                useKerning && index > 0
                    ? KerningAmount(font, static_cast<unsigned char>(text[index - 1]), code)
                    : 0;
            const int32_t left = WrapAdd(WrapAdd(pen, glyph.xoffset), kerning);
            const int32_t top = WrapAdd(y, glyph.yoffset);
            blit(left, top, GlyphPage(font, glyph), glyph, GlyphChannel(font.packed, glyph.chnl));
        }
        pen = WrapAdd(pen, glyph.xadvance);
    }
}

}  // namespace

void DrawText(const BitmapFont& font, int32_t x, int32_t y, std::string_view text,
              bool useKerning) {
    // Through the screen's own blit, which also paces how often the window shows the picture.
    LayOutText(
        font, x, y, text, useKerning,
        [](int32_t left, int32_t top, Image* page, const GlyphInfo& glyph, BlitChannel channel) {
            // In floats, as the screen's blit takes a position.
            BlitRegion(static_cast<float>(left), static_cast<float>(top), page, glyph.x, glyph.y,
                       glyph.width - 1, glyph.height - 1, channel);
        });
}

void DrawTextOn(PixelTarget target, const BitmapFont& font, int32_t x, int32_t y,
                std::string_view text, bool useKerning) {
    LayOutText(font, x, y, text, useKerning,
               [target](int32_t left, int32_t top, const Image* page, const GlyphInfo& glyph,
                        BlitChannel channel) {
                   BlitImageAt(target, static_cast<float>(left), static_cast<float>(top), page,
                               glyph.x, glyph.y, glyph.width - 1, glyph.height - 1, channel);
               });
}

void ForEachDrawnGlyph(const BitmapFont& font, int32_t x, int32_t y, std::string_view text,
                       bool useKerning,
                       const std::function<void(const GlyphInfo&, int32_t, int32_t)>& place) {
    LayOutText(font, x, y, text, useKerning,
               [&place](int32_t left, int32_t top, const Image*, const GlyphInfo& glyph,
                        BlitChannel) { place(glyph, left, top); });
}

void DrawGlyphAt(PixelTarget target, const BitmapFont& font, const GlyphInfo& glyph,
                 const RegionPlacement& placement) {
    const Image* page = GlyphPage(font, glyph);
    if (page != nullptr) {
        DrawImageRegion(target, placement, *page, glyph.x, glyph.y, glyph.width - 1,
                        glyph.height - 1, GlyphChannel(font.packed, glyph.chnl));
    }
}
