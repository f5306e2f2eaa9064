#include "FuzzChecks.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "render/Bmp.h"
#include "render/ByteStream.h"
#include "font/Descriptor.h"
#include "app/DumpReport.h"
#include "FuzzSupport.h"
#include "render/GraphicsScreen.h"
#include "render/Image.h"
#include "font/TextSlices.h"

namespace {

std::string Describe(std::string_view what, int64_t got, int64_t expected) {
    return std::string(what) + ": got " + std::to_string(got) + ", expected " +
           std::to_string(expected);
}

// The tables of a font read from text must be consistent with that text, whatever it holds.
std::string CheckFontTables(const BitmapFont& font, std::string_view text) {
    int64_t charLines = 0;
    int64_t kerningLines = 0;
    int64_t pageLines = 0;
    for (const std::string_view line : DescriptorLines(WithoutByteOrderMark(text))) {
        const std::vector<std::string> pieces = ReferenceSplit(line, ' ');
        if (pieces.empty()) {
            continue;
        }
        charLines += pieces.front() == "char";
        kerningLines += pieces.front() == "kerning";
        pageLines += pieces.front() == "page";
    }
    if (font.pagesCountReal != pageLines) {
        return Describe("pagesCountReal", font.pagesCountReal, pageLines);
    }
    if (font.pageFiles.size() > static_cast<size_t>(kMaxPageId) + 1 ||
        (!font.pageFiles.empty() && !font.pageFiles.back().named)) {
        return Describe("page list size", static_cast<int64_t>(font.pageFiles.size()),
                        int64_t{kMaxPageId} + 1);
    }
    // The last page line leaves its id and file in the list.
    if (font.pageId >= 0 && font.pageId <= kMaxPageId && pageLines > 0 &&
        (font.pageFiles.size() <= static_cast<size_t>(font.pageId) ||
         font.pageFiles[static_cast<size_t>(font.pageId)].file != font.pageFile)) {
        return "the page list does not hold the last page line's id and file";
    }
    if (font.charsCountReal != charLines) {
        return Describe("charsCountReal", font.charsCountReal, charLines);
    }
    if (font.kerningsCountReal != kerningLines) {
        return Describe("kerningsCountReal", font.kerningsCountReal, kerningLines);
    }
    if (static_cast<int64_t>(font.kernings.size()) != kerningLines) {
        return Describe("kerning list size", static_cast<int64_t>(font.kernings.size()),
                        kerningLines);
    }
    if (font.glyphs.size() > static_cast<size_t>(kMaxGlyphId) + 1) {
        return Describe("glyph table size", static_cast<int64_t>(font.glyphs.size()),
                        int64_t{kMaxGlyphId} + 1);
    }
    int64_t filled = 0;
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        const GlyphInfo& glyph = font.glyphs[index];
        if (glyph == GlyphInfo{}) {
            continue;
        }
        ++filled;
        if (glyph.id != static_cast<int64_t>(index)) {
            return Describe("id of glyph entry " + std::to_string(index), glyph.id,
                            static_cast<int64_t>(index));
        }
    }
    if (filled > charLines) {
        return Describe("glyph entries filled (at most one per char line)", filled, charLines);
    }
    // The table ends at the largest id stored, so its last entry was written by a char line.
    if (font.glyphs.size() > 1 &&
        font.glyphs.back().id != static_cast<int64_t>(font.glyphs.size()) - 1) {
        return Describe("id of the last glyph entry", font.glyphs.back().id,
                        static_cast<int64_t>(font.glyphs.size()) - 1);
    }
    return {};
}

