#pragma once

#include "render/ByteStream.h"
#include "render/Image.h"

// BMP pages: BI_RGB and BI_BITFIELDS pictures of 1, 4, 8, 16, 24 or 32 bits per pixel, with an
// OS/2 12-byte header or a Windows header of 40, 52, 56, 108 or 124 bytes, bottom-up or top-down.

// Decodes the BMP in the stream, from its position on, into the image: the overlap of the picture
// and the image, from the top left, drawn by the mask rule and covered where pixels were written.
// A file this decoder does not take, one that ends inside its headers and a picture of more than
// 2^28 pixels are refused with the reason before any pixel memory is taken (the image untouched);
// one that ends early has what was present written (kEndedEarly).
DecodeResult DecodeBmp(ByteStream& stream, Image* image);
