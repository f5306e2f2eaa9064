// The rules of the JavaScript engines: PixiJS, Phaser and load-bmfont (with three-bmfont-text
// and layout-bmfont-text, which draw what it loads).

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCheckTools.h"

namespace {

constexpr Engine kPixi = Engine::kPixi;
constexpr Engine kPhaser = Engine::kPhaser;
constexpr Engine kLoadBmfont = Engine::kLoadBmfont;

using font_internal::Keyword;

// Compares byte ranges so that the result does not depend on the locale; an uppercase letter ends
// a tag.
bool IsLowercase(char byte) {
    return byte >= 'a' && byte <= 'z';
}

// Leaves out the newline, so PixiXmlLacks, whose tag may span lines, tests for it separately.
bool IsSpace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f' || byte == '\r';
}

// What an XML descriptor lacks of the literal <font>, an info element with face and a page.
std::string PixiXmlLacks(const EngineInput& input) {
    const std::string_view start = input.start;
    std::vector<std::string_view> lacks;
    // Only these two spellings count: a <font followed by a tab or a newline is reported as
    // lacking.
    if (start.find("<font>") == std::string_view::npos &&
        start.find("<font ") == std::string_view::npos) {
        lacks.push_back("<font>");
    }
    // Cuts out the info element up to its first ">". Without the element or its closing bracket
    // the tag stays empty, and the search for face finds nothing.
    const size_t info = start.find("<info");
    const size_t end = info == std::string_view::npos ? info : start.find('>', info);
    const std::string_view tag =
        end == std::string_view::npos ? std::string_view() : start.substr(info, end - info);
    bool face = false;
    for (size_t at = tag.find("face="); at != std::string_view::npos;
         at = tag.find("face=", at + 1)) {
        // The byte before must be white space, so that an attribute merely ending in "face=", such
        // as "typeface=", does not count. The index at - 1 is valid because a tag that is not
        // empty starts with "<info".
        face = face || IsSpace(tag[at - 1]) || tag[at - 1] == '\n';
    }
    if (!face) {
        lacks.push_back("an info element with face");
    }
    if (input.source.places.pages.count == 0) {
        lacks.push_back("a page");
    }
    std::string text;
    for (size_t index = 0; index < lacks.size(); ++index) {
        // Three entries read "<font>, an info element with face and a page"; two are joined by "
        // and " alone.
        text += index == 0 ? "" : index + 1 == lacks.size() ? " and " : ", ";
        text += lacks[index];
    }
    return text;
}

}  // namespace

// Runs from what stops the loading to what spoils the drawing. An unreadable form ends the checks,
// since the later rules describe a font that the engine has parsed; a wrong extension is reported
// without ending them.
void CheckPixi(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    // The comparison is case-sensitive, so "a.FNT" is flagged. The path "-" has no extension to
    // judge and is passed over.
    if (source.path != "-" && !source.path.ends_with(".fnt") && !source.path.ends_with(".xml")) {
        Flag(diagnostics, kPixi, Finding::kPixiExtension, DiagnosticPlace{},
             [] { return std::string("picks its BMFont loader by the extension .fnt or .xml"); });
    }
    if (!ReadsForm(kPixi, input)) {
        Flag(diagnostics, kPixi, Finding::kPixiForm, DiagnosticPlace{}, [&] {
            return source.form == DescriptorForm::kText
                       ? std::string(
                             "takes a file as text only when it starts with \"info "
                             "face=\": this one goes to the XML parser, which throws")
                       : Joined({"reads the text and XML forms only: ", FormPhrase(source.form),
                                 " goes to the XML parser, which throws"});
        });
        return;
    }
    if (source.form == DescriptorForm::kXml) {
        const std::string lacks = PixiXmlLacks(input);
        if (!lacks.empty()) {
            Flag(diagnostics, kPixi, Finding::kPixiXmlFont, DiagnosticPlace{}, [&] {
                return Joined({"refuses XML without ", lacks});
            });
        }
        FlagKerningWithoutSecond(source, diagnostics, kPixi, Finding::kPixiKerningNoGlyph,
                                 "the XML parser crashes");
    }
    FlagMissingHeaders(source, diagnostics, kPixi, Finding::kPixiMissingHeader, "it crashes");
    FlagIdsAbove(source, diagnostics, kPixi, Finding::kPixiIdAboveFfff, 0xFFFF,
                 "is cut to 16 bits");
    const std::vector<int32_t>& pageIds = source.places.pageIds;
    // Each record's id must equal its position: ids {0, 2} flag record 1, whose id is 2.
    for (size_t record = 0; record < pageIds.size(); ++record) {
        if (pageIds[record] != static_cast<int32_t>(record)) {
            Flag(diagnostics, kPixi, Finding::kPixiPageId,
                 PageRecordAt(source, static_cast<int64_t>(record)), [&] {
                     return Joined({"crashes: page record ", Decimal(static_cast<int64_t>(record)),
                                    " has id ", Decimal(pageIds[record]),
                                    ", and the textures are looked up by id"});
                 });
        }
    }
    const int64_t pages = source.places.pages.count;
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // Page numbers count from 0, so with 2 page records a glyph on page 2 is already out of
        // range.
        if (glyph.page < 0 || glyph.page >= pages) {
            Flag(diagnostics, kPixi, Finding::kPixiPageId, GlyphAt(source, glyph.id), [&] {
                return Joined({"crashes: ", CodePointName(glyph.id), " is on page ",
                               Decimal(glyph.page), " of the ", Decimal(pages), " page records"});
            });
        }
    });
    FlagSeveralPages(source, diagnostics, kPixi, Finding::kPixiPages, "only page 0 draws in WebGL");
}

