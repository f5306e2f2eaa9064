#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "render/Bmp.h"
#include "render/ByteStream.h"
#include "render/GraphicsScreen.h"
#include "render/Image.h"
#include "RenderBmpWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUntouched = 0x12345678u;

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

uint32_t LittleEndian32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index) {
        value |= uint32_t{static_cast<unsigned char>(bytes[offset + index])} << (8 * index);
    }
    return value;
}

Image FilledImage(int32_t width, int32_t height, uint32_t fill) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    return image;
}

bool DecodeBytes(const std::string& bytes, Image* image) {
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return DecodeBmp(stream, image).status == DecodeStatus::kComplete;
}

// Decodes one picture of a single stored row into a 1x1 image and returns its pixel.
uint32_t DecodeOnePixel(BmpRecipe fields) {
    Image image = FilledImage(1, 1, kUntouched);
    EXPECT_TRUE(DecodeBytes(MakeBmp(fields), &image));
    return image.pixels[0];
}

fs::path SuiteDirectory() {
    return fs::path(GLYPHVIEW_TESTDATA_DIR) / "bmpsuite";
}

// Every picture that has an expected output decodes to exactly those pixels, through the file
// reader and through the in-memory decoder alike.
TEST(BmpSuite, DecodesEveryFileWithExpectedOutputExactly) {
    const fs::path suite = SuiteDirectory();
    if (!fs::is_directory(suite / "expected")) {
        GTEST_SKIP() << "no BMP suite at " << suite;
    }
    int compared = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(suite / "expected")) {
        if (entry.path().extension() != ".argb") {
            continue;
        }
        const std::string group = entry.path().parent_path().filename().string();
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(group + "/" + name);
        const std::string expected = ReadWholeFile(entry.path());
        ASSERT_GE(expected.size(), 8u);
        const int32_t width = static_cast<int32_t>(LittleEndian32(expected, 0));
        const int32_t height = static_cast<int32_t>(LittleEndian32(expected, 4));
        ASSERT_EQ(expected.size(), 8u + 4u * static_cast<size_t>(width) * height);
        // A truncated file's last row holds only the pixels whose bytes arrived.
        const int32_t dontCareRow = group == "b" && name == "shortfile" ? 50 : -1;

        const fs::path bmp = suite / group / (name + ".bmp");
        Image fromFile = FilledImage(width, height, 0);
        LoadBmp(bmp.string(), &fromFile);
        Image fromMemory = FilledImage(width, height, 0);
        DecodeBytes(ReadWholeFile(bmp), &fromMemory);
        EXPECT_EQ(fromFile.pixels, fromMemory.pixels);

        int mismatches = 0;
        for (int32_t row = 0; row < height && mismatches < 5; ++row) {
            for (int32_t column = 0; column < width && row != dontCareRow; ++column) {
                const size_t index = static_cast<size_t>(row) * width + column;
                const uint32_t want = LittleEndian32(expected, 8 + 4 * index);
                if (fromFile.pixels[index] != want && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel (" << column << ", " << row << ") is 0x" << std::hex
                                  << fromFile.pixels[index] << ", expected 0x" << want;
                }
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

// Files without an expected output are ones the loader does not take: each is refused and the
// image keeps every pixel. Files of the bad group that are taken must at least not fault.
TEST(BmpSuite, RefusesEveryOtherFileWithoutTouchingTheImage) {
    const fs::path suite = SuiteDirectory();
    if (!fs::is_directory(suite / "expected")) {
        GTEST_SKIP() << "no BMP suite at " << suite;
    }
    int refused = 0;
    for (const char* group : {"g", "q", "b", "x"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(suite / group)) {
            if (entry.path().extension() != ".bmp") {
                continue;
            }
            const std::string name = entry.path().stem().string();
            SCOPED_TRACE(std::string(group) + "/" + name);
            if (fs::exists(suite / "expected" / group / (name + ".argb"))) {
                continue;
            }
            Image image = FilledImage(256, 256, kUntouched);
            EXPECT_FALSE(LoadBmp(entry.path().string(), &image));
            EXPECT_FALSE(DecodeBytes(ReadWholeFile(entry.path()), &image));
            EXPECT_EQ(image.pixels, FilledImage(256, 256, kUntouched).pixels);
            ++refused;
        }
    }
    EXPECT_GT(refused, 10);
}

struct AlphaCase {
    const char* name;
    uint32_t infoSize;
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint32_t stored;  // The 32-bit pixel as stored, little-endian.
    uint32_t expected;
};

// Alpha comes from the alpha mask: the fourth byte without bit fields, nothing with bit fields in
// a 40- or 52-byte header (which have no alpha mask), the mask itself from 56 bytes on.
TEST(BmpDecode, ThirtyTwoBitAlphaFollowsTheAlphaMask) {
    const std::vector<uint32_t> rgba = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    const std::vector<AlphaCase> cases = {
        {"plain 40", 40, 0, {}, 0x80112233u, 0x80112233u},
        {"plain 124 ignores its masks",
         124,
         0,
         {0xFFu, 0xFF00u, 0xFF0000u, 0},
         0x80112233u,
         0x80112233u},
        {"fields 40", 40, 3, rgba, 0x80112233u, 0x00112233u},
        {"fields 52", 52, 3, rgba, 0x80112233u, 0x00112233u},
        {"fields 56", 56, 3, rgba, 0x80112233u, 0x80112233u},
        {"fields 108", 108, 3, rgba, 0x80112233u, 0x80112233u},
        {"fields 124 zero alpha mask",
         124,
         3,
         {0xFF0000u, 0xFF00u, 0xFFu, 0},
         0x80112233u,
         0x00112233u},
        {"fields 124 four-bit alpha",
         124,
         3,
         {0xFF0000u, 0xFF00u, 0xFFu, 0xF0000000u},
         0xA0112233u,
         0xAA112233u},
        {"fields 124 swapped channels",
         124,
         3,
         {0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u},
         0x80112233u,
         0x80332211u},
    };
    for (const AlphaCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BmpRecipe fields;
        fields.infoSize = testCase.infoSize;
        fields.bits = 32;
        fields.compression = testCase.compression;
        fields.masks = testCase.masks;
        const uint32_t v = testCase.stored;
        fields.rows = {{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}};
        EXPECT_EQ(DecodeOnePixel(fields), testCase.expected);
    }
}

struct SixteenCase {
    uint16_t stored;
    uint32_t expected;
};

// Without bit fields 16-bit pixels are 5-5-5 with the top bit unused, widened by repeating their
// high bits, and always opaque.
TEST(BmpDecode, SixteenBitDefaultsToFiveFiveFive) {
    const std::vector<SixteenCase> cases = {
        {0x7FFF, 0xFFFFFFFFu}, {0xFFFF, 0xFFFFFFFFu}, {0x8000, 0xFF000000u},
        {0x7C00, 0xFFFF0000u}, {0x03E0, 0xFF00FF00u}, {0x001F, 0xFF0000FFu},
        {0x0001, 0xFF000008u}, {0x0010, 0xFF000084u}, {0x4210, 0xFF848484u},
    };
    for (const SixteenCase& testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        BmpRecipe fields;
        fields.bits = 16;
        fields.rows = {
            {static_cast<uint8_t>(testCase.stored), static_cast<uint8_t>(testCase.stored >> 8)}};
        EXPECT_EQ(DecodeOnePixel(fields), testCase.expected);
    }
}

// Masks of any shape decode without fault: wider than 8 bits keep their top 8 bits, a mask over
// all 32 bits reads the top byte, a zero mask gives 0.
TEST(BmpDecode, OddMasksKeepTheirTopEightBits) {
    BmpRecipe fields;
    fields.infoSize = 56;
    fields.bits = 32;
    fields.compression = 3;
    fields.masks = {0x3FF00000u, 0x000FFC00u, 0u, 0xFFFFFFFFu};
    // Red 0x200 (top bits 1000 0000), green 0x3FF, blue missing, alpha the whole word.
    const uint32_t stored = 0x200u << 20 | 0x3FFu << 10 | 0x3FFu;
    fields.rows = {{static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8),
                    static_cast<uint8_t>(stored >> 16), static_cast<uint8_t>(stored >> 24)}};
    EXPECT_EQ(DecodeOnePixel(fields), 0x2080FF00u);
}

// The palette is cut to what the bit count can index and to what fits before the pixel data;
// indexes beyond it read as opaque black.
TEST(BmpDecode, PaletteIndexesBeyondThePaletteAreBlack) {
    struct PaletteCase {
        const char* name;
        uint16_t bits;
        uint32_t colorsUsed;
        int64_t pixelOffset;  // -1: right after the palette.
        std::vector<uint8_t> row;
        std::vector<uint32_t> expected;
    };
    const std::vector<uint32_t> palette = {0x101010u, 0x202020u, 0x303030u, 0x404040u};
    const std::vector<PaletteCase> cases = {
        {"two used of four",
         8,
         2,
         -1,
         {0, 1, 2, 3},
         {0xFF101010u, 0xFF202020u, 0xFF000000u, 0xFF000000u}},
        {"all four",
         8,
         0,
         -1,
         {3, 2, 200, 0},
         {0xFF404040u, 0xFF303030u, 0xFF000000u, 0xFF101010u}},
        // 300 colours announced for 4 bits: only 16 count, so the pixel data still starts at
        // its offset.
        {"announced beyond the bit count",
         4,
         300,
         -1,
         {0x01, 0x23},
         {0xFF101010u, 0xFF202020u, 0xFF303030u, 0xFF404040u}},
        // The pixel data starts after one entry: the other three are pixel bytes, not colours.
        {"no room before the pixels",
         8,
         4,
         14 + 40 + 4,
         {0, 1, 2, 3},
         {0xFF101010u, 0xFF000000u, 0xFF000000u, 0xFF000000u}},
        {"one bit, leftmost in the high bit",
         1,
         2,
         -1,
         {0x50},
         {0xFF101010u, 0xFF202020u, 0xFF101010u, 0xFF202020u}},
    };
    for (const PaletteCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BmpRecipe fields;
        fields.bits = testCase.bits;
        fields.width = 4;
        fields.colorsUsed = testCase.colorsUsed;
        fields.palette = palette;
        if (testCase.bits == 4) {
            fields.palette.resize(16, 0x777777u);
        }
        fields.pixelOffset = testCase.pixelOffset;
        fields.rows = {testCase.row};
        Image image = FilledImage(4, 1, kUntouched);
        EXPECT_TRUE(DecodeBytes(MakeBmp(fields), &image));
        EXPECT_EQ(image.pixels, testCase.expected);
    }
}

// A 3x2 picture with pixel values naming their place: 0xFF0000RC (row R, column C from the
// top left), stored as 24-bit rows.
BmpRecipe NumberedPicture(bool topDown) {
    BmpRecipe fields;
    fields.width = 3;
    fields.height = topDown ? -2 : 2;
    for (int stored = 0; stored < 2; ++stored) {
        const int row = topDown ? stored : 1 - stored;
        std::vector<uint8_t> bytes(9, 0);
        for (int column = 0; column < 3; ++column) {
            bytes[3 * column] = static_cast<uint8_t>(row << 4 | column);
        }
        fields.rows.push_back(bytes);
    }
    return fields;
}

// Only the overlap of picture and image is written, from the top left of both; the rest of a
// larger image keeps its pixels. Row order is the same for bottom-up and top-down files.
TEST(BmpDecode, CopiesOnlyTheOverlapIntoLargerAndSmallerImages) {
    constexpr uint32_t u = kUntouched;
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const std::string bytes = MakeBmp(NumberedPicture(topDown));

        Image larger = FilledImage(4, 3, u);
        EXPECT_TRUE(DecodeBytes(bytes, &larger));
        EXPECT_EQ(larger.pixels,
                  (std::vector<uint32_t>{0xFF000000u, 0xFF000001u, 0xFF000002u, u, 0xFF000010u,
                                         0xFF000011u, 0xFF000012u, u, u, u, u, u}));

        Image smaller = FilledImage(2, 1, u);
        EXPECT_TRUE(DecodeBytes(bytes, &smaller));
        EXPECT_EQ(smaller.pixels, (std::vector<uint32_t>{0xFF000000u, 0xFF000001u}));
    }
}

// A file that ends early keeps what arrived: whole rows, and in the cut row every pixel whose
// bytes are all there. The result reports the failure.
TEST(BmpDecode, EarlyEndOfFileKeepsWhatArrived) {
    constexpr uint32_t u = kUntouched;
    const std::string whole = MakeBmp(NumberedPicture(false));
    const size_t pixelStart = whole.size() - 2 * 12;
    struct CutCase {
        size_t keptPixelBytes;
        std::vector<uint32_t> expected;
    };
    // Bottom-up: the first stored row is picture row 1.
    const std::vector<CutCase> cases = {
        {0, {u, u, u, u, u, u}},
        {5, {u, u, u, 0xFF000010u, u, u}},
        {12, {u, u, u, 0xFF000010u, 0xFF000011u, 0xFF000012u}},
        {12 + 7, {0xFF000000u, 0xFF000001u, u, 0xFF000010u, 0xFF000011u, 0xFF000012u}},
    };
    for (const CutCase& testCase : cases) {
        SCOPED_TRACE(testCase.keptPixelBytes);
        Image image = FilledImage(3, 2, u);
        EXPECT_FALSE(DecodeBytes(whole.substr(0, pixelStart + testCase.keptPixelBytes), &image));
        EXPECT_EQ(image.pixels, testCase.expected);
    }
    // Cut inside the header: nothing is written.
    Image image = FilledImage(3, 2, u);
    EXPECT_FALSE(DecodeBytes(whole.substr(0, 30), &image));
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(6, u));
}

