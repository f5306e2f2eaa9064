#pragma once

// The engines whose loaders glyphview --check --target knows (and three-bmfont-text with
// load-bmfont), in the order of their rows in the table of engines (Engines.cpp) and of their
// bits in CheckSettings::targets.

#include <cstdint>
#include <string_view>

enum class Engine : uint8_t {
    kGodot,
    kGodot3,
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

// The name --target takes for the engine ("godot", "godot3", "raylib" and so on), which its
// diagnostics carry.
std::string_view EngineName(Engine engine);
