/*
 * Writes a folder of bitmap fonts, most of them a small base font with one detail changed, and
 * pairs them with checks on how four engines take them. The rule table refers to fixtures by file
 * name only, so a name used there has to be one that WriteFixtureFonts writes. A check gets the
 * engine's result and glyphview's glyph table and answers with an empty string when satisfied,
 * otherwise with a message. The sample font and, where glyphbake is built in, its bakes join the
 * same list; for a bake, the expected outcome follows from the engine and the form alone.
 */
#include "EngineFixtures.h"

#include <algorithm>
#include <fstream>

#include "ProcessRunner.h"
#include "RenderPageWriters.h"

namespace {

namespace fs = std::filesystem;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glyphs of the small fixture font: A, B, C and the space, on one 64 x 32 page.
const std::vector<std::string> kChars = {
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15",
    "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 chnl=15",
    "char id=66 x=10 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=9 page=0 chnl=15",
    "char id=67 x=20 y=0 width=7 height=10 xoffset=0 yoffset=3 xadvance=8 page=0 chnl=15",
};

// A text descriptor put together from its lines; the counts follow what is given.
struct TextFont {
    std::string info =
        "info face=\"Fixture\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
        "smooth=0 aa=1 padding=0,0,0,0 spacing=1,1 outline=0";
    std::string common =
        "common lineHeight=18 base=14 scaleW=64 scaleH=32 pages=1 packed=0 alphaChnl=0 "
        "redChnl=4 greenChnl=4 blueChnl=4";
    std::vector<std::string> pages = {"page id=0 file=\"page.png\""};
    // The order matters to RuleSources, which edits by index: 0 is the space, 1 is A, 2 is B and 3
    // is C. Appended glyphs start at index 4.
    std::vector<std::string> chars = kChars;
    std::vector<std::string> kernings = {"kerning first=65 second=66 amount=-1"};
    bool counts = true;

    // Joins the parts in the order info, common, pages, chars, kernings, one line each with a
    // closing newline. The counts are taken from the vectors at the time of the call, so a glyph
    // pushed before it is counted without further work.
    std::string Bytes() const {
        std::string text = info + "\n" + common + "\n";
        for (const std::string& page : pages) {
            text += page + "\n";
        }
        // An empty glyph list still gets its line, "chars count=0", whereas an empty kerning list
        // leaves out its count line as well.
        if (counts) {
            text += "chars count=" + std::to_string(chars.size()) + "\n";
        }
        for (const std::string& line : chars) {
            text += line + "\n";
        }
        if (!kernings.empty()) {
            if (counts) {
                text += "kernings count=" + std::to_string(kernings.size()) + "\n";
            }
            for (const std::string& line : kernings) {
                text += line + "\n";
            }
        }
        return text;
    }
};

// Replaces the first occurrence of from in text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // When from does not occur, the text comes back unchanged and nothing reports it. A change to
    // the wording of the base lines therefore has to be carried into the search strings used in
    // RuleSources, or a fixture turns into a plain copy of the base.
    const size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every space of the text made a tab.
std::string Tabbed(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '\t');
    return text;
}

// A 64 x 32 RGBA page, white, with a coverage that varies over each glyph rectangle so that a
// drawing shows where every pixel came from.
std::string FixturePage(uint32_t width = 64, uint32_t height = 32) {
    PngRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    // PNG colour type 6 is RGBA, so four samples are appended for each pixel, row by row from the
    // top.
    recipe.colorType = 6;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Pixels whose x + y is a multiple of 3 are fully transparent. The others get 60 to
            // 255, since the remainder by 196 is at most 195: pixel (1, 0) gets 60 + 7 = 67, pixel
            // (0, 1) gets 60 + 13 = 73.
            const bool ink = (x + y) % 3 != 0;
            const uint16_t alpha = ink ? static_cast<uint16_t>(60 + (x * 7 + y * 13) % 196) : 0;
            recipe.samples.insert(recipe.samples.end(), {255, 255, 255, alpha});
        }
    }
    return MakePng(recipe);
}

// Written by hand rather than converted, so its exact spelling is known: RuleSources cuts out the
// pages element by matching it with its line breaks and indentation. A sits on page 0, B on page
// 1, and there are no kernings.
const std::string kXmlTwoPages = R"(<?xml version="1.0"?>
<font>
  <info face="Fixture" size="16" bold="0" italic="0" charset="" unicode="1" stretchH="100" smooth="0" aa="1" padding="0,0,0,0" spacing="1,1" outline="0"/>
  <common lineHeight="18" base="14" scaleW="64" scaleH="32" pages="2" packed="0"/>
  <pages>
    <page id="0" file="page.png"/>
    <page id="1" file="page_1.png"/>
  </pages>
  <chars count="2">
    <char id="65" x="0" y="0" width="8" height="10" xoffset="0" yoffset="2" xadvance="9" page="0" chnl="15"/>
    <char id="66" x="10" y="0" width="8" height="10" xoffset="1" yoffset="2" xadvance="9" page="1" chnl="15"/>
  </chars>
</font>
)";

// What each kind of fixture is written as: its bytes in the text form, the form it is then
// converted to (empty: it stays as it is), and the engines given it.
struct FixtureSource {
    std::string name;
    std::string bytes;
    // Handed to glyphview's --convert as the target of --to, and recorded afterwards as the form
    // of the fixture.
    std::string convertTo;
    std::set<Engine> engines;
};

const std::set<Engine> kAll = {Engine::kLove, Engine::kGodot3, Engine::kLoadBmfont, Engine::kPixi};

