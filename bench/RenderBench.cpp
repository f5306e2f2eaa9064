// Speed of the screen facility's heavy paths, each beside SDL2 doing the same work in the same
// run: a 4096x4096 BMP file to 32-bit pixels, colour-keyed region blits onto a 640x480 screen,
// and alpha-blended glyph blits. The BMP files are written at start into a temporary folder and
// removed at the end.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "render/GraphicsScreen.h"
#include "render/Image.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kBmpSide = 4096;

// A small deterministic generator, so every run measures the same pictures.
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void PutLittleEndian(std::string& bytes, size_t offset, uint32_t value, size_t width) {
    for (size_t index = 0; index < width; ++index) {
        bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFFu);
    }
}

// A bottom-up BI_RGB picture of noise with 24 or 32 bits per pixel.
std::string MakeNoiseBmp(int32_t side, uint16_t bits) {
    const size_t stride = (static_cast<size_t>(side) * bits + 31) / 32 * 4;
    std::string bytes(54 + stride * static_cast<size_t>(side), '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLittleEndian(bytes, 10, 54, 4);
    PutLittleEndian(bytes, 14, 40, 4);
    PutLittleEndian(bytes, 18, static_cast<uint32_t>(side), 4);
    PutLittleEndian(bytes, 22, static_cast<uint32_t>(side), 4);
    PutLittleEndian(bytes, 26, 1, 2);
    PutLittleEndian(bytes, 28, bits, 2);
    uint32_t state = bits;
    for (size_t index = 54; index < bytes.size(); ++index) {
        bytes[index] = static_cast<char>(NextRandom(state) & 0xFFu);
    }
    return bytes;
}

struct BenchFiles {
    fs::path directory;
    std::string bmp24;
    std::string bmp32;
};

const BenchFiles& Files() {
    static const BenchFiles files = [] {
        BenchFiles made;
        made.directory =
            fs::temp_directory_path() / ("glyphview-render-bench-" + std::to_string(getpid()));
        fs::create_directories(made.directory);
        made.bmp24 = (made.directory / "noise24.bmp").string();
        made.bmp32 = (made.directory / "noise32.bmp").string();
        std::ofstream(made.bmp24, std::ios::binary) << MakeNoiseBmp(kBmpSide, 24);
        std::ofstream(made.bmp32, std::ios::binary) << MakeNoiseBmp(kBmpSide, 32);
        return made;
    }();
    return files;
}

void RemoveFiles() {
    fs::remove_all(Files().directory);
}

const std::string& BmpPath(int64_t bits) {
    return bits == 24 ? Files().bmp24 : Files().bmp32;
}

// LoadBmp into an image that already exists, as the page image loader uses it.
void BM_LoadBmp(benchmark::State& state) {
    const std::string& path = BmpPath(state.range(0));
    std::unique_ptr<Image> image = MakeImage(kBmpSide, kBmpSide);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadBmp(path, image.get()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kBmpSide} * kBmpSide * 4);
}
BENCHMARK(BM_LoadBmp)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with making the image each time, for the closest match to SDL's two allocations.
void BM_LoadBmpWithNewImage(benchmark::State& state) {
    const std::string& path = BmpPath(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<Image> image = MakeImage(kBmpSide, kBmpSide);
        benchmark::DoNotOptimize(LoadBmp(path, image.get()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kBmpSide} * kBmpSide * 4);
}
BENCHMARK(BM_LoadBmpWithNewImage)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// SDL's way from a file to ARGB8888 pixels: load, then convert.
void BM_SdlLoadBmpAndConvert(benchmark::State& state) {
    const std::string& path = BmpPath(state.range(0));
    for (auto _ : state) {
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        SDL_Surface* converted = loaded != nullptr
                                     ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0)
                                     : nullptr;
        if (converted == nullptr) {
            state.SkipWithError("SDL could not load the file");
        }
        benchmark::DoNotOptimize(converted);
        SDL_FreeSurface(converted);
        SDL_FreeSurface(loaded);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kBmpSide} * kBmpSide * 4);
}
BENCHMARK(BM_SdlLoadBmpAndConvert)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Glyph pages are cut into 16x16 cells.
constexpr int32_t kCell = 16;

