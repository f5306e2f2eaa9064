// One libFuzzer target: GLYPHVIEW_FUZZ_CHECK names the check from FuzzChecks.h that every input
// goes through. A broken property aborts, so libFuzzer keeps the input as a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static_cast<void>(argc);
    static_cast<void>(argv);
#if defined(GLYPHVIEW_FUZZ_SCREEN)
    if (!OpenDrawScreen()) {
        std::fprintf(stderr, "cannot open a screen on SDL's dummy video driver\n");
        std::exit(1);
    }
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure =
        GLYPHVIEW_FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "broken property: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
