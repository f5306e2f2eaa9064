// Command line of glyphbake.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "bake/GlyphBake.h"

namespace {

// Reads the whole text as a number in the base; false for empty text, a sign, stray bytes or
// a value above limit.
bool ReadWhole(std::string_view text, int base, int64_t limit, int64_t& value) {
    // std::from_chars reads a leading minus itself, so without this test "-5" would come back as
    // -5 and pass the check against the limit. Refusing signs here means a stored value is never
    // negative, and "-0" is refused too.
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return false;
    }
    int64_t result = 0;
    // from_chars skips no white space and takes no "0x" prefix, so callers strip a prefix first.
    // It stops at the first byte that is no digit of the base: for "12px" it reads 12 and leaves
    // end at the p, which the next test refuses.
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), result, base);
    // A number too large for int64_t sets code, so overflow is caught before result is compared
    // with the limit. On every failure value keeps what it held.
    if (code != std::errc() || end != text.data() + text.size() || result > limit) {
        return false;
    }
    value = result;
    return true;
}

// A code point written in decimal, as 0x hex or as U+ hex.
bool ReadCodePoint(std::string_view text, int32_t& codePoint) {
    int64_t value = 0;
    bool ok = false;
    // The length test sends a bare "0x" or "U+" to the decimal branch, where the second byte makes
    // it fail. "U+20AC" loses its prefix and "20AC" is read in base 16 as 8364.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X") ||
                            text.starts_with("U+") || text.starts_with("u+"))) {
        ok = ReadWhole(text.substr(2), 16, kBakeMaxCodePoint, value);
    } else {
        ok = ReadWhole(text, 10, kBakeMaxCodePoint, value);
    }
    if (ok) {
        codePoint = static_cast<int32_t>(value);
    }
    return ok;
}

// Reads decimal only, so "0x10" is refused at the x. ReadWhole checks the upper end and this
// function the lower. The caller's high must fit int32_t for the cast to keep the value; on
// failure out is left as it was.
bool ReadInRange(std::string_view text, int64_t low, int64_t high, int32_t& out) {
    int64_t value = 0;
    if (!ReadWhole(text, 10, high, value) || value < low) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// Takes one optional # and then exactly six hexadecimal digits, so "#2850A0" and "2850A0" both
// give 0x2850A0 with the top byte zero. The length is tested after the # is gone. Six bytes alone
// are not enough: "0xFFFF" has the right length but stops ReadWhole at the x.
bool ReadColour(std::string_view text, uint32_t& colour) {
    if (text.starts_with("#")) {
        text.remove_prefix(1);
    }
    int64_t value = 0;
    if (text.size() != 6 || !ReadWhole(text, 16, 0xFFFFFF, value)) {
        return false;
    }
    colour = static_cast<uint32_t>(value);
    return true;
}

// The match is exact and case-sensitive, and an unknown word leaves format unchanged. A new form
// also needs its word in AllowedValues and BakeUsage, which spell the list out separately.
bool ReadFormat(std::string_view text, BakeFormat& format) {
    if (text == "text") {
        format = BakeFormat::kText;
    } else if (text == "xml") {
        format = BakeFormat::kXml;
    } else if (text == "binary") {
        format = BakeFormat::kBinary;
    } else if (text == "json") {
        format = BakeFormat::kJson;
    } else {
        return false;
    }
    return true;
}

bool ReadImageFormat(std::string_view text, BakeImage& image) {
    if (text == "bmp") {
        image = BakeImage::kBmp;
    } else if (text == "png") {
        image = BakeImage::kPng;
    } else if (text == "tga") {
        image = BakeImage::kTga;
    } else {
        return false;
    }
    return true;
}

bool ReadPacker(std::string_view text, BakePacker& packer) {
    if (text == "skyline") {
        packer = BakePacker::kSkyline;
    } else if (text == "rows") {
        packer = BakePacker::kRows;
    } else {
        return false;
    }
    return true;
}

// Splits at the first lower-case x: "512x256" gives 512 and 256, while "512x256x3" leaves "256x3"
// for the height and is refused. Width is stored before the height is read, so a false return may
// have changed width already.
bool ReadPageSize(std::string_view text, int32_t& width, int32_t& height) {
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos) {
        return false;
    }
    return ReadInRange(text.substr(0, cross), 1, kBakeMaxPageSide, width) &&
           ReadInRange(text.substr(cross + 1), 1, kBakeMaxPageSide, height);
}

