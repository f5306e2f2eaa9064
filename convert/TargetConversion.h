#pragma once

// glyphview --convert --target ENGINE: a font written the way the named engines' loaders read
// it. What their rules flag is changed where the change keeps every glyph and its look (the
// text form as the loaders parse it, Unicode ids, pages with alpha, one page for an engine that
// takes one, repeated kerning pairs resolved); what cannot be changed so (a glyph an engine
// cannot hold, a distance field it cannot draw, a page too large) is refused, one line per kind,
// unless lossy asks for what can be written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/engines/Engine.h"
#include "font/BitmapFont.h"
#include "font/Descriptor.h"

// What --convert --target is asked for.
struct TargetRequest {
    std::vector<Engine> engines;  // Each once, in the order given.
    std::string input;            // As given; "-" is standard input.
    std::string output;           // A file's name ("-" only when no page is written).
    DescriptorForm form = DescriptorForm::kText;
    bool lossy = false;
    bool bleed = false;  // Transparent texels of rewritten pages take their nearest glyph colour.
};

// The forms all the engines read, as a bit per form (FormBit).
uint8_t SharedForms(const std::vector<Engine>& engines);

// Names the forms of the bits: "text", "text and XML", "text, XML and binary".
std::string FormsText(uint8_t forms);

// Checks the form and the output's name for the engines before anything is read: a form one of
// them cannot read, an output name its loader does not take. False with the usage error's text.
bool CheckTargetForm(const TargetRequest& request, std::string& error);

// A file a conversion writes.
struct ConvertedFile {
    std::string path;
    std::string bytes;
};

// What converting a font for engines comes to.
struct TargetConversion {
    bool written = false;                // The files are to be written.
    std::vector<ConvertedFile> files;    // The descriptor first, then the pages.
    std::vector<std::string> pagesRead;  // Every page file read, which no output may replace.
    // The messages in order, each without "glyphview: " and its line end.
    std::vector<std::string> messages;
    int exitStatus = 0;  // 1 for a refused conversion or a font with a fault.
};

// Converts the font, as it was read from request.input with its fault, for the engines; its
// pages are read beside the input and written beside the output. Writes no file, prints nothing.
TargetConversion ConvertForTargets(const BitmapFont& font, const DescriptorFault& fault,
                                   const TargetRequest& request);

// The name of the output's page file of the index: OUTPUT without its extension, "_", the index
// and ".png" (out.fnt gives out_0.png).
std::string PageFileBeside(std::string_view output, size_t index);
