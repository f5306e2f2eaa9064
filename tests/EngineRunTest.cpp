// The real engines on the project's fonts: LÖVE 11.4, Godot 3.2.3's headless build, load-bmfont
// 1.4.2 and PixiJS 8's parsers load, for each rule of theirs that glyphview checks, a font that
// breaks it and one that keeps it, then the sample and every kind of font glyphbake makes. The
// breaking font shows what the engine does (refuses, throws, drops glyphs or pages); the keeping
// font and the bakes load with the glyph table glyphview reads. An engine that is not installed
// skips its tests, saying why.
//
// With GLYPHVIEW_ENGINE_REPORT=FILE the suite also writes, per engine and font, what the engine
// did and what `glyphview --check --target` says of the font, and where the two disagree.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "EngineRunners.h"
#include "ProcessRunner.h"
#include "RenderPageWriters.h"
#include "XDisplay.h"

namespace {

// Every engine's results on every font of the suite, run once, in one batch per engine.
struct SuiteRuns {
    std::unique_ptr<TempDir> folder;
    std::unique_ptr<XServer> server;  // LÖVE's display, kept for the drawing tests.
    std::vector<FixtureFont> fonts;
    std::map<Engine, std::map<std::string, EngineFontResult>> results;
    std::map<Engine, std::string> missing;
    std::string setupProblem;
};

SuiteRuns* gRuns = nullptr;

const Engine kEngines[] = {Engine::kLove, Engine::kGodot3, Engine::kLoadBmfont, Engine::kPixi};

class EngineSuite : public testing::Environment {
public:
    void SetUp() override {
        gRuns = new SuiteRuns;
        gRuns->folder = std::make_unique<TempDir>();
        gRuns->fonts = WriteFixtureFonts(gRuns->folder->path(), gRuns->setupProblem);
        std::unique_ptr<XServer>& server = gRuns->server;
        for (const Engine engine : kEngines) {
            std::string missing = EngineMissing(engine);
            if (missing.empty() && engine == Engine::kLove) {
                server = StartSuiteServer("640x480x24");
                if (server == nullptr) {
                    missing = "no Xvfb server could be started for LÖVE";
                }
            }
            if (!missing.empty()) {
                gRuns->missing[engine] = missing;
                continue;
            }
            std::vector<LoveJob> jobs;
            std::vector<std::filesystem::path> paths;
            for (const FixtureFont& font : gRuns->fonts) {
                if (font.engines.count(engine) == 0) {
                    continue;
                }
                paths.push_back(font.path);
                jobs.push_back(LoveJob{font.path, font.loveLines});
            }
            const std::vector<EngineFontResult> results = engine == Engine::kLove
                                                              ? RunLove(jobs, server->display())
                                                              : RunEngine(engine, paths);
            for (const EngineFontResult& result : results) {
                gRuns->results[engine][result.font.filename().string()] = result;
            }
        }
        WriteReportIfAsked();
    }

    void TearDown() override {
        StopSuiteServer(gRuns->server);
        delete gRuns;
        gRuns = nullptr;
    }

private:
    // The observations for whoever changes the rules: the engine's outcome beside the check's.
    static void WriteReportIfAsked() {
        const char* target = std::getenv("GLYPHVIEW_ENGINE_REPORT");
        if (target == nullptr || *target == '\0') {
            return;
        }
        std::ofstream report(target);
        for (const auto& [engine, results] : gRuns->results) {
            for (const FixtureFont& font : gRuns->fonts) {
                const auto found = results.find(font.path.filename().string());
                if (found == results.end()) {
                    continue;
                }
                const EngineFontResult& result = found->second;
                const std::vector<EngineGlyph> glyphview = GlyphviewGlyphs(font.path);
                const std::string difference =
                    EngineLosses(result, glyphview, GlyphviewPageCount(font.path));
                report << EngineName(engine) << "\t" << font.path.filename().string() << "\t"
                       << result.status << "\t" << result.error.substr(0, 120) << "\t"
                       << (result.status == "loaded" ? difference : "") << "\t";
                // Until --check knows godot3, GLYPHVIEW_ENGINE_GODOT3_TARGET can name another
                // target to set beside Godot 3 (godot, say).
                const char* godot3Target = std::getenv("GLYPHVIEW_ENGINE_GODOT3_TARGET");
                const std::string checkTarget = engine == Engine::kGodot3 && godot3Target != nullptr
                                                    ? godot3Target
                                                    : EngineName(engine);
                const CheckVerdict verdict =
                    CheckForEngine(GLYPHVIEW_BINARY, checkTarget, font.path);
                for (const std::string& id : verdict.errors) {
                    report << id << "(E) ";
                }
                for (const std::string& id : verdict.warnings) {
                    report << id << "(W) ";
                }
                report << "\t" << VerdictDisagreement(verdict, result, font.path) << "\t";
                for (const std::string& text : verdict.texts) {
                    report << text << " | ";
                }
                report << "\n";
            }
        }
    }
};

testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new EngineSuite);

