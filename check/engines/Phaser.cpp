// The rules of Phaser's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

// Reports where Phaser would refuse, crash on or misdraw an XML font. CheckPhaser stops at any
// other form and otherwise runs the shared header, page, id and kerning checks before it measures
// glyphs against the first page's image.
constexpr Engine kPhaser = Engine::kPhaser;

// Phaser reads the XML form alone.
bool ReadsForm(const EngineInput& input) {
    return input.source.form == DescriptorForm::kXml;
}

void CheckPhaser(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    if (!ReadsForm(input)) {
        Flag(diagnostics, kPhaser, Finding::kPhaserForm, DiagnosticPlace{}, [&] {
            return Joined({"reads only the XML form, not ", FormPhrase(source.form)});
        });
        return;
    }
    FlagMissingHeaders(source, diagnostics, kPhaser, Finding::kPhaserMissingHeader, "it crashes");
    FlagSeveralPages(source, diagnostics, kPhaser, Finding::kPhaserPages,
                     "it takes one texture, and the glyphs of the others draw from it");
    FlagIdsAbove(source, diagnostics, kPhaser, Finding::kPhaserIdAboveFfff, 0xFFFF,
                 "never matches a character");
    FlagKerningWithoutSecond(source, diagnostics, kPhaser, Finding::kPhaserKerningNoGlyph,
                             "it crashes");
    // Phaser has one texture for the whole font, so each glyph is held against the first page
    // whatever page it names. An undecoded first page gives no size, and the test is left out.
    if (!source.pages.empty() && source.pages.front().decoded) {
        const PageSource& page = source.pages.front();
        ForEachGlyph(source, [&](const GlyphInfo& glyph) {
            FlagGlyphsOutside(source, diagnostics, kPhaser, Finding::kPhaserGlyphOutside, glyph,
                              page.width, page.height, "drawn unchecked");
        });
    }
}

}  // namespace

// The null entry stands for no line check: text lines occur only in a form Phaser does not read.
extern const EngineRules kPhaserRules = {Engine::kPhaser, "phaser", ReadsForm, CheckPhaser,
                                         nullptr};
