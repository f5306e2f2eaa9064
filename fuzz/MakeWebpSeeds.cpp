// Writes the seed corpus of fuzz_webp with libwebp's encoder: one small picture of each kind the
// page loader takes (lossless and lossy, with and without alpha, one wider than it is tall), so
// that the fuzzer starts from real bitstreams. Run by make-webp-seeds.sh.
//
//   make_webp_seeds FOLDER

#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
    const char* name;
    int width;
    int height;
    bool lossless;
    bool alpha;
};

constexpr Seed kSeeds[] = {
    {"lossless-alpha.webp", 5, 3, true, true}, {"lossless-opaque.webp", 5, 3, true, false},
    {"lossy-alpha.webp", 5, 3, false, true},   {"lossy-opaque.webp", 5, 3, false, false},
    {"lossless-wide.webp", 17, 2, true, true}, {"lossy-tall.webp", 2, 19, false, true},
};

// Builds the picture as RGBA samples, encodes it into memory, and opens the file only once
// encoding has succeeded, so a failed encode leaves an existing seed untouched. A failed write can
// still leave a partial file.
bool WriteSeed(const std::string& folder, const Seed& seed) {
    std::vector<uint8_t> samples;
    for (int y = 0; y < seed.height; ++y) {
        for (int x = 0; x < seed.width; ++x) {
            // The casts keep the low 8 bits, so the gradients wrap: in the 17-wide picture x = 6
            // gives 300, stored as 44.
            samples.push_back(static_cast<uint8_t>(x * 50));
            samples.push_back(static_cast<uint8_t>(y * 80));
            samples.push_back(static_cast<uint8_t>((x + y) * 30));
            samples.push_back(static_cast<uint8_t>(seed.alpha ? (x * 90 + y * 40) : 255));
        }
    }
    WebPConfig config;
    WebPPicture picture;
    if (WebPConfigInit(&config) == 0 || WebPPictureInit(&picture) == 0) {
        return false;
    }
    config.lossless = seed.lossless ? 1 : 0;
    config.quality = 80;
    // Keeps the colour values under fully transparent pixels, which the encoder may otherwise
    // change.
    config.exact = 1;
    // Must be set before the import, which then fills the ARGB samples that lossless encoding
    // works from.
    picture.use_argb = 1;
    picture.width = seed.width;
    picture.height = seed.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    // The stride is in bytes, 4 per pixel: 20 for a picture 5 wide.
    bool written = WebPPictureImportRGBA(&picture, samples.data(), seed.width * 4) != 0 &&
                   WebPEncode(&config, &picture) != 0;
    if (written) {
        const std::string path = folder + "/" + seed.name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        written = file != nullptr && std::fwrite(writer.mem, 1, writer.size, file) == writer.size;
        // Closes the file even after a short write; a failed close counts as failure, since
        // buffered bytes may be written only then.
        written = file != nullptr && std::fclose(file) == 0 && written;
    }
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_webp_seeds FOLDER\n");
        return 2;
    }
    for (const Seed& seed : kSeeds) {
        // The first failure ends the run; seeds already written stay.
        if (!WriteSeed(argv[1], seed)) {
            std::fprintf(stderr, "make_webp_seeds: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
