// The rules of PixiJS's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

// Reports where PixiJS would refuse, crash on or misread a font. CheckPixi judges the font as a
// whole: file extension, form, what the XML start must contain, then ids, page order and page
// references for both forms. CheckPixiLine follows the text parser over one line, from the tag to
// the fields, since it splits lines differently from glyphview. PixiXmlLacks supplies the wording
// of the XML finding, and an empty result from it means nothing is lacking.
constexpr Engine kPixi = Engine::kPixi;

// PixiJS tests a text descriptor by its start, "info face=", and reads XML.
bool ReadsForm(const EngineInput& input) {
    return (input.source.form == DescriptorForm::kText && input.start.starts_with("info face=")) ||
           input.source.form == DescriptorForm::kXml;
}

using Keyword = TextKeyword;

bool IsLowercase(char byte) {
    return byte >= 'a' && byte <= 'z';
}

// A line feed is not in this set; PixiXmlLacks, which searches across lines, adds it itself.
bool IsSpace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f' || byte == '\r';
}

// What an XML descriptor lacks of the literal <font>, an info element with face and a page.
std::string PixiXmlLacks(const EngineInput& input) {
    const std::string_view start = input.start;
    std::vector<std::string_view> lacks;
    // The bracket or blank after the name matters: "<fonts>" does not count as the font element.
    if (start.find("<font>") == std::string_view::npos &&
        start.find("<font ") == std::string_view::npos) {
        lacks.push_back("<font>");
    }
    const size_t info = start.find("<info");
    // When there is no "<info", end is npos as well and the tag stays empty, so the loop below
    // does not run and face stays false. An info tag that is not closed within the start ends the
    // same way.
    const size_t end = info == std::string_view::npos ? info : start.find('>', info);
    const std::string_view tag =
        end == std::string_view::npos ? std::string_view() : start.substr(info, end - info);
    bool face = false;
    for (size_t at = tag.find("face="); at != std::string_view::npos;
         at = tag.find("face=", at + 1)) {
        // The attribute must follow white space, so "typeface=" does not count. Looking one byte
        // back stays in range because a tag that is not empty begins with "<info", before any
        // "face=".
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
        // Joins the parts as a phrase: one stands alone, two give "a and b", three give "a, b and
        // c".
        text += index == 0 ? "" : index + 1 == lacks.size() ? " and " : ", ";
        text += lacks[index];
    }
    return text;
}

