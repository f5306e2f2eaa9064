#include "check/engines/Engines.h"

#include <array>
#include <vector>

#include "check/engines/EngineInput.h"
#include "check/engines/LoaderNeeds.h"

namespace {

// The one table of engines, in Engine's order: each row comes from the engine's own file.
constexpr const EngineRules* kEngines[] = {
    &kGodotRules,      &kGodot3Rules,   &kRaylibRules,
    &kLoveRules,       &kPixiRules,     &kPhaserRules,
    &kLibgdxRules,     &kCocos2dxRules, &kMonoGameExtendedRules,
    &kLoadBmfontRules,
};
static_assert(std::size(kEngines) == static_cast<size_t>(Engine::kCount),
              "every engine has its row");

// What each engine's loader needs of a font written for it, from the engine's own file; an
// engine without a row cannot be converted for.
constexpr const LoaderNeeds* kEngineNeeds[] = {
    &kGodotNeeds,      &kGodot3Needs,   &kRaylibNeeds,
    &kLoveNeeds,       &kPixiNeeds,     &kPhaserNeeds,
    &kLibgdxNeeds,     &kCocos2dxNeeds, &kMonoGameExtendedNeeds,
    &kLoadBmfontNeeds,
};

// The names in Engine's order, made once from the rows.
std::array<std::string_view, static_cast<size_t>(Engine::kCount)> MakeNames() {
    std::array<std::string_view, static_cast<size_t>(Engine::kCount)> names;
    for (const EngineRules* rules : kEngines) {
        names[static_cast<size_t>(rules->engine)] = rules->name;
    }
    return names;
}

}  // namespace

std::span<const std::string_view> EngineNames() {
    static const std::array<std::string_view, static_cast<size_t>(Engine::kCount)> names =
        MakeNames();
    return names;
}

std::string_view EngineName(Engine engine) {
    return EngineNames()[static_cast<size_t>(engine)];
}

void CheckEngines(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics) {
    if (settings.targets == 0) {
        return;
    }
    const EngineInput input = ReadEngineInput(source);
    std::vector<TextLineCheck> lineChecks;
    for (const EngineRules* rules : kEngines) {
        if (!Targets(settings, rules->engine)) {
            continue;
        }
        rules->check(input, diagnostics);
        if (rules->lineCheck != nullptr && source.form == DescriptorForm::kText &&
            rules->readsForm(input)) {
            lineChecks.push_back(rules->lineCheck);
        }
    }
    if (!lineChecks.empty()) {
        TextLineTally tally;
        // The engines' rules read every field of every line, plain char lines too.
        CheckTextLines(source, lineChecks, diagnostics, tally, true);
    }
}

const LoaderNeeds* NeedsOf(Engine engine) {
    for (const LoaderNeeds* needs : kEngineNeeds) {
        if (needs->engine == engine) {
            return needs;
        }
    }
    return nullptr;
}
