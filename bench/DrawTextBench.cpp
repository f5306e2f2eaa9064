// DrawText of a 40-byte line with kerning on, for fonts of 10, 10,000 and 1,000,000 kerning
// pairs, on SDL's dummy driver. The kerning list is scanned anew for every byte after the first,
// so the time grows with the number of pairs; the pairs here never match, the worst case.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "render/DrawText.h"
#include "render/GraphicsScreen.h"

namespace {

void BM_DrawTextWithKerning(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!ScreenIsOpen() && !OpenScreen(640, 480, 32, 1, 0, 0)) {
        state.SkipWithError("no screen");
        return;
    }
    BitmapFont font;
    font.pageImage = CreateImage(256, 256);
    GrowTable(font.glyphs, 126);
    for (int code = 32; code <= 126; ++code) {
        font.glyphs[static_cast<size_t>(code)] =
            GlyphInfo{code, (code % 16) * 16, (code / 16) * 16, 12, 15, 0, 2, 13, 0, 15};
    }
    const int64_t pairs = state.range(0);
    for (int64_t index = 0; index < pairs; ++index) {
        font.kernings.push_back(KerningPair{static_cast<int32_t>(200 + index % 50),
                                            static_cast<int32_t>(index % 127), -1});
    }
    const std::string text = "The quick brown fox jumps over the lazy ";
    for (auto _ : state) {
        DrawText(font, 10, 10, text, true);
        benchmark::ClobberMemory();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
    DestroyImage(font.pageImage);
}
BENCHMARK(BM_DrawTextWithKerning)->Arg(10)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
