// The glyphbake run: command line, bake, write.

#include <cstdio>
#include <string>
#include <vector>

#include "GlyphBake.h"

namespace {

void WriteText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int RunGlyphBake(const std::vector<std::string>& args) {
    BakeOptions options;
    std::string error;
    if (!ParseBakeArguments(options, args, error)) {
        WriteText(stderr, "glyphbake: " + error + "\nTry \"glyphbake --help\".\n");
        return 2;
    }
    if (options.help) {
        WriteText(stdout, BakeUsage());
        return 0;
    }
    BakedFont font;
    font.image = options.image;
    std::string pagePath;
    if (!DerivePagePath(options.outPath, font.pageFile, pagePath, error, options.image) ||
        !RenderFont(font, options, error) || !LayOutPage(font, options, error)) {
        WriteText(stderr, "glyphbake: " + error + "\n");
        return 1;
    }
    std::vector<std::string> pagePaths = {pagePath};
    if (font.pageCount > 1) {
        font.pageFiles = {font.pageFile};
        for (int32_t page = 1; page < font.pageCount; ++page) {
            std::string file;
            std::string path;
            DerivePagePath(options.outPath, file, path, error, options.image, page);
            font.pageFiles.push_back(file);
            pagePaths.push_back(path);
        }
    }
    // Each page is painted and encoded only when its turn comes; the pages go into place
    // before the descriptor that names them.
    const auto makeFile = [&](size_t index) -> OutputFile {
        if (index == pagePaths.size()) {
            return {options.outPath, FormatDescriptor(font)};
        }
        const auto page = static_cast<int32_t>(index);
        std::string bytes;
        if (options.image == BakeImage::kBmp) {
            bytes = EncodeBmp32(PaintPage(font, options.foreground, options.backdrop, page),
                                font.scaleW, font.scaleH);
        } else {
            const std::vector<uint32_t> pixels = PaintAlphaPage(font, options.foreground, page);
            bytes = options.image == BakeImage::kPng ? EncodePng(pixels, font.scaleW, font.scaleH)
                                                     : EncodeTga(pixels, font.scaleW, font.scaleH);
        }
        return bytes.empty() ? OutputFile{} : OutputFile{pagePaths[index], std::move(bytes)};
    };
    if (!WriteFilesInPlace(pagePaths.size() + 1, makeFile, error)) {
        WriteText(stderr, "glyphbake: " + error + "\n");
        return 1;
    }
    if (font.skippedGlyphs > 0) {
        WriteText(stderr, "glyphbake: " + std::to_string(font.skippedGlyphs) +
                              " characters could not be rendered and were left out\n");
    }
    if (font.kerningSkipped) {
        WriteText(stderr,
                  "glyphbake: too many characters to look up kerning pairs; none written\n");
    }
    const std::string pages = font.pageCount == 1 ? pagePath
                                                  : std::to_string(font.pageCount) + " pages " +
                                                        pagePath + " to " + pagePaths.back();
    WriteText(stdout, "glyphbake: wrote " + options.outPath + " (" +
                          std::to_string(font.glyphs.size()) + " glyphs, " +
                          std::to_string(font.kernings.size()) + " kerning pairs) and " + pages +
                          " (" + std::to_string(font.scaleW) + "x" + std::to_string(font.scaleH) +
                          (font.pageCount == 1 ? "" : " each") + ")\n");
    return 0;
}