// Builds the sources in memory only; WriteFixtureFonts puts them on disk and runs the conversions.
// Most are the base text with one edit, so that a differing outcome can be traced to that edit.
std::vector<FixtureSource> RuleSources() {
    const TextFont base;
    const std::string text = base.Bytes();
    std::vector<FixtureSource> sources;
    // Each call stores a copy of the bytes, so a TextFont may be changed further after one fixture
    // is added and then serve for the next, as the above-127 and kern-twice blocks do.
    const auto add = [&sources](const std::string& name, const std::string& bytes,
                                const std::string& convertTo = "") {
        sources.push_back(FixtureSource{name, bytes, convertTo, kAll});
    };
    add("base.fnt", text);
    add("base-xml.fnt", text, "xml");
    add("base-binary.fnt", text, "binary");
    add("base-json.fnt", text, "json");
    add("bom.fnt", "\xEF\xBB\xBF" + text);
    // The lambda is called on the spot and yields the base text with each line feed preceded by a
    // carriage return.
    add("crlf.fnt", [&text] {
        std::string crlf;
        for (const char byte : text) {
            crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
        }
        return crlf;
    }());
    add("tabs.fnt", Tabbed(text));
    // Only the info line keeps its spaces. The offset info.size() + 1 steps over that line and its
    // newline, and the rest of the text is tabbed.
    add("tabs-after-info.fnt", base.info + "\n" + Tabbed(text.substr(base.info.size() + 1)));
    add("tab-in-char.fnt", Replaced(text, "id=66 x=10", "id=66\tx=10"));
    {
        TextFont font;
        font.chars.clear();
        font.kernings.clear();
        add("no-chars.fnt", font.Bytes());
    }
    {
        TextFont font;
        font.chars.push_back(
            "char id=200 x=30 y=0 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 "
            "chnl=15");
        font.chars.push_back(
            "char id=300 x=40 y=0 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 "
            "chnl=15");
        add("above-127.fnt", font.Bytes());
        // The glyphs 200 and 300 stay in the font, so this fixture differs from above-127.fnt in
        // the unicode flag alone.
        font.info = Replaced(font.info, "unicode=1", "unicode=0");
        add("above-127-not-unicode.fnt", font.Bytes());
    }
    // The first match is the line of A, because the space before it has xadvance=4. A then names
    // page 1 while the font lists only page 0; the next fixture sends the same glyph to page -1.
    add("char-page-1.fnt", Replaced(text, "xadvance=9 page=0", "xadvance=9 page=1"));
    add("char-page-minus.fnt", Replaced(text, "xadvance=9 page=0", "xadvance=9 page=-1"));
    // WriteFixtureFonts writes no absent.png, so this page cannot be found. It does write
    // garbage.png, as plain words, so the next fixture's page is found but is not an image.
    add("page-missing.fnt", Replaced(text, "page.png", "absent.png"));
    add("page-garbage.fnt", Replaced(text, "page.png", "garbage.png"));
    // C is 7 wide, so from x=60 it reaches 67, past the page width of 64.
    add("glyph-outside.fnt", Replaced(text, "id=67 x=20", "id=67 x=60"));
    add("line-height-0.fnt", Replaced(text, "lineHeight=18", "lineHeight=0"));
    {
        TextFont font;
        // A second B with other offsets and advance, which brings the list to five entries. The
        // kerning pair (65, 66) is repeated likewise, -1 first and then -3, so a check can tell
        // which of the two an engine kept.
        font.chars.push_back(
            "char id=66 x=10 y=0 width=8 height=10 xoffset=2 yoffset=1 xadvance=11 page=0 "
            "chnl=15");
        font.kernings.push_back("kerning first=65 second=66 amount=-3");
        add("repeated.fnt", font.Bytes());
    }
    add("fraction.fnt", Replaced(text,
                                 "id=67 x=20 y=0 width=7 height=10 xoffset=0 yoffset=3 "
                                 "xadvance=8",
                                 "id=67 x=20 y=0 width=7 height=10 xoffset=0 yoffset=3 "
                                 "xadvance=8.75"));
    {
        TextFont font;
        // B gets a negative advance and C none at all. Their widths, 8 and 7, differ from those
        // advances and from each other, which lets the Godot case tell that the width was used
        // instead.
        font.chars[2] =
            "char id=66 x=10 y=0 width=8 height=10 xoffset=1 yoffset=2 xadvance=-3 page=0 "
            "chnl=15";
        font.chars[3] = "char id=67 x=20 y=0 width=7 height=10 xoffset=0 yoffset=3 page=0 chnl=15";
        add("advance-missing.fnt", font.Bytes());
    }
    {
        // The common line after the chars; the kerning without an amount.
        TextFont font;
        std::string bytes = font.Bytes();
        // The newline is removed along with the line, so the move leaves no blank line behind. The
        // result has info, pages, chars and kernings first and the common line at the very end.
        bytes = Replaced(bytes, font.common + "\n", "");
        bytes += font.common + "\n";
        add("common-last.fnt", bytes);
        add("kerning-no-amount.fnt", Replaced(text, " amount=-1", ""));
    }
    {
        // A pair given twice (the last counts in engines) and one more pair.
        TextFont font;
        font.kernings.push_back("kerning first=66 second=67 amount=2");
        font.kernings.push_back("kerning first=65 second=66 amount=-3");
        font.kernings.push_back("kerning first=66 second=65 amount=-2");
        // A pair whose first has no glyph: LÖVE looks pairs up by code point, glyph or not.
        font.kernings.push_back("kerning first=120 second=66 amount=-4");
        // The tab glyph is added only after this call, so tab-glyph.fnt holds these same kernings
        // plus a glyph for code point 9.
        add("kern-twice.fnt", font.Bytes());
        font.chars.push_back(
            "char id=9 x=30 y=0 width=5 height=10 xoffset=1 yoffset=2 xadvance=13 page=0 "
            "chnl=15");
        add("tab-glyph.fnt", font.Bytes());
    }
    // The search for "\nchars" hits the count line, not a glyph line, since those begin with "char
    // " and have no s. Two empty lines go before it, and a line of two spaces goes before the
    // kernings count.
    add("blank-lines.fnt",
        Replaced(Replaced(text, "\nchars", "\n\n\nchars"), "\nkernings", "\n  \nkernings"));
    // Each call replaces one occurrence, so the "9 page=0" step is needed twice: the first changes
    // A, and the second then finds B. The last two steps handle C, with advance 8, and the space,
    // with advance 4, so that no glyph is left on page 0.
    add("page-id-5.fnt",
        Replaced(Replaced(Replaced(Replaced(Replaced(text, "page id=0", "page id=5"), "9 page=0",
                                            "9 page=5"),
                                   "9 page=0", "9 page=5"),
                          "8 page=0", "8 page=5"),
                 "4 page=0", "4 page=5"));
    // Without its count the line is the bare word "kernings", a tag with no space after it.
    add("line-without-space.fnt", Replaced(text, "kernings count=1", "kernings"));
    add("page-quoted-id.fnt", Replaced(text, "page id=0", "page id=\"0\""));
    add("page-id-list.fnt", Replaced(text, "page id=0", "page id=0,1"));
    add("page-no-id.fnt", Replaced(text, "page id=0 ", "page "));
    add("page-unquoted-file.fnt", Replaced(text, "file=\"page.png\"", "file=page.png"));
    add("page-single-quoted-file.fnt", Replaced(text, "file=\"page.png\"", "file='page.png'"));
    add("page-id-x.fnt", Replaced(text, "page id=0", "page id=x"));
    {
        TextFont font;
        // The page count, the page list and the page of B change together, so the font stays
        // consistent and both pages are in use.
        font.common = Replaced(font.common, "pages=1", "pages=2");
        font.pages.push_back("page id=1 file=\"page_1.png\"");
        font.chars[2] = Replaced(font.chars[2], "page=0", "page=1");
        add("two-pages.fnt", font.Bytes());
        add("two-pages-xml.fnt", font.Bytes(), "xml");
    }
    sources.push_back(FixtureSource{"two-pages-hand.xml.fnt", kXmlTwoPages, "", kAll});
    sources.push_back(FixtureSource{
        "no-font-element.fnt",
        Replaced(Replaced(kXmlTwoPages, "<font>", "<fonts>"), "</font>", "</fonts>"), "", kAll});
    // Removing the pages element would leave B pointing at page 1, so B is moved to page 0 as
    // well. The common element still says pages="2".
    sources.push_back(
        FixtureSource{"xml-no-pages.fnt",
                      Replaced(Replaced(kXmlTwoPages,
                                        "<pages>\n    <page id=\"0\" file=\"page.png\"/>\n    "
                                        "<page id=\"1\" file=\"page_1.png\"/>\n  </pages>\n",
                                        ""),
                               "page=\"1\"", "page=\"0\""),
                      "", kAll});
    {
        TextFont font;
        // 65601 is 0x10041, and its low 16 bits are 0x41, or 65, the id of A. An engine that cuts
        // ids to 16 bits thus puts this glyph, at x=40, in the place of A, at x=0, which the Pixi
        // cases expect to see.
        font.chars.push_back(
            "char id=65601 x=40 y=0 width=8 height=10 xoffset=0 yoffset=2 xadvance=9 page=0 "
            "chnl=15");
        add("above-ffff.fnt", font.Bytes());
        add("above-ffff-xml.fnt", font.Bytes(), "xml");
    }
    add("unknown-tag.fnt", text + "extra value=1\n");
    // The extra line goes in before the page line, so it stands between common and page.
    add("distance-field-line.fnt",
        Replaced(text, "page id=0", "distanceField fieldType=sdf distanceRange=4\npage id=0"));
    add("no-common.fnt", Replaced(text, base.common + "\n", ""));
    add("no-info.fnt", Replaced(text, base.info + "\n", ""));
    add("two-spaces-after-info.fnt", Replaced(text, "info face", "info  face"));
    {
        TextFont font;
        // The letters of B and C are an equals sign and a double quote, characters that are also
        // part of the key="value" syntax. The XML version is converted from the same text and
        // carries the same glyphs.
        font.chars[1] += " letter=\"A\"";
        font.chars[2] += " letter=\"=\"";
        font.chars[3] += " letter=\"\"\"";
        font.chars[0] += " letter=\"space\"";
        add("letters.fnt", font.Bytes());
        add("letters-xml.fnt", font.Bytes(), "xml");
    }
    {
        TextFont font;
        // No glyph 90 exists. The two pairs put it once as the second and once as the first of a
        // pair.
        font.kernings.push_back("kerning first=65 second=90 amount=-2");
        font.kernings.push_back("kerning first=90 second=65 amount=-2");
        add("kerning-missing-char.fnt", font.Bytes());
        add("kerning-missing-char-xml.fnt", font.Bytes(), "xml");
    }
    return sources;
}

