// What --render costs beyond its PNG library: 100,000 glyphs of the sample at scale 1, the whole
// way from reading the font to the finished file in memory, against libpng encoding the finished
// picture alone with the same settings; and distance-field drawing of 10,000 MSDF glyphs at
// scale 4 against the same glyphs drawn as bitmaps at scale 4.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/Descriptor.h"
#include "render/DistanceField.h"
#include "render/DrawRules.h"
#include "render/Image.h"
#include "render/PageImage.h"
#include "app/picture/Picture.h"
#include "render/PngWriter.h"
#include "SamplePictures.h"

namespace {

constexpr int kTextGlyphs = 100000;

PictureRequest HundredThousandGlyphs() {
    PictureRequest request;
    request.content = PictureContent::kText;
    request.text = SampleText(kTextGlyphs);
    return request;
}

// --render's work: the font and its page read, the text laid out and drawn over the default
// transparent background, and the PNG encoded.
void BM_Render100kGlyphs(benchmark::State& state) {
    const PictureRequest request = HundredThousandGlyphs();
    size_t bytes = 0;
    for (auto _ : state) {
        BitmapFont font;
        ReadDescriptorFile(font, SamplePath());
        LoadFontPages(font, SamplePath());
        Picture picture;
        std::string error;
        if (!MakePicture(font, SamplePath(), request, 0, picture, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::string file = EncodePngToMemory(picture.canvas, picture.withAlpha, error);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
        FreePageImage(font);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The picture alone: the text laid out and drawn, no PNG.
void BM_Draw100kGlyphs(benchmark::State& state) {
    const PictureRequest request = HundredThousandGlyphs();
    for (auto _ : state) {
        Picture picture;
        std::string error;
        MakePicture(SampleFont(), SamplePath(), request, 0, picture, error);
        benchmark::DoNotOptimize(picture.canvas.pixels.data());
    }
}

// libpng alone on the finished picture.
void BM_Encode100kGlyphs(benchmark::State& state) {
    const Canvas canvas = SamplePicture(HundredThousandGlyphs(), 0);
    state.counters["pixels"] = static_cast<double>(canvas.pixels.size());
    for (auto _ : state) {
        std::string error;
        const std::string file = EncodePngToMemory(canvas, true, error);
        benchmark::DoNotOptimize(file.data());
    }
}

// A 256 x 256 page of 16 x 16 cells, each holding three channels of a ring's distance, cut
// differently, at a range of 4: an MSDF page; as bitmaps, the same pixels with alpha.
Image FieldPage(bool distanceField) {
    Image page;
    page.width = 256;
    page.height = 256;
    page.pixels.resize(256 * 256);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const double cx = x % 16 - 7.5;
            const double cy = y % 16 - 7.5;
            const double ring = 3.0 - std::abs(std::hypot(cx, cy) - 4.0);
            const auto field = [](double distance) {
                return static_cast<uint32_t>(std::clamp(128 + distance * 64, 0.0, 255.0));
            };
            page.pixels[static_cast<size_t>(y * 256 + x)] =
                field(ring) << 24 | field(std::min(ring, 2 - cx * 0.3)) << 16 |
                field(std::min(ring, 2 + cy * 0.2)) << 8 | field(ring - 0.3);
        }
    }
    page.rule = DrawRule::kAlphaBlend;
    if (distanceField) {
        MakeDistanceFieldPage(page, 4);
    }
    return page;
}

// 10,000 glyphs at scale 4, each 64 x 64 pixels, over a 1024 x 1024 canvas.
void DrawTenThousandGlyphs(benchmark::State& state, bool distanceField) {
    const Image page = FieldPage(distanceField);
    Canvas canvas = MakeCanvas(1024, 1024, 0xFF2850A0u);
    for (auto _ : state) {
        for (int32_t glyph = 0; glyph < 10000; ++glyph) {
            RegionPlacement placement;
            placement.scale = 4;
            placement.x = glyph % 16 * 64;
            placement.y = glyph / 16 % 16 * 64;
            const int32_t cell = glyph % 256;
            DrawImageRegion(TargetOf(canvas), placement, page, cell % 16 * 16, cell / 16 * 16, 15,
                            15);
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    state.counters["glyphs/s"] = benchmark::Counter(
        10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DistanceField10kGlyphsAtScale4(benchmark::State& state) {
    DrawTenThousandGlyphs(state, true);
}

void BM_Bitmap10kGlyphsAtScale4(benchmark::State& state) {
    DrawTenThousandGlyphs(state, false);
}

}  // namespace

BENCHMARK(BM_Render100kGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw100kGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode100kGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceField10kGlyphsAtScale4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bitmap10kGlyphsAtScale4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
