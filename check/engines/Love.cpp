// The rules of LÖVE's loader.

#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

// Reports where LÖVE would refuse a font or draw it wrongly. CheckLove goes over the whole font:
// the form first, then the chars, each glyph's page and rectangle, and last the page images,
// adding findings as it goes. CheckLoveLine sees one text line at a time and looks only for tabs.
// Both write into the diagnostics they are given and keep no state of their own; kLoveRules
// bundles them with ReadsForm.
constexpr Engine kLove = Engine::kLove;

// LÖVE takes a file for a BMFont descriptor when it starts with "info", and reads the text form
// alone.
bool ReadsForm(const EngineInput& input) {
    // Being text is not enough: a text file that opens with another tag, or with a byte-order mark
    // before "info", fails here.
    return input.source.form == DescriptorForm::kText && input.start.starts_with("info");
}

void CheckLove(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    if (!ReadsForm(input)) {
        Flag(diagnostics, kLove, Finding::kLoveStart, DiagnosticPlace{}, [] {
            return std::string(
                "takes a file as a BMFont only when it starts with the bytes \"info\"");
        });
        // The rules below describe a loader that has accepted the file, so they say nothing useful
        // after this finding.
        return;
    }
    if (source.places.chars.count == 0) {
        Flag(diagnostics, kLove, Finding::kLoveNoChars, DiagnosticPlace{},
             [] { return std::string("refuses a font without chars"); });
    }
    if (font.unicode <= 0) {
        bool refused = false;  // Once: the first glyph refuses the font.
        ForEachGlyph(source, [&](const GlyphInfo& glyph) {
            // Ids up to 127 pass. With ids 65, 200 and 300 in that order only 200 is reported: the
            // walk goes on, but the flag silences the rest.
            if (glyph.id > 127 && !refused) {
                refused = true;
                Flag(diagnostics, kLove, Finding::kLoveNotUnicode, GlyphAt(source, glyph.id), [&] {
                    return Joined({"refuses ", CodePointName(glyph.id),
                                   ", above 127, in a font without unicode=1"});
                });
            }
        });
    }
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // The order of the tests keeps the index in range: the sign, then the size, then the slot
        // itself. A slot that exists but is not named counts as no page record.
        const bool named = glyph.page >= 0 &&
                           static_cast<size_t>(glyph.page) < font.pageFiles.size() &&
                           font.pageFiles[static_cast<size_t>(glyph.page)].named;
        if (!named) {
            Flag(diagnostics, kLove, Finding::kLoveCharPage, GlyphAt(source, glyph.id), [&] {
                return Joined({"refuses ", CodePointName(glyph.id), ": its page ",
                               Decimal(glyph.page), " has no page record"});
            });
            return;
        }
        const PageSource* page = PageOf(source, glyph.page);
        // The rectangle is held against the decoded image, not against scaleW and scaleH. Without
        // a decoded image there is no size to test; the page loop below reports that page.
        if (page != nullptr && page->decoded) {
            FlagGlyphsOutside(source, diagnostics, kLove, Finding::kLoveGlyphOutside, glyph,
                              page->width, page->height, "the font is refused");
        }
    });
    for (const PageSource& page : source.pages) {
        if (page.decoded &&
            (page.rule == DrawRule::kMaskColor || page.rule == DrawRule::kGreyCoverage)) {
            // LÖVE keys out no mask colour and takes no grey value for coverage.
            Flag(diagnostics, kLove, Finding::kLovePageOpaque, PageAt(source, page.id), [&] {
                return Joined({"draws page ", Decimal(page.id), " (", ShownValue(page.file),
                               ") opaque: it has no alpha channel, so each glyph shows as its "
                               "whole rectangle",
                               page.rule == DrawRule::kMaskColor
                                   ? " (the mask colour included)"
                                   : " (its grey drawn as colour, black around the glyph)"});
            });
        }
        // A missing file is worded as not found, even though it did not decode either.
        if (!page.found || !page.decoded) {
            Flag(diagnostics, kLove, Finding::kLovePageImage, PageAt(source, page.id), [&] {
                return Joined({"refuses the font: page ", Decimal(page.id), " (",
                               ShownValue(page.file), ") ",
                               page.found ? "does not decode" : "is not found"});
            });
        }
    }
}

void CheckLoveLine(const TextLine& line, LineFindings& findings) {
    if (line.tab != std::string_view::npos) {
        FlagRepeating(findings.diagnostics, kLove, Finding::kLoveTab, LineType(line), line, [] {
            return std::string(
                "takes no tab as a separator, as glyphview: the key after it runs into the "
                "value before it");
        });
    }
}

}  // namespace

extern const EngineRules kLoveRules = {Engine::kLove, "love", ReadsForm, CheckLove, CheckLoveLine};
