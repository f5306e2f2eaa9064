#include "PageImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Bmp.h"
#include "ByteStream.h"
#include "Console.h"
#include "GraphicsScreen.h"
#include "Image.h"
#include "Png.h"
#include "Tga.h"

namespace {

// Opens a file for reading without waiting: a FIFO without a writer opens at once and is then
// refused as no regular file. Returns -1 when it cannot be opened.
int OpenForReading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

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

// Whether the name ends in ".tga", in any case.
bool HasTgaEnding(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ending = path.substr(path.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](char byte) {
        return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    });
    return ending == ".tga";
}

DecodeResult Refused(const std::string& reason) {
    return DecodeResult{DecodeStatus::kRefused, reason};
}

// Decodes an open file by its first bytes: "BM" is a BMP, the PNG signature a PNG; a name
// ending in ".tga" (any case) is read as a TGA. Anything else is refused.
DecodeResult LoadOpenPageFile(int descriptor, const std::string& path, Image* image) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return Refused("not a regular file");
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    ByteStream stream = FileStream(descriptor, size);
    uint8_t start[sizeof kPngSignature] = {};
    const size_t got = ReadBytes(stream, start, sizeof start);
    stream = FileStream(descriptor, size);
    if (got >= 2 && start[0] == 'B' && start[1] == 'M') {
        return DecodeBmpOpenFile(descriptor, static_cast<int64_t>(size), image);
    }
    if (got == sizeof kPngSignature &&
        std::memcmp(start, kPngSignature, sizeof kPngSignature) == 0) {
        return DecodePng(stream, image);
    }
    if (HasTgaEnding(path)) {
        return DecodeTga(stream, image);
    }
    return Refused("not a BMP, PNG or TGA file");
}

// One page: its derived BMP name first, then, where that cannot be opened or is refused, the
// file as the descriptor names it. Each name is looked for in the current directory and then
// beside the descriptor, and the first place where it opens is the one read. A BMP that ends
// early counts as found (with its line, as ever); when nothing loads, one line names every path
// tried and why it failed.
void LoadPage(Image* image, const std::string& pageFile, const std::string& descriptorPath,
              const std::string& pageLabel) {
    // Until a picture is read the page covers nothing, so that no rule draws from it. Memory for
    // the coverage list is a row's worth per row; without it the page stays unloaded.
    if (!ClearCoverage(*image)) {
        std::fprintf(stderr, "glyphview: cannot load the page image%s: out of memory\n",
                     pageLabel.c_str());
        return;
    }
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
            const int descriptor = OpenForReading(path);
            if (descriptor < 0) {
                noteFailure(path, std::strerror(errno));
                continue;
            }
            const DecodeResult result = LoadOpenPageFile(descriptor, path, image);
            close(descriptor);
            if (result.status == DecodeStatus::kComplete) {
                return;
            }
            if (result.status == DecodeStatus::kEndedEarly) {
                ReportUnloadedPage(path);
                return;
            }
            noteFailure(path, result.reason);
            break;
        }
    }
    std::fprintf(stderr, "glyphview: cannot load the page image%s: %s\n", pageLabel.c_str(),
                 failures.empty() ? "no file named" : failures.c_str());
}

// A font of several pages: one image per page id named, in id order, while all of them together
// stay within the pixels of one image.
bool LoadSeveralPages(BitmapFont& font, const std::string& descriptorPath) {
    if (font.scaleW < 1 || font.scaleH < 1 ||
        int64_t{font.scaleW} * font.scaleH > kMaxImagePixels) {
        PrintLine("Error: Can not ImageCreate()");
        return false;
    }
    const std::vector<size_t> made = PageIdsToMake(font);
    font.pageImages.assign(font.pageFiles.size(), nullptr);
    bool anyMade = false;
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
        Image* image = CreateImage(font.scaleW, font.scaleH);
        if (image == nullptr) {
            std::fprintf(stderr, "glyphview: page %zu is not made: out of memory\n", id);
            continue;
        }
        font.pageImages[id] = image;
        anyMade = true;
        LoadPage(image, font.pageFiles[id].file, descriptorPath, " of page " + std::to_string(id));
    }
    return anyMade;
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

DecodeResult LoadPageFile(const std::string& path, Image* image) {
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) {
        return Refused(std::strerror(errno));
    }
    DecodeResult result = LoadOpenPageFile(descriptor, path, image);
    close(descriptor);
    return result;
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
    if (font.pagesCountReal >= 2) {
        return LoadSeveralPages(font, descriptorPath);
    }
    font.pageImage = CreateImage(font.scaleW, font.scaleH);
    if (font.pageImage == nullptr) {
        PrintLine("Error: Can not ImageCreate()");
        return false;
    }
    LoadPage(font.pageImage, font.pageFile, descriptorPath, "");
    return true;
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
