#pragma once

// glyphbake: renders a TrueType/OpenType font with FreeType into page images (32-bit BMP, or
// RGBA PNG or TGA) and a descriptor that glyphview reads, written by the font library's
// writers. Everything but the FreeType step works on plain memory, so it can be tested without
// a font file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/SafeOutput.h"

// The largest code point a descriptor id can name; glyphview stores nothing above it.
constexpr int32_t kBakeMaxCodePoint = 0x10FFFF;
// Limits that keep one bake in memory: a 4096x4096 page is 64 MiB of pixels, and a glyph of
// 1024 pixels is already as large as a page ever usefully holds.
constexpr int32_t kBakeMaxPageSide = 4096;
constexpr int32_t kBakeMaxPixelSize = 1024;
constexpr int32_t kBakeMaxPadding = 64;
constexpr int32_t kBakeMaxSpacing = 64;
// glyphview skips page pixels whose low 24 bits are this colour.
constexpr uint32_t kMaskColour = 0xFF00FF;
// The most pages one bake makes: a char's page is one byte in every descriptor form. All pages
// together stay within the 2^28 pixels that glyphview holds.
constexpr int32_t kBakeMaxPages = 256;
constexpr int64_t kBakeMaxPagePixels = int64_t{1} << 28;

// The page image formats. BMP pages hold the glyphs blended over the backdrop with the mask
// colour around them; PNG and TGA pages hold the foreground colour with the coverage as alpha.
enum class BakeImage { kBmp, kPng, kTga };

// How the glyph rectangles are placed on a page: along a skyline, each at the lowest place left
// (the default, which fills pages more closely), or in rows of falling height.
enum class BakePacker { kSkyline, kRows };

// An inclusive range of code points.
struct CharRange {
    int32_t first = 0;
    int32_t last = 0;
};

// The descriptor form that glyphbake writes.
enum class BakeFormat { kText, kXml, kBinary, kJson };

// What one run of glyphbake is asked to do.
struct BakeOptions {
    std::string fontPath;
    std::string outPath;
    int32_t size = 24;                           // Pixel size of the em.
    std::vector<CharRange> chars = {{32, 126}};  // Printable ASCII unless asked otherwise.
    int32_t pageWidth = 0;                       // 0: the smallest page that holds all.
    int32_t pageHeight = 0;
    int32_t padding = 0;             // Mask pixels around each bitmap.
    int32_t spacing = 1;             // Free pixels between two rectangles.
    uint32_t foreground = 0xFFFFFF;  // Text colour at full coverage.
    uint32_t backdrop = 0x2850A0;    // Colour the text is meant to sit on.
    BakeFormat format = BakeFormat::kText;
    BakeImage image = BakeImage::kPng;  // Alpha pages, which every engine draws.
    BakePacker packer = BakePacker::kSkyline;
    // --sdf: the range of a signed distance field to bake instead of coverage, in pixels from
    // fully outside the edge to fully inside (twice FreeType's spread); 0 for coverage.
    int32_t sdfRange = 0;
    // --outline: pixels of outline drawn under each glyph in outlineColour; 0 for none.
    int32_t outline = 0;
    uint32_t outlineColour = 0x000000;
    // --chars-file: a UTF-8 text whose code points are baked too ("-" is standard input).
    std::string charsFile;
    bool charsGiven = false;  // --chars was given: the file adds to its ranges, not to 32-126.
    // The code points read from the chars file, ascending, each once; the ones that no font
    // has are named on standard error.
    std::vector<int32_t> fileChars;
    // --fallback: fonts that the characters the main font lacks are taken from, in order.
    std::vector<std::string> fallbackPaths;
    bool help = false;
};

// The widest outline glyphbake draws, in pixels.
constexpr int32_t kBakeMaxOutline = 16;

// The ranges of distance field FreeType's SDF renderer makes: its spread is 2 to 32 pixels on
// each side of the edge.
constexpr int32_t kBakeMinSdfRange = 4;
constexpr int32_t kBakeMaxSdfRange = 64;

// One rectangle to place on a page; x, y and page are filled in by the packer.
struct PackRect {
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t page = 0;
};