// The values an option takes, in the words of its bad-value message.
std::string AllowedValues(std::string_view name) {
    // The messages built here use the same constants that ParseBakeArguments passes to
    // ReadInRange, so changing a limit changes both together.
    const auto range = [](int32_t low, int32_t high) {
        return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    };
    if (name == "size") {
        return range(1, kBakeMaxPixelSize) + " (pixels)";
    }
    if (name == "page") {
        return "WxH, each " + range(1, kBakeMaxPageSide);
    }
    if (name == "image") {
        return "bmp, png or tga";
    }
    if (name == "padding") {
        return range(0, kBakeMaxPadding);
    }
    if (name == "spacing") {
        return range(0, kBakeMaxSpacing);
    }
    if (name == "format") {
        return "text, xml, binary or json";
    }
    if (name == "sdf") {
        return "an even number from " + std::to_string(kBakeMinSdfRange) + " to " +
               std::to_string(kBakeMaxSdfRange);
    }
    return "RRGGBB, six hexadecimal digits";  // --foreground and --backdrop.
}

}  // namespace

// Builds the list in a local vector and hands it over only when each item has parsed, so a failure
// leaves ranges untouched. Success replaces the earlier contents instead of adding to them. Items
// keep their written order; overlaps and duplicates are neither merged nor refused.
bool ParseCharRanges(std::string_view text, std::vector<CharRange>& ranges, std::string& error) {
    std::vector<CharRange> parsed;
    if (text == "all") {
        parsed.push_back({0, kBakeMaxCodePoint});
    } else {
        size_t start = 0;
        while (true) {
            const size_t comma = text.find(',', start);
            const std::string_view item =
                text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
            CharRange range;
            // A dash after the first byte separates the two ends; "U+" numbers hold none.
            const size_t dash = item.find('-', 1);
            bool ok = false;
            // An item such as "-5" has no dash after its first byte, so it comes here as a single
            // number and ReadWhole refuses its sign. An empty item, from empty text, a doubled
            // comma or a trailing one, fails here as well.
            if (dash == std::string_view::npos) {
                ok = ReadCodePoint(item, range.first);
                range.last = range.first;
            } else {
                // The ends are compared only after both have been read. "65-65" is valid, "126-32"
                // is refused, and "32-126-200" fails because the split is at the first dash and
                // "126-200" is no number.
                ok = ReadCodePoint(item.substr(0, dash), range.first) &&
                     ReadCodePoint(item.substr(dash + 1), range.last) && range.first <= range.last;
            }
            if (!ok) {
                error = "bad character range \"" + std::string(item) +
                        "\" (use e.g. 32-126,0xA0-0xFF,U+20AC or all)";
                return false;
            }
            parsed.push_back(range);
            if (comma == std::string_view::npos) {
                break;
            }
            // After a trailing comma start equals the text's size, which substr accepts: it yields
            // an empty item, and the next pass reports it as bad.
            start = comma + 1;
        }
    }
    ranges = std::move(parsed);
    return true;
}

