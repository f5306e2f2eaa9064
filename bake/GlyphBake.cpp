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
    std::string pagePath;
    if (!DerivePagePath(options.outPath, font.pageFile, pagePath, error) ||
        !RenderFont(font, options, error) || !LayOutPage(font, options, error)) {
        WriteText(stderr, "glyphbake: " + error + "\n");
        return 1;
    }
    std::string descriptor;
    if (!FormatDescriptorAs(font, options.format, descriptor, error)) {
        WriteText(stderr, "glyphbake: " + error + "\n");
        return 1;
    }
    const std::vector<uint32_t> pixels = PaintPage(font, options.foreground, options.backdrop);
    // The page goes into place before the descriptor that names it.
    const std::vector<OutputFile> files = {
        {pagePath, EncodeBmp32(pixels, font.scaleW, font.scaleH)},
        {options.outPath, descriptor},
    };
    if (!WriteFilesInPlace(files, error)) {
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
    WriteText(stdout, "glyphbake: wrote " + options.outPath + " (" +
                          std::to_string(font.glyphs.size()) + " glyphs, " +
                          std::to_string(font.kernings.size()) + " kerning pairs) and " + pagePath +
                          " (" + std::to_string(font.scaleW) + "x" + std::to_string(font.scaleH) +
                          ")\n");
    return FinishStandardOutput();
}
