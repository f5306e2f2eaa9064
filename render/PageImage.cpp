#include "PageImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Console.h"
#include "DistanceField.h"
#include "GraphicsScreen.h"
#include "Image.h"
#include "PageDecoders.h"

namespace {

// Reads a signed 32-bit little-endian field; bytes past the end of the data read as 0.
int32_t ReadInt32(const unsigned char* data, size_t size, size_t offset) {
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index) {
        const uint32_t byte = offset + index < size ? data[offset + index] : 0;
        value |= byte << (8 * index);
    }
    return static_cast<int32_t>(value);
}

void ReportUnloadedPage(const std::string& path) {
    std::fprintf(stderr, "glyphview: cannot load the page image %s\n", path.c_str());
}

// One page of width x height: its derived BMP name first, then, where that cannot be opened or
// is refused, the file as the descriptor names it. Each name is looked for in the current
// directory and then beside the descriptor, and the first place where it opens is the one read.
// A BMP that ends early counts as found (with its line, as ever); when nothing loads, one line
// names every path tried and why it failed, and there is no image.
std::unique_ptr<Image> LoadPage(const std::string& pageFile, const std::string& descriptorPath,
                                int32_t width, int32_t height, const std::string& pageLabel,
                                std::vector<std::string>* pathsRead = nullptr) {
    const size_t slash = descriptorPath.rfind('/');
    std::string failures;
    const auto noteFailure = [&failures](const std::string& path, const std::string& reason) {
        failures += (failures.empty() ? "" : ", ") + path + " (" + reason + ")";
    };
    // A page file that is itself a .bmp name is its own derived name: it is looked for once. An
    // empty file value names no file.
    std::vector<std::string> names = {PageBmpName(pageFile)};
    if (!pageFile.empty() && pageFile != names.front()) {
        names.push_back(pageFile);
    }
    for (const std::string& name : names) {
        std::vector<std::string> places = {name};
        if (slash != std::string::npos && !name.starts_with('/')) {
            places.push_back(descriptorPath.substr(0, slash + 1) + name);
        }
        for (const std::string& path : places) {
            DecodedPage page = ReadPageFile(path, width, height);
            if (page.status == DecodeStatus::kCannotOpen) {
                noteFailure(path, page.reason);
                continue;
            }
            if (pathsRead != nullptr) {
                pathsRead->push_back(path);
            }
            if (page.status == DecodeStatus::kEndedEarly) {
                ReportUnloadedPage(path);
            }
            if (page.image != nullptr) {
                return std::move(page.image);
            }
            noteFailure(path, page.reason);
            break;
        }
    }
    std::fprintf(stderr, "glyphview: cannot load the page image%s: %s\n", pageLabel.c_str(),
                 failures.empty() ? "no file named" : failures.c_str());
    return nullptr;
}

// A font of several pages: one image per page id named, in id order, while all of them together
// stay within the pixels of one image. Returns whether any page id gets its image made.
bool LoadSeveralPages(BitmapFont& font, const std::string& descriptorPath,
                      std::vector<std::string>* pathsRead) {
    const std::vector<size_t> made = PageIdsToMake(font);
    font.pageImages.assign(font.pageFiles.size(), nullptr);
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        if (!font.pageFiles[id].named) {
            continue;
        }
        if (std::find(made.begin(), made.end(), id) == made.end()) {
            std::fprintf(stderr,
                         "glyphview: page %zu is not made: with it the pages would hold more than "
                         "2^28 pixels\n",
                         id);
            continue;
        }
        font.pageImages[id] =
            KeepImage(LoadPage(font.pageFiles[id].file, descriptorPath, font.scaleW, font.scaleH,
                               " of page " + std::to_string(id), pathsRead));
    }
    return !made.empty();
}

}  // namespace

std::string PageBmpName(const std::string& pageFile) {
    std::string name;
    if (pageFile.size() > 4) {
        name = pageFile.substr(0, pageFile.size() - 4);
    } else if (pageFile.size() < 4) {
        name = pageFile;  // Four bytes are dropped whatever they are; fewer are all kept.
    }
    return name + ".bmp";
}

std::vector<size_t> PageIdsToMake(const BitmapFont& font) {
    std::vector<size_t> ids;
    if (font.scaleW < 1 || font.scaleH < 1) {
        return ids;
    }
    const int64_t pagePixels = int64_t{font.scaleW} * font.scaleH;
    int64_t totalPixels = 0;
    for (size_t id = 0; id < font.pageFiles.size(); ++id) {
        if (font.pageFiles[id].named && totalPixels + pagePixels <= kMaxImagePixels) {
            totalPixels += pagePixels;
            ids.push_back(id);
        }
    }
    return ids;
}

bool LoadPageImage(BitmapFont& font, const std::string& descriptorPath) {
    if (font.pagesCountReal < 2) {
        font.pageImage = nullptr;
    }
    if (!PageImageCause(font).empty()) {
        PrintLine("Error: Can not ImageCreate()");
        return false;
    }
    return LoadFontPages(font, descriptorPath);
}

bool LoadFontPages(BitmapFont& font, const std::string& descriptorPath,
                   std::vector<std::string>* pathsRead) {
    const bool severalPages = font.pagesCountReal >= 2;
    if (!severalPages) {
        font.pageImage = nullptr;
    }
    if (!PageSizeCause(font).empty()) {
        return false;
    }
    bool made = true;
    if (severalPages) {
        made = LoadSeveralPages(font, descriptorPath, pathsRead);
    } else {
        font.pageImage = KeepImage(
            LoadPage(font.pageFile, descriptorPath, font.scaleW, font.scaleH, "", pathsRead));
    }
    ApplyDistanceField(font);
    return made;
}

std::string PageImageCause(const BitmapFont& font) {
    if (!ScreenIsOpen()) {
        return "no window: " + ScreenFailure();
    }
    return PageSizeCause(font);
}

std::string PageSizeCause(const BitmapFont& font) {
    const std::string size = std::to_string(font.scaleW) + "x" + std::to_string(font.scaleH);
    if (font.scaleW < 1 || font.scaleH < 1) {
        return "its size is " + size + "; a common line must give scaleW and scaleH of at least 1";
    }
    if (int64_t{font.scaleW} * font.scaleH > kMaxImagePixels) {
        return "its size " + size + " is more than 2^28 pixels";
    }
    return {};
}

bool LoadPageImageFromBmp(BitmapFont& font, const std::string& bmpPath) {
    const int descriptor = open(bmpPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        PrintLine("Error: Can not open file");
        return false;
    }
    unsigned char header[26] = {};
    size_t got = 0;
    while (got < sizeof header) {
        const ssize_t count = read(descriptor, header + got, sizeof header - got);
        if (count <= 0) {
            break;
        }
        got += static_cast<size_t>(count);
    }
    close(descriptor);
    const int32_t width = ReadInt32(header, got, 18);
    int32_t height = ReadInt32(header, got, 22);
    // A top-down BMP gives its height as a negative number; -2^31 has no positive counterpart
    // and stays invalid.
    if (height < 0 && height != INT32_MIN) {
        height = -height;
    }
    font.pageImage = CreateImage(width, height);
    if (font.pageImage == nullptr) {
        PrintLine("Error: Can not ImageCreate()");
        return false;
    }
    if (!LoadBmp(bmpPath, font.pageImage)) {
        ReportUnloadedPage(bmpPath);
    }
    return true;
}

void FreePageImage(BitmapFont& font) {
    DestroyImage(font.pageImage);
    font.pageImage = nullptr;
    for (Image* page : font.pageImages) {
        DestroyImage(page);
    }
    font.pageImages.clear();
}