// The outcome checks of the rule cases.
using Expectation =
    std::function<std::string(const EngineFontResult&, const std::vector<EngineGlyph>&)>;

// Compares the status alone and ignores both glyph tables. The text is captured by value because
// the returned function outlives this call.
Expectation Status(const std::string& status) {
    return [status](const EngineFontResult& result, const std::vector<EngineGlyph>&) {
        return result.status == status ? "" : "expected " + status + ", got " + result.status;
    };
}

// Loaded, without a single glyph.
Expectation LoadsEmpty() {
    // An engine that reports success but read nothing has the status "loaded", the same as for a
    // real font; only the empty glyph list tells the two apart.
    return [](const EngineFontResult& result, const std::vector<EngineGlyph>&) -> std::string {
        if (result.status != "loaded") {
            return "expected an empty font, got " + result.status;
        }
        return result.glyphs.empty()
                   ? ""
                   : "expected no glyphs, got " + std::to_string(result.glyphs.size());
    };
}

// Loaded with glyphview's glyph table: the rule's case is one the engine takes as it stands.
Expectation LoadsSame() {
    return [](const EngineFontResult& result,
              const std::vector<EngineGlyph>& glyphview) -> std::string {
        if (result.status != "loaded") {
            return "expected it to load, got " + result.status;
        }
        // The difference is an empty string when the tables agree, so it can serve directly as the
        // answer of the check.
        return GlyphTableDifference(result.glyphs, glyphview);
    };
}

