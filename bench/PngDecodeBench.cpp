// The PNG decoders that glyphview could use for its pages, side by side in one run on the same
// files: libpng's simplified API, libpng's full API with its transforms, libspng and stb_image,
// each from a file to 0xAARRGGBB pixels, and glyphview's page loader (libpng's full API, into a
// page image), beside SDL2_image's IMG_Load plus the conversion to ARGB8888 as the yardstick. The
// pages are RGBA glyph pages (white, the coverage as alpha) of 512x512 and 4096x4096 pixels, and
// pictures of noise of the same sizes, which compress least. They are written at start into a
// temporary folder with libpng and removed at the end.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/Image.h"
#include "render/PageImage.h"

namespace {

namespace fs = std::filesystem;

uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// R, G, B, A bytes of a glyph page: 24-pixel cells, each holding an anti-aliased ring of its own
// size, white with the coverage as alpha and nothing between the rings.
std::vector<uint8_t> GlyphPagePixels(int32_t side) {
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side * 4, 0);
    uint32_t seed = 11;
    constexpr int32_t kCell = 24;
    for (int32_t cellY = 0; cellY + kCell <= side; cellY += kCell) {
        for (int32_t cellX = 0; cellX + kCell <= side; cellX += kCell) {
            const double outer = 4.0 + NextRandom(seed) % 700 / 100.0;
            const double inner = outer * (NextRandom(seed) % 60) / 100.0;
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

std::vector<uint8_t> NoisePixels(int32_t side) {
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side * 4);
    uint32_t seed = 5;
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(NextRandom(seed));
    }
    return bytes;
}

bool WriteRgbaPng(const std::string& path, const std::vector<uint8_t>& rgba, int32_t side) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

struct BenchFiles {
    fs::path directory;
    std::string glyphs512;
    std::string glyphs4096;
    std::string noise512;
    std::string noise4096;
};

const BenchFiles& Files() {
    static const BenchFiles files = [] {
        BenchFiles made;
        made.directory =
            fs::temp_directory_path() / ("glyphview-png-bench-" + std::to_string(getpid()));
        fs::create_directories(made.directory);
        made.glyphs512 = (made.directory / "glyphs512.png").string();
        made.glyphs4096 = (made.directory / "glyphs4096.png").string();
        made.noise512 = (made.directory / "noise512.png").string();
        made.noise4096 = (made.directory / "noise4096.png").string();
        WriteRgbaPng(made.glyphs512, GlyphPagePixels(512), 512);
        WriteRgbaPng(made.glyphs4096, GlyphPagePixels(4096), 4096);
        WriteRgbaPng(made.noise512, NoisePixels(512), 512);
        WriteRgbaPng(made.noise4096, NoisePixels(4096), 4096);
        return made;
    }();
    return files;
}

// Argument 0: 512 or 4096; argument 1: 0 for the glyph page, 1 for noise.
const std::string& PathFor(const benchmark::State& state) {
    const bool noise = state.range(1) != 0;
    if (state.range(0) == 512) {
        return noise ? Files().noise512 : Files().glyphs512;
    }
    return noise ? Files().noise4096 : Files().glyphs4096;
}

void Count(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    state.SetLabel(state.range(1) != 0 ? "noise" : "glyph page");
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t block[65536];
        size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            bytes.insert(bytes.end(), block, block + got);
        }
        std::fclose(file);
    }
    return bytes;
}

// Byte order B, G, R, A is 0xAARRGGBB on a little-endian machine.
void BM_LibpngSimplified(benchmark::State& state) {
    const std::string& path = PathFor(state);
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
            state.SkipWithError(image.message);
            break;
        }
        image.format = PNG_FORMAT_BGRA;
        pixels.resize(static_cast<size_t>(image.width) * image.height);
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
            state.SkipWithError(image.message);
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    Count(state);
}

struct LibpngRead {
    std::jmp_buf jump;
};

