// Reading the large descriptor, from memory and from a file, in bytes per second; the same font
// in the XML, the binary and the JSON form; and writing it in each form.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BigFont.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"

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

// Reads the bytes from a file of their own, as glyphview does.
void ReadFile(benchmark::State& state, const std::string& text) {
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

void BM_ReadDescriptorFile(benchmark::State& state) {
    ReadFile(state, BigText());
}
BENCHMARK(BM_ReadDescriptorFile)->Unit(benchmark::kMillisecond);

const std::string& BigJson() {
    static const std::string json = MakeBigDescriptorJson();
    return json;
}

// The JSON form from a file, its records arrays in slices on threads.
void BM_ReadDescriptorJsonFile(benchmark::State& state) {
    ReadFile(state, BigJson());
}
BENCHMARK(BM_ReadDescriptorJsonFile)->Unit(benchmark::kMillisecond);

// The same font in the XML and the binary form, read from memory.
void ReadForm(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        BitmapFont font;
        const DescriptorFault fault = ReadDescriptorBytes(font, bytes);
        if (fault.broken()) {
            state.SkipWithError(fault.reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(font.kernings.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadDescriptorXml(benchmark::State& state) {
    static const std::string xml = MakeBigDescriptorXml();
    ReadForm(state, xml);
}
BENCHMARK(BM_ReadDescriptorXml)->Unit(benchmark::kMillisecond);

void BM_ReadDescriptorBinary(benchmark::State& state) {
    static const std::string binary = MakeBigDescriptorBinary();
    ReadForm(state, binary);
}
BENCHMARK(BM_ReadDescriptorBinary)->Unit(benchmark::kMillisecond);

// From memory, in order on one thread.
void BM_ReadDescriptorJson(benchmark::State& state) {
    ReadForm(state, BigJson());
}
BENCHMARK(BM_ReadDescriptorJson)->Unit(benchmark::kMillisecond);

// Writing the big font in each form, in bytes written per second.
void BM_WriteDescriptor(benchmark::State& state, DescriptorForm form) {
    static const BitmapFont font = [] {
        BitmapFont read;
        ReadDescriptorText(read, BigText());
        return read;
    }();
    size_t written = 0;
    for (auto _ : state) {
        const DescriptorWriting writing = WriteDescriptor(font, form);
        if (!writing.written) {
            state.SkipWithError("the form cannot hold the big font");
            break;
        }
        written = writing.bytes.size();
        benchmark::DoNotOptimize(writing.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK_CAPTURE(BM_WriteDescriptor, text, DescriptorForm::kText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteDescriptor, xml, DescriptorForm::kXml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteDescriptor, binary, DescriptorForm::kBinary)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteDescriptor, json, DescriptorForm::kJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
