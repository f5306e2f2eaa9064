/*
 * Turns a drawing made of '#' and '.' into rows of bits while the program is compiled, then paints
 * text from those bits into a 32-bit pixel buffer. ParseGlyphDrawing does the compile-time half,
 * and a static_assert on its cell count stops the build if the drawing gained or lost a cell. At
 * run time GlyphIndex maps a byte to a glyph number, TextGlyphPixel tests one bit of that glyph,
 * and DrawTextLine asks it about the pixels left after clipping. The table is constant, so no
 * set-up call has to come first and drawing changes nothing but the target.
 */
#include "render/TextFont.h"

#include <algorithm>
#include <array>

namespace {

// The glyph shapes, drawn here as they look: blocks of 16 glyphs side by side, 9 rows each,
// 5 columns per glyph. Only '#' (set) and '.' (clear) count; spaces, newlines and the comment
// lines between the blocks are skipped by the parser below, so the drawing is the data.
constexpr char kGlyphDrawing[] = R"(
= 0x20 to 0x2F
..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#.. ...#. .#... ..... ..... ..... ..... ..... .....
..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#.. ..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#
..... ..#.. ..... ##### #.#.. ...#. #.#.. ..... .#... ...#. #.#.# ..#.. ..... ..... ..... ...#.
..... ..#.. ..... .#.#. .###. ..#.. .#... ..... .#... ...#. .###. ##### ..... ##### ..... ..#..
..... ..#.. ..... ##### ..#.# .#... #.#.# ..... .#... ...#. #.#.# ..#.. ..... ..... ..... .#...
..... ..... ..... .#.#. ####. #..## #..#. ..... ..#.. ..#.. ..#.. ..#.. .##.. ..... .##.. #....
..... ..#.. ..... .#.#. ..#.. ...## .##.# ..... ...#. .#... ..... ..... ..#.. ..... .##.. .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .#... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
= 0x30 to 0x3F
.###. ..#.. .###. .###. ...#. ##### ..##. ##### .###. .###. ..... ..... ....# ..... #.... .###.
#...# .##.. #...# #...# ..##. #.... .#... ....# #...# #...# .##.. .##.. ...#. ..... .#... #...#
#..## ..#.. ....# ....# .#.#. ####. #.... ...#. #...# #...# .##.. .##.. ..#.. ##### ..#.. ....#
#.#.# ..#.. ..##. ..##. #..#. ....# ####. ..#.. .###. .#### ..... ..... .#... ..... ...#. ...#.
##..# ..#.. .#... ....# ##### ....# #...# .#... #...# ....# .##.. .##.. ..#.. ##### ..#.. ..#..
#...# ..#.. #.... #...# ...#. #...# #...# .#... #...# ...#. .##.. ..#.. ...#. ..... .#... .....
.###. .###. ##### .###. ...#. .###. .###. .#... .###. .##.. ..... .#... ....# ..... #.... ..#..
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
= 0x40 to 0x4F
.###. .###. ####. .###. ###.. ##### ##### .###. #...# .###. ..### #...# #.... #...# #...# .###.
#...# #...# #...# #...# #..#. #.... #.... #...# #...# ..#.. ...#. #..#. #.... ##.## ##..# #...#
#.### #...# #...# #.... #...# #.... #.... #.... #...# ..#.. ...#. #.#.. #.... #.#.# #.#.# #...#
#.#.# ##### ####. #.... #...# ####. ####. #.### ##### ..#.. ...#. ##... #.... #.#.# #..## #...#
#.##. #...# #...# #.... #...# #.... #.... #...# #...# ..#.. ...#. #.#.. #.... #...# #...# #...#
#.... #...# #...# #...# #..#. #.... #.... #...# #...# ..#.. #..#. #..#. #.... #...# #...# #...#
.#### #...# ####. .###. ###.. ##### #.... .#### #...# .###. .##.. #...# ##### #...# #...# .###.
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
= 0x50 to 0x5F
####. .###. ####. .#### ##### #...# #...# #...# #...# #...# ##### .###. ..... .###. ..#.. .....
#...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# .#... #.... ...#. .#.#. .....
#...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. .#... .#... ...#. #...# .....
####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. .#... ..#.. ...#. ..... .....
#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... .#... ...#. ...#. ..... .....
#.... #..#. #..#. ....# ..#.. #...# .#.#. ##.## #...# ..#.. #.... .#... ....# ...#. ..... .....
#.... .##.# #...# ####. ..#.. .###. ..#.. #...# #...# ..#.. ##### .###. ..... .###. ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... #####
= 0x60 to 0x6F
.#... ..... #.... ..... ....# ..... ..##. ..... #.... ..#.. ...#. #.... .##.. ..... ..... .....
..#.. ..... #.... ..... ....# ..... .#..# ..... #.... ..... ..... #.... ..#.. ..... ..... .....
..... .###. ####. .#### .#### .###. .#... .#### ####. .##.. ..##. #..#. ..#.. ##.#. ####. .###.
..... ....# #...# #.... #...# #...# ###.. #...# #...# ..#.. ...#. #.#.. ..#.. #.#.# #...# #...#
..... .#### #...# #.... #...# ##### .#... #...# #...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#
..... #...# #...# #.... #...# #.... .#... #...# #...# ..#.. ...#. #.#.. ..#.. #.#.# #...# #...#
..... .#### ####. .#### .#### .###. .#... .#### #...# .###. ...#. #..#. .###. #...# #...# .###.
..... ..... ..... ..... ..... ..... ..... ....# ..... ..... #..#. ..... ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .###. ..... ..... .##.. ..... ..... ..... ..... .....
= 0x70 to 0x7E and the box for every other byte
..... ..... ..... ..... .#... ..... ..... ..... ..... ..... ..... ...## ..#.. ##... ..... #####
..... ..... ..... ..... .#... ..... ..... ..... ..... ..... ..... ..#.. ..#.. ..#.. ..... #...#
####. .#### #.##. .#### ###.. #...# #...# #...# #...# #...# ##### ..#.. ..#.. ..#.. .#... #...#
#...# #...# ##..# #.... .#... #...# #...# #...# .#.#. #...# ...#. ##... ..#.. ...## #.#.# #...#
#...# #...# #.... .###. .#... #...# #...# #.#.# ..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#. #...#
#...# #...# #.... ....# .#..# #..## .#.#. #.#.# .#.#. #...# .#... ..#.. ..#.. ..#.. ..... #...#
####. .#### #.... ####. ..##. .##.# ..#.. .#.#. #...# .#### ##### ...## ..#.. ##... ..... #####
#.... ....# ..... ..... ..... ..... ..... ..... ..... ....# ..... ..... ..#.. ..... ..... .....
#.... ....# ..... ..... ..... ..... ..... ..... ..... .###. ..... ..... ..... ..... ..... .....
)";