// The --dump report written out plainly with std::to_string, to compare with DumpReport's own
// buffer formatting.
std::string ExpectedReport(const BitmapFont& font) {
    std::string report;
    const auto line = [&](const std::string& text) { report.append(text).append("\r\n"); };
    using std::to_string;
    line("filename    = " + font.pageFile);
    line("face        = " + font.face);
    line("charset     = " + font.charset);
    line("unicode     = " + to_string(font.unicode));
    line("id          = " + to_string(font.pageId));
    line("size        = " + to_string(font.size));
    line("lineHeight  = " + to_string(font.lineHeight));
    line("base        = " + to_string(font.base));
    line("scaleW      = " + to_string(font.scaleW));
    line("scaleH      = " + to_string(font.scaleH));
    line("chars count           = " + to_string(font.charsCount));
    line("chars count (Real)    = " + to_string(font.charsCountReal));
    line("kernings count        = " + to_string(font.kerningsCount));
    line("kernings count (Real) = " + to_string(font.kerningsCountReal));
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        const GlyphInfo& glyph = font.glyphs[index];
        line(to_string(index) + ": id=" + to_string(glyph.id) + ",xy(" + to_string(glyph.x) + "," +
             to_string(glyph.y) + "),wh(" + to_string(glyph.width) + "," + to_string(glyph.height) +
             "),ofs(" + to_string(glyph.xoffset) + "," + to_string(glyph.yoffset) +
             "),xadd=" + to_string(glyph.xadvance) + ",page=" + to_string(glyph.page) +
             ",chnl=" + to_string(glyph.chnl));
    }
    for (size_t index = 0; index < font.kernings.size(); ++index) {
        const KerningPair& pair = font.kernings[index];
        line(to_string(index) + ": kerning " + to_string(pair.first) + "," +
             to_string(pair.second) + " amount=" + to_string(pair.amount));
    }
    return report;
}

// Names the first line in which two reports differ.
std::string DescribeReportDifference(const std::string& got, const std::string& expected) {
    size_t lineStart = 0;
    size_t lineNumber = 1;
    const size_t common = std::min(got.size(), expected.size());
    for (size_t index = 0; index < common && got[index] == expected[index]; ++index) {
        if (got[index] == '\n') {
            lineStart = index + 1;
            ++lineNumber;
        }
    }
    const auto lineAt = [lineStart](const std::string& text) {
        const size_t end = text.find("\r\n", lineStart);
        return text.substr(lineStart,
                           end == std::string::npos ? std::string::npos : end - lineStart);
    };
    return "report line " + std::to_string(lineNumber) + " is \"" + lineAt(got) +
           "\", expected \"" + lineAt(expected) + "\" (" + std::to_string(got.size()) +
           " bytes in all, expected " + std::to_string(expected.size()) + ")";
}

// Text with every quote-free line padded by 256 trailing spaces, which change no field but
// keep every line off the short-line fast path.
std::string PadPlainLines(std::string_view text) {
    std::string padded;
    for (const std::string_view line : DescriptorLines(text)) {
        padded.append(line);
        if (line.find('"') == std::string_view::npos) {
            padded.append(256, ' ');
        }
        // A line that ends in CR keeps it only with a CR LF after it.
        padded.append(!padded.empty() && padded.back() == '\r' ? "\r\n" : "\n");
    }
    return padded;
}

// The same lines ended by CR LF. A line that itself ends in CR keeps it: its CR LF then reads
// back as the line with its CR.
std::string WithCrLf(std::string_view text) {
    std::string converted;
    for (const std::string_view line : DescriptorLines(text)) {
        converted.append(line).append("\r\n");
    }
    return converted;
}

// ---- ParseInteger: reference reader -----------------------------------------------------------

// Digit value of a letter or decimal digit (a and A are 10, z and Z 35); -1 for anything else.
int DigitValue(char byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'a' && byte <= 'z') {
        return byte - 'a' + 10;
    }
    if (byte >= 'A' && byte <= 'Z') {
        return byte - 'A' + 10;
    }
    return -1;
}

// The number rule step by step, accumulating in 64 bits and reducing modulo 2^32 each time.
int32_t ReferenceParseInteger(std::string_view text) {
    constexpr uint64_t kModulus = uint64_t{1} << 32;
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return 0;
    }
    uint64_t value = 0;
    if (text.size() >= 2 && text[0] == '&') {
        int base = 8;
        size_t skip = 1;
        if (text[1] == 'H' || text[1] == 'h') {
            base = 16;
            skip = 2;
        } else if (text[1] == 'O' || text[1] == 'o') {
            skip = 2;
        } else if (text[1] == 'B' || text[1] == 'b') {
            base = 2;
            skip = 2;
        }
        // Letters beyond f are no hex digits; DigitValue gives them 16 and more, so they stop.
        for (const char byte : text.substr(skip)) {
            const int digit = DigitValue(byte);
            if (digit < 0 || digit >= base) {
                break;
            }
            value = (value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit)) % kModulus;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    const std::string_view whiteSpace(" \t\n\v\f\r", 6);
    while (!text.empty() && whiteSpace.find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    for (const char byte : text) {
        const int digit = DigitValue(byte);
        if (digit < 0 || digit > 9) {
            break;
        }
        value = (value * 10 + static_cast<uint64_t>(digit)) % kModulus;
    }
    if (negative) {
        value = (kModulus - value) % kModulus;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Appends rather than uses operator+, whose inlined copies g++ 12 wrongly warns about.
std::string Joined(std::string_view prefix, std::string_view rest) {
    std::string joined(prefix);
    joined.append(rest);
    return joined;
}

std::string InDigits(uint32_t value, uint32_t base) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0);
    return digits;
}

// ---- BMP -------------------------------------------------------------------------------------

uint32_t LittleEndian(std::string_view bytes, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t index = 0; index < width; ++index) {
        value |= uint32_t{static_cast<uint8_t>(bytes[offset + index])} << (8 * index);
    }
    return value;
}