// Works on the raw line as well as on its parsed keyword and fields, because whether the engine
// takes a line depends on its exact bytes.
void CheckPixiLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    const DiagnosticPlace place = LineAt(line.number);
    // Lines of ^[a-z]+\s+.+$ are taken, by their tag.
    const std::string_view text = line.text;
    size_t tagEnd = 0;
    while (tagEnd < text.size() && IsLowercase(text[tagEnd])) {
        ++tagEnd;
    }
    size_t rest = tagEnd;
    while (rest < text.size() && IsSpace(text[rest])) {
        ++rest;
    }
    // In "char id=65" the tag ends at 4 and the rest begins at 5, so the line is taken. A line
    // with a byte-order mark, or with no space after the lowercase letters, is not taken and
    // therefore cannot raise the unknown tag finding.
    const bool taken = !line.byteOrderMark && tagEnd > 0 && rest > tagEnd && rest < text.size();
    constexpr std::string_view kTags[] = {"info", "common",   "page",   "chars",
                                          "char", "kernings", "kerning"};
    const std::string_view tag = text.substr(0, tagEnd);
    if (taken && std::find(std::begin(kTags), std::end(kTags), tag) == std::end(kTags)) {
        Flag(diagnostics, kPixi, Finding::kPixiUnknownLine, place, [&] {
            return Joined({"throws on a line of the unknown tag ", ShownValue(tag)});
        });
    }
    // Needs its own test: the tag scan stops at the capital F of "distanceField", so such a line
    // is not taken and the unknown tag check above passes over it.
    if (line.keyword == Keyword::kDistanceField) {
        Flag(diagnostics, kPixi, Finding::kPixiDistanceField, place, [] {
            return std::string(
                "drops the text form's distanceField line: the font draws as a bitmap");
        });
    }
    for (const TextField& field : line.fields) {
        // A plain key=value splits into two pieces at its "="; a third piece means that the value
        // holds an "=" itself, as in file="a=b.png".
        if (field.pieces > 2) {
            Flag(diagnostics, kPixi, Finding::kPixiValueEquals, place, [&] {
                return Joined({"cuts the value of ", ShownValue(field.piece), " at its \"=\""});
            });
        }
    }
}