// Loaded with a glyph table that differs from glyphview's in the way the text names.
Expectation LoadsDiffering(const std::string& difference) {
    return [difference](const EngineFontResult& result,
                        const std::vector<EngineGlyph>& glyphview) -> std::string {
        if (result.status != "loaded") {
            return "expected it to load, got " + result.status;
        }
        // The text is compared as a whole, so the order and wording of what GlyphTableDifference
        // writes are part of the expectation. An unexpected further difference fails the case too,
        // and so does a table that agrees.
        const std::string actual = GlyphTableDifference(result.glyphs, glyphview);
        return actual == difference
                   ? ""
                   : "expected the difference \"" + difference + "\", got \"" + actual + "\"";
    };
}

// A condition on the engine's whole report, after it loaded.
Expectation Loaded(const std::string& what,
                   const std::function<bool(const EngineFontResult&)>& holds) {
    return [what, holds](const EngineFontResult& result,
                         const std::vector<EngineGlyph>&) -> std::string {
        if (result.status != "loaded") {
            return "expected it to load, got " + result.status;
        }
        // The condition is called only for a loaded font, so it may rely on a result that came
        // from a successful load. The failure message quotes at most 600 characters of the report
        // to stay readable.
        return holds(result)
                   ? ""
                   : "expected " + what + "; the report: " + result.report.dump().substr(0, 600);
    };
}

// Goes through the whole list rather than stopping at the first match, so for a repeated id it
// returns the last entry. The result is null when the id is absent, and otherwise points into
// result.glyphs and is valid only as long as that vector is left alone.
const EngineGlyph* GlyphOf(const EngineFontResult& result, int64_t id) {
    const EngineGlyph* last = nullptr;
    for (const EngineGlyph& glyph : result.glyphs) {
        if (glyph.id == id) {
            last = &glyph;
        }
    }
    return last;
}

// True if at least one entry has these three values; other entries for the same pair, with other
// amounts, do not matter.
bool HasKerning(const EngineFontResult& result, int64_t first, int64_t second, int64_t amount) {
    return std::any_of(
        result.kernings.begin(), result.kernings.end(), [&](const EngineKerning& pair) {
            return pair.first == first && pair.second == second && pair.amount == amount;
        });
}

// LÖVE's answer to `kerning FIRST SECOND`.
int64_t LoveKerning(const EngineFontResult& result, int64_t first, int64_t second) {
    // Only pairs that were asked for appear in the report. WriteFixtureFonts asks for "kerning 65
    // 66" alone, so another pair needs its own query there.
    for (const nlohmann::json& query : result.report.value("kerning", nlohmann::json::array())) {
        if (query.value("first", -1) == first && query.value("second", -1) == second) {
            return query.value("amount", 0);
        }
    }
    // Marks a pair that was not asked about, kept apart from 0, which is an ordinary answer for a
    // pair without kerning.
    return -9999;
}

size_t PageCount(const EngineFontResult& result) {
    // A report without a "pages" key counts as having no pages, the same as an empty list.
    return result.report.value("pages", nlohmann::json::array()).size();
}

// Godot 3's call still succeeds and keeps the glyphs, but page 0 is no image (the headless
// build's dummy textures hide it; a build with a renderer draws those glyphs as nothing).
Expectation GodotPageFails() {
    return [](const EngineFontResult& result,
              const std::vector<EngineGlyph>& glyphview) -> std::string {
        // The default of -1 makes a report without an error code fail the check instead of passing
        // for OK.
        if (result.status != "loaded" || result.report.value("error", -1) != 0) {
            return "expected create_from_fnt to return OK, got " + result.status;
        }
        // The count is tested first because pages[0] may only be read when there is an entry. A
        // missing imageLoads is taken as true here, so it fails the check; the case for a page
        // that loads uses false as its default for the same reason.
        if (PageCount(result) != 1 || result.report["pages"][0].value("imageLoads", true)) {
            return "expected page 0 not to load as an image";
        }
        return GlyphTableDifference(result.glyphs, glyphview);
    };
}

