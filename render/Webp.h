#pragma once

#include <cstddef>
#include <cstdint>

#include "render/ByteStream.h"
#include "render/Image.h"

// WebP pages, read with libwebp: lossy and lossless, with or without alpha, as PixiJS ships them.
// The samples are drawn as they are stored (straight alpha); an animation is refused.

// How a WebP file starts: "RIFF", four bytes of size, then "WEBP".
bool StartsLikeWebp(const uint8_t* start, size_t length);

// Decodes the WebP in the stream into the image: the overlap of the picture and the image, from
// the top left, marked covered, and the image's rule set by the picture's kind (alpha: alpha
// blending; none: the mask rule). A file that libwebp refuses, a corrupt or cut-off one, an
// animation and a picture of more than 2^28 pixels are refused with the reason (the size before
// any pixel memory is taken); pixels already written are then set back to the mask colour, which
// leaves a page image as it was before (an image that came without pixels has those it was given
// taken away again), and the rule and the coverage stay as they were.
DecodeResult DecodeWebp(ByteStream& stream, Image* image);
