#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "GraphicsScreen.h"
#include "Image.h"

// BMP reading: BI_RGB and BI_BITFIELDS pictures of 1, 4, 8, 16, 24 or 32 bits per pixel, with an
// OS/2 12-byte header or a Windows header of 40, 52, 56, 108 or 124 bytes, bottom-up or top-down.

// Decodes a BMP held in memory into the image (the overlap of both sizes, from the top left),
// which is then drawn by the mask rule and counts as covered where pixels were written. Returns
// false for a refused file (image untouched) or one that ends early (what was present is
// written).
bool DecodeBmp(const uint8_t* data, size_t size, Image* image);

// The same for a file, read piece by piece so that only the rows the image needs are read.
// Returns false also when the file cannot be opened.
bool DecodeBmpFile(const std::string& path, Image* image);

// The same for a file already open, of the given size, with the outcome and its reason: complete,
// ended early (what was present is written) or refused (image untouched).
DecodeResult DecodeBmpOpenFile(int fileDescriptor, int64_t size, Image* image);