// A side x side page where each pixel is, at random, an ink colour or the mask colour, so about
// half of every blit is skipped.
std::unique_ptr<Image> MakeGlyphPage(int32_t side) {
    std::unique_ptr<Image> page = MakeImage(side, side);
    uint32_t seed = 7;
    for (uint32_t& pixel : page->pixels) {
        const uint32_t value = NextRandom(seed);
        pixel = (value & 1u) != 0 ? 0xFF000000u | (value & 0x00FFFFFFu) : kMaskColor;
    }
    return page;
}

// The screen on SDL's dummy driver unless the caller chose another.
bool OpenBenchScreen(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
        state.SkipWithError("no screen");
        return false;
    }
    return true;
}

// Where glyph n of a run of 256 lands: 32 per line, like text.
int32_t GlyphX(int32_t glyph) {
    return 4 + glyph % 32 * 19;
}
int32_t GlyphY(int32_t glyph) {
    return 4 + glyph / 32 * 22;
}

void BM_BlitRegionGlyphs(benchmark::State& state) {
    if (!OpenBenchScreen(state)) {
        return;
    }
    std::unique_ptr<Image> page = MakeGlyphPage(256);
    for (auto _ : state) {
        for (int32_t glyph = 0; glyph < 256; ++glyph) {
            BlitRegion(static_cast<float>(GlyphX(glyph)), static_cast<float>(GlyphY(glyph)),
                       page.get(), glyph % 16 * kCell, glyph / 16 * kCell, kCell - 1, kCell - 1);
        }
        benchmark::ClobberMemory();
    }
    CloseScreen();
}
BENCHMARK(BM_BlitRegionGlyphs)->Unit(benchmark::kMicrosecond);

void BM_BlitRegionLarge(benchmark::State& state) {
    if (!OpenBenchScreen(state)) {
        return;
    }
    std::unique_ptr<Image> page = MakeGlyphPage(512);
    for (auto _ : state) {
        BlitRegion(64.0f, 0.0f, page.get(), 0, 0, 511, 511);  // Bottom 32 rows clipped.
        benchmark::ClobberMemory();
    }
    CloseScreen();
}
BENCHMARK(BM_BlitRegionLarge)->Unit(benchmark::kMicrosecond);

// SDL surfaces holding the same pixels, blitted with the mask colour as colour key and no
// blending: a plain keyed copy, as BlitRegion does.
struct SdlBlitSetup {
    SDL_Surface* source = nullptr;
    SDL_Surface* screen = nullptr;
};

SdlBlitSetup MakeSdlBlitSetup(const Image& page) {
    SdlBlitSetup setup;
    setup.source =
        SDL_CreateRGBSurfaceWithFormat(0, page.width, page.height, 32, SDL_PIXELFORMAT_ARGB8888);
    setup.screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    if (setup.source == nullptr || setup.screen == nullptr) {
        return setup;
    }
    for (int32_t row = 0; row < page.height; ++row) {
        std::memcpy(static_cast<uint8_t*>(setup.source->pixels) + row * setup.source->pitch,
                    page.pixels.data() + static_cast<size_t>(row) * page.width,
                    static_cast<size_t>(page.width) * 4);
    }
    SDL_SetSurfaceBlendMode(setup.source, SDL_BLENDMODE_NONE);
    SDL_SetColorKey(setup.source, SDL_TRUE, kMaskColor);
    return setup;
}

void FreeSdlBlitSetup(SdlBlitSetup& setup) {
    SDL_FreeSurface(setup.source);
    SDL_FreeSurface(setup.screen);
}

void BM_SdlBlitSurfaceGlyphs(benchmark::State& state) {
    std::unique_ptr<Image> page = MakeGlyphPage(256);
    SdlBlitSetup setup = MakeSdlBlitSetup(*page);
    if (setup.source == nullptr || setup.screen == nullptr) {
        state.SkipWithError("no SDL surfaces");
    }
    for (auto _ : state) {
        for (int32_t glyph = 0; glyph < 256; ++glyph) {
            SDL_Rect from{glyph % 16 * kCell, glyph / 16 * kCell, kCell, kCell};
            SDL_Rect to{GlyphX(glyph), GlyphY(glyph), kCell, kCell};
            SDL_BlitSurface(setup.source, &from, setup.screen, &to);
        }
        benchmark::ClobberMemory();
    }
    FreeSdlBlitSetup(setup);
}
BENCHMARK(BM_SdlBlitSurfaceGlyphs)->Unit(benchmark::kMicrosecond);