// Has to match the drawing: the parser finds a glyph's place by dividing the running cell count by
// this, so it is also the step from one block's glyphs to the next.
constexpr int32_t kGlyphsPerBlock = 16;
constexpr int32_t kFirstCode = 0x20;
constexpr int32_t kLastCode = 0x7E;
// 95 codes and the box make 96, which is 6 full blocks of 16.
constexpr int32_t kGlyphCount = 96;  // 0x20 to 0x7E, then the box.
constexpr int32_t kBoxGlyph = kGlyphCount - 1;

using GlyphRows = std::array<std::array<uint8_t, kTextGlyphHeight>, kGlyphCount>;

// The rows start as zeros because the parser only sets bits; a '.' just moves the count on.
struct ParsedDrawing {
    GlyphRows rows = {};
    int32_t cells = 0;  // '#' and '.' seen outside the labels.
};

// Turns the drawing into rows of bits, bit 4 being the leftmost column. Block labels start with
// '=' and run to the end of their line.
constexpr ParsedDrawing ParseGlyphDrawing() {
    ParsedDrawing parsed;
    // The count of cells so far is also the position of the next one: column, glyph, row and block
    // all come from this single number, so a cell too many or too few shifts all that follow it.
    int32_t& cell = parsed.cells;
    bool inLabel = false;
    // The loop also meets the string's closing null character, which is neither '#' nor '.' and so
    // is skipped like a space.
    for (char character : kGlyphDrawing) {
        if (character == '=') {
            inLabel = true;
        } else if (character == '\n') {
            inLabel = false;
        }
        if (inLabel || (character != '#' && character != '.')) {
            continue;
        }
        // Cells run across 16 glyphs before they go down a row. Cell 167, for example, is column
        // 167 % 5 = 2 of glyph 33 % 16 = 1 ('!'), in row 167 / 80 = 2 of block 167 / 720 = 0.
        const int32_t column = cell % kTextGlyphWidth;
        const int32_t glyphInBlock = cell / kTextGlyphWidth % kGlyphsPerBlock;
        const int32_t row = cell / (kTextGlyphWidth * kGlyphsPerBlock) % kTextGlyphHeight;
        const int32_t block = cell / (kTextGlyphWidth * kGlyphsPerBlock * kTextGlyphHeight);
        if (character == '#') {
            // Column 2 sets bit 5 - 1 - 2 = 2, the value 4. TextGlyphPixel shifts by the same
            // amount, so the two have to change together. A '#' beyond the last block would index
            // outside the array, which a constant expression does not allow, so it fails the build
            // too.
            parsed.rows[block * kGlyphsPerBlock + glyphInBlock][row] |=
                static_cast<uint8_t>(1u << (kTextGlyphWidth - 1 - column));
        }
        ++cell;
    }
    return parsed;
}

