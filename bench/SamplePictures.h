#pragma once

// Pictures of the bundled sample font, as --render makes them, for the benchmarks of drawing and
// of PNG writing.

#include <string>

#include "font/BitmapFont.h"
#include "render/DrawRules.h"
#include "app/picture/PictureOptions.h"

// The sample font with its page loaded; read once.
const BitmapFont& SampleFont();

// The path of the sample's descriptor.
std::string SamplePath();

// A text of about glyphCount glyphs of the sample: lines of the pangram and digits, about a
// hundred glyphs each.
std::string SampleText(int glyphCount);

// The picture --render makes of the request with the sample (the demo screen, a text...).
Canvas SamplePicture(const PictureRequest& request, uint32_t background);
