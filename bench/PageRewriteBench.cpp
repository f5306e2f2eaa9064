// Pages written again by glyphview --convert --target, beside the PNG library alone: a 4096 x
// 4096 page keyed by the mask colour (round glyphs of shaded colour, 48 to a row, on the mask
// colour) made straight RGBA and encoded as PNG, against libpng writing the same RGBA pixels
// with the same compression and nothing else. The rewriting is to stay within 1.3 x of it.

#include <benchmark/benchmark.h>
#include <png.h>

#include <string>
#include <vector>

#include "convert/PageRewrite.h"
#include "render/PngWriter.h"

namespace {

constexpr int32_t kSide = 4096;

// The mask-colour page: a disc of shaded colour in each 85 x 85 cell, the rest 0xFF00FF.
Image MaskPage() {
    Image page;
    page.width = kSide;
    page.height = kSide;
    page.rule = DrawRule::kMaskColor;
    page.pixels.assign(static_cast<size_t>(kSide) * kSide, kMaskColor);
    constexpr int32_t kCell = 85;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t dx = x % kCell - kCell / 2;
            const int32_t dy = y % kCell - kCell / 2;
            if (dx * dx + dy * dy < 30 * 30) {
                const auto shade = static_cast<uint32_t>(128 + (dx + dy + 60));
                page.pixels[static_cast<size_t>(y) * kSide + x] =
                    0xFF000000u | shade << 16 | (shade / 2) << 8 | 0x40u;
            }
        }
    }
    return page;
}

const Image& Page() {
    static const Image page = MaskPage();
    return page;
}

// The page as the rewriting makes it, for libpng alone to write.
const Canvas& RgbaPage() {
    static const Canvas canvas = [] {
        Image page = Page();
        MakeAlphaPage(page);
        return Canvas{page.width, page.height, std::move(page.pixels)};
    }();
    return canvas;
}

void BM_RewritePage(benchmark::State& state) {
    const bool bleed = state.range(0) != 0;
    size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image page = Page();
        state.ResumeTiming();
        MakeAlphaPage(page);
        if (bleed) {
            BleedTransparentTexels(page.pixels, page.width, page.height);
        }
        Canvas canvas{page.width, page.height, std::move(page.pixels)};
        std::string error;
        const std::string file = EncodeAlphaPage(canvas, error);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetLabel(bleed ? "with --bleed" : "");
    state.counters["bytes"] = static_cast<double>(size);
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

// libpng writing the RGBA page into memory at glyphview's compression, by its own API alone.
void BM_LibpngAlone(benchmark::State& state) {
    const Canvas& canvas = RgbaPage();
    const PngCompression compression = DefaultPngCompression();
    size_t size = 0;
    for (auto _ : state) {
        std::string file;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            state.SkipWithError("libpng failed");
            return;
        }
        png_set_write_fn(png, &file, AppendBytes, FlushNothing);
        png_set_compression_level(png, compression.level);
        png_set_filter(png, PNG_FILTER_TYPE_BASE,
                       compression.filters == 0 ? PNG_FILTER_NONE : compression.filters);
        png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width),
                     static_cast<png_uint_32>(canvas.height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        png_set_bgr(png);  // 0xAARRGGBB in memory is B, G, R, A.
        for (int32_t row = 0; row < canvas.height; ++row) {
            png_write_row(png, reinterpret_cast<png_const_bytep>(
                                   canvas.pixels.data() + static_cast<size_t>(row) * canvas.width));
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

}  // namespace

BENCHMARK(BM_RewritePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