// What the header claims about the picture's size, where it can be read plainly.
struct BmpClaim {
    bool known = false;
    int64_t width = 0;
    int64_t rows = 0;
};

BmpClaim ReadBmpClaim(std::string_view bytes) {
    BmpClaim claim;
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') {
        return claim;
    }
    const uint32_t infoSize = LittleEndian(bytes, 14, 4);
    if (infoSize == 12) {
        claim.width = LittleEndian(bytes, 18, 2);
        claim.rows = LittleEndian(bytes, 20, 2);
    } else {
        claim.width = static_cast<int32_t>(LittleEndian(bytes, 18, 4));
        const int64_t height = static_cast<int32_t>(LittleEndian(bytes, 22, 4));
        claim.rows = height < 0 ? -height : height;
    }
    claim.known = true;
    return claim;
}

// A value no decoded pixel is likely to have by chance, different for every position and the
// same at that position in images of every size.
uint32_t Untouched(int64_t column, int64_t row) {
    return 0x5A000000u ^ static_cast<uint32_t>(static_cast<uint64_t>(column) * 2654435761u +
                                               static_cast<uint64_t>(row) * 40503u);
}

struct DestinationSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Sizes below, at and above what small pictures hold, and a wide and a tall one.
constexpr DestinationSize kDestinations[] = {{1, 1}, {4, 3}, {31, 7}, {64, 64}, {300, 2}, {2, 90}};

}  // namespace

std::string CheckDescriptorReport(std::string_view input) {
    if (LargestCharId(input) > kLargestFuzzedId) {
        return {};
    }
    BitmapFont font;
    ReadDescriptorText(font, input);
    if (std::string failure = CheckFontTables(font, input); !failure.empty()) {
        return failure;
    }
    std::string report;
    if (!CaptureStandardOutput([&] { DumpReport(font); }, report)) {
        return {};  // No scratch file to capture into: nothing to compare with.
    }
    const std::string expected = ExpectedReport(font);
    if (report != expected) {
        return DescribeReportDifference(report, expected);
    }
    // The report of a large font is formatted block by block on worker threads; tiny blocks
    // bring that path to the inputs, one in four of them, since threads cost much under the
    // sanitizers.
    if (input.empty() || static_cast<unsigned char>(input.back()) % 4 != 0) {
        return {};
    }
    const size_t blockLines = static_cast<unsigned char>(input.back()) / 4 % 5 + 1;
    std::string parallel;
    if (!CaptureStandardOutput([&] { DumpReport(font, ReportPlan{blockLines, 0, 3}); }, parallel)) {
        return {};
    }
    if (parallel != expected) {
        return "in blocks of " + std::to_string(blockLines) +
               " lines on 3 threads: " + DescribeReportDifference(parallel, expected);
    }
    return {};
}

