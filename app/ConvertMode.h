#pragma once

// glyphview --convert [OPTIONS] INPUT OUTPUT: a descriptor read in its form and written in
// another, so that the report of OUTPUT is the report of INPUT but for what the target form
// itself fixes. A value that the target cannot hold, or a fault in INPUT, stops the conversion
// unless --lossy asks for what the form can hold.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "font/BitmapFont.h"
#include "font/Descriptor.h"

// The options of --convert and its help.
extern const CommandTable kConvertCommand;

// Runs --convert on the arguments after the switch; returns the exit status: 0 converted, 1 a
// refused or failed conversion or an input with a fault, 2 a wrong command line.
int RunConvertMode(const std::vector<std::string>& arguments);

// The form that --to names: "text", "xml", "binary" or "json". False for any other name.
bool FormNamed(std::string_view name, DescriptorForm& form);

// The form an output's name asks for: JSON for ".json", XML for ".xml", binary for ".bin", in
// any case; text for every other name, "-" included.
DescriptorForm FormForOutputName(std::string_view path);

// The most values a refused conversion names, one line each, before the line that counts them.
constexpr size_t kListedConversionProblems = 10;

// What converting a font comes to: the bytes to write, or none, and the lines to tell.
struct Conversion {
    bool written = false;  // The bytes are the output; false: nothing is to be written.
    std::string bytes;
    // The messages in order, each without "glyphview: " and its line end.
    std::vector<std::string> messages;
    // 0, or 1 for a conversion refused or a font with a fault (then also when it is written).
    int exitStatus = 0;
};

// Converts the font as it was read from inputName, with its fault, into the form. A font with a
// fault is written only when lossy, and so is one with values the form cannot hold: refused,
// those are named, at most kListedConversionProblems of them, then counted; written lossily,
// each kind of change is a warning. Writes no file and prints nothing.
Conversion ConvertFont(const BitmapFont& font, const DescriptorFault& fault,
                       std::string_view inputName, std::string_view outputName, DescriptorForm form,
                       bool lossy);
