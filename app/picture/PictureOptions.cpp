/*
 * Defines the option tables of the two picture modes and turns given options into a
 * PictureRequest. Each table is put together at compile time from the shared options and the
 * mode's own. ReadPictureOptions stores the values one by one, then refuses combinations that
 * contradict each other. Two steps wait for a later call: the scale is judged once the kind of
 * font is known, and a text file is only named in the request until ReadPictureText loads it.
 */
#include "app/picture/PictureOptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include "render/Image.h"

namespace {

// The options both modes take.
constexpr std::array<OptionEntry, 12> kPictureOptions = {{
    {"text", 't', "STRING", "draw this UTF-8 text, not the demo screen"},
    {"text-file", 0, "FILE", "draw the UTF-8 text in FILE (- is stdin)"},
    {"kerning", 0, "on|off", "apply the kerning pairs to a text (default on)"},
    {"margin", 0, "N", "pixels around a text or atlas, 0-4096 (default 10)"},
    {"size", 0, "WxH", "a picture of this size, the origin at the margin"},
    {"scale", 0, "S", "1-16 whole, 0.25-16 for distance fields (default 1)"},
    {"color", 0, "RRGGBB", "tint the glyphs: each channel times it / 255"},
    {"guides", 0, "", "mark line tops, bottoms, bases and glyph boxes"},
    {"atlas", 0, "", "draw the pages and every glyph's rectangle"},
    {"sdf", 0, "RANGE", "draw as a distance field of RANGE pixels"},
    {"msdf", 0, "RANGE", "draw as a multi-channel distance field"},
    {"invert-field", 0, "", "draw a field stored inverted (inside as outside)"},
}};

// The shared options, then a mode's own.
template <size_t kCount>
constexpr std::array<OptionEntry, kPictureOptions.size() + kCount> WithPictureOptions(
    const std::array<OptionEntry, kCount>& own) {
    // The braces give every entry a value at once, which a constexpr function needs before C++20;
    // the loops then overwrite them all.
    std::array<OptionEntry, kPictureOptions.size() + kCount> options{};
    for (size_t index = 0; index < kPictureOptions.size(); ++index) {
        options[index] = kPictureOptions[index];
    }
    for (size_t index = 0; index < kCount; ++index) {
        // A mode's own entries start right after the shared twelve, so --render ends up with 15
        // options and --show with 14.
        options[kPictureOptions.size() + index] = own[index];
    }
    return options;
}

constexpr auto kRenderOptions = WithPictureOptions(std::array<OptionEntry, 3>{{
    {"background", 0, "COLOR", "RRGGBB, RRGGBBAA or none for a clear PNG (default 2850A0)"},
    {"force", 'f', "", "replace OUTPUT.png if it exists"},
    kHelpOption,
}});

constexpr auto kShowOptions = WithPictureOptions(std::array<OptionEntry, 2>{{
    {"background", 0, "COLOR", "RRGGBB, RRGGBBAA or none, shown opaque (default 2850A0)"},
    kHelpOption,
}});

// A whole decimal number from low to high, nothing else in the text.
bool ReadNumber(std::string_view text, int64_t low, int64_t high, int32_t& value) {
    // Parsed as 64 bits so that a value past the int32_t range is still read and then refused by
    // the limits. The limits themselves must fit int32_t, or the cast at the end would change the
    // number.
    int64_t number = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end test refuses trailing characters, such as "12px", where parsing stops at the p. A
    // minus sign does parse, so "-5" is turned away by the lower limit. The output keeps its old
    // value on any refusal.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || number < low ||
        number > high) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// Hexadecimal digits only, as many as given.
bool ReadHex(std::string_view text, size_t digits, uint32_t& value) {
    // The exact length is what lets ReadBackground tell six digits from eight. With at most eight
    // digits the number fits 32 bits.
    if (text.size() != digits) {
        return false;
    }
    // No 0x prefix is taken: "0x1234" has six characters, but parsing stops at the x and the end
    // test fails. The value may already be changed when this returns false, so it counts only on
    // success.
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return code == std::errc() && end == text.data() + text.size();
}

bool ReadScale(std::string_view text, double& scale) {
    // Digits and a point only: no sign, exponent, NaN or infinity.
    const auto [end, code] =
        std::from_chars(text.data(), text.data() + text.size(), scale, std::chars_format::fixed);
    // The fixed format leaves "1e1" unfinished at the e, so the end test refuses it. The range
    // refuses the rest: a negative number is too small, infinity too large, and NaN fails both
    // comparisons.
    return !text.empty() && code == std::errc() && end == text.data() + text.size() &&
           scale >= kSmallestFieldScale && scale <= kLargestScale;
}

bool ReadBackground(std::string_view text, uint32_t& background) {
    uint32_t value = 0;
    if (text == "none") {
        background = 0;
    } else if (ReadHex(text, 6, value)) {
        // Six digits carry no alpha, so the colour is made opaque: 2850A0 becomes 0xFF2850A0.
        background = 0xFF000000u | value;
    } else if (ReadHex(text, 8, value)) {
        // The last two digits move to the top and the colour slides down: 2850A080 gives
        // 0x80000000 | 0x002850A0 = 0x802850A0.
        background = value << 24 | value >> 8;  // RRGGBBAA to 0xAARRGGBB.
    } else {
        return false;
    }
    return true;
}

// Any size of whole pixels: one of more than 2^28 pixels is no wrong command line but a
// picture that cannot be made, refused as such (exit status 1).
bool ReadSize(std::string_view text, int32_t& width, int32_t& height) {
    // Splits at the first lowercase x. In "640x480x2" the second part is "480x2", which ReadNumber
    // refuses, as it does the empty part of "x480".
    const size_t cross = text.find('x');
    return cross != std::string_view::npos &&
           ReadNumber(text.substr(0, cross), 1, INT32_MAX, width) &&
           ReadNumber(text.substr(cross + 1), 1, INT32_MAX, height);
}

// The values an option takes, in the words of its bad-value message.
std::string_view AllowedValues(std::string_view name) {
    // Asked only after ReadOption has refused a value. An option added there with a check of its
    // own needs its words here too, or its message falls through to the range of the last line.
    if (name == "kerning") {
        return "on or off";
    }
    if (name == "margin") {
        return "a whole number from 0 to 4096";
    }
    if (name == "size") {
        return "WxH, each a whole number from 1 up";
    }
    if (name == "scale") {
        return "a number from 0.25 to 16 (whole for a bitmap font)";
    }
    if (name == "background") {
        return "RRGGBB, RRGGBBAA or none";
    }
    if (name == "color") {
        return "RRGGBB, six hexadecimal digits";
    }
    return "a whole number from 1 to 1024";  // --sdf and --msdf.
}

// Reads one option's value into the request; false for a value it does not take.
bool ReadOption(const GivenOption& given, PictureRequest& request) {
    // Options are applied in the order given, so a later value replaces an earlier one of the same
    // field. Options that cannot have a bad value fall through to the true at the end.
    const std::string_view name = given.name;
    const std::string& value = given.value;
    if (name == "text") {
        request.content = PictureContent::kText;
        request.text = value;
    } else if (name == "text-file") {
        request.content = PictureContent::kText;
        request.textFile = value;
    } else if (name == "kerning") {
        if (value != "on" && value != "off") {
            return false;
        }
        request.kerning = value == "on";
    } else if (name == "margin") {
        return ReadNumber(value, 0, 4096, request.margin);
    } else if (name == "size") {
        return ReadSize(value, request.fixedWidth, request.fixedHeight);
    } else if (name == "scale") {
        // Kept before parsing, because CheckScaleFor may refuse the scale later and then quotes it
        // as it was typed.
        request.scaleText = value;
        return ReadScale(value, request.scale);
    } else if (name == "background") {
        request.backgroundGiven = true;
        return ReadBackground(value, request.background);
    } else if (name == "color") {
        return ReadHex(value, 6, request.color);
    } else if (name == "guides") {
        request.guides = true;
    } else if (name == "force") {
        request.force = true;
    } else if (name == "atlas") {
        request.content = PictureContent::kAtlas;
    } else if (name == "invert-field") {
        request.invertField = true;
    } else if (name == "sdf" || name == "msdf") {
        // The option's name itself becomes the field type, "sdf" or "msdf", and PreparePicture
        // copies it into the font.
        request.fieldType = name;
        return ReadNumber(value, 1, 1024, request.distanceRange);
    }
    return true;
}

}  // namespace

