#pragma once

#include <cstddef>
#include <cstdint>

#include "render/ByteStream.h"
#include "render/Image.h"

// PNG pages, read with libpng: every colour type and bit depth, palettes with tRNS, interlaced
// or not. 16-bit samples keep their high byte, grey of 1, 2 or 4 bits is scaled to 8 bits, and
// gamma, sRGB, iCCP and cHRM are ignored: the samples are drawn as they are stored.

// The eight bytes every PNG file starts with.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Decodes the PNG in the stream into the image: the overlap of the picture and the image, from
// the top left, marked covered, and the image's rule set by the picture's kind (alpha or tRNS:
// alpha blending; grey: grey coverage; colour or palette: the mask rule). A file that libpng
// refuses, a corrupt or cut-off one and a picture of more than 2^28 pixels are refused with
// libpng's reason (the size before any pixel memory is taken); pixels already written are then
// set back to the mask colour, which leaves a page image as it was before (an image that came
// without pixels has those it was given taken away again), and the rule and the coverage stay as
// they were.
DecodeResult DecodePng(ByteStream& stream, Image* image);
