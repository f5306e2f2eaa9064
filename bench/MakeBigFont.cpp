// Writes the large benchmark descriptor to the path given, in the text form or, when asked,
// the same font in the XML, the binary or the JSON form.
#include <cstdio>
#include <string_view>

#include "BigFont.h"

int main(int argc, char** argv) {
    const std::string_view form = argc == 3 ? argv[2] : "text";
    if ((argc != 2 && argc != 3) ||
        (form != "text" && form != "xml" && form != "binary" && form != "json")) {
        std::fputs("Usage: make_big_font OUT.fnt [text|xml|binary|json]\n", stderr);
        return 2;
    }
    const std::string text = form == "xml"      ? MakeBigDescriptorXml()
                             : form == "binary" ? MakeBigDescriptorBinary()
                             : form == "json"   ? MakeBigDescriptorJson()
                                                : MakeBigDescriptor();
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "make_big_font: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
