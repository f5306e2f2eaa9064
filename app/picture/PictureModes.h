#pragma once

// The modes that draw pictures with a font: --render into a PNG file, --show in a window.

#include <string>
#include <vector>

#include "app/picture/PictureOptions.h"
#include "cli/CommandLine.h"
#include "font/BitmapFont.h"

// glyphview --render [OPTIONS] FONT OUTPUT.png: returns the exit status.
int RunRenderMode(const std::vector<std::string>& arguments);

// glyphview --show [OPTIONS] FONT: returns the exit status once a key ends the window.
int RunShowMode(const std::vector<std::string>& arguments);

// A picture on its way: what was asked, the font read for it and every file read.
struct PictureJob {
    PictureRequest request;
    std::vector<std::string> operands;
    std::string fontPath;
    BitmapFont font;
    std::vector<std::string> inputs;  // The font, the text file and every page file read.
    int status = 0;                   // 1 once the font has a fault; the picture is still made.
};

// What both modes do first: reads the command line by the table (operandCount operands), the
// font (a fault is told and the run goes on), the text and the pages (a page that does not load
// is told). Returns false when the run ends here, with exitStatus: 0 after --help, 2 for a wrong
// command line, 1 for a font or text that cannot be read.
bool PreparePicture(const CommandTable& command, const std::vector<std::string>& arguments,
                    size_t operandCount, PictureJob& job, int& exitStatus);

// The hint for a font whose pages look like a distance field it does not declare ("page 0 looks
// like a multi-channel distance field of range 4, but the font declares none: try --msdf 4"),
// or whose declared field reads inverted without --invert-field; empty when there is none.
std::string DistanceFieldHint(const BitmapFont& font, const PictureRequest& request);

// The background the picture is drawn over: the one asked for, or the demo's blue (--background
// none gives a transparent one). A window shows no alpha: its background is always opaque.
uint32_t BackgroundFor(const PictureRequest& request, bool window);

// Draws the picture the job asks for over the mode's background (BackgroundFor), then tells the
// code points without a glyph, if any, in one line on standard error. Returns false after the
// message when the picture cannot be made (too large, out of memory).
bool DrawJobPicture(const PictureJob& job, bool window, struct Picture& picture);