// The engine's result on the fixture, or a skip when the engine cannot run here.
const EngineFontResult* ResultOn(Engine engine, const std::string& name) {
    const auto missing = gRuns->missing.find(engine);
    if (missing != gRuns->missing.end()) {
        return nullptr;
    }
    const auto& results = gRuns->results[engine];
    const auto found = results.find(name);
    return found == results.end() ? nullptr : &found->second;
}

// Runs the expectation of every rule case of one engine.
void CheckRuleCases(Engine engine) {
    ASSERT_EQ(gRuns->setupProblem, "");
    const auto missing = gRuns->missing.find(engine);
    if (missing != gRuns->missing.end()) {
        GTEST_SKIP() << missing->second;
    }
    int checked = 0;
    for (const RuleCase& ruleCase : RuleCases()) {
        if (ruleCase.engine != engine) {
            continue;
        }
        ++checked;
        const EngineFontResult* breaking = ResultOn(engine, ruleCase.breaking);
        ASSERT_NE(breaking, nullptr) << ruleCase.rule << ": no result on " << ruleCase.breaking;
        const std::string outcome =
            ruleCase.expect(*breaking, GlyphviewGlyphs(gRuns->folder->path() / ruleCase.breaking));
        EXPECT_EQ(outcome, "") << EngineName(engine) << " " << ruleCase.rule << " on "
                               << ruleCase.breaking << " (" << breaking->status << ": "
                               << breaking->error << ")";
        if (ruleCase.keeping.empty()) {
            continue;
        }
        const EngineFontResult* keeping = ResultOn(engine, ruleCase.keeping);
        ASSERT_NE(keeping, nullptr) << ruleCase.rule << ": no result on " << ruleCase.keeping;
        EXPECT_EQ(keeping->status, "loaded") << EngineName(engine) << " " << ruleCase.rule << " on "
                                             << ruleCase.keeping << ": " << keeping->error;
        EXPECT_EQ(GlyphTableDifference(keeping->glyphs,
                                       GlyphviewGlyphs(gRuns->folder->path() / ruleCase.keeping)),
                  "")
            << EngineName(engine) << " " << ruleCase.rule << " on " << ruleCase.keeping;
    }
    EXPECT_GT(checked, 0);
}

TEST(EngineRules, LoveAsLove114Behaves) {
    CheckRuleCases(Engine::kLove);
}

TEST(EngineRules, Godot3AsGodot323Behaves) {
    CheckRuleCases(Engine::kGodot3);
}

TEST(EngineRules, LoadBmfontAsLoadBmfont142Behaves) {
    CheckRuleCases(Engine::kLoadBmfont);
}

TEST(EngineRules, PixiAsPixiJs8Behaves) {
    CheckRuleCases(Engine::kPixi);
}

