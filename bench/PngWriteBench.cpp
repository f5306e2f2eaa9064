// The PNG libraries glyphview could write its pictures with, on the pictures --render makes: its
// own writer through libpng (the canvas's rows handed over as they are), and libspng (which
// wants the bytes in the file's order, so the rows are reordered first), at zlib levels 1, 3, 6
// and 9 with every row filter to choose from, and libpng with no filter. Each run reports the
// file's size beside the time: the compression glyphview uses is the knee of the two.

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/PngWriter.h"
#include "SamplePictures.h"

namespace {

struct BenchPicture {
    const char* name;
    Canvas canvas;
    bool withAlpha = false;
};

// The demo screen (opaque), 3,000 glyphs of text over a transparent background, and the same
// text at scale 4 over the demo's blue.
const std::vector<BenchPicture>& Pictures() {
    static const std::vector<BenchPicture> pictures = [] {
        std::vector<BenchPicture> made;
        made.push_back({"demo", SamplePicture(PictureRequest{}, kPictureBlue), false});
        PictureRequest text;
        text.content = PictureContent::kText;
        text.text = SampleText(3000);
        made.push_back({"text", SamplePicture(text, 0), true});
        text.scale = 4;
        made.push_back({"text-x4", SamplePicture(text, kPictureBlue), false});
        return made;
    }();
    return pictures;
}

void BM_LibpngWrite(benchmark::State& state) {
    const BenchPicture& picture = Pictures()[static_cast<size_t>(state.range(0))];
    const PngCompression compression{static_cast<int>(state.range(1)),
                                     static_cast<int>(state.range(2)),
                                     static_cast<int>(state.range(3))};
    size_t size = 0;
    for (auto _ : state) {
        std::string error;
        const std::string file =
            EncodePngToMemory(picture.canvas, picture.withAlpha, error, compression);
        if (file.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetLabel(picture.name);
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_SpngWrite(benchmark::State& state) {
    const BenchPicture& picture = Pictures()[static_cast<size_t>(state.range(0))];
    const int level = static_cast<int>(state.range(1));
    const size_t channels = picture.withAlpha ? 4 : 3;
    size_t size = 0;
    std::vector<unsigned char> bytes;
    for (auto _ : state) {
        // libspng takes the samples in the file's order: R, G, B (and A).
        bytes.resize(picture.canvas.pixels.size() * channels);
        unsigned char* out = bytes.data();
        for (const uint32_t pixel : picture.canvas.pixels) {
            *out++ = static_cast<unsigned char>(pixel >> 16);
            *out++ = static_cast<unsigned char>(pixel >> 8);
            *out++ = static_cast<unsigned char>(pixel);
            if (picture.withAlpha) {
                *out++ = static_cast<unsigned char>(pixel >> 24);
            }
        }
        spng_ctx* context = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
        spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, level);
        spng_set_option(context, SPNG_FILTER_CHOICE, static_cast<int>(state.range(2)));
        spng_ihdr header = {};
        header.width = static_cast<uint32_t>(picture.canvas.width);
        header.height = static_cast<uint32_t>(picture.canvas.height);
        header.bit_depth = 8;
        header.color_type =
            picture.withAlpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
        spng_set_ihdr(context, &header);
        const int failure = spng_encode_image(context, bytes.data(), bytes.size(), SPNG_FMT_PNG,
                                              SPNG_ENCODE_FINALIZE);
        int bufferFailure = 0;
        void* file = failure == 0 ? spng_get_png_buffer(context, &size, &bufferFailure) : nullptr;
        spng_ctx_free(context);
        if (file == nullptr) {
            state.SkipWithError(spng_strerror(failure != 0 ? failure : bufferFailure));
            return;
        }
        benchmark::DoNotOptimize(file);
        std::free(file);
    }
    state.SetLabel(picture.name);
    state.counters["bytes"] = static_cast<double>(size);
}

// Every picture at every level, with every filter to choose from (libspng too).
void PictureLevels(benchmark::internal::Benchmark* benchmark) {
    for (int64_t picture = 0; picture < 3; ++picture) {
        for (const int64_t level : {1, 3, 6, 9}) {
            benchmark->Args({picture, level, PNG_ALL_FILTERS, 0});  // SPNG_FILTER_CHOICE_ALL too.
        }
    }
}

// libpng with one filter each, and with zlib's run-length and filtered strategies.
void PictureFilters(benchmark::internal::Benchmark* benchmark) {
    for (int64_t picture = 0; picture < 3; ++picture) {
        for (const int64_t level : {1, 3, 6}) {
            for (const int64_t filter :
                 {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH}) {
                benchmark->Args({picture, level, filter, 0});
            }
            benchmark->Args({picture, level, PNG_FILTER_NONE, 3});  // Z_RLE
            benchmark->Args({picture, level, PNG_FILTER_UP, 3});
            benchmark->Args({picture, level, PNG_FILTER_UP, 1});  // Z_FILTERED
        }
    }
}

}  // namespace

BENCHMARK(BM_LibpngWrite)->Apply(PictureLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngWrite)->Apply(PictureFilters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpngWrite)->Apply(PictureLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpngWrite)
    ->ArgsProduct({{0, 1, 2}, {3, 6}, {SPNG_FILTER_CHOICE_NONE}, {0}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