// One rendered glyph: its coverage bitmap (row-major, top row first), its metrics in pixels and,
// once packed, its rectangle on the page (the bitmap plus padding on every side).
struct BakedGlyph {
    int32_t id = 0;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    std::vector<uint8_t> coverage;
    int32_t xoffset = 0;
    int32_t yoffset = 0;
    int32_t xadvance = 0;
    // With an outline: the glyph grown by the outline, on the same grid as coverage (which then
    // holds the glyph alone); empty otherwise.
    std::vector<uint8_t> outlineCoverage;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t page = 0;
};

// A kerning pair in pixels, between two baked code points.
struct BakedKerning {
    int32_t first = 0;
    int32_t second = 0;
    int32_t amount = 0;
};

// Everything that goes into the two output files.
struct BakedFont {
    std::string face;
    int32_t size = 0;
    int32_t bold = 0;
    int32_t italic = 0;
    int32_t lineHeight = 0;
    int32_t base = 0;
    int32_t padding = 0;
    int32_t spacing = 0;
    int32_t scaleW = 0;  // The size of every page.
    int32_t scaleH = 0;
    std::string pageFile;                // The first page's file name.
    std::vector<std::string> pageFiles;  // Every page's, when there are several.
    int32_t pageCount = 1;
    BakeImage image = BakeImage::kBmp;
    int32_t distanceRange = 0;  // A distance field's range; 0 for coverage pages.
    int32_t outline = 0;        // The outline's width in pixels, drawn in outlineColour.
    uint32_t outlineColour = 0;

    std::vector<BakedGlyph> glyphs;      // Ascending id.
    std::vector<BakedKerning> kernings;  // Ascending first, then second.
    int32_t skippedGlyphs = 0;           // Characters whose glyph FreeType could not render.
    bool kerningSkipped = false;         // Too many characters to look up every pair.
    std::vector<int32_t> missingChars;   // Code points of the chars file that no font maps.
};

// One finished output file: where it goes and its bytes.
struct OutputFile {
    std::string path;
    std::string bytes;
};

// Reads "32-126,0xA0-0xFF,U+20AC" or "all" into ranges (replacing them). Returns false with a
// message in error when an item is not a code point or a range of them.
bool ParseCharRanges(std::string_view text, std::vector<CharRange>& ranges, std::string& error);

// The code points of a UTF-8 text, ascending and each once, in codes; control characters (line
// breaks, tabs) and a byte order mark are left out. Returns false with a message naming the
// byte offset of the first sequence that is not UTF-8.
bool ReadTextCodePoints(std::string_view text, std::vector<int32_t>& codes, std::string& error);

// Reads the chars file of the options (standard input for "-") into fileChars and adds them to
// chars: to the ranges of --chars when it was given, in place of the default ones otherwise.
// Returns false with a message when the file cannot be read or is not UTF-8.
bool LoadCharsFile(BakeOptions& options, std::string& error);

// The text that names code points no glyph was found for: "no glyph for U+4E00, U+4E01 and 3
// more", the first twenty named.
std::string MissingCharsText(const std::vector<int32_t>& codes);

// Reads the command line (without the program name) into options. Returns false with a message
// in error for an unknown option, a missing or bad value, or a wrong number of file names.
bool ParseBakeArguments(BakeOptions& options, const std::vector<std::string>& args,
                        std::string& error);

// The usage text that --help prints, one option per line.
std::string BakeUsage();

// The command line's table: the options ParseBakeArguments takes, and the program's name for
// its usage errors.
const CommandTable& BakeCommand();

// The page pixel for a coverage value: the mask colour for 0, otherwise foreground blended over
// backdrop by coverage/255, moved off the mask colour by one step of blue if it lands on it.
uint32_t CoveragePixel(uint32_t foreground, uint32_t backdrop, uint8_t coverage);

// A BMP page pixel with an outline: the outline's colour blended over the backdrop by its
// coverage, the foreground over that by the glyph's; the mask colour where both are 0, and
// never the mask colour elsewhere.
uint32_t OutlinedBmpPixel(uint32_t foreground, uint32_t outlineColour, uint32_t backdrop,
                          uint8_t coverage, uint8_t outline);