constexpr ParsedDrawing kParsedDrawing = ParseGlyphDrawing();

// 96 x 5 x 9 = 4320 cells.
static_assert(kParsedDrawing.cells == kGlyphCount * kTextGlyphWidth * kTextGlyphHeight,
              "every glyph of the drawing has 5 columns and 9 rows");

constexpr const GlyphRows& kGlyphRows = kParsedDrawing.rows;

// The result stays within 0 to 95, so callers can index the table with it unchecked: 'A' (0x41)
// gives 33, while 0x0A, 0x7F and 0xE9 give 95, the box.
int32_t GlyphIndex(unsigned char code) {
    return code >= kFirstCode && code <= kLastCode ? code - kFirstCode : kBoxGlyph;
}

}  // namespace

bool TextGlyphPixel(unsigned char code, int32_t column, int32_t row) {
    // DrawTextLine relies on this check for the spacing of a cell: it asks for column 5 and for
    // rows -1 and 9, gets false and paints background. The check also keeps the index and the
    // shift below in range.
    if (column < 0 || column >= kTextGlyphWidth || row < 0 || row >= kTextGlyphHeight) {
        return false;
    }
    // The top row of 'A' is .###. or 01110: column 1 shifts it right by 3 and finds a 1, column 0
    // shifts by 4 and finds a 0.
    return (kGlyphRows[GlyphIndex(code)][row] >> (kTextGlyphWidth - 1 - column) & 1u) != 0;
}

// One byte takes one cell, so a line feed shows as a box and a UTF-8 sequence as one box per byte.
// Rows of the target are taken to lie exactly width pixels apart.
void DrawTextLine(PixelTarget target, int32_t x, int32_t y, std::string_view text,
                  uint32_t foreground, uint32_t background) {
    if (target.pixels == nullptr) {
        return;
    }
    // Rows and columns are clipped once per cell; text runs far beyond the screen cost nothing.
    const int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
    // With y = 95 and a height of 100, rows 0 to 4 of the cell remain; with y = -4 they start at
    // 4. The sums are 64-bit so that a y near the ends of int32_t does not overflow.
    const int64_t endRow = std::min<int64_t>(kTextCellHeight, int64_t{target.height} - y);
    if (firstRow >= endRow) {
        return;
    }
    // Rounds down, so a cell partly over the left edge is kept: x = -13 gives 13 / 6 = 2, and cell
    // 2 starts at -1 with five columns showing. For a positive x the maximum brings this back to
    // 0.
    const int64_t firstCell = std::max<int64_t>(0, -int64_t{x} / kTextCellWidth);
    // Rounds up, so a cell cut by the right edge is kept: x = 0 and a width of 20 give 25 / 6 = 4
    // cells, the last with two columns showing. An x at or past the right edge gives 0 or less,
    // and the loop does not run.
    const int64_t endCell =
        std::min<int64_t>(static_cast<int64_t>(text.size()),
                          (int64_t{target.width} - x + kTextCellWidth - 1) / kTextCellWidth);
    for (int64_t cell = firstCell; cell < endCell; ++cell) {
        // Plain char may be signed; as unsigned char a byte above 0x7F keeps its value and reaches
        // the box.
        const auto code = static_cast<unsigned char>(text[static_cast<size_t>(cell)]);
        const int64_t cellX = x + cell * kTextCellWidth;
        const int64_t firstColumn = std::max<int64_t>(0, -cellX);
        // Together with firstColumn this keeps cellX + column within 0 to width - 1, so the write
        // in the inner loop needs no check of its own.
        const int64_t endColumn = std::min<int64_t>(kTextCellWidth, target.width - cellX);
        for (int64_t row = firstRow; row < endRow; ++row) {
            // Indexes, not a pointer to the cell: a cell hanging over the left edge would put
            // such a pointer before the buffer.
            uint32_t* line = target.pixels + (y + row) * target.width;
            for (int64_t column = firstColumn; column < endColumn; ++column) {
                // The glyph sits one row below the cell's top; the rest of the cell is spacing.
                const bool set = TextGlyphPixel(code, static_cast<int32_t>(column),
                                                static_cast<int32_t>(row) - 1);
                line[cellX + column] = set ? foreground : background;
            }
        }
    }
}