// Headers that promise what the loader does not take are refused before anything is written.
TEST(BmpDecode, RefusesUnsupportedHeadersWithoutTouchingTheImage) {
    struct RefusedCase {
        const char* name;
        void (*change)(BmpRecipe&);
    };
    const std::vector<RefusedCase> cases = {
        {"signature BA", [](BmpRecipe& s) { s.signature = "BA"; }},
        {"two planes", [](BmpRecipe& s) { s.planes = 2; }},
        {"width 0", [](BmpRecipe& s) { s.width = 0; }},
        {"width -1", [](BmpRecipe& s) { s.width = -1; }},
        {"height 0", [](BmpRecipe& s) { s.height = 0; }},
        {"height -2^31", [](BmpRecipe& s) { s.height = INT32_MIN; }},
        {"header 64", [](BmpRecipe& s) { s.infoSize = 64; }},
        {"header 16", [](BmpRecipe& s) { s.infoSize = 16; }},
        {"two bits", [](BmpRecipe& s) { s.bits = 2; }},
        {"64 bits", [](BmpRecipe& s) { s.bits = 64; }},
        {"run-length 8",
         [](BmpRecipe& s) {
             s.bits = 8;
             s.compression = 1;
         }},
        {"bit fields on 24 bits", [](BmpRecipe& s) { s.compression = 3; }},
        {"bit fields on 8 bits",
         [](BmpRecipe& s) {
             s.bits = 8;
             s.compression = 3;
         }},
        {"jpeg", [](BmpRecipe& s) { s.compression = 4; }},
    };
    for (const RefusedCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BmpRecipe fields;
        fields.rows = {{1, 2, 3}};
        testCase.change(fields);
        Image image = FilledImage(1, 1, kUntouched);
        EXPECT_FALSE(DecodeBytes(MakeBmp(fields), &image));
        EXPECT_EQ(image.pixels[0], kUntouched);
    }
}