// The sample and glyphbake's fonts: every engine that reads the form loads them with glyphview's
// glyph table; the forms an engine does not read give its refusal (or, for Godot 3, no glyphs).
TEST(EngineBakes, EveryEngineLoadsTheSampleAndTheBakesAsGlyphviewReadsThem) {
    ASSERT_EQ(gRuns->setupProblem, "");
    int checked = 0;
    for (const Engine engine : kEngines) {
        if (gRuns->missing.count(engine) != 0) {
            std::cout << "skipped " << EngineName(engine) << ": " << gRuns->missing[engine] << "\n";
            continue;
        }
        for (const FixtureFont& font : gRuns->fonts) {
            if (!font.bake || font.engines.count(engine) == 0) {
                continue;
            }
            const EngineFontResult* result = ResultOn(engine, font.path.filename().string());
            ASSERT_NE(result, nullptr) << font.path;
            ++checked;
            const std::string expected = BakeOutcome(engine, font);
            const std::vector<EngineGlyph> glyphview = GlyphviewGlyphs(font.path);
            ASSERT_FALSE(glyphview.empty()) << font.path;
            if (expected == "loaded") {
                EXPECT_EQ(result->status, "loaded")
                    << EngineName(engine) << " on " << font.path.filename() << ": "
                    << result->error;
                EXPECT_EQ(GlyphTableDifference(result->glyphs, glyphview), "")
                    << EngineName(engine) << " on " << font.path.filename();
            } else if (expected == "empty") {
                EXPECT_EQ(result->status, "loaded")
                    << EngineName(engine) << " on " << font.path.filename();
                EXPECT_TRUE(result->glyphs.empty())
                    << EngineName(engine) << " on " << font.path.filename();
            } else {
                EXPECT_EQ(result->status, expected)
                    << EngineName(engine) << " on " << font.path.filename() << ": "
                    << result->error;
            }
        }
    }
    if (checked == 0) {
        GTEST_SKIP() << "no engine could run here";
    }
}

// A text drawn by LÖVE and by `glyphview --render` at the same origin.
struct DrawCase {
    std::string font;
    std::string text;
};

// The pixels of both pictures agree: every pixel within 2 of the other in each channel, but
// where LÖVE draws a page's mask colour (FF00FF): glyphview keys it out, LÖVE (as every engine)
// draws it opaque, over the background or over the glyph drawn before.
std::string PictureDifference(const PngPixels& love, const PngPixels& glyphview) {
    if (love.width != glyphview.width || love.height != glyphview.height) {
        return "sizes differ";
    }
    // Over transparent black LÖVE's canvas holds each colour times its alpha (its "alpha" blend
    // adds the source's coverage to the alpha channel), glyphview's PNG the colour itself: the
    // two are set side by side once glyphview's is multiplied by its alpha.
    const bool transparent = glyphview.hasAlpha;
    int differing = 0;
    std::string first;
    for (size_t index = 0; index < love.pixels.size(); ++index) {
        const uint32_t loveArgb = love.pixels[index];
        uint32_t ownArgb = glyphview.pixels[index];
        if (transparent) {
            const uint32_t alpha = ownArgb >> 24;
            uint32_t premultiplied = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                premultiplied |= (((ownArgb >> shift) & 0xFFu) * alpha + 127) / 255 << shift;
            }
            ownArgb = premultiplied;
        }
        bool close = true;
        for (int shift = 0; shift < (transparent ? 32 : 24); shift += 8) {
            const int delta = static_cast<int>((loveArgb >> shift) & 0xFF) -
                              static_cast<int>((ownArgb >> shift) & 0xFF);
            close = close && delta >= -2 && delta <= 2;
        }
        if (close || (loveArgb & 0xFFFFFFu) == 0xFF00FFu) {
            continue;
        }
        if (differing++ == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "at (%zu, %zu) LÖVE %08X, glyphview %08X",
                          index % static_cast<size_t>(love.width),
                          index / static_cast<size_t>(love.width), loveArgb, ownArgb);
            first = text;
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ, first " + first;
}