std::string CheckDescriptorPaths(std::string_view input) {
    if (LargestCharId(input) > kLargestFuzzedId) {
        return {};
    }
    BitmapFont inMemory;
    ReadDescriptorText(inMemory, input);

    // The reader fills a font in place: the same text again overwrites the same glyphs and the
    // pairs from index 0 on, so a second reading changes nothing. A page line is kept under the
    // page id and file as the font holds them after it, and a first reading leaves them at its
    // last values: they start afresh for the second, as for the first.
    BitmapFont twice = inMemory;
    twice.pageId = 0;
    twice.pageFile.clear();
    ReadDescriptorText(twice, input);
    if (std::string failure = DescribeFontDifference(twice, inMemory); !failure.empty()) {
        return "a second reading into the same font changed it: " + failure;
    }

    BitmapFont padded;
    ReadDescriptorText(padded, PadPlainLines(input));
    if (std::string failure = DescribeFontDifference(padded, inMemory); !failure.empty()) {
        return "lines padded past the fast path read differently: " + failure;
    }

    BitmapFont crLf;
    ReadDescriptorText(crLf, WithCrLf(input));
    if (std::string failure = DescribeFontDifference(crLf, inMemory); !failure.empty()) {
        return "CR LF line ends read differently: " + failure;
    }

    // A large file is read in slices of whole lines, put together in file order afterwards;
    // slices of a few bytes, read in chunks shorter than many lines, cut every input that way.
    const int64_t sliceBytes = input.empty() ? 1 : static_cast<unsigned char>(input[0]) % 23 + 1;
    BitmapFont sliced;
    if (ReadDescriptorTextInSlices(sliced, input, TextReadPlan{0, sliceBytes, 64, 1})) {
        if (std::string failure = DescribeFontDifference(sliced, inMemory); !failure.empty()) {
            return "read in slices of " + std::to_string(sliceBytes) + " bytes: " + failure;
        }
    }

    // With a limit of a few dozen bytes on a line, taken from the second byte, the first longer
    // line stops the reading in order and in slices alike, what came before it kept.
    TextReadPlan limited{0, sliceBytes, 64, 1};
    limited.lineLimit = input.size() < 2 ? 1 : static_cast<unsigned char>(input[1]) % 64 + 1;
    size_t lineStart = 0;
    int64_t longLine = 0;
    for (int64_t line = 1; lineStart < input.size(); ++line) {
        const size_t lineEnd = std::min(input.find('\n', lineStart), input.size());
        if (static_cast<int64_t>(lineEnd - lineStart) > limited.lineLimit) {
            longLine = line;
            break;
        }
        lineStart = lineEnd + 1;
    }
    BitmapFont cut;
    ReadDescriptorText(cut, input.substr(0, std::min(lineStart, input.size())));
    const std::string expectedFault =
        longLine == 0 ? ""
                      : "line longer than " + std::to_string(limited.lineLimit) +
                            " bytes; reading stopped at " + std::to_string(longLine);
    const auto describeFault = [](const DescriptorFault& fault) {
        return fault.broken() ? fault.reason + " at " + std::to_string(fault.position) : "";
    };
    BitmapFont inOrder;
    const DescriptorFault orderFault = ReadDescriptorTextInOrder(inOrder, input, limited);
    if (std::string failure = DescribeFontDifference(inOrder, cut); !failure.empty()) {
        return "lines limited to " + std::to_string(limited.lineLimit) + " bytes: " + failure;
    }
    if (describeFault(orderFault) != expectedFault) {
        return "lines limited to " + std::to_string(limited.lineLimit) + " bytes: fault \"" +
               describeFault(orderFault) + "\", expected \"" + expectedFault + "\"";
    }
    BitmapFont slicedLimited;
    DescriptorFault sliceFault;
    if (ReadDescriptorTextInSlices(slicedLimited, input, limited, sliceFault)) {
        if (std::string failure = DescribeFontDifference(slicedLimited, cut); !failure.empty()) {
            return "limited lines read in slices: " + failure;
        }
        if (describeFault(sliceFault) != expectedFault) {
            return "limited lines read in slices: fault \"" + describeFault(sliceFault) +
                   "\", expected \"" + expectedFault + "\"";
        }
    }

    return {};
}

std::string CheckParseInteger(std::string_view input) {
    const int32_t got = ParseInteger(input);
    const int32_t expected = ReferenceParseInteger(input);
    if (got != expected) {
        return Describe("ParseInteger(\"" + std::string(input) + "\")", got, expected);
    }
    if (input.size() >= 4) {
        const uint32_t bits = LittleEndian(input, 0, 4);
        const int32_t value = static_cast<int32_t>(bits);
        const std::string forms[] = {std::to_string(value),
                                     Joined("&H", InDigits(bits, 16)),
                                     Joined("&h", InDigits(bits, 16)),
                                     Joined("&O", InDigits(bits, 8)),
                                     Joined("&", InDigits(bits, 8)),
                                     Joined("&B", InDigits(bits, 2)),
                                     Joined("  +", std::to_string(bits))};
        for (const std::string& form : forms) {
            if (ParseInteger(form) != value) {
                return Describe("ParseInteger(\"" + form + "\")", ParseInteger(form), value);
            }
        }
    }
    return {};
}