// Each row gives the engine, a description, the fixture's file name, a second file name or an
// empty one, and the check. Where the second name is given, it is mostly the fixture without the
// detail in question, such as above-127.fnt for above-127-not-unicode.fnt.
std::vector<RuleCase> MakeRuleCases() {
    using E = Engine;
    return {
        // LÖVE 11.4.
        {E::kLove, "love-start: a UTF-8 BOM", "bom.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-start: XML", "base-xml.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-start: binary", "base-binary.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-start: JSON", "base-json.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-tab: tabs between keys", "tabs.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-tab: tabs after the first line", "tabs-after-info.fnt", "base.fnt",
         Status("refused")},
        {E::kLove, "love-tab: one tab in a char line", "tab-in-char.fnt", "base.fnt", LoadsSame()},
        {E::kLove, "love-no-chars", "no-chars.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-not-unicode", "above-127-not-unicode.fnt", "above-127.fnt",
         Status("refused")},
        {E::kLove, "love-char-page: a page without an image", "char-page-1.fnt", "base.fnt",
         Status("refused")},
        {E::kLove, "love-char-page: a page below 0", "char-page-minus.fnt", "base.fnt",
         Status("refused")},
        {E::kLove, "love-page-image: not found", "page-missing.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-page-image: no image", "page-garbage.fnt", "base.fnt", Status("refused")},
        {E::kLove, "love-glyph-outside", "glyph-outside.fnt", "base.fnt", Status("refused")},
        {E::kLove, "lineHeight 0 is the largest glyph height", "line-height-0.fnt", "",
         Loaded("a height of 10",
                [](const EngineFontResult& r) { return r.report.value("height", 0) == 10; })},
        {E::kLove, "repeated ids and pairs: the last wins", "repeated.fnt", "",
         [](const EngineFontResult& r, const std::vector<EngineGlyph>& g) {
             // The table check runs first, so a font that did not load is reported as such and not
             // as a wrong kerning.
             const std::string same = LoadsSame()(r, g);
             if (!same.empty()) {
                 return same;
             }
             // repeated.fnt gives the pair -1 and later -3, so -3 shows that the later line won.
             return LoveKerning(r, 65, 66) == -3
                        ? std::string()
                        : "expected kerning -3, got " + std::to_string(LoveKerning(r, 65, 66));
         }},
        {E::kLove, "fractions are truncated", "fraction.fnt", "", LoadsSame()},
        {E::kLove, "CR LF", "crlf.fnt", "", LoadsSame()},
        {E::kLove, "unknown tags are ignored", "unknown-tag.fnt", "", LoadsSame()},
        {E::kLove, "a missing key is 0, a negative advance kept", "advance-missing.fnt", "",
         LoadsSame()},
        {E::kLove, "pages of any id", "page-id-5.fnt", "", LoadsSame()},
        {E::kLove, "several pages", "two-pages.fnt", "", LoadsSame()},

        // Godot 3.2.3.
        {E::kGodot3, "godot3-form: XML", "base-xml.fnt", "base.fnt", LoadsEmpty()},
        {E::kGodot3, "godot3-form: binary", "base-binary.fnt", "base.fnt", LoadsEmpty()},
        {E::kGodot3, "godot3-form: JSON", "base-json.fnt", "base.fnt", LoadsEmpty()},
        {E::kGodot3, "godot3-tab: tabs between keys", "tabs.fnt", "base.fnt", LoadsEmpty()},
        {E::kGodot3, "godot3-tab: one tab in a char line", "tab-in-char.fnt", "base.fnt",
         LoadsDiffering("lacks id 66; holds id 6610 that glyphview lacks")},
        {E::kGodot3, "unicode=0 and ids above 255 load", "above-127-not-unicode.fnt",
         "above-127.fnt", LoadsSame()},
        {E::kGodot3, "a missing or negative xadvance is the width", "advance-missing.fnt", "",
         Loaded("xadvance 8 for B and 7 for C",
                [](const EngineFontResult& r) {
                    // Looks each glyph up and tests for null before reading it, so a missing glyph
                    // fails the case rather than crashing the test. B is 8 wide and C is 7 wide.
                    return GlyphOf(r, 66) != nullptr && GlyphOf(r, 66)->xadvance == 8 &&
                           GlyphOf(r, 67) != nullptr && GlyphOf(r, 67)->xadvance == 7;
                })},
        {E::kGodot3, "repeated ids: the last wins", "repeated.fnt", "", LoadsSame()},
        {E::kGodot3, "godot3-page: a page that does not load", "page-missing.fnt", "base.fnt",
         GodotPageFails()},
        {E::kGodot3, "godot3-page: a page that is no image", "page-garbage.fnt", "base.fnt",
         GodotPageFails()},
        {E::kGodot3, "godot3-page: a page that loads", "base.fnt", "",
         Loaded("page 0 loading as an image",
                [](const EngineFontResult& r) {
                    return PageCount(r) == 1 && r.report["pages"][0].value("imageLoads", false);
                })},
        {E::kGodot3, "lines in any order", "common-last.fnt", "", LoadsSame()},
        {E::kGodot3, "a kerning without an amount is 0", "kerning-no-amount.fnt", "",
         Loaded("the pair (65, 66) of 0",
                [](const EngineFontResult& r) { return HasKerning(r, 65, 66, 0); })},
        {E::kGodot3, "fractions", "fraction.fnt", "", LoadsSame()},
        {E::kGodot3, "CR LF", "crlf.fnt", "", LoadsSame()},

        // load-bmfont 1.4.2.
        {E::kLoadBmfont, "tabs become spaces: it reads what glyphview does not", "tabs.fnt",
         "base.fnt",
         LoadsDiffering("holds id 32 that glyphview lacks; holds id 65 that glyphview lacks; "
                        "holds id 66 that glyphview lacks; holds id 67 that glyphview lacks")},
        {E::kLoadBmfont, "CR LF", "crlf.fnt", "", LoadsSame()},
        {E::kLoadBmfont, "load-bmfont-line: a line without a space", "line-without-space.fnt",
         "base.fnt", Status("refused")},
        {E::kLoadBmfont, "load-bmfont-page: a quoted id", "page-quoted-id.fnt", "base.fnt",
         Status("refused")},
        {E::kLoadBmfont, "load-bmfont-page: a list as the id", "page-id-list.fnt", "base.fnt",
         Status("refused")},
        {E::kLoadBmfont, "load-bmfont-page: no id", "page-no-id.fnt", "base.fnt",
         Status("refused")},
        {E::kLoadBmfont, "load-bmfont-page: an unquoted file", "page-unquoted-file.fnt", "base.fnt",
         Status("refused")},
        {E::kLoadBmfont, "load-bmfont-page: a single-quoted file is read",
         "page-single-quoted-file.fnt", "base.fnt",
         Loaded("page 0 as page.png",
                [](const EngineFontResult& r) {
                    return PageCount(r) == 1 &&
                           r.report["pages"][0].value("file", "") == "page.png";
                })},
        {E::kLoadBmfont, "load-bmfont-page-id: id=x loses the page", "page-id-x.fnt", "base.fnt",
         Loaded("no page but one under NaN",
                [](const EngineFontResult& r) {
                    // Both halves are needed: the page must be gone from the ordinary list, and
                    // the report must name exactly one stray key, "NaN".
                    return PageCount(r) == 0 &&
                           r.report.value("strayPages", nlohmann::json::array()) ==
                               nlohmann::json::array({"NaN"});
                })},
        {E::kLoadBmfont, "load-bmfont-xml-pages: only the first page", "two-pages-xml.fnt",
         "base-xml.fnt",
         Loaded("1 page", [](const EngineFontResult& r) { return PageCount(r) == 1; })},
        {E::kLoadBmfont, "load-bmfont-xml-pages: every page of the text form", "two-pages.fnt", "",
         Loaded("2 pages", [](const EngineFontResult& r) { return PageCount(r) == 2; })},
        {E::kLoadBmfont, "load-bmfont-xml-pages: a document without pages", "xml-no-pages.fnt",
         "base-xml.fnt", Status("refused")},
        {E::kLoadBmfont, "binary", "base-binary.fnt", "base.fnt", LoadsSame()},
        {E::kLoadBmfont, "load-bmfont-binary-version: version 4", "binary-version-4.fnt",
         "base-binary.fnt", Status("refused")},
        {E::kLoadBmfont, "blank lines are skipped", "blank-lines.fnt", "", LoadsSame()},
        {E::kLoadBmfont, "ids above U+FFFF are kept", "above-ffff.fnt", "", LoadsSame()},
        {E::kLoadBmfont, "repeated ids are all kept", "repeated.fnt", "",
         [](const EngineFontResult& r, const std::vector<EngineGlyph>& g) {
             // Comparing the tables does not settle how many entries there are, so the count is
             // checked as well: the four base glyphs and the second B make 5.
             const std::string same = LoadsSame()(r, g);
             return !same.empty() ? same
                    : r.glyphs.size() == 5
                        ? ""
                        : "expected 5 chars, got " + std::to_string(r.glyphs.size());
         }},

        // PixiJS 8.
        {E::kPixi, "pixi-start: a UTF-8 BOM", "bom.fnt", "base.fnt", Status("refused")},
        {E::kPixi, "pixi-start: two spaces after info", "two-spaces-after-info.fnt", "base.fnt",
         Status("refused")},
        {E::kPixi, "pixi-form: binary", "base-binary.fnt", "base.fnt", Status("refused")},
        {E::kPixi, "pixi-form: JSON", "base-json.fnt", "base.fnt", Status("refused")},
        {E::kPixi, "XML", "base-xml.fnt", "base.fnt", LoadsSame()},
        {E::kPixi, "pixi-xml: no font element", "no-font-element.fnt", "two-pages-hand.xml.fnt",
         Status("refused")},
        {E::kPixi, "pixi-page-id: a char on a page without a texture", "char-page-1.fnt",
         "base.fnt", Status("crashed")},
        {E::kPixi, "pixi-page-id: a char on page -1", "char-page-minus.fnt", "base.fnt",
         Status("crashed")},
        {E::kPixi, "pixi-xml: no page", "xml-no-pages.fnt", "base-xml.fnt", Status("refused")},
        {E::kPixi, "pixi-unknown-tag", "unknown-tag.fnt", "base.fnt", Status("crashed")},
        {E::kPixi, "pixi-distance-field-line: the line is lost", "distance-field-line.fnt",
         "base.fnt",
         Loaded("no distance field",
                [](const EngineFontResult& r) {
                    // The key has to be present and null. Testing contains first keeps a report
                    // that lacks the key from passing, and it is required because indexing a const
                    // json object with a missing key is undefined.
                    return r.report.contains("distanceField") &&
                           r.report["distanceField"].is_null();
                })},
        {E::kPixi, "pixi-missing-header: no common", "no-common.fnt", "base.fnt",
         Status("crashed")},
        {E::kPixi, "pixi-missing-header: no info", "no-info.fnt", "base.fnt", Status("refused")},
        {E::kPixi, "pixi-quote: a single-quoted page file", "page-single-quoted-file.fnt",
         "base.fnt",
         Loaded("a page without a file",
                [](const EngineFontResult& r) {
                    // One page must remain, with no "file" key; an empty file name would not
                    // satisfy this.
                    return PageCount(r) == 1 && !r.report["pages"][0].contains("file");
                })},
        {E::kPixi, "pixi-letter: letters, = and a quote in quotes", "letters.fnt", "base.fnt",
         LoadsDiffering("lacks id 66; lacks id 67; holds id -1 that glyphview lacks")},
        {E::kPixi, "pixi-letter: the same in XML", "letters-xml.fnt", "base-xml.fnt", LoadsSame()},
        {E::kPixi, "pixi-id-above-ffff: cut to 16 bits", "above-ffff.fnt", "base.fnt",
         LoadsDiffering("id 65 x 40 (glyphview 0); lacks id 65601")},
        {E::kPixi, "pixi-id-above-ffff: the same in XML", "above-ffff-xml.fnt", "base-xml.fnt",
         LoadsDiffering("id 65 x 40 (glyphview 0); lacks id 65601")},
        {E::kPixi, "repeated ids: the last wins", "repeated.fnt", "", LoadsSame()},
        {E::kPixi, "kerning with a missing char: text", "kerning-missing-char.fnt", "base.fnt",
         LoadsSame()},
        {E::kPixi, "kerning with a missing char: XML", "kerning-missing-char-xml.fnt",
         "base-xml.fnt", LoadsSame()},
        {E::kPixi, "pixi-start: a tab after info", "tabs.fnt", "base.fnt", Status("refused")},
        {E::kPixi, "tabs after the first line", "tabs-after-info.fnt", "base.fnt",
         LoadsDiffering("holds id 32 that glyphview lacks; holds id 65 that glyphview lacks; "
                        "holds id 66 that glyphview lacks; holds id 67 that glyphview lacks")},
        {E::kPixi, "CR LF", "crlf.fnt", "", LoadsSame()},
        {E::kPixi, "fractions are truncated", "fraction.fnt", "", LoadsSame()},
    };
}

