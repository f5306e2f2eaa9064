// Entry of glyphbake.

#include <string>
#include <vector>

#include "GlyphBake.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int index = 1; index < argc; ++index) {
        args.emplace_back(argv[index]);
    }
    return RunGlyphBake(args);
}
