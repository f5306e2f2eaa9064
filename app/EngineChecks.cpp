/*
 * Turns the --target options into a bit mask of engines and runs the rules of the chosen engines
 * over one font. The number of an Engine value is at once its bit in the mask and its index in the
 * tables of names and rules, so all three must keep one order. ReadTargets fills the mask, and
 * CheckEngines walks the rules table with it.
 */
#include "EngineChecks.h"

#include <vector>

#include "EngineCheckTools.h"

namespace {

constexpr std::string_view kEngineNames[] = {
    "godot",       "raylib", "love", "pixi", "phaser", "libgdx", "cocos2d-x", "monogame-extended",
    "load-bmfont",
};
// This catches a missing or surplus name but not two swapped ones; the order has to be kept by
// hand.
static_assert(std::size(kEngineNames) == static_cast<size_t>(Engine::kCount),
              "every engine has its name");

using EngineCheck = void (*)(const EngineInput& input, Diagnostics& diagnostics);

struct EngineRules {
    EngineCheck check;
    TextLineCheck lineCheck;  // nullptr: the engine has no rule of single lines.
};

// In Engine's order.
constexpr EngineRules kEngineRules[] = {
    {CheckGodot, CheckGodotLine},
    {CheckRaylib, CheckRaylibLine},
    {CheckLove, CheckLoveLine},
    {CheckPixi, CheckPixiLine},
    {CheckPhaser, nullptr},
    {CheckLibgdx, CheckLibgdxLine},
    {CheckCocos2dx, CheckCocos2dxLine},
    {CheckMonoGameExtended, CheckMonoGameExtendedLine},
    {CheckLoadBmfont, CheckLoadBmfontLine},
};
static_assert(std::size(kEngineRules) == static_cast<size_t>(Engine::kCount),
              "every engine has its rules");

std::string EngineList() {
    std::string list;
    for (const std::string_view name : kEngineNames) {
        list += name;
        list += ", ";
    }
    return list + "all";
}

}  // namespace

std::span<const std::string_view> EngineNames() {
    return kEngineNames;
}

// Bits are added to what targets already holds, so repeated options add up. Names must match
// exactly. An unknown one ends the reading with the error set, and bits from earlier options stay
// set.
bool ReadTargets(const ParsedCommand& parsed, uint32_t& targets, std::string& error) {
    for (const GivenOption& option : parsed.options) {
        if (option.name != "target") {
            continue;
        }
        if (option.value == "all") {
            // Sets one bit for each engine: nine engines give (1 << 9) - 1 = 511.
            targets |= (1u << static_cast<unsigned>(Engine::kCount)) - 1;
            continue;
        }
        bool known = false;
        for (size_t index = 0; index < std::size(kEngineNames); ++index) {
            if (option.value == kEngineNames[index]) {
                targets |= 1u << index;
                known = true;
            }
        }
        if (!known) {
            error = Joined({"--target: no engine is named ", QuotedValue(option.value),
                            "; the engines are ", EngineList()});
            return false;
        }
    }
    return true;
}

void CheckEngines(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics) {
    // Leaves before the descriptor is read, so a run without targets costs nothing here.
    if (settings.targets == 0) {
        return;
    }
    const EngineInput input = ReadEngineInput(source);
    std::vector<TextLineCheck> lineChecks;
    for (size_t index = 0; index < std::size(kEngineRules); ++index) {
        const auto engine = static_cast<Engine>(index);
        if (!Targets(settings, engine)) {
            continue;
        }
        // The check of the whole font runs whatever the form is; only the line checks are held
        // back for forms the engine does not read.
        kEngineRules[index].check(input, diagnostics);
        if (kEngineRules[index].lineCheck != nullptr && source.form == DescriptorForm::kText &&
            ReadsForm(engine, input)) {
            lineChecks.push_back(kEngineRules[index].lineCheck);
        }
    }
    // The line checks are gathered first so that the text is gone through once for all engines
    // together.
    if (!lineChecks.empty()) {
        TextLineTally tally;
        // The engines' rules read every field of every line, plain char lines too.
        CheckTextLines(source, lineChecks, diagnostics, tally, true);
    }
}