// One run of glyphbake: the file it writes, the options added to the command line, and the font it
// reads.
struct BakeRecipe {
    std::string name;
    std::vector<std::string> options;
    // Has to agree with the --format among the options, since BakeOutcome decides by it and
    // nothing reads it back from the baked file. Recipes without --format state "text", and so
    // rely on that being glyphbake's default.
    std::string form;
    std::string font = kDejaVuSans;  // The font baked, when it is there.
};

// Debian's fonts for the bakes of glyphbake's own features: kerning that only GPOS holds, and
// characters that DejaVu Sans lacks taken from a fallback.
const std::string kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// The text whose characters --chars-file bakes.
const std::string kGameText = "Press START to play\nVous \xC3\xAAtes pr\xC3\xAAt ?\n";

std::vector<BakeRecipe> BakeRecipes() {
    std::vector<BakeRecipe> recipes;
    // Four forms by three image types give twelve recipes, for example bake-xml-tga.fnt. The loop
    // variables are std::string so that the names can be joined with +, which two character
    // pointers would not allow.
    for (const std::string form : {"text", "xml", "binary", "json"}) {
        for (const std::string image : {"bmp", "png", "tga"}) {
            recipes.push_back(BakeRecipe{
                "bake-" + form + "-" + image + ".fnt", {"--format", form, "--image", image}, form});
        }
    }
    recipes.push_back(BakeRecipe{
        "bake-pages.fnt", {"--format", "text", "--image", "png", "--page", "128x128"}, "text"});
    recipes.push_back(BakeRecipe{
        "bake-pages-xml.fnt", {"--format", "xml", "--image", "png", "--page", "128x128"}, "xml"});
    recipes.push_back(
        BakeRecipe{"bake-sdf.fnt", {"--format", "text", "--image", "png", "--sdf", "8"}, "text"});
    recipes.push_back(
        BakeRecipe{"bake-sdf-xml.fnt", {"--format", "xml", "--image", "png", "--sdf", "8"}, "xml"});
    // glyphbake's defaults (a PNG page with alpha, the skyline) and its features for engines.
    recipes.push_back(BakeRecipe{"bake-default.fnt", {}, "text"});
    recipes.push_back(BakeRecipe{"bake-outline.fnt", {"--outline", "2"}, "text"});
    recipes.push_back(
        BakeRecipe{"bake-outline-xml.fnt", {"--outline", "2", "--format", "xml"}, "xml"});
    recipes.push_back(BakeRecipe{"bake-gpos.fnt", {}, "text", kNimbusSans});
    // The bare name game-text.txt stands for the file in the fixture folder; WriteFixtureFonts
    // recognises this exact option and puts the folder's path in front.
    recipes.push_back(BakeRecipe{"bake-chars-file.fnt", {"--chars-file", "game-text.txt"}, "text"});
    // The characters are printable ASCII and a range of hiragana. The fallback font is named
    // through kIpaGothic because WriteFixtureFonts looks for that very string among the options to
    // decide whether the bake can run.
    recipes.push_back(BakeRecipe{"bake-fallback.fnt",
                                 {"--chars", "32-126,0x3042-0x3093", "--fallback", kIpaGothic},
                                 "text"});
    return recipes;
}

}  // namespace