// A const at namespace scope is private to its source file by default; extern lets the other files
// use the table.
extern const CommandTable kRenderCommand = {
    "glyphview", "--render", "FONT OUTPUT.png",
    "Draws a text, the font's pages or the demo screen into a PNG file, without a display.",
    kRenderOptions};

extern const CommandTable kShowCommand = {
    "glyphview", "--show", "FONT",
    "Shows a text, the font's pages or the demo screen in a window, until a key.", kShowOptions};

// The error must be empty on entry: after the combination checks, any text in it means failure.
bool ReadPictureOptions(const ParsedCommand& parsed, PictureRequest& request, std::string& error) {
    for (const GivenOption& given : parsed.options) {
        if (!ReadOption(given, request)) {
            error = "bad value " + QuotedValue(given.value) + " for --" +
                    std::string(given.name) + ": " + std::string(AllowedValues(given.name));
            return false;
        }
    }
    // Asks which options were given and not what the request holds, since --text with an empty
    // string leaves request.text looking unset.
    const bool text = HasOption(parsed, "text");
    const bool textFile = HasOption(parsed, "text-file");
    const bool atlas = HasOption(parsed, "atlas");
    // One chain, so a command line with several conflicts is told the first of them only.
    if (text && textFile) {
        error = "--text and --text-file cannot be given together";
    } else if (atlas && (text || textFile)) {
        error = "--atlas draws the pages, not a text";
    } else if (atlas && request.guides) {
        error = "--guides marks a text, and --atlas draws none";
    } else if (HasOption(parsed, "sdf") && HasOption(parsed, "msdf")) {
        error = "--sdf and --msdf cannot be given together";
    }
    if (!error.empty()) {
        return false;
    }
    if (atlas) {
        request.content = PictureContent::kAtlas;
    }
    return true;
}

