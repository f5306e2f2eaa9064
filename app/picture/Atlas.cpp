// The atlas: the view for checking a packer's output. The pages side by side, each glyph's
// rectangle outlined where it lies, and a rectangle that reaches off its page outlined in red.

#include <cmath>
#include <string>
#include <vector>

#include "app/picture/Guides.h"
#include "app/picture/Picture.h"
#include "render/DrawText.h"
#include "render/Image.h"

namespace {

// The room between two pages, in picture pixels.
constexpr double kPageGap = 10;

// A page of the atlas: its id, its image (null where none loaded) and where it goes.
struct AtlasPage {
    int32_t id = 0;
    const Image* image = nullptr;
    double left = 0;
};

// Every page the font names, in id order: one page line is page 0, whatever its id.
std::vector<AtlasPage> PagesOf(const BitmapFont& font) {
    std::vector<AtlasPage> pages;
    if (font.pagesCountReal <= 1) {
        if (font.pagesCountReal == 1) {
            pages.push_back(AtlasPage{0, font.pageImage, 0});
        }
        return pages;
    }
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        if (font.pageFiles[id].named) {
            const Image* image = id < font.pageImages.size() ? font.pageImages[id] : nullptr;
            pages.push_back(AtlasPage{static_cast<int32_t>(id), image, 0});
        }
    }
    return pages;
}

// The page a glyph's rectangle lies on, or null when the atlas has none of that id.
const AtlasPage* PageOfGlyph(const BitmapFont& font, const std::vector<AtlasPage>& pages,
                             const GlyphInfo& glyph) {
    if (font.pagesCountReal <= 1) {
        return pages.empty() ? nullptr : &pages.front();
    }
    for (const AtlasPage& page : pages) {
        if (page.id == glyph.page) {
            return &page;
        }
    }
    return nullptr;
}

}  // namespace

bool MakeAtlasPicture(const BitmapFont& font, const PictureRequest& request, uint32_t background,
                      Picture& picture, std::string& error) {
    std::vector<AtlasPage> pages = PagesOf(font);
    const double scale = request.scale;
    const double margin = request.margin;
    const double pageWidth = scale * std::max(font.scaleW, 0);
    const double pageHeight = scale * std::max(font.scaleH, 0);
    for (size_t index = 0; index < pages.size(); ++index) {
        pages[index].left = margin + static_cast<double>(index) * (pageWidth + kPageGap);
    }
    double width = request.fixedWidth;
    double height = request.fixedHeight;
    if (request.fixedWidth == 0) {
        const double count = static_cast<double>(pages.size());
        width = std::ceil(count * pageWidth + std::max(count - 1, 0.0) * kPageGap) + 2 * margin;
        height = std::ceil(pages.empty() ? 0 : pageHeight) + 2 * margin;
    }
    if (!MakePictureCanvas(picture, width, height, background, error)) {
        return false;
    }
    if (picture.sizeOnly) {
        return true;
    }
    const PixelTarget target = TargetOf(picture.canvas);
    RegionPlacement style;
    style.scale = scale;
    style.tint = request.color;
    style.overTransparent = picture.withAlpha;
    style.asPicture = true;
    for (const AtlasPage& page : pages) {
        if (page.image != nullptr) {
            RegionPlacement placement = style;
            placement.x = page.left;
            placement.y = margin;
            DrawImageRegion(target, placement, *page.image, 0, 0, page.image->width - 1,
                            page.image->height - 1);
        }
    }
    // Rectangles that lie on their page first, those that reach off it over them.
    for (const bool offPage : {false, true}) {
        for (const GlyphInfo& glyph : font.glyphs) {
            const AtlasPage* page = PageOfGlyph(font, pages, glyph);
            if (page == nullptr || glyph.width < 1 || glyph.height < 1) {
                continue;
            }
            const bool outside = glyph.x < 0 || glyph.y < 0 ||
                                 int64_t{glyph.x} + glyph.width > font.scaleW ||
                                 int64_t{glyph.y} + glyph.height > font.scaleH;
            if (outside != offPage) {
                continue;
            }
            const PixelRect rect =
                PixelsCovered(target, page->left + scale * glyph.x, margin + scale * glyph.y,
                              scale * glyph.width, scale * glyph.height);
            const PixelRect pageArea =
                PixelsCovered(target, page->left, margin, pageWidth, pageHeight);
            PaintOutline(target, rect, pageArea, outside ? kOutsidePageColor : kGlyphGuideColor);
        }
    }
    return true;
}
