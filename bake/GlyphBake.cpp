// The glyphbake run: command line, bake, write.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GlyphBake.h"

namespace {

void WriteText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Flushes standard output; a message that could not be written turns a finished run into a
// failed one, said on standard error.
int FinishStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return 0;
    }
    const int failure = errno != 0 ? errno : EIO;
    WriteText(stderr, std::string("glyphbake: write error: ") + std::strerror(failure) + "\n");
    return 1;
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
        return FinishStandardOutput();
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
        font.pageFiles.clear();
        pagePaths.clear();
        for (int32_t page = 0; page < font.pageCount; ++page) {
            std::string file;
            std::string path;
            DerivePagePath(options.outPath, file, path, error, options.image, page, font.pageCount);
            font.pageFiles.push_back(file);
            pagePaths.push_back(path);
        }
        font.pageFile = font.pageFiles.front();
        pagePath = pagePaths.front();
    }
    std::string descriptor;
    if (!FormatDescriptorAs(font, options.format, descriptor, error)) {
        WriteText(stderr, "glyphbake: " + error + "\n");
        return 1;
    }
    // Each page is painted and encoded only when its turn comes; the pages go into place
    // before the descriptor that names them.
    const auto makeFile = [&](size_t index) -> OutputFile {
        if (index == pagePaths.size()) {
            return {options.outPath, descriptor};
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
    return FinishStandardOutput();
}
