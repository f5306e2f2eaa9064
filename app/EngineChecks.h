#pragma once

// glyphview --check --target ENGINE: the rules that a game engine's (or a library's) BMFont
// loader imposes on a font, each reported with the engine's name, as an error where the loader
// refuses the font, crashes or drops glyphs or data, as a warning where it draws wrongly.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "CheckMode.h"
#include "CommandLine.h"

// The engines --target knows, in the order of their bits in CheckSettings::targets.
enum class Engine : uint8_t {
    kGodot,
    kRaylib,
    kLove,
    kPixi,
    kPhaser,
    kLibgdx,
    kCocos2dx,
    kMonoGameExtended,
    kLoadBmfont,
    kCount,
};

// The names --target takes, in Engine's order: "godot", "raylib" and so on.
std::span<const std::string_view> EngineNames();

// The name --target takes for the engine, which its diagnostics carry.
inline std::string_view EngineName(Engine engine) {
    return EngineNames()[static_cast<size_t>(engine)];
}

// Whether the settings ask for the engine's rules.
inline bool Targets(const CheckSettings& settings, Engine engine) {
    return (settings.targets >> static_cast<unsigned>(engine) & 1u) != 0;
}

// Reads every --target (an engine's name, or all) into the bits of targets; false with the
// reason for a name that is no engine's.
bool ReadTargets(const ParsedCommand& parsed, uint32_t& targets, std::string& error);

// The rules of every engine the settings target.
void CheckEngines(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);