// LÖVE's love.graphics.print and glyphview's --render place every glyph alike: texts with
// kerning, a pair given twice, tabs with and without a glyph 9, several lines and missing
// glyphs, on fixtures with alpha pages, the BMP sample and glyphbake's bakes in every page
// format, each drawn at (8, 8) on a 320 x 96 picture at scale 1, over opaque black and over
// transparent black.
TEST(EngineDrawing, LovePlacesEveryGlyphWhereRenderDoes) {
    ASSERT_EQ(gRuns->setupProblem, "");
    if (gRuns->missing.count(Engine::kLove) != 0) {
        GTEST_SKIP() << gRuns->missing[Engine::kLove];
    }
    const std::vector<std::string> texts = {
        "ABCBA",
        "AB BA\tCAB",
        "A\tB\nCBA\r\nAAB",
        "AxB\xC3\xA9"
        "C",
        "\tABBA\n\n CA",
    };
    // tab-in-char.fnt: LÖVE, as glyphview, loses the key after a tab (B drawn from x 0).
    std::vector<std::string> fonts = {"kern-twice.fnt", "tab-glyph.fnt", "tab-in-char.fnt",
                                      "bmfont_vegur.fnt"};
    for (const FixtureFont& font : gRuns->fonts) {
        const std::string name = font.path.filename().string();
        if (font.bake && font.form == "text" && name.find("sdf") == std::string::npos &&
            name != "bmfont_vegur.fnt") {
            fonts.push_back(name);
        }
    }
    const std::vector<std::string> bakeTexts = {"AVAST Wavy, To: 1.5\tTe\nKerning \"Yo\" LT\tVA",
                                                "fi ffl\r\nx\xE2\x82\xAC"
                                                "y\t\tz"};
    const std::filesystem::path folder = gRuns->folder->path();
    struct Drawn {
        std::string font;
        std::string text;
        std::filesystem::path love;
        std::filesystem::path glyphview;
    };
    std::vector<Drawn> drawn;
    std::vector<LoveJob> jobs;
    for (const std::string& font : fonts) {
        LoveJob job{folder / font, {}};
        const bool bake = font.rfind("bake-", 0) == 0 || font == "bmfont_vegur.fnt";
        const std::vector<std::string>& fontTexts = bake ? bakeTexts : texts;
        for (size_t index = 0; index < fontTexts.size(); ++index) {
            const std::string stem = font + ".text" + std::to_string(index);
            const std::string& text = fontTexts[index];
            const std::filesystem::path textFile = gRuns->folder->Write(stem + ".txt", text);
            for (const std::string background : {"000000", "none"}) {
                const std::string picture = stem + "." + background;
                const std::filesystem::path lovePicture = folder / (picture + ".love.png");
                job.lines.push_back("draw 320 96 8 8 " + lovePicture.string() + " " +
                                    textFile.string() +
                                    (background == "none" ? " transparent" : ""));
                drawn.push_back(
                    Drawn{font, text, lovePicture, folder / (picture + ".glyphview.png")});
                const ProcessResult rendered =
                    RunProcess({GLYPHVIEW_BINARY, "--render", (folder / font).string(),
                                drawn.back().glyphview.string(), "--text-file", textFile.string(),
                                "--size", "320x96", "--margin", "8", "--scale", "1", "--background",
                                background, "--kerning", "on"});
                ASSERT_EQ(rendered.exitStatus, 0) << font << ": " << rendered.standardError;
            }
        }
        jobs.push_back(job);
    }
    const std::vector<EngineFontResult> results = RunLove(jobs, gRuns->server->display());
    ASSERT_EQ(results.size(), jobs.size());
    for (const EngineFontResult& result : results) {
        ASSERT_EQ(result.status, "loaded") << result.font << ": " << result.error;
    }
    for (const Drawn& picture : drawn) {
        const PngPixels love = ReadPngPixels(ReadFileBytes(picture.love));
        const PngPixels glyphview = ReadPngPixels(ReadFileBytes(picture.glyphview));
        ASSERT_FALSE(love.pixels.empty()) << picture.love;
        ASSERT_FALSE(glyphview.pixels.empty()) << picture.glyphview;
        EXPECT_EQ(PictureDifference(love, glyphview), "")
            << picture.font << " drawing \"" << picture.text << "\" (" << picture.love << ")";
    }
}

}  // namespace

// `glyphview --check --target ENGINE` names the engine exactly where the engine refuses a font,
// crashes on it, or holds another glyph table than glyphview reads (or loses pages), and nowhere
// else: over every rule fixture, the sample and the bakes. Its warnings, which say how an engine
// draws a font it holds whole, may stand beside a font the engine loads whole.
TEST(EngineVerdicts, CheckNamesTheEngineExactlyWhereTheEngineFails) {
    ASSERT_EQ(gRuns->setupProblem, "");
    int compared = 0;
    for (const Engine engine : kEngines) {
        if (gRuns->missing.count(engine) != 0) {
            continue;
        }
        for (const FixtureFont& font : gRuns->fonts) {
            const EngineFontResult* result = ResultOn(engine, font.path.filename().string());
            if (result == nullptr) {
                continue;
            }
            const CheckVerdict verdict =
                CheckForEngine(GLYPHVIEW_BINARY, EngineName(engine), font.path);
            if (!verdict.ran) {
                ADD_FAILURE() << EngineName(engine) << " on " << font.path.filename().string()
                              << ": " << verdict.problem;
                continue;
            }
            EXPECT_EQ(VerdictDisagreement(verdict, *result, font.path), "")
                << EngineName(engine) << " on " << font.path.filename().string() << " ("
                << result->status << ": " << result->error << ")";
            ++compared;
        }
    }
    if (compared == 0) {
        GTEST_SKIP() << "no engine could run here";
    }
}