const std::vector<RuleCase>& RuleCases() {
    // Built at the first call and kept until the program ends, so callers share one table and
    // references into it stay valid.
    static const std::vector<RuleCase> cases = MakeRuleCases();
    return cases;
}

// The folder has to exist already and must not hold the sample font yet. Failures of the converter
// or the baker are appended to problem, which is not cleared here; failed copies throw, as
// std::filesystem does.
std::vector<FixtureFont> WriteFixtureFonts(const fs::path& folder, std::string& problem) {
    std::vector<FixtureFont> fonts;
    const std::string page = FixturePage();
    const auto write = [&folder](const std::string& name, const std::string& bytes) {
        // The stream is a temporary that is closed at the end of the statement, so the file is
        // complete before another program is started on it. Binary mode keeps the bytes as given,
        // which the CR LF fixture depends on.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    write("page.png", page);
    // The same image serves as both pages, so a glyph's rectangle has the same pixels on page 0
    // and page 1.
    write("page_1.png", page);
    write("garbage.png", "this is no image at all");
    const std::vector<std::string> loveQueries = {"kerning 65 66", "has 65"};
    for (const FixtureSource& source : RuleSources()) {
        // The form starts as "text" and is changed only for a source that gets converted; one
        // written as it stands keeps it.
        FixtureFont font{folder / source.name, source.engines, loveQueries, false, "text"};
        if (source.convertTo.empty()) {
            write(source.name, source.bytes);
        } else {
            // The text goes into a file of its own, such as base-xml.fnt.text, so the converter
            // does not read and write the same path. This helper file is not added to the list.
            const std::string input = source.name + ".text";
            write(input, source.bytes);
            const ProcessResult converted =
                RunProcess({GLYPHVIEW_BINARY, "--convert", "--to", source.convertTo,
                            (folder / input).string(), font.path.string()});
            if (converted.exitStatus != 0) {
                // The fixture is still added to the list after a failed conversion, so the caller
                // has to look at problem to learn why it does not load.
                problem += source.name + ": " + converted.standardError;
            }
            font.form = source.convertTo;
        }
        fonts.push_back(font);
    }
    {
        // The binary form of version 4, which no BMFont writes.
        std::string binary = ReadFileBytes(folder / "base-binary.fnt");
        if (binary.size() > 3) {
            binary[3] = 4;
        }
        write("binary-version-4.fnt", binary);
        fonts.push_back(
            FixtureFont{folder / "binary-version-4.fnt", kAll, loveQueries, false, "binary"});
    }
    // The sample, beside its page.
    fs::copy_file(fs::path(GLYPHVIEW_SOURCE_DIR) / "sample" / "bmfont_vegur.fnt",
                  folder / "bmfont_vegur.fnt");
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(GLYPHVIEW_SOURCE_DIR) / "sample")) {
        const std::string name = entry.path().filename().string();
        // Looking backwards from position 0 makes this a test for the prefix. The underscore at
        // its end keeps out bmfont_vegur.fnt itself, which is already copied.
        if (name.rfind("bmfont_vegur_", 0) == 0) {
            fs::copy_file(entry.path(), folder / name, fs::copy_options::overwrite_existing);
        }
    }
    fonts.push_back(FixtureFont{folder / "bmfont_vegur.fnt", kAll, loveQueries, true, "text"});
