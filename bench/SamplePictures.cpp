/*
 * Reads the sample font once per process and makes pictures and text from it; a font or picture
 * that fails ends the run with exit code 1.
 */
#include "SamplePictures.h"

#include <cstdio>
#include <cstdlib>

#include "font/Descriptor.h"
#include "render/PageImage.h"
#include "app/picture/Picture.h"

std::string SamplePath() {
    return std::string(GLYPHVIEW_SOURCE_DIR) + "/sample/bmfont_vegur.fnt";
}

const BitmapFont& SampleFont() {
    static const BitmapFont font = [] {
        BitmapFont loaded;
        // The pages are loaded only once the descriptor has been read, as || stops at the first
        // failure.
        if (!ReadDescriptorFile(loaded, SamplePath()) || !LoadFontPages(loaded, SamplePath())) {
            std::fprintf(stderr, "cannot read the sample font %s\n", SamplePath().c_str());
            std::exit(1);
        }
        return loaded;
    }();
    return font;
}

std::string SampleText(int glyphCount) {
    const std::string line =
        "The quick brown fox jumps over the lazy dog. AVAST Wavy Type 0123456789 (Kerning: To Ty) "
        "and so on\n";
    std::string text;
    while (static_cast<int>(text.size()) < glyphCount) {
        text += line;
    }
    // Cuts the last line short: for 250, three 99-byte lines make 297 bytes, cut to 250. The count
    // must not be negative.
    text.resize(static_cast<size_t>(glyphCount));
    return text;
}

Canvas SamplePicture(const PictureRequest& request, uint32_t background) {
    Picture picture;
    std::string error;
    if (!MakePicture(SampleFont(), SamplePath(), request, background, picture, error)) {
        std::fprintf(stderr, "cannot make the picture: %s\n", error.c_str());
        std::exit(1);
    }
    // A member is not moved implicitly on return, unlike a whole local.
    return std::move(picture.canvas);
}