// An alpha page pixel with an outline: the glyph in the foreground drawn over the outline in its
// colour, as one colour and one alpha (the outline's colour at alpha 0 where neither covers).
uint32_t OutlinedAlphaPixel(uint32_t foreground, uint32_t outlineColour, uint8_t coverage,
                            uint8_t outline);

// Places the rectangles row by row on a page of the given size, leaving the pixel at (0, 0)
// unused and at least spacing pixels between any two. Returns false when they do not all fit.
bool PackShelves(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                 int32_t spacing);

// Places the rectangles as PackShelves does, going on to a new page of the same size wherever
// the next one does not fit, and sets each one's page. Returns the number of pages used; 0 when
// a rectangle is larger than a page or more than maxPages would be needed.
int32_t PackPages(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                  int32_t spacing, int32_t maxPages);

// Places the rectangles along a skyline on pages of the given size: each, largest first, on the
// first page where it fits, at the lowest (then leftmost) place that the skyline leaves, the pixel
// at (0, 0) unused and at least spacing pixels between any two. Returns the number of pages
// used; 0 when a rectangle is larger than a page or more than maxPages would be needed.
int32_t PackSkylinePages(std::vector<PackRect>& rects, int32_t pageWidth, int32_t pageHeight,
                         int32_t spacing, int32_t maxPages);

// PackSkylinePages or PackPages, as the packer says.
int32_t PackPagesWith(BakePacker packer, std::vector<PackRect>& rects, int32_t pageWidth,
                      int32_t pageHeight, int32_t spacing, int32_t maxPages);

// Finds the smallest power-of-two page (square, or twice as wide as high) up to
// kBakeMaxPageSide on which the packer places every rectangle, and leaves them placed there.
// Returns false when not even the largest page holds them.
bool ChoosePageSize(std::vector<PackRect>& rects, int32_t spacing, int32_t& pageWidth,
                    int32_t& pageHeight, BakePacker packer = BakePacker::kRows);

// The most pages of this size that one bake makes: no more than a page id can name, and no more
// pixels in all than glyphview holds. 0 for a page without pixels.
int32_t MaxPageCount(int32_t pageWidth, int32_t pageHeight);

// The most glyph pixels that the options' pages hold together: every page of the asked size that
// one bake may make, or the one largest page when no size is asked for. Rendering stops once
// the glyphs' rectangles alone need more, before their bitmaps take the memory.
int64_t PageAreaLimit(const BakeOptions& options);

// The message for glyphs whose rectangles at this pixel size outgrow every page they may use:
// the largest page, or as many pages of the asked size as one bake makes.
std::string OutgrownPagesError(const BakeOptions& options);

// Packs the font's glyphs onto the page that the options ask for, or the smallest that holds
// them, and sets scaleW, scaleH and every glyph's rectangle. When a page size is asked for and
// the glyphs do not fit one, further pages of that size are made (pageCount, each glyph's
// page). Returns false with a message when they do not fit.
bool LayOutPage(BakedFont& font, const BakeOptions& options, std::string& error);

// Paints a page: the mask colour everywhere, the coverage of each glyph on it inside its
// rectangle.
std::vector<uint32_t> PaintPage(const BakedFont& font, uint32_t foreground, uint32_t backdrop,
                                int32_t page = 0);

// Paints a BMP page of a distance field: each glyph's distance as grey, 0 (far outside)
// everywhere else, and no mask colour.
std::vector<uint32_t> PaintDistancePage(const BakedFont& font, int32_t page);

// Paints a page for PNG and TGA: the foreground colour everywhere, the coverage of each glyph on
// it as alpha, 0 elsewhere. A distance field's page is the same, white, with the distance as
// alpha.
std::vector<uint32_t> PaintAlphaPage(const BakedFont& font, uint32_t foreground, int32_t page);

// Appends the low byteCount bytes of value, least significant first, as the BMP and the binary
// descriptor store their numbers.
void AppendLittleEndian(std::string& bytes, uint32_t value, int byteCount);