bool CheckScaleFor(const PictureRequest& request, bool distanceField, std::string& error) {
    // ReadScale has already kept the value within 0.25 to 16, so a bitmap font needs only the test
    // for whole numbers from 1: 2.0 passes, 2.5 differs from its floor of 2, and 0.5 is below 1.
    if (distanceField || (request.scale >= 1 && std::floor(request.scale) == request.scale)) {
        return true;
    }
    error = "bad value " + QuotedValue(request.scaleText) +
            " for --scale: a bitmap font scales by whole numbers from 1 to 16";
    return false;
}

// Gathers the text in a local string and moves it into the request only at the end, so a failed
// read leaves request.text as it was.
bool ReadPictureText(PictureRequest& request, std::string& reason, int& errorNumber) {
    errorNumber = 0;
    const bool standardInput = request.textFile == "-";
    const int file =
        standardInput ? STDIN_FILENO : open(request.textFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        // Taken right after the failed call, before another call can change errno.
        errorNumber = errno;
        reason = "cannot open the text";
        return false;
    }
    std::string text;
    bool done = false;
    try {
        char buffer[65536];
        while (!done) {
            const ssize_t count = read(file, buffer, sizeof buffer);
            // A signal interrupted the read before any data came; nothing is lost by asking again.
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                errorNumber = errno;
                reason = "cannot read the text";
                break;
            }
            // Tested before appending, so the text held stays within the limit. Exactly 64 MiB is
            // accepted: the next read returns 0 and adds nothing. Negative counts have left the
            // loop by now, which keeps the cast below valid.
            if (static_cast<int64_t>(text.size()) + count > kLongestPictureText) {
                reason = "text longer than 64 MiB; nothing drawn";
                break;
            }
            text.append(buffer, static_cast<size_t>(count));
            // Only a count of 0 means the end; a pipe or terminal may well return less than a full
            // buffer with more to come.
            done = count == 0;
        }
    } catch (const std::bad_alloc&) {
        // No system call failed here, so errorNumber stays 0 and the reason stands alone.
        reason = "out of memory while reading the text";
    }
    // Placed after the try block so that success, read errors, too long a text and lack of memory
    // all reach it. Standard input was not opened here and is left open.
    if (!standardInput) {
        close(file);
    }
    // Every way out of the loop other than the end of input leaves done false and has set the
    // reason.
    if (!done) {
        return false;
    }
    request.text = std::move(text);
    return true;
}
