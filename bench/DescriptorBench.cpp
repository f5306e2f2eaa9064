// Reading the large descriptor, from memory and from a file, in bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BigFont.h"
#include "Descriptor.h"

namespace {

const std::string& BigText() {
    static const std::string text = MakeBigDescriptor();
    return text;
}

void BM_ReadDescriptorText(benchmark::State& state) {
    const std::string& text = BigText();
    for (auto _ : state) {
        BitmapFont font;
        ReadDescriptorText(font, text);
        benchmark::DoNotOptimize(font.kernings.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDescriptorText)->Unit(benchmark::kMillisecond);

void BM_ReadDescriptorFile(benchmark::State& state) {
    const std::string& text = BigText();
    char path[] = "/tmp/glyphview-bench-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0 ||
        write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot write the descriptor");
        return;
    }
    close(descriptor);
    for (auto _ : state) {
        BitmapFont font;
        if (!ReadDescriptorFile(font, path)) {
            state.SkipWithError("cannot read the descriptor");
            break;
        }
        benchmark::DoNotOptimize(font.kernings.data());
    }
    unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadDescriptorFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
