#pragma once

#include <string>

#include "BitmapFont.h"

// The name of the page BMP: pageFile with its last four bytes replaced by ".bmp" (a name of one
// to three bytes is kept whole, one of four bytes gives ".bmp").
std::string PageBmpName(const std::string& pageFile);

// Creates the font's page image of scaleW x scaleH pixels and loads the page BMP into it. The
// BMP is looked up by its name as derived from pageFile, then, when that cannot be opened and
// descriptorPath has a directory part, in the descriptor's directory. Returns false, after the
// line "Error: Can not ImageCreate()", when no image can be made (pageImage is then null). A BMP
// that cannot be loaded leaves the image in the mask colour, with a line on standard error.
bool LoadPageImage(BitmapFont& font, const std::string& descriptorPath = std::string());

// Creates the page image at the size that the BMP's header gives and loads the BMP into it.
// Returns false after "Error: Can not open file" (pageImage untouched) when the file cannot be
// opened, or after "Error: Can not ImageCreate()" (pageImage null) when no image can be made.
bool LoadPageImageFromBmp(BitmapFont& font, const std::string& bmpPath);

// Releases the font's page image, if any, and sets pageImage to null.
void FreePageImage(BitmapFont& font);