void BM_SdlBlitSurfaceLarge(benchmark::State& state) {
    std::unique_ptr<Image> page = MakeGlyphPage(512);
    SdlBlitSetup setup = MakeSdlBlitSetup(*page);
    if (setup.source == nullptr || setup.screen == nullptr) {
        state.SkipWithError("no SDL surfaces");
    }
    for (auto _ : state) {
        SDL_Rect from{0, 0, 512, 512};
        SDL_Rect to{64, 0, 512, 512};
        SDL_BlitSurface(setup.source, &from, setup.screen, &to);
        benchmark::ClobberMemory();
    }
    FreeSdlBlitSetup(setup);
}
BENCHMARK(BM_SdlBlitSurfaceLarge)->Unit(benchmark::kMicrosecond);

// A side x side page of anti-aliased glyph pixels: white or a random colour with a random
// alpha, a quarter of them fully transparent and a quarter opaque, as a baked PNG page holds.
std::unique_ptr<Image> MakeAlphaPage(int32_t side, DrawRule rule) {
    std::unique_ptr<Image> page = MakeImage(side, side);
    page->rule = rule;
    uint32_t seed = 13;
    for (uint32_t& pixel : page->pixels) {
        const uint32_t value = NextRandom(seed);
        const uint32_t kind = value & 3u;
        const uint32_t alpha = kind == 0 ? 0u : kind == 1 ? 0xFFu : (value >> 2) & 0xFFu;
        pixel = alpha << 24 | (NextRandom(seed) & 0x00FFFFFFu);
    }
    return page;
}

// 256 glyphs of 16 x 16 pixels drawn by a blending rule: the alpha of each pixel, the grey value
// of a grey page, or a byte of a packed page.
void BM_BlitRegionGlyphsBlend(benchmark::State& state) {
    if (!OpenBenchScreen(state)) {
        return;
    }
    const auto rule = static_cast<DrawRule>(state.range(0));
    const auto channel = static_cast<BlitChannel>(state.range(1));
    std::unique_ptr<Image> page = MakeAlphaPage(256, rule);
    for (auto _ : state) {
        for (int32_t glyph = 0; glyph < 256; ++glyph) {
            BlitRegion(static_cast<float>(GlyphX(glyph)), static_cast<float>(GlyphY(glyph)),
                       page.get(), glyph % 16 * kCell, glyph / 16 * kCell, kCell - 1, kCell - 1,
                       channel);
        }
        benchmark::ClobberMemory();
    }
    CloseScreen();
}
BENCHMARK(BM_BlitRegionGlyphsBlend)
    ->Args({static_cast<int64_t>(DrawRule::kAlphaBlend),
            static_cast<int64_t>(BlitChannel::kImageRule)})
    ->Args({static_cast<int64_t>(DrawRule::kGreyCoverage),
            static_cast<int64_t>(BlitChannel::kImageRule)})
    ->Args({static_cast<int64_t>(DrawRule::kMaskColor), static_cast<int64_t>(BlitChannel::kRed)})
    ->Unit(benchmark::kMicrosecond);

// SDL's own alpha-blended blit of the same pixels and rectangles.
void BM_SdlBlitSurfaceGlyphsBlend(benchmark::State& state) {
    std::unique_ptr<Image> page = MakeAlphaPage(256, DrawRule::kAlphaBlend);
    SdlBlitSetup setup = MakeSdlBlitSetup(*page);
    if (setup.source == nullptr || setup.screen == nullptr) {
        state.SkipWithError("no SDL surfaces");
    }
    SDL_SetColorKey(setup.source, SDL_FALSE, 0);
    SDL_SetSurfaceBlendMode(setup.source, SDL_BLENDMODE_BLEND);
    SDL_FillRect(setup.screen, nullptr, 0xFF2850A0u);
    for (auto _ : state) {
        for (int32_t glyph = 0; glyph < 256; ++glyph) {
            SDL_Rect from{glyph % 16 * kCell, glyph / 16 * kCell, kCell, kCell};
            SDL_Rect to{GlyphX(glyph), GlyphY(glyph), kCell, kCell};
            SDL_BlitSurface(setup.source, &from, setup.screen, &to);
        }
        benchmark::ClobberMemory();
    }
    FreeSdlBlitSetup(setup);
}
BENCHMARK(BM_SdlBlitSurfaceGlyphsBlend)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveFiles();
    return 0;
}
