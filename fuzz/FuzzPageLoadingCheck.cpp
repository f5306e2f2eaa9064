// The pages of a font decoded as the demo decodes them while its window starts: side by side on
// threads, in series, or given up, each way against the others.

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "render/PageImage.h"
#include "app/PageLoading.h"

namespace {

// Pages of more pixels, or fonts of more named pages, are passed over: the ways of decoding are
// the same for them, and each input would otherwise take up to a gigabyte.
constexpr int32_t kLargestPageSide = 64;
constexpr size_t kMostNamedPages = 16;

void AppendLittleEndian(std::string& bytes, uint32_t value, int count) {
    for (int index = 0; index < count; ++index) {
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFFu));
    }
}

// A 2 x 2 BMP of 24 bits, bottom-up; cut short after its first row when whole is false.
std::string TwoByTwoBmp(bool whole) {
    std::string bytes = "BM";
    AppendLittleEndian(bytes, 54 + 16, 4);
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, 54, 4);
    for (const uint32_t field : {40u, 2u, 2u}) {
        AppendLittleEndian(bytes, field, 4);
    }
    AppendLittleEndian(bytes, 1, 2);
    AppendLittleEndian(bytes, 24, 2);
    for (int field = 0; field < 6; ++field) {
        AppendLittleEndian(bytes, 0, 4);
    }
    // Rows of two pixels and two bytes of padding each.
    bytes += std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
    if (whole) {
        bytes += std::string("\x70\x80\x90\xA0\xB0\xC0\0\0", 8);
    }
    return bytes;
}

// A 2 x 2 TGA of 32 bits, uncompressed, top-down.
std::string TwoByTwoTga() {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 32;
    bytes[17] = 0x28;  // Top-left origin, eight bits of alpha.
    for (const uint32_t pixel : {0x80102030u, 0xFF405060u, 0x00708090u, 0x40A0B0C0u}) {
        AppendLittleEndian(bytes, pixel, 4);
    }
    return bytes;
}

// The folder of the files every page line is pointed at, made once and removed at the end: a
// BMP, a TGA, a BMP that ends early, a file that only begins like a PNG, and a name where nothing
// is. Each is named beside the descriptor, so that the lookup in the current folder fails first.
struct PageFolder {
    std::string descriptor;  // The descriptor's path in the folder: empty when none was made.
    std::vector<std::string> names;
};

