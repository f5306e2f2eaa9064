#include "check/rules/TextCoverage.h"

#include <cstdio>
#include <string>
#include <vector>

#include "check/CheckOutput.h"
#include "check/rules/UnicodeData.h"

namespace {

// Code points that the text's layout takes as moves, not glyphs: the line ends and the tab. Every
// other one, a control too, needs a glyph, as --render and --show name it when it has none.
bool IsLayoutMove(int32_t codePoint) {
    return codePoint == '\n' || codePoint == '\r' || codePoint == '\t';
}

std::string RangeText(int32_t first, int32_t last) {
    char text[32] = {};
    std::snprintf(text, sizeof text, "U+%04X-U+%04X", static_cast<unsigned>(first),
                  static_cast<unsigned>(last));
    return text;
}

}  // namespace

void CheckTextGlyphs(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics) {
    for (const TextCodePoint& wanted : settings.text) {
        if (IsLayoutMove(wanted.codePoint) || HasGlyph(source.glyphIndex, wanted.codePoint)) {
            continue;
        }
        Report(diagnostics, Finding::kMissingGlyph, DiagnosticPlace{}, [&] {
            return Joined({CodePointName(wanted.codePoint), " has no glyph, used ",
                           Counted(wanted.uses, "time", "times")});
        });
    }
}

void CheckCoverage(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics) {
    if (!settings.coverage || !UnicodeDataAtHand()) {
        return;
    }
    const std::vector<int32_t>& codePoints = source.glyphIndex.ids;
    std::vector<int32_t> blockOf;
    const std::vector<UnicodeBlock> blocks = BlocksOf(codePoints, blockOf);
    // A block counts its graphic characters: a font of printable ASCII covers Basic Latin
    // whole, its 33 controls being nothing to draw.
    std::vector<int64_t> inGraphic(blocks.size(), 0);
    std::vector<int64_t> inOthers(blocks.size(), 0);
    for (size_t at = 0; at < codePoints.size(); ++at) {
        if (blockOf[at] < 0) {
            continue;
        }
        const auto block = static_cast<size_t>(blockOf[at]);
        (IsGraphic(codePoints[at]) ? inGraphic : inOthers)[block] += 1;
    }
    for (size_t block = 0; block < blocks.size(); ++block) {
        const UnicodeBlock& found = blocks[block];
        Report(diagnostics, Finding::kCoverage, DiagnosticPlace{}, [&] {
            return Joined(
                {found.name, " (", RangeText(found.first, found.last),
                 "): ", std::to_string(inGraphic[block]), " of its ",
                 Counted(found.graphic, "graphic character", "graphic characters"),
                 inGraphic[block] == 1 ? " has a glyph" : " have a glyph",
                 inOthers[block] > 0
                     ? Joined({", and ", Counted(inOthers[block], "glyph is", "glyphs are"),
                               " at code points that are no graphic character (unassigned, "
                               "controls, formats, private use)"})
                     : std::string()});
        });
    }
}
