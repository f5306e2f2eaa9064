#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "render/ByteStream.h"
#include "render/Image.h"

// The page decoders behind one front door: a page file's bytes in, an image or a reason out.
// The bytes choose the decoder, not the name: "BM" is a BMP, the PNG signature a PNG,
// "RIFF....WEBP" a WebP, and otherwise a name ending in ".tga" (any case) is read as a TGA;
// anything else is refused.

// Every decoder reads its format from the stream's position on into the image.
using PageDecoder = DecodeResult (*)(ByteStream& stream, Image* image);

// The decoder the first bytes of the stream (and, for a TGA, the name) choose; null when none
// does. The position is left where it was.
PageDecoder ChoosePageDecoder(ByteStream& stream, std::string_view name);

// Decodes the bytes into the image by the decoder they choose. A file no decoder takes is
// refused with "not a BMP, PNG, TGA or WebP file", the image untouched.
DecodeResult DecodePageInto(ByteStream& stream, std::string_view name, Image* image);

// A page made from a file: the image, with the outcome and its reason.
struct DecodedPage {
    std::unique_ptr<Image> image;  // Null when the file was refused.
    DecodeStatus status = DecodeStatus::kRefused;
    std::string reason;
    int32_t pictureWidth = 0;  // The picture's own size (DecodeResult).
    int32_t pictureHeight = 0;
};

// How big a page image is made.
struct PageFit {
    bool toPicture = false;  // No larger than the picture the file holds (FitImageToPicture).
    int64_t mostPixels = kMaxImagePixels;  // With toPicture: more is refused.
};

// Makes a page image of width x height from the bytes, by the decoder they choose: the picture
// at its top left, cut to it; with fit.toPicture, only as large as the part of the picture the
// file holds within that size. Pixel memory is taken only once the decoder has accepted the
// file's header, so a file refused by its header costs none; a refused file gives no image.
DecodedPage DecodePage(ByteStream& stream, std::string_view name, int32_t width, int32_t height,
                       PageFit fit = {});

// Opens the file and decodes it into the image through the decoder given, or, when that is
// null, through the one its bytes choose. A file that cannot be opened gives kCannotOpen with the
// system's reason, one that is no regular file is refused ("not a regular file"); the image is
// then untouched.
DecodeResult LoadPageFileWith(const std::string& path, PageDecoder decoder, Image* image);

// Opens the file and decodes it into the image through the decoder its bytes choose.
DecodeResult LoadPageFile(const std::string& path, Image* image);

// Opens the file and makes a page image of width x height from it, as DecodePage does; a file
// that cannot be opened gives kCannotOpen with the system's reason. Once stop (when not null) is
// true the file's reading is given up, and what is made of it then is to be dropped.
DecodedPage ReadPageFile(const std::string& path, int32_t width, int32_t height,
                         const std::atomic<bool>* stop = nullptr, PageFit fit = {});

// Opens the file and makes a page image of the picture's own size from it, as ReadPageFile does
// at a given size: its header is read first (through a decode into one pixel), and a picture of
// more than mostPixels pixels is refused with the reason then, before its pixel memory is taken.
DecodedPage ReadPageFileAtOwnSize(const std::string& path, int64_t mostPixels,
                                  const std::atomic<bool>* stop = nullptr);