void LibpngError(png_structp png, png_const_charp) {
    std::longjmp(static_cast<LibpngRead*>(png_get_error_ptr(png))->jump, 1);
}
void LibpngWarning(png_structp, png_const_charp) {}

// The full API: every colour type and depth to 8-bit B, G, R, A; gamma left alone.
bool LibpngFullDecode(const std::string& path, std::vector<uint32_t>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    LibpngRead read;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, LibpngError, LibpngWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(read.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(static_cast<size_t>(width) * height);
    rows.resize(height);
    for (png_uint_32 row = 0; row < height; ++row) {
        rows[row] = reinterpret_cast<png_bytep>(pixels.data() + static_cast<size_t>(row) * width);
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

void BM_LibpngFull(benchmark::State& state) {
    const std::string& path = PathFor(state);
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        if (!LibpngFullDecode(path, pixels)) {
            state.SkipWithError("libpng failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    Count(state);
}

// R, G, B, A bytes to 0xAARRGGBB.
void SwizzleRgba(const uint8_t* rgba, size_t count, uint32_t* out) {
    for (size_t index = 0; index < count; ++index) {
        const uint8_t* pixel = rgba + index * 4;
        out[index] = uint32_t{pixel[3]} << 24 | uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 |
                     pixel[2];
    }
}

void BM_Libspng(benchmark::State& state) {
    const std::string& path = PathFor(state);
    std::vector<uint8_t> rgba;
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        // libspng reads a FILE* through its own buffer; the whole file in memory is its fast
        // path, and reading it is part of the time.
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        spng_ctx* context = spng_ctx_new(0);
        spng_set_png_buffer(context, bytes.data(), bytes.size());
        size_t size = 0;
        spng_ihdr header{};
        if (spng_get_ihdr(context, &header) != 0 ||
            spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) != 0) {
            state.SkipWithError("libspng failed");
            spng_ctx_free(context);
            break;
        }
        rgba.resize(size);
        if (spng_decode_image(context, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
            state.SkipWithError("libspng failed");
            spng_ctx_free(context);
            break;
        }
        spng_ctx_free(context);
        pixels.resize(size / 4);
        SwizzleRgba(rgba.data(), pixels.size(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    Count(state);
}

void BM_StbImage(benchmark::State& state) {
    const std::string& path = PathFor(state);
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
        if (rgba == nullptr) {
            state.SkipWithError(stbi_failure_reason());
            break;
        }
        pixels.resize(static_cast<size_t>(width) * height);
        SwizzleRgba(rgba, pixels.size(), pixels.data());
        stbi_image_free(rgba);
        benchmark::DoNotOptimize(pixels.data());
    }
    Count(state);
}

// glyphview's own page loader, as the demo uses it: the file's bytes choose libpng, and the
// picture lands in a page image of its size.
void BM_GlyphviewPageLoader(benchmark::State& state) {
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

void BM_SdlImageLoadAndConvert(benchmark::State& state) {
    const std::string& path = PathFor(state);
    for (auto _ : state) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        SDL_Surface* converted = loaded != nullptr
                                     ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0)
                                     : nullptr;
        if (converted == nullptr) {
            state.SkipWithError("SDL2_image could not load the file");
        }
        benchmark::DoNotOptimize(converted);
        SDL_FreeSurface(converted);
        SDL_FreeSurface(loaded);
    }
    Count(state);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({512, 0})->Args({512, 1})->Args({4096, 0})->Args({4096, 1});
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_LibpngSimplified)->Apply(Sizes);
BENCHMARK(BM_LibpngFull)->Apply(Sizes);
BENCHMARK(BM_Libspng)->Apply(Sizes);
BENCHMARK(BM_StbImage)->Apply(Sizes);
BENCHMARK(BM_GlyphviewPageLoader)->Apply(Sizes);
BENCHMARK(BM_SdlImageLoadAndConvert)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    Files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    IMG_Quit();
    fs::remove_all(Files().directory);
    return 0;
}
