// WebP pages as PixiJS ships them, lossless and lossy, decoded by glyphview's page loader (the
// bytes choose libwebp, and the picture lands in a page image of its size) beside libwebp's own
// simple decoder into a buffer of its own as the yardstick. The pages are RGBA glyph pages
// (white, rings of coverage as alpha) of 512x512 and 4096x4096 pixels, written at start into a
// temporary folder with libwebp's encoder and removed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/Image.h"
#include "render/PageDecoders.h"

namespace {

namespace fs = std::filesystem;

// R, G, B, A bytes of a glyph page: 24-pixel cells, each holding an anti-aliased ring whose
// size changes from cell to cell, white with the coverage as alpha.
std::vector<uint8_t> GlyphPagePixels(int32_t side) {
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side * 4, 0);
    constexpr int32_t kCell = 24;
    uint32_t seed = 11;
    for (int32_t cellY = 0; cellY + kCell <= side; cellY += kCell) {
        for (int32_t cellX = 0; cellX + kCell <= side; cellX += kCell) {
            seed = seed * 1664525u + 1013904223u;
            const double outer = 4.0 + (seed >> 8) % 700 / 100.0;
            const double inner = outer * ((seed >> 16) % 60) / 100.0;
            for (int32_t y = 0; y < kCell; ++y) {
                for (int32_t x = 0; x < kCell; ++x) {
                    const double distance = std::hypot(x - 11.5, y - 11.5);
                    const double cover = std::clamp(outer - distance, 0.0, 1.0) *
                                         std::clamp(distance - inner, 0.0, 1.0);
                    uint8_t* pixel =
                        bytes.data() + (static_cast<size_t>(cellY + y) * side + cellX + x) * 4;
                    pixel[0] = pixel[1] = pixel[2] = 255;
                    pixel[3] = static_cast<uint8_t>(std::lround(cover * 255));
                }
            }
        }
    }
    return bytes;
}

bool WriteWebp(const std::string& path, int32_t side, bool lossless) {
    const std::vector<uint8_t> rgba = GlyphPagePixels(side);
    uint8_t* output = nullptr;
    const size_t size = lossless
                            ? WebPEncodeLosslessRGBA(rgba.data(), side, side, side * 4, &output)
                            : WebPEncodeRGBA(rgba.data(), side, side, side * 4, 90, &output);
    bool written = false;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        written = size > 0 && std::fwrite(output, 1, size, file) == size;
        written = std::fclose(file) == 0 && written;
    }
    WebPFree(output);
    return written;
}

struct BenchFiles {
    fs::path directory;
    // By side (0: 512, 1: 4096) and kind (0: lossless, 1: lossy).
    std::string paths[2][2];

    ~BenchFiles() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
};

const BenchFiles& Files() {
    static const BenchFiles files = [] {
        BenchFiles made;
        made.directory =
            fs::temp_directory_path() / ("glyphview-webp-bench-" + std::to_string(getpid()));
        fs::create_directories(made.directory);
        for (int side = 0; side < 2; ++side) {
            for (int kind = 0; kind < 2; ++kind) {
                const int32_t pixels = side == 0 ? 512 : 4096;
                made.paths[side][kind] =
                    (made.directory /
                     (std::to_string(pixels) + (kind == 0 ? "-lossless.webp" : "-lossy.webp")))
                        .string();
                WriteWebp(made.paths[side][kind], pixels, kind == 0);
            }
        }
        return made;
    }();
    return files;
}

// Argument 0: 512 or 4096; argument 1: 0 lossless, 1 lossy.
const std::string& PathFor(const benchmark::State& state) {
    return Files().paths[state.range(0) == 512 ? 0 : 1][state.range(1) != 0 ? 1 : 0];
}

void Count(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    state.SetLabel(state.range(1) != 0 ? "lossy" : "lossless");
}

void BM_GlyphviewWebpPageLoader(benchmark::State& state) {
    const std::string& path = PathFor(state);
    const auto side = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<Image> page = MakeImage(side, side);
        const DecodeResult result = LoadPageFile(path, page.get());
        if (result.status != DecodeStatus::kComplete) {
            state.SkipWithError(result.reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(page->pixels.data());
    }
    Count(state);
}

// libwebp's simple decoder on the file's bytes, read whole first, as the yardstick.
void BM_LibwebpSimpleDecode(benchmark::State& state) {
    const std::string& path = PathFor(state);
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            uint8_t block[65536];
            size_t got = 0;
            while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
                bytes.insert(bytes.end(), block, block + got);
            }
            std::fclose(file);
        }
        int width = 0;
        int height = 0;
        uint8_t* pixels = WebPDecodeBGRA(bytes.data(), bytes.size(), &width, &height);
        if (pixels == nullptr) {
            state.SkipWithError("libwebp could not decode the file");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
    Count(state);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({512, 0})->Args({512, 1})->Args({4096, 0})->Args({4096, 1});
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_GlyphviewWebpPageLoader)->Apply(Sizes);
BENCHMARK(BM_LibwebpSimpleDecode)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
