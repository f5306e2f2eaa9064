#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/Image.h"
#include "render/PageDecoders.h"

// The name of the page BMP: pageFile with its last four bytes replaced by ".bmp" (a name of one
// to three bytes is kept whole, one of four bytes gives ".bmp").
std::string PageBmpName(const std::string& pageFile);

// Loads the font's page image of scaleW x scaleH pixels from its page file; a font of two or more
// page lines gets one such image per page id instead (pageImages), as long as all of them
// together stay within 2^28 pixels (a page past that is not made, with a line on standard error).
// A page is looked up by its derived BMP name (PageBmpName), then, where that cannot be opened
// or is refused, by the file as the descriptor names it (a .webp file by its own name first); each name relative to the current
// directory and then, when descriptorPath has a directory part, beside the descriptor. A page
// that cannot be loaded gets no image (its handle stays null, and it takes no pixel memory),
// with a line on standard error that names every path tried and why each failed. Returns false,
// after the line "Error: Can not ImageCreate()", when no page image can be made at all
// (PageImageCause says why; pageImage is then null). The pages of a distance-field font are
// drawn by their distance (MakeDistanceFieldPage).
bool LoadPageImage(BitmapFont& font, const std::string& descriptorPath = std::string());

// How the pages of a font are sized.
enum class PageSizing : uint8_t {
    kScale,    // scaleW x scaleH each, as the window's page images are.
    kPicture,  // Each no larger than the part of scaleW x scaleH its file's picture fills, the
               // pages together within 2^28 pixels; page lines that name one file share it. A
               // font that gives no page size (TakesOwnPageSizes) has each at its own size.
};

// The page images of a font made without a window, as LoadPageImage makes them, with the lines
// their loading writes on standard error: held until KeepPageImages gives them to the font.
struct DecodedPages {
    std::unique_ptr<Image> page;                // A font of one page line: its page, or none.
    std::vector<std::unique_ptr<Image>> pages;  // Several page lines: one per page id, or none.
    std::vector<size_t> sharedWith;  // By page id: the id whose image it shares, or SIZE_MAX.
    bool anyPage = false;                // Whether any page was to be made (its size allows one).
    std::string messages;                // The lines for standard error, in page id order.
    std::vector<std::string> pathsRead;  // Each file read for a page, in page id order.
};

// Looks up and decodes the font's pages as LoadPageImage does, but without a window and writing
// nothing: several pages are decoded side by side, on up to one thread per processor (at most
// 16), each of which ends before this returns. Nothing is made for a size that no page can have
// (PageSizeCause says why). The pages of a distance-field font come as distance fields. Once stop
// (when not null) is true the decoding is given up at the next read of a page file, and what was
// made is to be dropped. Sized by their pictures, the pages that cannot all be had at their scale
// within 2^28 pixels are decoded one after another, each within what the ones before it left,
// as are the pages of a font without a page size, each at its own size. A distance field stored
// inside out is turned round with invertField.
DecodedPages DecodePageImages(const BitmapFont& font, const std::string& descriptorPath,
                              const std::atomic<bool>* stop = nullptr,
                              PageSizing sizing = PageSizing::kScale, bool invertField = false);

// Gives the font the pages decoded for it, as LoadPageImage would have loaded them, and writes
// their lines on standard error. Returns false after the line "Error: Can not ImageCreate()",
// dropping the pages, when no page image can be made (PageImageCause).
bool KeepPageImages(BitmapFont& font, DecodedPages& decoded);

// Loads the font's page images as LoadPageImage does, with or without a window, but each only as
// large as its file's picture fills (PageSizing::kPicture), and makes the pages of a
// distance-field font distance fields (MakeDistanceFieldPage); a font that gives no page size
// but names pages has each made at its own size (TakesOwnPageSizes). Prints nothing but the
// lines of pages that do not load. Returns false when no page image can be made at all
// (PageSizeCause says why). Each file read for a page is added to pathsRead when it is given.
bool LoadFontPages(BitmapFont& font, const std::string& descriptorPath,
                   std::vector<std::string>* pathsRead = nullptr, bool invertField = false);

// Why LoadPageImage can make no page image for the font, in plain words: no window (with the
// screen's own reason), or what PageSizeCause says. Empty when it can make one.
std::string PageImageCause(const BitmapFont& font);

// Whether the font names pages but gives no page size (scaleW or scaleH below 1, as Urho3D's XML
// without a common element): its pages are then taken at their own sizes, where a mode can.
bool TakesOwnPageSizes(const BitmapFont& font);

// Why no page image of the font's size can be made: no page size (scaleW or scaleH below 1, as
// in a font without a common line), or a page of more than 2^28 pixels. Empty when one can.
std::string PageSizeCause(const BitmapFont& font);

// The page ids of a font of several pages that get an image: every id a page line named, in id
// order, as long as all their scaleW x scaleH images together stay within 2^28 pixels. None for
// a scale below 1.
std::vector<size_t> PageIdsToMake(const BitmapFont& font);

// Creates the page image at the size that the BMP's header gives and loads the BMP into it.
// Returns false after "Error: Can not open file" (pageImage untouched) when the file cannot be
// opened, or after "Error: Can not ImageCreate()" (pageImage null) when no image can be made.
bool LoadPageImageFromBmp(BitmapFont& font, const std::string& bmpPath);

// Releases the font's page image and every image in pageImages, and sets them to none.
void FreePageImage(BitmapFont& font);