// The limits and defaults are written out as plain text here, whereas the parser takes its limits
// from the kBake constants. A changed constant or default must be edited here by hand.
std::string BakeUsage() {
    return "Usage: glyphbake FONT.ttf OUT.fnt [options]\n"
           "Renders the font into OUT.fnt and its page image OUT_0.png beside it.\n"
           "With --page, glyphs that do not fit go on further pages OUT_1, OUT_2, ...\n"
           "  --size PX          pixel size of the em, 1-1024 (default 24)\n"
           "  --chars RANGES     code points, e.g. 32-126,0xA0-0xFF,U+20AC, or all\n"
           "                     (default 32-126)\n"
           "  --page WxH         page size in pixels (default: the smallest power of two\n"
           "                     that holds every glyph, up to 4096x4096)\n"
           "  --image FORMAT     png, tga or bmp (default png); png and tga pages are RGBA,\n"
           "                     the foreground colour with the coverage as alpha; bmp\n"
           "                     pages are blended over the backdrop, the mask colour\n"
           "                     FF00FF around the glyphs\n"
           "  --pack HOW         skyline (default: each glyph at the lowest place left)\n"
           "                     or rows (in rows of falling height)\n"
           "  --padding N        mask pixels around each glyph bitmap, 0-64 (default 0)\n"
           "  --spacing N        free pixels between glyph rectangles, 0-64 (default 1)\n"
           "  --foreground RRGGBB  text colour (default FFFFFF)\n"
           "  --backdrop RRGGBB  colour that a bmp page's anti-aliased edges are blended\n"
           "                     towards (default 2850A0)\n"
           "  --format FORM      descriptor form: text, xml, binary or json (default text)\n"
           "  --sdf RANGE        bake a signed distance field of RANGE pixels, an even\n"
           "                     number from 4 to 64, with FreeType's SDF renderer\n"
           "  --outline N        draw an outline of N pixels, 1-16, under each glyph\n"
           "  --outline-color RRGGBB  the outline's colour (default 000000)\n"
           "  --chars-file FILE  also bake the characters of a UTF-8 text (- reads standard\n"
           "                     input); without --chars only those\n"
           "  --fallback FONT    take the characters the font lacks from FONT (repeatable;\n"
           "                     the first font that has a character gives it)\n"
           "  --help             this text\n";
}

// The table is returned by reference, so it has static storage to outlive the call.
const CommandTable& BakeCommand() {
    // The help of each option is BakeUsage's, which keeps its own layout.
    static constexpr OptionEntry kOptions[] = {
        {"size", 0, "PX", ""},           {"chars", 0, "RANGES", ""},
        {"page", 0, "WxH", ""},          {"image", 0, "FORMAT", ""},
        {"padding", 0, "N", ""},         {"spacing", 0, "N", ""},
        {"foreground", 0, "RRGGBB", ""}, {"backdrop", 0, "RRGGBB", ""},
        {"format", 0, "FORM", ""},       {"sdf", 0, "RANGE", ""},
        {"outline", 0, "N", ""},         {"outline-color", 0, "RRGGBB", ""},
        {"pack", 0, "HOW", ""},          {"chars-file", 0, "FILE", ""},
        {"fallback", 0, "FONT", ""},     {"help", 'h', "", ""},
    };
    static constexpr CommandTable kCommand = {"glyphbake", "", "FONT.ttf OUT.fnt",
                                              "Renders the font into OUT.fnt and its pages.",
                                              kOptions};
    return kCommand;
}

