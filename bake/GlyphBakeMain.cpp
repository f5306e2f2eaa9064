// Entry of glyphbake.

#include <csignal>
#include <string>
#include <vector>

#include "bake/GlyphBake.h"

int main(int argc, char** argv) {
    // Past a file-size limit the kernel would kill the process before it could remove its
    // temporary files; ignored, the write fails with EFBIG and the run cleans up and says why.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args;
    for (int index = 1; index < argc; ++index) {
        args.emplace_back(argv[index]);
    }
    return RunGlyphBake(args);
}
