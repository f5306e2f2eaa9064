#pragma once

#include <cstdint>

#include "render/ByteStream.h"
#include "render/Image.h"

// TGA pages, read with stb_image: true colour of 24 or 32 bits and 8-bit grey (types 2, 3, 10
// and 11, plain or run-length encoded), stored from the bottom row or from the top. Every 32-bit
// picture has alpha, whatever its header's count of alpha bits says: real files leave it 0.

// Decodes the TGA in the stream into the image: the overlap of the picture and the image, from
// the top left, marked covered, and the image's rule set by the picture's kind (32 bits: alpha
// blending; grey: grey coverage; 24 bits: the mask rule). Other kinds (colour maps, 15 and 16
// bits, pixels stored right to left), a picture of more than 2^28 pixels (before any pixel
// memory is taken) and a corrupt or cut-off file are refused with the reason, the image left
// untouched.
DecodeResult DecodeTga(ByteStream& stream, Image* image);
