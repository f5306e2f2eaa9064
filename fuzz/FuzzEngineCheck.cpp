/*
 * Builds a font source in memory from the input, runs the rules of every engine over it, and then
 * inspects only the diagnostics that come out. Reading fills the font and its places first, since
 * the glyph index and the rules work from that source. The first broken property ends the check
 * with its description.
 */
#include <algorithm>
#include <string>

#include "check/Checks.h"
#include "check/FontSource.h"
#include "check/Diagnostics.h"
#include "check/engines/Engines.h"
#include "FuzzChecks.h"

std::string CheckEngineRules(std::string_view input) {
    FontSource source;
    source.path = "fuzz.fnt";
    source.memory.assign(input);
    source.form = DetectDescriptorForm(source.memory);
    source.fault = ReadDescriptorBytesWithPlaces(source.font, source.memory, &source.places);
    source.bytes = font_internal::PositionalInput{source.memory, -1};
    source.size = static_cast<int64_t>(source.memory.size());
    source.glyphIndex = IndexGlyphs(source);
    // The pages are not looked at: a name of the input could be any file of the machine.
    CheckSettings settings;
    // Sets one bit per engine below kCount: a count of 3 would give (1 << 3) - 1 = 7, bits 0 to 2.
    settings.targets = (1u << static_cast<unsigned>(Engine::kCount)) - 1;
    Diagnostics diagnostics = MakeDiagnostics(&settings.filter);
    CheckEngines(source, settings, diagnostics);
    // XML counts a CR alone as a line end too: the line ends are at most the CRs and LFs.
    const int64_t lines = std::count(input.begin(), input.end(), '\n') +
                          std::count(input.begin(), input.end(), '\r') + 1;
    for (const Diagnostic& diagnostic : diagnostics.shown) {
        const std::string_view id = KindOf(diagnostic.finding).id;
        // The prefix test runs first, so substr cannot start past the id's end; an id equal to the
        // engine's name yields an empty piece and fails.
        if (diagnostic.engine.empty() || !id.starts_with(diagnostic.engine) ||
            id.substr(diagnostic.engine.size(), 1) != "-") {
            return "the diagnostic " + std::string(id) + " names the engine \"" +
                   std::string(diagnostic.engine) + "\"";
        }
        if (diagnostic.place.line < 0 || diagnostic.place.line > lines ||
            diagnostic.place.byte >= source.size) {
            return "the diagnostic " + std::string(id) + " points past the input";
        }
        if (diagnostic.text.empty() || diagnostic.text.find('\n') != std::string::npos) {
            return "the diagnostic " + std::string(id) + " is not one line of text";
        }
    }
    for (size_t index = 0; index < diagnostics.found.size(); ++index) {
        // Found may exceed kept, but never the reverse.
        if (diagnostics.kept[index] > kShownPerId ||
            diagnostics.found[index] < diagnostics.kept[index]) {
            return "the diagnostics of one id are miscounted";
        }
    }
    return "";
}