#if defined(GLYPHBAKE_BINARY)
    write("game-text.txt", kGameText);
    // Without DejaVu Sans no bakes run at all, not even the one that reads another font.
    if (fs::exists(kDejaVuSans)) {
        for (const BakeRecipe& recipe : BakeRecipes()) {
            // A recipe can need two fonts, the one baked and the fallback. If either is absent the
            // recipe is skipped silently, with nothing added to problem.
            const bool fallbackMissing = std::find(recipe.options.begin(), recipe.options.end(),
                                                   kIpaGothic) != recipe.options.end() &&
                                         !fs::exists(kIpaGothic);
            if (!fs::exists(recipe.font) || fallbackMissing) {
                continue;  // A font that setup.sh installs is not on this machine.
            }
            std::vector<std::string> argv = {GLYPHBAKE_BINARY, recipe.font,
                                             (folder / recipe.name).string(), "--size", "20"};
            for (const std::string& option : recipe.options) {
                // Only this one option is a file of the folder; the others, the path of the
                // fallback font among them, are passed on as they are.
                argv.push_back(option == "game-text.txt" ? (folder / option).string() : option);
            }
            const ProcessResult baked = RunProcess(argv);
            if (baked.exitStatus != 0) {
                problem += recipe.name + ": " + baked.standardError;
                // Unlike a failed conversion, a failed bake is left out of the list once its error
                // is noted.
                continue;
            }
            fonts.push_back(
                FixtureFont{folder / recipe.name, kAll, loveQueries, true, recipe.form});
        }
    }
#endif
    return fonts;
}

// Gives the outcome for a baked font from its form alone, in line with the rule cases for the base
// fonts. XML, for example, is "refused" for LÖVE, "empty" for Godot 3 and "loaded" for the other
// two. "empty" is a word of this function: LoadsEmpty sees the same outcome as the status "loaded"
// without glyphs.
std::string BakeOutcome(Engine engine, const FixtureFont& font) {
    switch (engine) {
        case Engine::kLove:
            return font.form == "text" ? "loaded" : "refused";
        case Engine::kGodot3:
            return font.form == "text" ? "loaded" : "empty";
        case Engine::kLoadBmfont:
            return "loaded";
        case Engine::kPixi:
            return font.form == "text" || font.form == "xml" ? "loaded" : "refused";
    }
    // Reached only for a value outside the four engines. The switch has no default, so a compiler
    // that checks enum switches can point out an engine added without a case.
    return {};
}
