// The glyphbake run: command line, bake, write.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bake/GlyphBake.h"
#include "cli/Messages.h"

namespace {

void WriteText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// One line on standard error, "glyphbake: " first.
void PrintError(const std::string& text) {
    WriteText(stderr, FormatMessage("glyphbake", {}, text));
}

// Refuses, before anything is written, an output that is the font itself by any name.
bool CheckOutputs(const std::vector<std::string>& paths, const OutputRules& rules) {
    OutputFailure failure;
    for (const std::string& path : paths) {
        if (!CheckOutputPath(path, rules, failure)) {
            PrintError(BakeOutputError(failure));
            return false;
        }
    }
    return true;
}

// Refuses a descriptor output that is no file of a folder: a device, a pipe or "-". Its pages
// would be named after it (/dev/null_0.bmp, -_0.bmp), beside a descriptor that no one keeps.
bool CheckDescriptorOutput(const std::string& path) {
    struct stat status {};
    const bool special = path == "-" || (stat(path.c_str(), &status) == 0 &&
                                         !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode));
    if (special) {
        PrintError(MessageText({path}, "is a device, a pipe or \"-\", not a file that pages can "
                                       "be named after; nothing written"));
        return false;
    }
    return true;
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
        WriteText(stderr, FormatUsageError(BakeCommand(), error));
        return 2;
    }
    if (options.help) {
        WriteText(stdout, BakeUsage());
        return FinishStandardOutput();
    }
    BakedFont font;
    font.image = options.image;
    std::string pagePath;
    // glyphbake replaces its own earlier outputs, but never a file it reads.
    std::vector<std::string> inputs = {options.fontPath};
    inputs.insert(inputs.end(), options.fallbackPaths.begin(), options.fallbackPaths.end());
    if (!options.charsFile.empty() && options.charsFile != "-") {
        inputs.push_back(options.charsFile);
    }
    const OutputRules rules = {inputs, true, false};
    if (!DerivePagePath(options.outPath, font.pageFile, pagePath, error, options.image)) {
        PrintError(error);
        return 1;
    }
    if (!CheckDescriptorOutput(options.outPath) || !CheckOutputs({options.outPath}, rules)) {
        return 1;
    }
    if (!LoadCharsFile(options, error)) {
        PrintError(error);
        return 1;
    }
    if (!RenderFont(font, options, error) || !LayOutPage(font, options, error)) {
        PrintError(error);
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
    if (!CheckOutputs(pagePaths, rules)) {
        return 1;
    }
    std::string descriptor;
    if (!FormatDescriptorAs(font, options.format, descriptor, error)) {
        PrintError(error);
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
            const std::vector<uint32_t> pixels =
                font.distanceRange > 0
                    ? PaintDistancePage(font, page)
                    : PaintPage(font, options.foreground, options.backdrop, page);
            bytes = EncodeBmp32(pixels, font.scaleW, font.scaleH);
        } else {
            // A distance field is white, its distance in the alpha: drawn by min(median, alpha).
            const uint32_t colour = font.distanceRange > 0 ? 0xFFFFFFu : options.foreground;
            const std::vector<uint32_t> pixels = PaintAlphaPage(font, colour, page);
            bytes = options.image == BakeImage::kPng ? EncodePng(pixels, font.scaleW, font.scaleH)
                                                     : EncodeTga(pixels, font.scaleW, font.scaleH);
        }
        return bytes.empty() ? OutputFile{} : OutputFile{pagePaths[index], std::move(bytes)};
    };
    if (!WriteFilesInPlace(pagePaths.size() + 1, makeFile, error, rules)) {
        PrintError(error);
        return 1;
    }
    if (!font.missingChars.empty()) {
        WriteText(stderr, FormatMessage("glyphbake", MessagePlace{options.fontPath},
                                        MissingCharsText(font.missingChars)));
    }
    if (font.skippedGlyphs > 0) {
        PrintError(std::to_string(font.skippedGlyphs) +
                   " characters could not be rendered and were left out");
    }
    if (font.kerningSkipped) {
        PrintError("too many characters to look up kerning pairs; none written");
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
