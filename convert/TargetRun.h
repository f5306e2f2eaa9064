#pragma once

// What the parts of --convert --target share, used by nothing outside app/convert/: the engines'
// needs taken together, the run of one conversion (what it refuses, warns of and notes), and the
// pages as they are read and what becomes of them (TargetPages.cpp).

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/TargetConversion.h"
#include "check/engines/LoaderNeeds.h"
#include "font/BitmapFont.h"
#include "render/Image.h"

namespace convert_internal {

// Every form and every page kind, as bits.
constexpr uint8_t kEveryForm = 0x0F;
constexpr uint8_t kEveryPageKind = kPagePng | kPageBmp | kPageTga | kPageWebp;

// The engine's needs; an engine without a row needs nothing.
const LoaderNeeds& Needs(Engine engine);

// The engines' names where the fact holds: "raylib", "raylib and cocos2d-x".
template <typename Holds>
std::string EnginesWhere(const std::vector<Engine>& engines, Holds&& holds) {
    std::vector<std::string_view> names;
    for (const Engine engine : engines) {
        if (holds(Needs(engine))) {
            names.push_back(EngineName(engine));
        }
    }
    std::string text;
    for (size_t index = 0; index < names.size(); ++index) {
        text += index == 0 ? "" : index + 1 == names.size() ? " and " : ", ";
        text += names[index];
    }
    return text;
}

// The names and the verb that agrees with them: "raylib takes", "raylib and cocos2d-x take".
std::string Does(const std::string& names, std::string_view one, std::string_view many);

// Whether one of the engines has the fact.
bool AnyNeeds(const std::vector<Engine>& engines, bool LoaderNeeds::*fact);

// What the engines need together: each limit the strictest of theirs.
struct JointNeeds {
    uint8_t pageKinds = kEveryPageKind;
    int32_t largestId = kMaxGlyphId;
    int32_t largestPageSide = INT32_MAX;
    size_t longestLine = 0;
    size_t longestPageFile = 0;
    bool pagesWithinFolder = false;
};

// A kind of change that keeps no glyph's look, or no glyph: refused, or done with --lossy.
struct Unfixable {
    std::string what;   // "2 glyphs above U+FFFF (the first U+1F600)"
    std::string why;    // "phaser keeps ids of 16 bits"
    std::string lossy;  // What --lossy does: "left out".
};

// Counts the members of a kind as they are found, naming the first.
struct Tally {
    int64_t count = 0;
    std::string first;

    void Add(std::string name) {
        if (count++ == 0) {
            first = std::move(name);
        }
    }
};

// "2 glyphs above U+FFFF (the first U+1F600)": the count, what they are, the first of them.
std::string TallyText(const Tally& tally, std::string_view one, std::string_view many,
                      std::string_view after = "");

// The whole run of a conversion: the font it makes, the pages it writes, what it tells.
struct Run {
    const TargetRequest& request;
    JointNeeds joint;
    std::vector<Unfixable> unfixable;
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
};

// Notes a kind of change that cannot be made: what, why, and what --lossy does instead.
void Refuse(Run& run, std::string what, std::string why, std::string lossy);

// The text without one double quote at each end, where both are there.
std::string_view WithoutQuotes(std::string_view text);

// The folder of a path, "." for a bare name.
std::filesystem::path FolderOf(const std::string& path);

// Whether the font has a distance field: a type or a range.
bool HasDistanceFieldLine(const BitmapFont& font);

// A page as it is read beside the input.
struct InputPage {
    int32_t id = 0;
    std::string file;  // As the page line names it.
    std::string path;  // Beside the input.
    bool found = false;
    uint8_t kind = 0;  // PageKind of its bytes.
    std::unique_ptr<Image> image;
    std::string reason;  // Why it was not found or not decoded.
    // A PNG with alpha kept as it is, looked at by its header alone: its size, and whether it is
    // still to be decoded whole to show that it loads.
    bool probed = false;
    int32_t width = 0;
    int32_t height = 0;
};

// The pages and what becomes of them.
struct PagePlan {
    std::vector<InputPage> pages;    // In id order: they are numbered 0, 1, 2, ... so.
    std::vector<std::string> files;  // The page lines' files as written.
    std::vector<ConvertedFile> written;
    std::vector<std::string> read;
    bool merged = false;
    std::vector<size_t> toVerify;  // Pages kept as they are that must be shown to load.
    size_t heldBytes = 0;          // The PNG bytes of the pages in written.
};

// The most PNG bytes of pages written again that a conversion holds until its files are
// written, so that a font of many huge pages cannot take all memory.
constexpr size_t kHeldPageBytes = size_t{1} << 30;

// Reads the pages beside the input and plans what becomes of each for the engines: kept (named
// from the output's folder), written again as PNG beside the output, or merged into one; the
// glyphs' pages renumbered and, for a merge, their rectangles moved. What cannot be done is
// refused in the run.
void PlanPages(Run& run, BitmapFont& out, std::vector<GlyphInfo>& glyphs, PagePlan& plan);

// Decodes each page kept as it is that must load; the reasons of those that do not, by index.
std::vector<std::pair<size_t, std::string>> VerifyKeptPages(const PagePlan& plan);

}  // namespace convert_internal