// A header claiming 16384 x 16384 pixels (2^28, the most a picture may have) in a small file
// costs nothing: the rows the image needs are not in the file, so nothing is written for them
// and nothing large is allocated.
TEST(BmpDecode, LargeClaimedSizeWritesOnlyWhatTheFileHolds) {
    BmpRecipe fields;
    fields.width = 16384;
    fields.height = -16384;  // Top-down, so the first stored row is picture row 0.
    fields.rows = {{0x33, 0x22, 0x11, 0x66, 0x55, 0x44}};
    const std::string bytes = MakeBmp(fields);
    ByteStream stream = MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Image image = FilledImage(2, 2, kUntouched);
    EXPECT_EQ(DecodeBmp(stream, &image).status, DecodeStatus::kEndedEarly);
    EXPECT_EQ(image.pixels,
              (std::vector<uint32_t>{0xFF112233u, 0xFF445566u, kUntouched, kUntouched}));
}

// A header claiming more than 2^28 pixels is refused by its header alone, as PNG and TGA
// pictures are, so that the page loader goes on to the next file; nothing is written.
TEST(BmpDecode, ClaimedSizesOver2To28PixelsAreRefused) {
    const struct {
        int32_t width;
        int32_t height;
        const char* reason;
    } cases[] = {
        {30000, 30000, "BMP of 30000x30000 pixels, more than 2^28"},
        {3000000, -2000000, "BMP of 3000000x2000000 pixels, more than 2^28"},
        {16385, 16384, "BMP of 16385x16384 pixels, more than 2^28"},
        {2147483647, -2147483647, "BMP of 2147483647x2147483647 pixels, more than 2^28"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.reason);
        BmpRecipe fields;
        fields.width = testCase.width;
        fields.height = testCase.height;
        fields.bits = 32;
        fields.rows = {{1, 2, 3, 4}};
        const std::string bytes = MakeBmp(fields);
        ByteStream stream =
            MemoryStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Image image = FilledImage(2, 2, kUntouched);
        const DecodeResult result = DecodeBmp(stream, &image);
        EXPECT_EQ(result.status, DecodeStatus::kRefused);
        EXPECT_EQ(result.reason, testCase.reason);
        EXPECT_EQ(image.pixels, FilledImage(2, 2, kUntouched).pixels);
        EXPECT_TRUE(image.coveredColumns.empty());
    }
}

// The OS/2 header: 16-bit sizes and three-byte palette entries.
TEST(BmpDecode, ReadsTheOs2Header) {
    BmpRecipe fields;
    fields.infoSize = 12;
    fields.bits = 8;
    fields.width = 2;
    fields.palette = {0x112233u, 0x445566u};
    fields.palette.resize(256, 0);
    fields.rows = {{1, 0}};
    Image image = FilledImage(2, 1, kUntouched);
    EXPECT_TRUE(DecodeBytes(MakeBmp(fields), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF445566u, 0xFF112233u}));
}

// A missing file and a directory are refused.
TEST(BmpDecode, FilesThatCannotBeReadAreRefused) {
    Image image = FilledImage(1, 1, kUntouched);
    EXPECT_FALSE(LoadBmp("/nonexistent/picture.bmp", &image));
    EXPECT_FALSE(LoadBmp(fs::temp_directory_path().string(), &image));
    ByteStream nothing = MemoryStream(nullptr, 0);
    EXPECT_EQ(DecodeBmp(nothing, &image).status, DecodeStatus::kRefused);
    EXPECT_EQ(image.pixels[0], kUntouched);
}

}  // namespace
