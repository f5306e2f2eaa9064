#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Properties that must hold for any input, one check per part of the program that reads
// untrusted bytes. The libFuzzer targets run them on generated inputs and the regression tests
// run them on every input that ever broke one. Each returns the empty text when every property
// holds, and otherwise a description of the first one broken.

// Reads the input as a descriptor, checks the font's tables and line counts, and checks the
// --dump report of it line by line against a separately written formatter.
std::string CheckDescriptorReport(std::string_view input);

// Reads the input as a descriptor three ways (as it is, with every quote-free line padded past
// the short-line fast path, with CR LF line ends), and once more in slices of a few bytes, as
// a large file is read, and checks all give the same font, and that a second reading into the
// same font changes nothing. With a limit of a few dozen bytes on a line, checks that reading in
// order and in slices both stop before the first longer line, with the font of the lines before
// it and the fault of that line. (Reading a file costs more than the rest of a
// check; the tests compare files with the reading in memory, files large enough for slices
// among them.)
std::string CheckDescriptorPaths(std::string_view input);

// Reads the input as a descriptor, loads a page image of its scaleW x scaleH (bounded) and draws
// every byte 0-255 with and without kerning on the open screen, checking the framebuffer against
// a model of the drawing rules. Returns a failure when no screen is open.
std::string CheckDescriptorDraw(std::string_view input);

// The screen and the largest page of the drawing checks: a small screen and page keep a blit
// cheap, so the drawer sees many fonts a second, and put the screen's edges within reach of most
// glyph rectangles.
inline constexpr int32_t kDrawScreenWidth = 96;
inline constexpr int32_t kDrawScreenHeight = 64;
inline constexpr int32_t kDrawLargestPageSide = 64;
inline constexpr uint32_t kDrawBackground = 0xFF102030u;

// The value wrapped to 32 bits, as the drawer's own sums for the pen and glyph positions wrap.
inline int32_t WrappedPosition(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Opens the kDrawScreenWidth x kDrawScreenHeight screen on SDL's dummy driver for the drawing
// checks. Returns false when SDL cannot give one.
bool OpenDrawScreen();

// Reads the input as a binary descriptor and checks the font and the fault against a plainly
// written decoder, which turns the input into its text twin: both must read into the same
// record.
std::string CheckDescriptorBinary(std::string_view input);

// Reads the input as an XML document (the tables must stay sound, a fault must name one of its
// lines); then takes it as a recipe for records written both as XML (with wrappers, decoys,
// references and both quote marks) and as text, which must read into the same record, also
// when the XML is cut short before its end.
std::string CheckDescriptorXml(std::string_view input);

// Reads the input as a descriptor in any form and writes the font in every form, strictly and
// lossily: a writing the strict writer takes reads back as the font (but for what its form
// fixes) with the same report; a refused one names its problems, and its lossy writing reads
// back whole, as a font that the form then holds. The conversion of --convert gives exactly
// those writings, or for a refused one (and a font with a fault) nothing unless lossy, with the
// first ten values named and counted, a warning for each kind of change, one line each.
std::string CheckDescriptorWriters(std::string_view input);

// Reads the input as a JSON document (the tables must stay sound, a fault must name one of its
// lines and columns, and the reading in slices must find what the reading in order finds); then
// takes it as a recipe for records written both as JSON (with escapes, decoys and every kind of
// value) and as text, which must read into the same record, also when the JSON is cut short.
std::string CheckDescriptorJson(std::string_view input);

// Reads the input with ParseInteger and compares with a plainly written reference reader; also
// checks that any 32-bit value survives printing and reading back.
std::string CheckParseInteger(std::string_view input);

// Splits the input (its first byte chooses the separator) with SplitFields and compares with a
// character-by-character reference splitter.
std::string CheckSplitFields(std::string_view input);

// Decodes the input as a BMP into images of several sizes, from memory and through LoadBmp on
// a file, and checks both agree, that nothing outside the picture's overlap is written, that
// every pixel decodes the same in images of every size, and the front door's pages.
std::string CheckBmp(std::string_view input);

// Decodes the input as a PNG page into images of several sizes, through the page loader on a
// file and from memory, and checks that all agree, that nothing outside the picture's overlap is
// written and nothing of a refused file is left, that the drawing rule follows the colour type
// and that every pixel decodes the same in images of every size.
std::string CheckPngPage(std::string_view input);

// The same for a TGA page, from a file and from memory; pictures stored without run-length
// encoding are also checked pixel by pixel against their bytes.
std::string CheckTgaPage(std::string_view input);

// The same for a WebP page, from a file and from memory; the rule follows whether the picture
// has alpha, and a picture of up to 2^20 pixels is checked pixel by pixel against libwebp's own
// whole decoding of the bytes.
std::string CheckWebpPage(std::string_view input);

// Makes pages of several sizes from the input through the front door (DecodePage, which takes
// pixel memory only for a file it accepts) and checks that each is what decoding into an image
// made beforehand gives (DecodePageInto): the same outcome and reason, no page of a refused
// file, and the same pixels, rule and coverage. The name stands for the file's.
std::string CheckPageFrontDoor(std::string_view input, std::string_view name);

// Reads the input as a descriptor, gives it pages of every drawing rule (one page, or one per
// page id named when two or more page lines are read), each covering a part of itself, and
// draws every byte 0-255 with and without kerning on the open screen, checking the framebuffer
// against a model of the drawing and blending rules written apart from the blitter. Returns a
// failure when no screen is open.
std::string CheckPagesDraw(std::string_view input);

// Reads the input as a descriptor whose page lines are pointed at small page files (good,
// ending early, refused, missing) and decodes its pages as the demo does while its window
// starts: side by side, again, given up from the start, through a loading on a thread and in
// series, and given up there. Each gives the same pages and lines in page id order, pages only
// where one can be, and nothing once given up.
std::string CheckPageLoading(std::string_view input);

// Draws a region of a page made from the input (any rule, a distance field among them, with or
// without coverage, corners anywhere) at a placement the input chooses (position, scale, tint,
// an opaque or a transparent target), and checks every target pixel against a model that draws
// it from the page pixels it takes: exactly for bitmaps, for distance fields up to a coverage
// one step either side of the model's double precision.
std::string CheckRegionDraw(std::string_view input);

// Reads the input as options, a descriptor and a user's text, and makes the text's picture:
// its size must be the text's bounds and margin, every glyph must lie inside it, and the code
// points it names as missing must be those a plainly written UTF-8 reader finds.
std::string CheckPictureText(std::string_view input);

// Checks the input, as a descriptor of any form held in memory, by every check of glyphview
// --check (with --coverage and a text of the input's first bytes): every diagnostic lies within
// the input and is one line of UTF-8, the counts add up with at most 100 shown of an id, the
// JSON document says what the lines say, and the text form's lines checked in slices of a few
// bytes on two threads give the same diagnostics. Pages are looked for in a folder that does
// not exist.
std::string CheckFontChecks(std::string_view input);

// Checks the input, read in its form, against every engine's rules (glyphview --check --target
// all, without its pages): each diagnostic names its engine, points within the input, is one
// line, and no id shows more than its share.
std::string CheckEngineRules(std::string_view input);
