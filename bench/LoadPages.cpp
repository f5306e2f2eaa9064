// The demo's reading and decoding alone: reads the descriptor named on the command line and
// decodes its pages as the demo does, without a window, then ends. demo-pages-time.sh times it
// as a whole process beside the demo, as the least a font whose pages take longer than the
// window's start can cost. Exit status 0 when a page was made.

#include <cstdio>
#include <memory>
#include <string>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "render/PageImage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: load_pages FONT.fnt\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    BitmapFont font;
    if (!ReadDescriptorFile(font, path)) {
        return 1;
    }
    const DecodedPages decoded = DecodePageImages(font, path);
    bool anyPage = decoded.page != nullptr;
    for (const std::unique_ptr<Image>& page : decoded.pages) {
        anyPage = anyPage || page != nullptr;
    }
    return anyPage ? 0 : 1;
}