// Encodes 0xAARRGGBB pixels (top row first) as an 8-bit RGBA PNG with libpng, or as a 32-bit
// run-length encoded TGA with stb_image_write. Empty when the library fails.
std::string EncodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
std::string EncodeTga(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

// Encodes 0xAARRGGBB pixels (top row first) as a bottom-up 32-bit uncompressed BMP.
std::string EncodeBmp32(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

// The font record of the descriptor library (BitmapFont.h).
struct BitmapFont;

// The font as the record that glyphview reads from its descriptor: every page in pageFiles,
// the last one read last, each glyph at its id, the counts of what it holds.
BitmapFont DescriptorRecordOf(const BakedFont& font);

// The descriptor of the font in the form asked for, written by the font library's writers.
// Returns false with a message when the form cannot hold a value of the font (the binary
// form's 16-bit metrics, a name that XML cannot carry).
bool FormatDescriptorAs(const BakedFont& font, BakeFormat format, std::string& bytes,
                        std::string& error);

// Derives a page image's file name and path from the descriptor path less its extension:
// "dir/name.fnt" (or "dir/name.json") gives the name "name_0.bmp" at "dir/name_0.bmp" for the
// first BMP page, "name_2.png" for the third PNG one. Returns false with a message when the name
// holds bytes that a descriptor line cannot carry.
// With more than ten pages (pageCount), every page number has as many digits as the last one
// ("name_00.png" to "name_15.png"), so that all names have the same length, as BMFont's binary
// form expects of them.
bool DerivePagePath(const std::string& outPath, std::string& pageFile, std::string& pagePath,
                    std::string& error, BakeImage image = BakeImage::kBmp, int32_t page = 0,
                    int32_t pageCount = 1);

// The file names of every page, in page order.
std::vector<std::string> PageFileNames(const BakedFont& font);

// The channel values a descriptor gives for the font's pages (0 the glyph, 4 one), in the
// order alpha, red, green, blue: BMP pages hold the glyphs in their colour and a full alpha,
// PNG and TGA pages in their alpha under a full colour, or, with an outline, as RGBA colour.
struct PageChannels {
    int32_t alpha = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};
PageChannels ChannelsOf(const BakedFont& font);

// Writes every file to a temporary name beside it and renames them into place only once all
// were written. Returns false with a message, and no file of this run left, when one fails;
// SIGINT, SIGTERM and SIGHUP meanwhile remove them too.
bool WriteFilesInPlace(const std::vector<OutputFile>& files, std::string& error);

// The same for count files that make(index) produces one at a time, so that only one of them is
// held in memory; make returns a file without a path when its bytes cannot be made. The rules
// name the inputs that no file may be.
bool WriteFilesInPlace(size_t count, const std::function<OutputFile(size_t)>& make,
                       std::string& error, const OutputRules& rules = OutputRules{{}, true, false});

// The message for an output that is not written: "cannot write PATH: REASON", or why it is
// refused ("PATH: would overwrite the input FONT; nothing written").
std::string BakeOutputError(const OutputFailure& failure);

// A character to kern and the glyph it maps to in its font.
struct KerningGlyph {
    uint32_t code = 0;
    uint32_t glyphIndex = 0;
};

// A 26.6 fixed-point value in whole pixels, halves away from zero, as the advances are rounded.
// False when it lies beyond a million pixels.
bool PixelsFromFixed26Dot6(int64_t value, int32_t& pixels);

// Whether the font's GPOS table has a kern feature, which then holds its kerning.
bool FontHasGposKerning(const std::string& fontPath);

// The kerning pairs that HarfBuzz's kern feature gives the font for horizontal text between
// every two of the glyphs, in whole pixels at the pixel size, pairs of 0 left out; sorted by
// first, then second, as the glyphs are. Each left glyph is shaped once, followed by all.
std::vector<BakedKerning> GposKerningPairs(const std::string& fontPath,
                                           const std::vector<KerningGlyph>& glyphs,
                                           int32_t pixelSize);

// Renders the chosen characters of the font file with FreeType at options.size into font
// (glyphs, metrics, kerning; no page layout yet). Returns false with a message when the font
// cannot be opened, has no such size or holds none of the characters.
bool RenderFont(BakedFont& font, const BakeOptions& options, std::string& error);

// The whole tool: parses args, bakes, writes. Messages go to stdout and stderr; returns the
// exit status (0 done, 1 bake failed, 2 bad command line).
int RunGlyphBake(const std::vector<std::string>& args);
