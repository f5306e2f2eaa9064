#pragma once

// The options that --render and --show share, read into what the picture shows and how.

#include <cstdint>
#include <string>

#include "cli/CommandLine.h"

// What a picture shows.
enum class PictureContent { kDemo, kText, kAtlas };

// The picture asked for, once the command line is read.
struct PictureRequest {
    PictureContent content = PictureContent::kDemo;
    std::string text;        // The UTF-8 text of kText, from --text or --text-file.
    std::string textFile;    // --text-file: "-" is standard input; empty for none.
    bool kerning = true;     // --kerning; the demo screen never kerns.
    int32_t margin = 10;     // Around the text or the atlas, in picture pixels.
    int32_t fixedWidth = 0;  // --size WxH; 0: the picture is as large as what it shows.
    int32_t fixedHeight = 0;
    double scale = 1;       // Picture pixels per font unit (--scale).
    std::string scaleText;  // The scale as given, for the message when the font refuses it.
    bool backgroundGiven = false;
    uint32_t background = 0;       // 0xAARRGGBB; alpha 0 for "none".
    uint32_t color = 0x00FFFFFFu;  // The tint (--color).
    bool guides = false;
    std::string fieldType;  // --sdf or --msdf: the font's distance field, overriding its own.
    int32_t distanceRange = 0;
    bool invertField = false;  // --invert-field: the field is stored inside out.
    bool force = false;        // --force (--render): an existing output is replaced.
};

// The demo's blue, the default background of every picture.
constexpr uint32_t kPictureBlue = 0xFF2850A0u;

// The most bytes of text a picture draws: the text is held whole while it is drawn.
constexpr int64_t kLongestPictureText = int64_t{64} << 20;

// The largest scale of either kind of font, and the smallest of a distance-field font.
constexpr double kLargestScale = 16;
constexpr double kSmallestFieldScale = 0.25;

// The option tables of the two modes.
extern const CommandTable kRenderCommand;
extern const CommandTable kShowCommand;

// Reads the parsed options into the request. Returns false with the reason of a usage error:
// a bad value, or options that cannot go together (--text with --text-file, text or --guides with
// --atlas).
bool ReadPictureOptions(const ParsedCommand& parsed, PictureRequest& request, std::string& error);

// Whether the scale suits the font: whole numbers from 1 to 16 for bitmap fonts, any from 0.25
// to 16 for distance fields. Otherwise false with the usage error's reason.
bool CheckScaleFor(const PictureRequest& request, bool distanceField, std::string& error);

// Reads the text file (or standard input for "-") into the request's text. Returns false with
// the reason: the system's error number in errorNumber, or none for a text longer than
// kLongestPictureText.
bool ReadPictureText(PictureRequest& request, std::string& reason, int& errorNumber);
