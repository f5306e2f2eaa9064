#pragma once

// The real engines as ground truth: LÖVE, Godot 3's headless build, load-bmfont and PixiJS's
// parsers load fonts through the small runners of tests/engines, and what they hold is set
// beside glyphview's own reading and beside what `glyphview --check --target` says of them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

enum class Engine { kLove, kGodot3, kLoadBmfont, kPixi };

// The engine's name as the runners and `--check --target` spell it (godot3, love, ...).
std::string EngineName(Engine engine);

// One glyph as an engine holds it; a field the engine does not show is kUnknown.
struct EngineGlyph {
    static constexpr int64_t kUnknown = INT64_MIN;
    int64_t id = 0;
    int64_t x = kUnknown;
    int64_t y = kUnknown;
    int64_t width = kUnknown;
    int64_t height = kUnknown;
    int64_t xoffset = kUnknown;
    int64_t yoffset = kUnknown;
    int64_t xadvance = kUnknown;
    int64_t page = kUnknown;
};

struct EngineKerning {
    int64_t first = 0;
    int64_t second = 0;
    int64_t amount = 0;
};

// What an engine made of one font: "loaded", "refused" (it gave an error) or "crashed" (it
// threw, or its process died on the font).
struct EngineFontResult {
    std::filesystem::path font;
    std::string status;
    std::string error;
    std::vector<EngineGlyph> glyphs;  // In the engine's order, repeats kept.
    std::vector<EngineKerning> kernings;
    nlohmann::json report;  // The runner's whole document.
};

// Why the engine cannot run here (not installed, no npm packages, no X server for LÖVE); empty
// when it can.
std::string EngineMissing(Engine engine);

// Extra work for LÖVE on one font: lines of its runner's job file (kerning, width, has, draw)
// after the font's own line. Paths in them are absolute.
struct LoveJob {
    std::filesystem::path font;
    std::vector<std::string> lines;
};

// Loads every font with the engine in as few processes as it takes (one, unless the engine dies
// on a font: that font is "crashed" and the rest run in a new process). One result per font, in
// order. LÖVE runs on the X display given (an Xvfb of the suite's).
std::vector<EngineFontResult> RunEngine(Engine engine,
                                        const std::vector<std::filesystem::path>& fonts,
                                        const std::string& display = {});

// The same for LÖVE with jobs of its own.
std::vector<EngineFontResult> RunLove(const std::vector<LoveJob>& jobs, const std::string& display);

// glyphview's glyph table of the font, as the library's reader gives it (every id a char line
// named, in id order); empty when the file cannot be read.
std::vector<EngineGlyph> GlyphviewGlyphs(const std::filesystem::path& font);

// The engine's glyphs by id, a later glyph of an id replacing an earlier one.
std::map<int64_t, EngineGlyph> GlyphsById(const std::vector<EngineGlyph>& glyphs);

// How the engine's glyphs differ from glyphview's, on the fields the engine shows: ids one has
// and the other lacks, and fields that differ; empty when the tables agree.
std::string GlyphTableDifference(const std::vector<EngineGlyph>& engine,
                                 const std::vector<EngineGlyph>& glyphview);

// What `glyphview --check --target ENGINE` says of a font: the ids of its diagnostics for that
// engine, by level.
struct CheckVerdict {
    bool ran = false;  // The program ran and printed its JSON document.
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    std::vector<std::string> texts;  // "id: text" of each of them.
    std::string problem;             // Why it did not run, when it did not.
};

// Runs the built glyphview's check with the target on the font.
CheckVerdict CheckForEngine(const std::string& glyphview, const std::string& target,
                            const std::filesystem::path& font);

// The number of page lines glyphview reads in the font; -1 when it cannot be read.
int64_t GlyphviewPageCount(const std::filesystem::path& font);

// What the engine lost of a font it loaded: glyphs that differ from glyphview's table, pages
// it does not hold (load-bmfont, PixiJS) or that do not load as images (Godot 3); empty when
// nothing.
std::string EngineLosses(const EngineFontResult& engine, const std::vector<EngineGlyph>& glyphview,
                         int64_t glyphviewPages);

// Whether a check verdict names an engine problem where the engine loaded the font whole (an
// error of the engine's: its warnings say how it draws a font it holds, and may stand there),
// or names nothing (no error nor warning of the engine's) where it refused, crashed or lost
// something: empty when they agree, else what differs, in words. The ids of drawingFindings are
// left out of the verdict. This is what a test of `--check` against the engine asserts.
std::string VerdictDisagreement(const CheckVerdict& verdict, const EngineFontResult& engine,
                                const std::filesystem::path& font,
                                const std::set<std::string>& drawingFindings = {});