std::string CheckSplitFields(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    // The reader splits on spaces and "="; a quote as separator has no defined meaning.
    const char separator = input.front() == '"' ? ' ' : input.front();
    const std::string_view line = input.substr(1);
    std::vector<std::string> pieces = {"kept"};
    SplitFields(line, separator, pieces);
    if (pieces.empty() || pieces.front() != "kept") {
        return "SplitFields changed what the list held before";
    }
    pieces.erase(pieces.begin());
    const std::vector<std::string> expected = ReferenceSplit(line, separator);
    if (pieces != expected) {
        std::string failure = "SplitFields gave " + std::to_string(pieces.size()) +
                              " pieces, expected " + std::to_string(expected.size());
        for (size_t index = 0; index < pieces.size() && index < expected.size(); ++index) {
            if (pieces[index] != expected[index]) {
                failure += "; piece " + std::to_string(index) + " is \"" + pieces[index] +
                           "\", expected \"" + expected[index] + "\"";
                break;
            }
        }
        return failure;
    }
    return {};
}

std::string CheckBmp(std::string_view input) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    ByteStream stream = MemoryStream(data, input.size());
    if (DecodeBmp(stream, nullptr).status != DecodeStatus::kRefused) {
        return "DecodeBmp accepted a null image";
    }
    ScratchFile& scratch = BmpScratchFile();
    const bool haveFile = RewriteScratchFile(scratch, input);
    const BmpClaim claim = ReadBmpClaim(input);
    std::vector<std::unique_ptr<Image>> decoded;
    for (const DestinationSize size : kDestinations) {
        const std::string name =
            std::to_string(size.width) + "x" + std::to_string(size.height) + " image";
        std::unique_ptr<Image> fromMemory = MakeImage(size.width, size.height);
        std::unique_ptr<Image> fromFile = MakeImage(size.width, size.height);
        if (fromMemory == nullptr || fromFile == nullptr) {
            return "MakeImage failed for a " + name;
        }
        for (int64_t row = 0; row < size.height; ++row) {
            for (int64_t column = 0; column < size.width; ++column) {
                const size_t index = static_cast<size_t>(row * size.width + column);
                fromMemory->pixels[index] = Untouched(column, row);
                fromFile->pixels[index] = Untouched(column, row);
            }
        }
        stream = MemoryStream(data, input.size());
        const bool memoryResult =
            DecodeBmp(stream, fromMemory.get()).status == DecodeStatus::kComplete;
        if (haveFile) {
            const bool fileResult = LoadBmp(scratch.path, fromFile.get());
            if (fileResult != memoryResult) {
                return "LoadBmp returned " + std::to_string(fileResult) + " but DecodeBmp " +
                       std::to_string(memoryResult) + " into a " + name;
            }
            if (fromFile->pixels != fromMemory->pixels) {
                return "LoadBmp and DecodeBmp wrote different pixels into a " + name;
            }
        }
        if (!claim.known && memoryResult) {
            return "DecodeBmp accepted bytes without a BMP header into a " + name;
        }
        // Only the overlap of the picture and the image is ever written.
        const int64_t columns = claim.known ? std::min<int64_t>(claim.width, size.width) : 0;
        const int64_t rows = claim.known ? std::min<int64_t>(claim.rows, size.height) : 0;
        for (int64_t row = 0; row < size.height; ++row) {
            for (int64_t column = 0; column < size.width; ++column) {
                if (row < rows && column < columns) {
                    continue;
                }
                const size_t index = static_cast<size_t>(row * size.width + column);
                if (fromMemory->pixels[index] != Untouched(column, row)) {
                    return "pixel (" + std::to_string(column) + ", " + std::to_string(row) +
                           ") of a " + name + " was written outside the picture";
                }
            }
        }
        decoded.push_back(std::move(fromMemory));
    }
    // A pixel of the picture decodes the same whatever the size of the image it lands in.
    for (size_t first = 0; first < decoded.size(); ++first) {
        for (size_t second = first + 1; second < decoded.size(); ++second) {
            const Image& one = *decoded[first];
            const Image& other = *decoded[second];
            for (int32_t row = 0; row < std::min(one.height, other.height); ++row) {
                for (int32_t column = 0; column < std::min(one.width, other.width); ++column) {
                    if (one.pixels[static_cast<size_t>(row) * one.width + column] !=
                        other.pixels[static_cast<size_t>(row) * other.width + column]) {
                        return "pixel (" + std::to_string(column) + ", " + std::to_string(row) +
                               ") differs between a " + std::to_string(one.width) + "x" +
                               std::to_string(one.height) + " and a " +
                               std::to_string(other.width) + "x" + std::to_string(other.height) +
                               " image";
                    }
                }
            }
        }
    }
    return CheckPageFrontDoor(input, "page.bmp");
}
