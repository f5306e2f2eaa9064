// The parts of glyphview --check on the large descriptor: reading it with the places of its
// records beside reading it without (what --dump reads), the text form's lines through the
// line checks, and the kerning checks, on one thread and on every processor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BigFont.h"
#include "check/Checks.h"
#include "check/FontSource.h"
#include "font/Descriptor.h"
#include "check/rules/FontChecks.h"
#include "check/rules/TextTolerance.h"

namespace {

// The big font in a file of its own, as glyphview reads it; removed at the end of the run.
struct BigFile {
    std::string path;

    BigFile() {
        char name[] = "/tmp/glyphview-check-bench-XXXXXX";
        const int descriptor = mkstemp(name);
        const std::string text = MakeBigDescriptor();
        if (descriptor >= 0 &&
            write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
            path = name;
        }
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    ~BigFile() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
};

const std::string& BigPath() {
    static const BigFile file;
    return file.path;
}

// The source of the big font read with the places of its records, its lines read by threads
// threads (0: one per processor).
bool OpenBig(FontSource& source, unsigned threads) {
    source.plan.threads = threads;
    int errorNumber = 0;
    return !BigPath().empty() &&
           OpenFontSource(BigPath(), source, errorNumber) == SourceStatus::kRead;
}

void BM_ReadWithoutPlaces(benchmark::State& state) {
    for (auto _ : state) {
        BitmapFont font;
        if (!ReadDescriptorFile(font, BigPath())) {
            state.SkipWithError("cannot read the descriptor");
            break;
        }
        benchmark::DoNotOptimize(font.kernings.data());
    }
}
BENCHMARK(BM_ReadWithoutPlaces)->Unit(benchmark::kMillisecond);

void BM_ReadWithPlaces(benchmark::State& state) {
    for (auto _ : state) {
        FontSource source;
        if (!OpenBig(source, 0)) {
            state.SkipWithError("cannot read the descriptor");
            break;
        }
        benchmark::DoNotOptimize(source.places.kernings.runs.data());
    }
}
BENCHMARK(BM_ReadWithPlaces)->Unit(benchmark::kMillisecond);

// One group of checks on the font read once; the argument is the number of threads.
template <FontCheck kCheck>
void BM_Check(benchmark::State& state) {
    FontSource source;
    if (!OpenBig(source, static_cast<unsigned>(state.range(0)))) {
        state.SkipWithError("cannot read the descriptor");
        return;
    }
    source.glyphIndex = IndexGlyphs(source);
    const CheckSettings settings;
    for (auto _ : state) {
        Diagnostics diagnostics = MakeDiagnostics(&settings.filter);
        kCheck(source, settings, diagnostics);
        benchmark::DoNotOptimize(diagnostics.shown.data());
    }
}
BENCHMARK_TEMPLATE(BM_Check, CheckTextForm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Check, CheckKerning)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Check, CheckGlyphs)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RepeatedPairs(benchmark::State& state) {
    FontSource source;
    if (!OpenBig(source, 0)) {
        state.SkipWithError("cannot read the descriptor");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            RepeatedPairs(source.font.kernings, static_cast<unsigned>(state.range(0))).data());
    }
}
BENCHMARK(BM_RepeatedPairs)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
