// Prints a few lines about each BMFont descriptor named on the command line, in whichever form
// it is written, read through the glyphview library.

#include <glyphview/Descriptor.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    int status = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string path = argv[index];
        BitmapFont font;
        DescriptorFault fault;
        if (!ReadDescriptorFile(font, path, fault)) {
            std::fprintf(stderr, "font_summary: cannot read %s: %s\n", path.c_str(),
                         std::strerror(fault.systemError));
            status = 1;
            continue;
        }
        if (fault.broken()) {
            // What was read before the fault is kept, and summed up all the same.
            std::fprintf(stderr, "font_summary: %s\n",
                         DescribeDescriptorFault(path, fault).c_str());
            status = 1;
        }
        const char* form = fault.form == DescriptorForm::kXml      ? "XML"
                           : fault.form == DescriptorForm::kBinary ? "binary"
                           : fault.form == DescriptorForm::kJson   ? "JSON"
                                                                   : "text";
        int glyphs = 0;
        for (const GlyphInfo& glyph : font.glyphs) {
            glyphs += glyph.width > 0 && glyph.height > 0;
        }
        std::printf("%s: %s form, face %s, size %d, line height %d\n", path.c_str(), form,
                    font.face.c_str(), font.size, font.lineHeight);
        std::printf("  %d char lines (%d drawable glyphs), %d kerning pairs, %d pages of %dx%d\n",
                    font.charsCountReal, glyphs, font.kerningsCountReal, font.pagesCountReal,
                    font.scaleW, font.scaleH);
    }
    return status;
}
