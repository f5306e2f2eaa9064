#include "PageImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "Console.h"
#include "GraphicsScreen.h"

namespace {

bool CanOpen(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    return true;
}

// The page BMP as the descriptor names it, relative to the current directory; when that cannot
// be opened, the same name beside the descriptor, so that "glyphview fonts/x.fnt" finds
// fonts/x_0.bmp.
std::string FindPageBmp(const std::string& name, const std::string& descriptorPath) {
    const size_t slash = descriptorPath.rfind('/');
    if (slash == std::string::npos || name.starts_with('/') || CanOpen(name)) {
        return name;
    }
    std::string besideDescriptor = descriptorPath.substr(0, slash + 1) + name;
    return CanOpen(besideDescriptor) ? besideDescriptor : name;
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

bool LoadPageImage(BitmapFont& font, const std::string& descriptorPath) {
    const std::string name = PageBmpName(font.pageFile);
    font.pageImage = CreateImage(font.scaleW, font.scaleH);
    if (font.pageImage == nullptr) {
        PrintLine("Error: Can not ImageCreate()");
        return false;
    }
    const std::string path = FindPageBmp(name, descriptorPath);
    if (!LoadBmp(path, font.pageImage)) {
        ReportUnloadedPage(path);
    }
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
}