// How glyphview's reading of a converted font differs from its reading of the input, up to what
// the conversion documents: ids taken to Unicode (a font of unicode=0: then the glyphs are
// compared by their metrics alone) and pages renumbered or written again. Empty when they agree.
std::string ConversionDifference(const std::vector<EngineGlyph>& input,
                                 const std::vector<EngineGlyph>& output, bool idsRemapped) {
    const auto metrics = [](const EngineGlyph& glyph, bool withId) {
        return std::to_string(withId ? glyph.id : 0) + " " + std::to_string(glyph.x) + "," +
               std::to_string(glyph.y) + " " + std::to_string(glyph.width) + "x" +
               std::to_string(glyph.height) + " " + std::to_string(glyph.xoffset) + "," +
               std::to_string(glyph.yoffset) + " " + std::to_string(glyph.xadvance);
    };
    std::multiset<std::string> before;
    std::multiset<std::string> after;
    for (const auto& [id, glyph] : GlyphsById(input)) {
        before.insert(metrics(glyph, !idsRemapped));
    }
    for (const auto& [id, glyph] : GlyphsById(output)) {
        after.insert(metrics(glyph, !idsRemapped));
    }
    if (before == after) {
        return {};
    }
    std::string difference;
    for (const std::string& glyph : before) {
        if (after.count(glyph) == 0) {
            difference += "lost " + glyph + "; ";
        }
    }
    for (const std::string& glyph : after) {
        if (before.count(glyph) == 0) {
            difference += "gained " + glyph + "; ";
        }
    }
    return difference;
}

// Whether glyphview reads the font as unicode=0 (a font whose ids a conversion may take to
// Unicode).
bool ReadsAsNotUnicode(const std::filesystem::path& font) {
    const ProcessResult report = RunProcess({GLYPHVIEW_BINARY, font.string(), "--dump"});
    return report.standardOutput.find("unicode=0") != std::string::npos ||
           report.standardOutput.find("unicode: 0") != std::string::npos;
}

// Every font of the suite (the rule fixtures, the sample and the bakes, in every form) converted
// with `--convert --target ENGINE` loads in that engine with the glyph table glyphview reads
// from the converted font, which is the table of the input up to the documented changes; a
// font the conversion refuses says why. LÖVE also draws a text with each converted bake of alpha
// pages with every glyph where `--render` puts it from the input, in the same colours.
TEST(EngineConverted, FontsConvertedForAnEngineLoadThereAsGlyphviewReadsThem) {
    ASSERT_EQ(gRuns->setupProblem, "");
    const std::filesystem::path folder = gRuns->folder->path();
    int loaded = 0;
    for (const Engine engine : kEngines) {
        if (gRuns->missing.count(engine) != 0) {
            continue;
        }
        const std::string name = EngineName(engine);
        std::vector<std::filesystem::path> inputs;
        std::vector<std::filesystem::path> outputs;
        std::vector<LoveJob> jobs;
        for (const FixtureFont& font : gRuns->fonts) {
            // Beside the input, as a game keeps a font with its pages: LÖVE reads no page
            // outside the font's own folder.
            const std::filesystem::path output =
                font.path.parent_path() /
                (font.path.stem().string() + "." + font.form + ".for-" + name + ".fnt");
            const ProcessResult converted =
                RunProcess({GLYPHVIEW_BINARY, "--convert", "--force", "--target", name,
                            font.path.string(), output.string()});
            if (converted.exitStatus != 0) {
                // A font glyphview cannot read whole, or one with what no engine's form holds.
                EXPECT_NE(converted.standardError, "") << name << " " << font.path;
                continue;
            }
            inputs.push_back(font.path);
            outputs.push_back(output);
            jobs.push_back(LoveJob{output, {}});
        }
        EXPECT_GE(outputs.size(), gRuns->fonts.size() / 2) << name << ": too few conversions";
        const std::vector<EngineFontResult> results = engine == Engine::kLove
                                                          ? RunLove(jobs, gRuns->server->display())
                                                          : RunEngine(engine, outputs);
        ASSERT_EQ(results.size(), outputs.size());
        for (size_t index = 0; index < results.size(); ++index) {
            const EngineFontResult& result = results[index];
            SCOPED_TRACE(name + " on " + outputs[index].string() + " from " +
                         inputs[index].filename().string());
            EXPECT_EQ(result.status, "loaded") << result.error;
            const std::vector<EngineGlyph> written = GlyphviewGlyphs(outputs[index]);
            EXPECT_EQ(EngineLosses(result, written, GlyphviewPageCount(outputs[index])), "");
            EXPECT_EQ(ConversionDifference(GlyphviewGlyphs(inputs[index]), written,
                                           ReadsAsNotUnicode(inputs[index])),
                      "");
            loaded += result.status == "loaded";
        }
    }
    if (loaded == 0) {
        GTEST_SKIP() << "no engine could run here";
    }
}