// ParseCommand splits the arguments by the table, then each value is converted, then combinations
// of options are checked, and the operands come last. Options that are not given keep what the
// caller's object held. A false return may leave options partly filled.
bool ParseBakeArguments(BakeOptions& options, const std::vector<std::string>& args,
                        std::string& error) {
    ParsedCommand parsed;
    if (!ParseCommand(BakeCommand(), args, parsed, error)) {
        return false;
    }
    // Help returns before values and operands are looked at, so "--help" alone succeeds without
    // the two file names.
    if (parsed.help) {
        options.help = true;
        return true;
    }
    for (const GivenOption& given : parsed.options) {
        const std::string_view name = given.name;
        const std::string& value = given.value;
        // Stays true for a name that no branch below handles, so an option added to the table in
        // BakeCommand needs a branch here or its value is dropped without an error.
        bool ok = true;
        if (name == "size") {
            ok = ReadInRange(value, 1, kBakeMaxPixelSize, options.size);
        } else if (name == "chars") {
            // ParseCharRanges names the bad item in its own error, so this returns directly and
            // keeps that message from being replaced by the general one below.
            if (!ParseCharRanges(value, options.chars, error)) {
                return false;
            }
            options.charsGiven = true;
        } else if (name == "chars-file") {
            ok = !value.empty();
            options.charsFile = value;
        } else if (name == "fallback") {
            ok = !value.empty();
            // Appends where the other options overwrite: the order of the list decides which
            // fallback font supplies a character.
            options.fallbackPaths.push_back(value);
        } else if (name == "outline") {
            ok = ReadInRange(value, 1, kBakeMaxOutline, options.outline);
        } else if (name == "outline-color") {
            ok = ReadColour(value, options.outlineColour);
        } else if (name == "page") {
            ok = ReadPageSize(value, options.pageWidth, options.pageHeight);
        } else if (name == "image") {
            ok = ReadImageFormat(value, options.image);
        } else if (name == "pack") {
            ok = ReadPacker(value, options.packer);
        } else if (name == "padding") {
            ok = ReadInRange(value, 0, kBakeMaxPadding, options.padding);
        } else if (name == "spacing") {
            ok = ReadInRange(value, 0, kBakeMaxSpacing, options.spacing);
        } else if (name == "foreground") {
            ok = ReadColour(value, options.foreground);
        } else if (name == "backdrop") {
            ok = ReadColour(value, options.backdrop);
        } else if (name == "format") {
            ok = ReadFormat(value, options.format);
        } else if (name == "sdf") {
            // The range is stored before its evenness is tested: 7 lies within 4 to 64, is written
            // to options.sdfRange and then refused because 7 % 2 is 1.
            ok = ReadInRange(value, kBakeMinSdfRange, kBakeMaxSdfRange, options.sdfRange) &&
                 options.sdfRange % 2 == 0;
        }
        if (!ok) {
            error = "bad value " + QuotedValue(value) + " for --" + std::string(name) + ": " +
                    AllowedValues(name);
            return false;
        }
    }
    // Checks between options wait until the loop is done, so their order on the command line does
    // not matter. HasOption is asked because a colour equal to the default looks the same as one
    // not given. With --sdf set this test stands aside, and the distance field check below gives
    // the fitting message.
    if (options.image != BakeImage::kBmp && options.sdfRange == 0 &&
        HasOption(parsed, "backdrop")) {
        error = "only bmp pages are blended over a backdrop: --backdrop needs --image bmp";
        return false;
    }
    // Zero stands for no outline; ReadInRange accepts values from 1 up, so a given --outline is
    // never mistaken for it.
    if (options.outline == 0 && HasOption(parsed, "outline-color")) {
        error = "--outline-color needs --outline";
        return false;
    }
    if (options.sdfRange > 0 && options.outline > 0) {
        error = "--sdf pages hold distances: --outline does not apply";
        return false;
    }
    if (options.sdfRange > 0) {
        // A distance field has no colours to give, and the binary form no place for its range.
        for (const char* colour : {"foreground", "backdrop"}) {
            if (HasOption(parsed, colour)) {
                error = std::string("--sdf pages hold distances, not colours: --") + colour +
                        " does not apply";
                return false;
            }
        }
        if (options.format == BakeFormat::kBinary) {
            error = "the binary form cannot carry a distance field: use --format text, xml or json";
            return false;
        }
    }
    // Exactly two operands are needed, the font first and the output second. The paths are stored
    // only once every other check has passed.
    if (parsed.operands.size() != 2) {
        error = "expected a font file and an output .fnt file";
        return false;
    }
    options.fontPath = parsed.operands[0];
    options.outPath = parsed.operands[1];
    return true;
}