// Ends early for any form the engine cannot read, since the rules below assume a parsed font. The
// glyph bounds come last and need the page image as well as the descriptor.
void CheckPhaser(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    if (!ReadsForm(kPhaser, input)) {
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
    // Bounds can be judged only against an image that was decoded. Every glyph is measured against
    // the first page, whatever page it names, because the engine draws them all from that one
    // texture.
    if (!source.pages.empty() && source.pages.front().decoded) {
        const PageSource& page = source.pages.front();
        ForEachGlyph(source, [&](const GlyphInfo& glyph) {
            FlagGlyphsOutside(source, diagnostics, kPhaser, Finding::kPhaserGlyphOutside, glyph,
                              page.width, page.height, "drawn unchecked");
        });
    }
}

// Goes from the binary signature to binary-only limits, then to rules that hold for every form.
// Several messages concern the companion layout and drawing packages rather than the loader, so a
// font can load and still be flagged here.
void CheckLoadBmfont(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    const int version = BinaryVersion(input);
    // The version byte follows the three letters, hence offset 3. The return matters: with another
    // version the engine does not treat the file as binary, so the block and page name rules would
    // not apply.
    if (input.start.starts_with("BMF") && version != 3) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontBinaryVersion, DiagnosticPlace{0, 3},
             [&] {
                 return Joined({"takes BMF and version 3 as binary, not version ", Decimal(version),
                                ": it reads the file as text and fails"});
             });
        return;
    }
    if (source.form == DescriptorForm::kBinary) {
        const std::vector<BlockPlace>& blocks = source.places.blocks;
        // Points at blocks[5], the sixth block and the first beyond the limit; the size test
        // guarantees that it exists.
        if (blocks.size() > 5) {
            Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontBinaryBlocks,
                 DiagnosticPlace{0, blocks[5].offset}, [&] {
                     return Joined({"reads at most 5 blocks, not ", Decimal(blocks.size())});
                 });
        }
        // Each name is read as long as the first.
        const std::vector<int32_t>& ids = source.places.pageIds;
        // Goes from the record's position to its id and then to the stored name. An id outside the
        // table counts as length 0, and so does a negative one, which the cast turns into a huge
        // index.
        const auto lengthOf = [&](size_t record) {
            const auto id = static_cast<size_t>(ids[record]);
            return id < font.pageFiles.size() ? font.pageFiles[id].file.size() : 0;
        };
        // Starts at record 1 because record 0 is the measure, so with no records lengthOf(0) is
        // never called. Names such as "p_9.png" and "p_10.png" differ by a byte, 7 against 8; the
        // break leaves one finding per font, at the first mismatch.
        for (size_t record = 1; record < ids.size(); ++record) {
            if (lengthOf(record) != lengthOf(0)) {
                Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontPageNames,
                     PageRecordAt(source, static_cast<int64_t>(record)), [&] {
                         return Joined({"takes every page name to be as long as the first (",
                                        Decimal(static_cast<int64_t>(lengthOf(0))),
                                        " bytes): this one is ",
                                        Decimal(static_cast<int64_t>(lengthOf(record)))});
                     });
                break;
            }
        }
    }
    FlagPageSizes(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontPageSize,
                  "three-bmfont-text takes the UVs from scaleW and scaleH");
    FlagSeveralPages(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontPages,
                     "three-bmfont-text draws several pages only with its multipage option");
    FlagIdsAbove(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontIdAboveFfff, 0xFFFF,
                 "is never matched by layout-bmfont-text, which looks up charCodeAt");
    FlagRepeatedIds(source, diagnostics, kLoadBmfont, Finding::kLoadBmfontRepeated,
                    "layout-bmfont-text draws the first, not this one");
}

// The space rule covers every line, whereas the rule on id and file applies to page lines alone.
void CheckLoadBmfontLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    const DiagnosticPlace place = LineAt(line.number);
    const std::string_view text = line.text;
    // A carriage return counts as blank here, so an empty line ending in CR LF is not flagged. A
    // tab satisfies the next test as well as a space does, while a bare word such as "kernings"
    // fails it.
    const bool blank = text.find_first_not_of(" \t\r") == std::string_view::npos;
    if (!blank && text.find_first_of(" \t") == std::string_view::npos) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontLineSpace, place,
             [] { return std::string("throws on a line without a space"); });
    }
    if (line.keyword != Keyword::kPage) {
        return;
    }
    // Both start false, so a page line that lacks either field is flagged like one with a bad
    // value. When a key is given twice, the last one decides.
    bool numericId = false;
    bool quotedFile = false;
    for (const TextField& field : line.fields) {
        if (field.key == "id") {
            // Digits only: an empty value, a sign or quotes around the number make the id fail.
            numericId = !field.value.empty() &&
                        field.value.find_first_not_of("0123456789") == std::string_view::npos;
        } else if (field.key == "file") {
            // The length test keeps a lone quote from passing as both the opening and the closing
            // one.
            quotedFile =
                field.value.size() >= 2 && field.value.front() == '"' && field.value.back() == '"';
        }
    }
    if (!numericId || !quotedFile) {
        Flag(diagnostics, kLoadBmfont, Finding::kLoadBmfontPageLine, place, [] {
            return std::string("needs a page line of a numeric id and a file in double quotes");
        });
    }
}