// LÖVE draws a kerned text with a tab and two lines with each bake converted for it (pages with
// alpha, in PNG and TGA), and every pixel is where and as `--render` draws it from the input.
TEST(EngineConverted, LoveDrawsConvertedBakesWhereRenderDrawsTheirInputs) {
    ASSERT_EQ(gRuns->setupProblem, "");
    if (gRuns->missing.count(Engine::kLove) != 0) {
        GTEST_SKIP() << gRuns->missing[Engine::kLove];
    }
    const std::filesystem::path folder = gRuns->folder->path();
    const std::filesystem::path textFile =
        gRuns->folder->Write("converted-text.txt", "AVAST Wavy\tTo:\nKerning Yo");
    struct Drawn {
        std::string font;
        std::filesystem::path love;
        std::filesystem::path glyphview;
    };
    std::vector<Drawn> drawn;
    std::vector<LoveJob> jobs;
    for (const FixtureFont& font : gRuns->fonts) {
        const std::string stem = font.path.stem().string();
        const bool alphaPages = stem.ends_with("-png") || stem.ends_with("-tga") ||
                                stem == "bake-default" || stem == "bake-gpos";
        if (!font.bake || !alphaPages) {
            continue;
        }
        const std::filesystem::path output =
            font.path.parent_path() / (stem + "." + font.form + ".drawn-love.fnt");
        const ProcessResult converted =
            RunProcess({GLYPHVIEW_BINARY, "--convert", "--force", "--target", "love",
                        font.path.string(), output.string()});
        ASSERT_EQ(converted.exitStatus, 0) << font.path << ": " << converted.standardError;
        const std::filesystem::path lovePicture = folder / (stem + "." + font.form + ".c.love.png");
        const std::filesystem::path glyphviewPicture =
            folder / (stem + "." + font.form + ".c.glyphview.png");
        const ProcessResult rendered =
            RunProcess({GLYPHVIEW_BINARY, "--render", font.path.string(), glyphviewPicture.string(),
                        "--text-file", textFile.string(), "--size", "320x96", "--margin", "8",
                        "--scale", "1", "--background", "none", "--kerning", "on"});
        ASSERT_EQ(rendered.exitStatus, 0) << font.path << ": " << rendered.standardError;
        jobs.push_back(LoveJob{output,
                               {"draw 320 96 8 8 " + lovePicture.string() + " " +
                                textFile.string() + " transparent"}});
        drawn.push_back(Drawn{font.path.filename().string() + " (" + font.form + ")", lovePicture,
                              glyphviewPicture});
    }
    ASSERT_FALSE(drawn.empty());
    const std::vector<EngineFontResult> results = RunLove(jobs, gRuns->server->display());
    ASSERT_EQ(results.size(), jobs.size());
    for (const EngineFontResult& result : results) {
        ASSERT_EQ(result.status, "loaded") << result.font << ": " << result.error;
    }
    for (const Drawn& picture : drawn) {
        const PngPixels love = ReadPngPixels(ReadFileBytes(picture.love));
        const PngPixels glyphview = ReadPngPixels(ReadFileBytes(picture.glyphview));
        ASSERT_FALSE(love.pixels.empty()) << picture.love;
        ASSERT_FALSE(glyphview.pixels.empty()) << picture.glyphview;
        EXPECT_EQ(PictureDifference(love, glyphview), "") << picture.font;
    }
}
