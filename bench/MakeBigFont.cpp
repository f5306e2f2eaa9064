// Writes the large benchmark descriptor to the path given.
#include <cstdio>

#include "BigFont.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_big_font OUT.fnt\n", stderr);
        return 2;
    }
    const std::string text = MakeBigDescriptor();
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "make_big_font: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
