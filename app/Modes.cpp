#include "app/Modes.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/CheckMode.h"
#include "app/ConvertMode.h"
#include "app/picture/PictureModes.h"
#include "cli/Messages.h"

namespace {

// --version takes no options; like the help switches of the fixed form, it ignores whatever
// follows it.
int RunVersion(const std::vector<std::string>&) {
    return WriteStandardOutput("glyphview", VersionLine()) ? 0 : 1;
}

// A new mode adds its line here, with the table of its options.
constexpr Mode kModes[] = {
    {"--version", "prints the version", nullptr, RunVersion},
    {"--render", "draws a text, the atlas or the demo into a PNG", &kRenderCommand, RunRenderMode},
    {"--show", "draws the same picture in a window", &kShowCommand, RunShowMode},
    {"--convert", "writes the font in another descriptor form", &kConvertCommand,
     RunConvertMode},
    {"--check", "tells what is wrong with fonts and their pages", &kCheckCommand, RunCheck},
};

// The mode with its operands, as the first column of the list: "--check FONT...".
std::string ModeForm(const Mode& mode) {
    std::string form(mode.name);
    if (mode.command != nullptr && !mode.command->operands.empty()) {
        form += ' ';
        form += mode.command->operands;
    }
    return form;
}

// The text with blanks after it up to the width, so that the list's columns line up.
std::string PaddedTo(std::string text, size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

}  // namespace

std::span<const Mode> Modes() {
    return kModes;
}

const Mode* FindMode(std::string_view firstArgument) {
    const auto found = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&](const Mode& mode) { return mode.name == firstArgument; });
    return found == std::end(kModes) ? nullptr : found;
}

std::string ModeList() {
    // The modes that have options come first, the ones without (--version) after them.
    std::vector<const Mode*> ordered;
    for (const bool withOptions : {true, false}) {
        for (const Mode& mode : kModes) {
            if ((mode.command != nullptr) == withOptions) {
                ordered.push_back(&mode);
            }
        }
    }
    size_t formWidth = 0;
    size_t purposeWidth = 0;
    for (const Mode* mode : ordered) {
        formWidth = std::max(formWidth, ModeForm(*mode).size());
        purposeWidth = std::max(purposeWidth, mode->purpose.size());
    }
    std::string list =
        "Without a mode: INPUT.fnt (default bmfont_vegur.fnt) in a window, or its report with "
        "--dump.\nThe modes, each chosen by the first argument, and the help of each:\n";
    for (const Mode* mode : ordered) {
        std::string line = "  " + PaddedTo(ModeForm(*mode), formWidth) + "  ";
        if (mode->command != nullptr) {
            line += PaddedTo(std::string(mode->purpose), purposeWidth) + "  glyphview " +
                    std::string(mode->name) + " --help";
        } else {
            line += mode->purpose;
        }
        list += line + "\n";
    }
    list += "The manual, with the report, the window and every mode: man glyphview\n";
    return list;
}

std::string VersionLine() {
    return std::string("glyphview ") + GLYPHVIEW_VERSION + "\n";
}
