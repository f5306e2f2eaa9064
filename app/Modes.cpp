#include "app/Modes.h"

#include <algorithm>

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
    {"--version", nullptr, RunVersion},     {"--render", &kRenderCommand, RunRenderMode},
    {"--show", &kShowCommand, RunShowMode}, {"--convert", &kConvertCommand, RunConvertMode},
    {"--check", &kCheckCommand, RunCheck},
};

}  // namespace

std::span<const Mode> Modes() {
    return kModes;
}

const Mode* FindMode(std::string_view firstArgument) {
    const auto found = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&](const Mode& mode) { return mode.name == firstArgument; });
    return found == std::end(kModes) ? nullptr : found;
}

std::string VersionLine() {
    return std::string("glyphview ") + GLYPHVIEW_VERSION + "\n";
}
