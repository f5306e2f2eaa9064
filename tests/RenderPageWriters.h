#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds small PNG and TGA files for the page decoder tests, so every colour type, depth and
// header field can be set to exactly what a case needs. PNGs are written with libpng; TGAs byte
// by byte, since no TGA writer takes all the kinds and flags a test wants.

struct PngRecipe {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA.
    int bitDepth = 8;
    bool interlaced = false;
    // Row by row, pixel by pixel, every channel of the colour type (a palette index alone),
    // each within the bit depth.
    std::vector<uint16_t> samples;
    std::vector<std::array<uint8_t, 3>> palette;  // R, G, B.
    std::vector<uint8_t> paletteAlpha;            // A tRNS chunk for a palette.
    // A tRNS chunk for grey (the first value) or RGB: the one colour that is transparent.
    std::optional<std::array<uint16_t, 3>> transparentColor;
    bool colorSpaceChunks = false;  // gAMA of 0.2, cHRM, sRGB and iCCP, which must be ignored.
};

// The bytes of the PNG file; empty when libpng refuses the fields.
std::string MakePng(const PngRecipe& fields);

// Where the chunk of the given type starts in a PNG file (at its length field); npos if none.
size_t FindPngChunk(const std::string& png, const char* type);

// Replaces the four bytes at offset with a big-endian value, then recomputes the checksum of the
// chunk that starts at chunkStart, so the file stays well-formed around the new value.
void PatchPngChunk(std::string& png, size_t chunkStart, size_t offset, uint32_t value);

struct TgaRecipe {
    uint8_t imageType = 2;     // 2 true colour, 3 grey; 10 and 11 the same run-length encoded.
    uint8_t colorMapType = 0;  // Written as given; the colour map itself only with entries.
    uint16_t colorMapLength = 0;
    uint8_t colorMapBits = 24;
    uint8_t bits = 32;
    uint16_t width = 1;
    uint16_t height = 1;
    bool topOrigin = false;           // Rows stored from the top instead of the bottom.
    uint8_t extraDescriptorBits = 0;  // Or-ed into the descriptor byte (right to left: 0x10).
    uint8_t alphaBits = 0;            // The descriptor's alpha-bit count.
    std::string id;                   // The ID field, up to 255 bytes.
    // The picture top row first: 0xAARRGGBB (24 bits drop alpha; grey takes the blue byte).
    std::vector<uint32_t> pixels;
};

// The bytes of the TGA file; run-length encoded types are packed with both repeat and raw
// packets.
std::string MakeTga(const TgaRecipe& fields);

// A WebP picture, written with libwebp's encoder.
struct WebpRecipe {
    int32_t width = 1;
    int32_t height = 1;
    bool lossless = true;
    bool alpha = true;    // Written with its alpha; without, every pixel is taken as opaque.
    float quality = 100;  // Lossy only.
    // The picture top row first: 0xAARRGGBB.
    std::vector<uint32_t> pixels;
};

// The bytes of the WebP file; empty when libwebp cannot encode it.
std::string MakeWebp(const WebpRecipe& fields);

// A 2 x 2 page of one colour in each format, so a test can tell which file was read: a 24-bit
// BMP, a PNG of the colour type given (grey takes the low byte; RGBA has alpha 0x80), a 32-bit
// run-length encoded TGA and a lossless WebP with alpha.
std::string SolidBmp(uint32_t rgb);
std::string SolidPng(uint32_t rgb, int colorType = 2);
std::string SolidTga(uint32_t argb);
std::string SolidWebp(uint32_t argb);  // Lossless, with alpha.

// A PNG file's pixels as 0xAARRGGBB, row by row (alpha 0xFF where the file has none), read with
// libpng's simplified reader, apart from the program's own decoder; no pixels when it cannot be
// read.
struct PngPixels {
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;  // The file's colour type holds alpha.
    std::vector<uint32_t> pixels;
};

PngPixels ReadPngPixels(const std::string& bytes);