const PageFolder& Pages() {
    static const PageFolder folder = [] {
        PageFolder made;
        std::string pattern = (std::filesystem::temp_directory_path() / "glyphview-pages-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            return made;
        }
        const std::filesystem::path place = pattern;
        const std::pair<const char*, std::string> files[] = {
            {"a.bmp", TwoByTwoBmp(true)},
            {"b.tga", TwoByTwoTga()},
            {"c.bmp", TwoByTwoBmp(false)},
            {"d.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16)}};
        for (const auto& [name, content] : files) {
            std::ofstream(place / name, std::ios::binary) << content;
            made.names.emplace_back(name);
        }
        made.names.emplace_back("e.png");
        made.descriptor = (place / "font.fnt").string();
        static const std::filesystem::path removed = place;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return made;
    }();
    return folder;
}

// The page file's stand-in, chosen by its bytes; an empty name stays empty.
std::string StandIn(const std::string& file) {
    if (file.empty()) {
        return file;
    }
    uint32_t sum = 0;
    for (const char byte : file) {
        sum += static_cast<unsigned char>(byte);
    }
    return Pages().names[sum % Pages().names.size()];
}

std::string DescribePagesDifference(const DecodedPages& got, const DecodedPages& expected) {
    if (got.messages != expected.messages) {
        return "lines \"" + got.messages + "\", expected \"" + expected.messages + "\"";
    }
    if (got.anyPage != expected.anyPage || got.pathsRead != expected.pathsRead) {
        return "another outcome or other files read";
    }
    const auto samePage = [](const std::unique_ptr<Image>& one, const std::unique_ptr<Image>& two) {
        if (one == nullptr || two == nullptr) {
            return one == two;
        }
        return one->width == two->width && one->height == two->height &&
               one->pixels == two->pixels && one->coveredColumns == two->coveredColumns &&
               one->rule == two->rule;
    };
    if (!samePage(got.page, expected.page) || got.pages.size() != expected.pages.size()) {
        return "another page";
    }
    for (size_t id = 0; id < got.pages.size(); ++id) {
        if (!samePage(got.pages[id], expected.pages[id])) {
            return "another page " + std::to_string(id);
        }
    }
    return {};
}

bool MadeNothing(const DecodedPages& decoded) {
    for (const std::unique_ptr<Image>& page : decoded.pages) {
        if (page != nullptr) {
            return false;
        }
    }
    return decoded.page == nullptr;
}

// What any decoding must have made of the font: pages only where a page can be, of its size.
std::string CheckDecodedPages(const BitmapFont& font, const DecodedPages& decoded) {
    const bool severalPages = font.pagesCountReal >= 2;
    if (!PageSizeCause(font).empty()) {
        return MadeNothing(decoded) && decoded.messages.empty() && !decoded.anyPage
                   ? ""
                   : "pages or lines for a size no page can have";
    }
    if (severalPages ? decoded.page != nullptr || decoded.pages.size() != font.pageFiles.size()
                     : !decoded.pages.empty()) {
        return "pages in the wrong place";
    }
    const std::vector<size_t> made = PageIdsToMake(font);
    if (severalPages && decoded.anyPage != !made.empty()) {
        return "anyPage is not whether any page id is made";
    }
    const auto rightSize = [&font](const Image& page) {
        return page.width == font.scaleW && page.height == font.scaleH &&
               page.pixels.size() >= static_cast<size_t>(page.width) * page.height;
    };
    if (decoded.page != nullptr && !rightSize(*decoded.page)) {
        return "a page of another size";
    }
    for (size_t id = 0; id < decoded.pages.size(); ++id) {
        if (decoded.pages[id] == nullptr) {
            continue;
        }
        if (!font.pageFiles[id].named || std::find(made.begin(), made.end(), id) == made.end()) {
            return "page " + std::to_string(id) + " made though it is not to be";
        }
        if (!rightSize(*decoded.pages[id])) {
            return "page " + std::to_string(id) + " of another size";
        }
    }
    return {};
}

}  // namespace

std::string CheckPageLoading(std::string_view input) {
    if (LargestCharId(input) > kLargestFuzzedId || Pages().descriptor.empty()) {
        return {};
    }
    BitmapFont font;
    ReadDescriptorText(font, input);
    size_t named = 0;
    for (PageFile& page : font.pageFiles) {
        named += page.named ? 1 : 0;
        page.file = StandIn(page.file);
    }
    if (named > kMostNamedPages || font.scaleW > kLargestPageSide ||
        font.scaleH > kLargestPageSide) {
        return {};
    }
    font.pageFile = StandIn(font.pageFile);
    const std::string& path = Pages().descriptor;

    const DecodedPages decoded = DecodePageImages(font, path);
    if (std::string failure = CheckDecodedPages(font, decoded); !failure.empty()) {
        return "decoded: " + failure;
    }
    // Pages decoded side by side come in page id order whatever the threads' order.
    if (std::string failure = DescribePagesDifference(DecodePageImages(font, path), decoded);
        !failure.empty()) {
        return "decoded again: " + failure;
    }
    std::atomic<bool> stop{true};
    if (!MadeNothing(DecodePageImages(font, path, &stop))) {
        return "pages made after the decoding was given up";
    }

    for (const PageLoadingWay way : {PageLoadingWay::kThread, PageLoadingWay::kInSeries}) {
        const std::string label = way == PageLoadingWay::kThread ? "on a thread" : "in series";
        PageLoading loading;
        StartPageLoading(loading, font, path, way);
        if (std::string failure =
                DescribePagesDifference(FinishPageLoading(loading, false), decoded);
            !failure.empty()) {
            return "loaded " + label + ": " + failure;
        }
        if (!MadeNothing(FinishPageLoading(loading, false))) {
            return "loaded " + label + ": pages handed over twice";
        }
        PageLoading givenUp;
        StartPageLoading(givenUp, font, path, way);
        const DecodedPages none = FinishPageLoading(givenUp, true);
        if (!MadeNothing(none) || !none.messages.empty()) {
            return "given up " + label + ": pages or lines handed over";
        }
    }
    return {};
}
