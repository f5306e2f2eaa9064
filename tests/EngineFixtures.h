#pragma once

// The fonts the engine tests give the real engines: for each engine rule a font that breaks it
// and one that keeps it, the sample, and glyphbake's bakes; and what each engine is expected to
// make of them, as the engines were seen to behave.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EngineRunners.h"

struct FixtureFont {
    std::filesystem::path path;
    std::set<Engine> engines;            // The engines it is given to.
    std::vector<std::string> loveLines;  // LÖVE's queries on it (kerning, has).
    bool bake = false;                   // The sample or a glyphbake font.
    std::string form;                    // text, xml, binary or json.
};

// Writes every fixture font and its pages into the folder (bakes made by the built glyphbake,
// forms by the built glyphview's --convert); the problem says what could not be made.
std::vector<FixtureFont> WriteFixtureFonts(const std::filesystem::path& folder,
                                           std::string& problem);

// One rule of an engine: the file names of the breaking and keeping fonts (keeping may be
// empty) and the check of what the engine made of the breaking one, given glyphview's table of
// it: empty when the engine did what the rule says, else what it did instead.
struct RuleCase {
    Engine engine;
    std::string rule;
    std::string breaking;
    std::string keeping;
    std::function<std::string(const EngineFontResult&, const std::vector<EngineGlyph>&)> expect;
};

const std::vector<RuleCase>& RuleCases();

// What the engine makes of a bake or the sample: "loaded" (with glyphview's table), "empty"
// (loaded without glyphs), "refused" or "crashed".
std::string BakeOutcome(Engine engine, const FixtureFont& font);
