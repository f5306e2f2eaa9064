#pragma once

// What the checks of glyphview --check look at for one font: the record as the readers make it,
// its form and fault, where each record stands (RecordPlaces), the descriptor's bytes (in memory,
// or the open file read at any offset) and its pages beside it. The text form's lines and
// pieces are read from the bytes by TextLines.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "font/DescriptorInput.h"
#include "font/RecordPlaces.h"
#include "font/TextSlices.h"
#include "render/Image.h"

// A page file as a check finds it beside the descriptor, once it is looked at.
struct PageSource {
    int32_t id = 0;
    std::string file;      // As the descriptor names it.
    std::string path;      // Where it is looked for: beside the descriptor.
    bool found = false;    // The file opens.
    bool decoded = false;  // A decoder took it (whole, or a BMP cut short).
    std::string reason;    // Why it was not found or not decoded.
    int32_t width = 0;     // The picture's own size, once decoded.
    int32_t height = 0;
    DrawRule rule = DrawRule::kMaskColor;
    bool grey = false;  // Every pixel has equal red, green and blue.
};

// The rows of a glyph's rectangle that hold ink (texels of non-zero coverage in its page), as
// the pages' check measured them.
struct GlyphInk {
    bool measured = false;  // Its page was decoded and looked at.
    int32_t top = 0;        // The first row with ink, from the rectangle's top.
    int32_t bottom = 0;     // One past the last; top >= bottom: no ink at all.
};

// Which char records wrote the glyph table.
struct GlyphIndex {
    // For each entry of the glyph table, the last char record read for its id, or -1.
    std::vector<int32_t> lastRecord;
    // The ids that have such a record, rising: the checks go through these rather than the
    // whole table, which one char line of a high id makes a million entries long.
    std::vector<int32_t> ids;
};

struct FontSource {
    // How the font and its lines are read: the text form's plan (which files are held whole,
    // slices, threads), which the checks that work side by side follow too.
    TextReadPlan plan;
    std::string path;    // As given on the command line; "-" is standard input.
    std::string folder;  // Where the pages are looked for: the descriptor's folder, "" for ".".
    BitmapFont font;
    DescriptorFault fault;
    DescriptorForm form = DescriptorForm::kText;
    RecordPlaces places;
    // The descriptor's bytes: memory holds them for a small file or standard input, otherwise
    // the open file is read at any offset. size is their number.
    std::string memory;
    font_internal::OpenedDescriptor opened;
    font_internal::PositionalInput bytes;
    int64_t size = 0;
    // The line ends that the reading of standard input folded away before the bytes (a long
    // run of blank lines at its start): the lines of memory are numbered after them.
    int64_t foldedLineEnds = 0;
    int64_t foldedLineFeeds = 0;
    // The pages the descriptor names, in id order, once PageChecks has looked at them.
    std::vector<PageSource> pages;
    // The text form's kerning lines whose amount is a fraction that reads 0 (the first of
    // them, rising), and how many there are: number-fraction says those change nothing.
    std::vector<int64_t> fractionZeroLines;
    int64_t fractionZeroCount = 0;
    // The ink of each glyph of glyphIndex.ids, in their order, once PageChecks has looked at
    // the pages; empty when no page decoded.
    std::vector<GlyphInk> ink;
    // Which entries of the glyph table a char record wrote, made once the font is read.
    GlyphIndex glyphIndex;
};

// How OpenFontSource fared.
enum class SourceStatus {
    kRead,          // The font is read, with or without a fault.
    kCannotOpen,    // The file cannot be opened or read: errorNumber says why.
    kInputTooLong,  // Standard input or another pipe ran past what is held to be checked.
};

// Standard input and other pipes are held in memory while they are checked, up to this many
// bytes, as long as the longest line the text form holds: a longer one is not checked.
inline constexpr int64_t kLongestHeldInput = int64_t{1} << 28;

// Reads the whole file at path (a pipe too) into bytes, up to kLongestHeldInput. Returns false
// with the system's reason in errorNumber when it cannot be read, or with errorNumber 0 when it
// is longer.
bool ReadHeldFile(const std::string& path, std::string& bytes, int& errorNumber);

// Reads the font at path ("-" for standard input) into source, keeping the places of its
// records and its bytes for the checks. errorNumber is the system's reason for kCannotOpen.
SourceStatus OpenFontSource(const std::string& path, FontSource& source, int& errorNumber);

// The name a diagnostic shows for the font: the path as given, "<stdin>" for "-".
std::string ShownName(const FontSource& source);

// The path of a file the descriptor names, beside it: the name joined to the descriptor's
// folder, or the name itself when it is absolute.
std::string PathBeside(const FontSource& source, const std::string& name);

// Makes the glyph index of a font that has been read.
GlyphIndex IndexGlyphs(const FontSource& source);

inline bool HasGlyph(const GlyphIndex& index, int64_t id) {
    return id >= 0 && id < static_cast<int64_t>(index.lastRecord.size()) &&
           index.lastRecord[static_cast<size_t>(id)] >= 0;
}

// Where a glyph, a kerning pair or a page record stands (-1 when not known), and the header
// record of a kind read last.
int64_t GlyphPlace(const FontSource& source, int32_t id);
int64_t PlaceOfHeader(const FontSource& source, RecordKind kind);