void CheckPixi(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    // The extension finding does not end the check, so the contents are still examined. A path of
    // "-" is exempt.
    if (source.path != "-" && !source.path.ends_with(".fnt") && !source.path.ends_with(".xml")) {
        Flag(diagnostics, kPixi, Finding::kPixiExtension, DiagnosticPlace{},
             [] { return std::string("picks its BMFont loader by the extension .fnt or .xml"); });
    }
    if (!ReadsForm(input)) {
        Flag(diagnostics, kPixi, Finding::kPixiForm, DiagnosticPlace{}, [&] {
            return source.form == DescriptorForm::kText
                       ? std::string(
                             "takes a file as text only when it starts with \"info "
                             "face=\": this one goes to the XML parser, which throws")
                       : Joined({"reads the text and XML forms only: ", FormPhrase(source.form),
                                 " goes to the XML parser, which throws"});
        });
        // From here on the form is either XML or text that starts with "info face=", which the
        // rules below rely on.
        return;
    }
    if (source.form == DescriptorForm::kXml) {
        const std::string lacks = PixiXmlLacks(input);
        if (!lacks.empty()) {
            Flag(diagnostics, kPixi, Finding::kPixiXmlFont, DiagnosticPlace{}, [&] {
                return Joined({"refuses XML without ", lacks});
            });
        }
        // Asked for XML only: the crash is in that parser, and a text font with such a pair gets
        // no finding.
        FlagKerningWithoutSecond(source, diagnostics, kPixi, Finding::kPixiKerningNoGlyph,
                                 "the XML parser of PixiJS before 8.x's fix (pixijs#11595) "
                                 "crashes; later ones skip the pair");
    }
    FlagMissingHeaders(source, diagnostics, kPixi, Finding::kPixiMissingHeader, "it crashes");
    FlagIdsAbove(source, diagnostics, kPixi, Finding::kPixiIdAboveFfff, 0xFFFF,
                 "is cut to 16 bits");
    const std::vector<int32_t>& pageIds = source.places.pageIds;
    for (size_t record = 0; record < pageIds.size(); ++record) {
        // Ids 1, 2 flag both records: record 0 serves as page 0 though its id is 1.
        if (pageIds[record] != static_cast<int32_t>(record)) {
            // The textures are kept in line order and looked up by the chars' page: the font
            // loads, and the glyphs of page id N draw from the Nth page line's texture.
            Flag(diagnostics, kPixi, Finding::kPixiPageOrder,
                 PageRecordAt(source, static_cast<int64_t>(record)), [&] {
                     return Joined({"takes page line ", Decimal(static_cast<int64_t>(record)),
                                    " (id ", Decimal(pageIds[record]), ") as page ",
                                    Decimal(static_cast<int64_t>(record)),
                                    ": glyphs draw from the wrong page"});
                 });
        }
    }
    const int64_t pages = source.places.pages.count;
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // The page is compared with the number of records, not with their ids, because textures
        // are looked up by position. With records of ids 1 and 2, a glyph on page 2 crashes, while
        // one on page 1 draws from the second record.
        if (glyph.page < 0 || glyph.page >= pages) {
            Flag(diagnostics, kPixi, Finding::kPixiPageId, GlyphAt(source, glyph.id), [&] {
                return Joined({"crashes: ", CodePointName(glyph.id), " is on page ",
                               Decimal(glyph.page), " of the ", Decimal(pages), " page records"});
            });
        }
    });
    FlagSeveralPages(source, diagnostics, kPixi, Finding::kPixiPages, "only page 0 draws in WebGL");
}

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
    // The line matches when it has a tag, white space after it and something after that. "char
    // id=65" gives tagEnd 4 and rest 5 and is taken; a bare "chars" is not. A line with a
    // byte-order mark is not taken, as the mark stands before the tag.
    const bool taken = !line.byteOrderMark && tagEnd > 0 && rest > tagEnd && rest < text.size();
    constexpr std::string_view kTags[] = {"info", "common",   "page",   "chars",
                                          "char", "kernings", "kerning"};
    const std::string_view tag = text.substr(0, tagEnd);
    // Only a line the parser takes can throw. "distanceField" does not get this far: its lowercase
    // run ends at the "F", where no white space follows. It has its own finding below.
    if (taken && std::find(std::begin(kTags), std::end(kTags), tag) == std::end(kTags)) {
        ReportRepeating(
            diagnostics, Finding::kPixiUnknownLine, tag, "such line", place,
            [&] {
                return Joined({"throws on a line of the unknown tag ", ShownValue(tag)});
            },
            EngineName(kPixi));
    }
    if (line.tab != std::string_view::npos) {
        FlagRepeating(diagnostics, kPixi, Finding::kPixiTab, LineType(line), line, [] {
            return std::string(
                "splits on any white space, tabs too: it holds the keys after a tab, which "
                "glyphview and most engines do not");
        });
    }
    // A null result means the key is absent from the line; an xadvance with a bad value is not
    // reported here.
    if (line.keyword == Keyword::kChar && FieldOf(line, "xadvance") == nullptr) {
        FlagRepeating(diagnostics, kPixi, Finding::kPixiAdvanceMissing, "", line, [] {
            return std::string(
                "a char line without xadvance: PixiJS reads its advance as NaN (parseInt of "
                "nothing), and the text after the glyph is laid out wrongly");
        });
    }
    if (line.keyword == Keyword::kDistanceField) {
        Flag(diagnostics, kPixi, Finding::kPixiDistanceField, place, [] {
            return std::string(
                "drops the text form's distanceField line: the font draws as a bitmap");
        });
    }
    for (const TextField& field : line.fields) {
        if (line.keyword == Keyword::kChar && field.key == "letter" &&
            (field.value == "\"\"\"" || field.value.find('=') != std::string_view::npos)) {
            // The text parser reads letter=""" as an empty letter and cuts letter="=" at its
            // "=": the glyph is keyed by what is left, and lost.
            Flag(diagnostics, kPixi, Finding::kPixiLetter, place, [&] {
                return Joined({"reads letter=", ShownValue(field.value),
                               " as another letter: the glyph is lost"});
            });
            // A letter="=" also has more than two pieces, so without this the test below would
            // report the same field again.
            continue;
        }
        // PixiJS splits the attributes on any white space, tabs too.
        if (field.pieces > 2 && field.piece.find('\t') == std::string_view::npos) {
            FlagRepeating(diagnostics, kPixi, Finding::kPixiValueEquals, field.key, line, [&] {
                return Joined({"cuts the value of ", ShownValue(field.piece), " at its \"=\""});
            });
        }
    }
}

}  // namespace

extern const EngineRules kPixiRules = {Engine::kPixi, "pixi", ReadsForm, CheckPixi, CheckPixiLine};
