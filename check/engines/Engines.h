#pragma once

// glyphview --check --target ENGINE: the rules that a game engine's (or a library's) BMFont
// loader imposes on a font, each reported with the engine's name, as an error where the loader
// refuses the font, crashes or drops glyphs or data, as a warning where it draws wrongly.

#include <span>
#include <string_view>

#include "check/Checks.h"
#include "check/engines/Engine.h"

// The names --target takes, in Engine's order.
std::span<const std::string_view> EngineNames();

// Whether the settings ask for the engine's rules.
inline bool Targets(const CheckSettings& settings, Engine engine) {
    return (settings.targets >> static_cast<unsigned>(engine) & 1u) != 0;
}

// The rules of every engine the settings target.
void CheckEngines(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
