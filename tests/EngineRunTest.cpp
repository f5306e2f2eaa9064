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

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "EngineRunners.h"
#include "ProcessRunner.h"
#include "XDisplay.h"

namespace {

// Every engine's results on every font of the suite, run once, in one batch per engine.
struct SuiteRuns {
    std::unique_ptr<TempDir> folder;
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
        std::unique_ptr<XServer> server;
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
            const std::vector<EngineFontResult> results =
                engine == Engine::kLove ? RunLove(jobs, server->display())
                                        : RunEngine(engine, paths);
            for (const EngineFontResult& result : results) {
                gRuns->results[engine][result.font.filename().string()] = result;
            }
        }
        StopSuiteServer(server);
        WriteReportIfAsked();
    }

    void TearDown() override {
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
                const std::string difference = GlyphTableDifference(result.glyphs, glyphview);
                report << EngineName(engine) << "\t" << font.path.filename().string() << "\t"
                       << result.status << "\t" << result.error.substr(0, 120) << "\t"
                       << (result.status == "loaded" ? difference : "") << "\t";
                const CheckVerdict verdict =
                    CheckForEngine(GLYPHVIEW_BINARY, EngineName(engine), font.path);
                for (const std::string& id : verdict.errors) {
                    report << id << "(E) ";
                }
                for (const std::string& id : verdict.warnings) {
                    report << id << "(W) ";
                }
                report << "\t" << VerdictDisagreement(verdict, result, glyphview) << "\n";
            }
        }
    }
};

testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new EngineSuite);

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
        EXPECT_EQ(keeping->status, "loaded")
            << EngineName(engine) << " " << ruleCase.rule << " on " << ruleCase.keeping << ": "
            << keeping->error;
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
            std::cout << "skipped " << EngineName(engine) << ": " << gRuns->missing[engine]
                      << "\n";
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
                EXPECT_EQ(result->status, "loaded") << EngineName(engine) << " on "
                                                    << font.path.filename();
                EXPECT_TRUE(result->glyphs.empty()) << EngineName(engine) << " on "
                                                    << font.path.filename();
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

}  // namespace
