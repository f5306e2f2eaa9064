// The descriptor of a bake, in the form asked for: the baked font as the record glyphview reads,
// written through the font library's writers, so that every form reads back the same.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/DescriptorWriter.h"
#include "bake/GlyphBake.h"

namespace {

DescriptorForm FormOf(BakeFormat format) {
    switch (format) {
        case BakeFormat::kXml:
            return DescriptorForm::kXml;
        case BakeFormat::kBinary:
            return DescriptorForm::kBinary;
        case BakeFormat::kJson:
            return DescriptorForm::kJson;
        case BakeFormat::kText:
            break;
    }
    return DescriptorForm::kText;
}

}  // namespace

BitmapFont DescriptorRecordOf(const BakedFont& baked) {
    BitmapFont font;
    font.face = "\"" + baked.face + "\"";
    font.size = baked.size;
    font.bold = baked.bold;
    font.italic = baked.italic;
    font.charset = "\"\"";
    font.unicode = 1;
    font.stretchH = 100;
    font.smooth = 1;
    font.aa = 1;
    const std::string padding = std::to_string(baked.padding);
    const std::string spacing = std::to_string(baked.spacing);
    font.padding = padding + "," + padding + "," + padding + "," + padding;
    font.spacing = spacing + "," + spacing;
    font.outline = baked.outline;
    if (baked.distanceRange > 0) {
        font.fieldType = "sdf";
        font.distanceRange = baked.distanceRange;
    }

    const std::vector<std::string> pageFiles = PageFileNames(baked);
    const PageChannels channels = ChannelsOf(baked);
    font.lineHeight = baked.lineHeight;
    font.base = baked.base;
    font.scaleW = baked.scaleW;
    font.scaleH = baked.scaleH;
    font.pages = static_cast<int32_t>(pageFiles.size());
    font.packed = 0;
    font.alphaChnl = channels.alpha;
    font.redChnl = channels.red;
    font.greenChnl = channels.green;
    font.blueChnl = channels.blue;
    // The pages in id order, the last read last, as a reader of them leaves the record.
    for (const std::string& file : pageFiles) {
        font.pageFiles.push_back(PageFile{true, file});
    }
    font.pagesCountReal = static_cast<int32_t>(pageFiles.size());
    font.pageId = font.pagesCountReal - 1;
    font.pageFile = pageFiles.back();

    // The glyphs in the table by their ids, each baked once; every one holds chnl 15, so none
    // is an empty entry.
    int32_t largestId = -1;
    for (const BakedGlyph& glyph : baked.glyphs) {
        largestId = std::max(largestId, glyph.id);
    }
    font.glyphs.resize(static_cast<size_t>(largestId + 1));
    for (const BakedGlyph& glyph : baked.glyphs) {
        font.glyphs[static_cast<size_t>(glyph.id)] =
            GlyphInfo{glyph.id,      glyph.x,       glyph.y,        glyph.width, glyph.height,
                      glyph.xoffset, glyph.yoffset, glyph.xadvance, glyph.page,  15};
    }
    font.charsCount = font.charsCountReal = static_cast<int32_t>(baked.glyphs.size());
    for (const BakedKerning& pair : baked.kernings) {
        font.kernings.push_back(KerningPair{pair.first, pair.second, pair.amount});
    }
    font.kerningsCount = font.kerningsCountReal = static_cast<int32_t>(baked.kernings.size());
    return font;
}

bool FormatDescriptorAs(const BakedFont& font, BakeFormat format, std::string& bytes,
                        std::string& error) {
    const DescriptorForm form = FormOf(format);
    DescriptorWriting writing = WriteDescriptor(DescriptorRecordOf(font), form);
    if (!writing.written) {
        error = std::string("the font cannot be written in the ") + DescriptorFormName(form) +
                " form: " + DescribeDescriptorProblem(writing.problems.front(), WriteMode::kStrict);
        if (writing.problemCount > 1) {
            error += " (and " + std::to_string(writing.problemCount - 1) + " more)";
        }
        return false;
    }
    bytes = std::move(writing.bytes);
    return true;
}
