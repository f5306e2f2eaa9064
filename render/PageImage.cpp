#include "render/PageImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/Console.h"
#include "cli/Messages.h"
#include "render/DistanceField.h"
#include "render/GraphicsScreen.h"
#include "render/Image.h"
#include "render/PageDecoders.h"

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

// "glyphview: FONT: ", the start of every line about a font's pages; "glyphview: " where no
// font is named.
std::string PageLineStart(const std::string& descriptorPath) {
    return "glyphview: " +
           (descriptorPath.empty() ? std::string() : EscapeControlBytes(descriptorPath) + ": ");
}

// The line of a BMP that ends early: what it held is shown.
std::string UnloadedPageLine(const std::string& descriptorPath, const std::string& path) {
    return PageLineStart(descriptorPath) + "cannot load the page image " +
           EscapeControlBytes(path) + "\n";
}

// Whether the name ends in ".webp", in any case.
bool NamedLikeWebp(const std::string& name) {
    constexpr std::string_view kEnding = ".webp";
    if (name.size() < kEnding.size()) {
        return false;
    }
    for (size_t index = 0; index < kEnding.size(); ++index) {
        const char byte = name[name.size() - kEnding.size() + index];
        const char lower = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        if (lower != kEnding[index]) {
            return false;
        }
    }
    return true;
}

// One page of width x height (of the picture's own size, within fit's pixels, where no size is
// given): its derived BMP name first, then, where that cannot be opened or is refused, the file
// as the descriptor names it (the other way round for a .webp file). Each name is looked for in
// the current directory and then beside the descriptor, and the first place where it opens is
// the one read.
// A BMP that ends early counts as found (with its line, as ever); when nothing loads, one line
// names every path tried and why it failed, and there is no image. The lines are added to
// messages, and each file read to pathsRead.
std::unique_ptr<Image> LoadPage(const std::string& pageFile, const std::string& descriptorPath,
                                int32_t width, int32_t height, const std::string& pageLabel,
                                std::string& messages, std::vector<std::string>& pathsRead,
                                const std::atomic<bool>* stop, PageFit fit) {
    const size_t slash = descriptorPath.rfind('/');
    std::string failures;
    const auto noteFailure = [&failures](const std::string& path, const std::string& reason) {
        failures += (failures.empty() ? "" : ", ") + path + " (" + reason + ")";
    };
    // A page file that is itself a .bmp name is its own derived name: it is looked for once. An
    // empty file value names no file.
    std::vector<std::string> names = {PageBmpName(pageFile)};
    if (!pageFile.empty() && pageFile != names.front()) {
        // A WebP page is looked for by its own name first: its derived name ("a..bmp") is
        // never the one meant.
        names.insert(NamedLikeWebp(pageFile) ? names.begin() : names.end(), pageFile);
    }
    for (const std::string& name : names) {
        std::vector<std::string> places = {name};
        if (slash != std::string::npos && !name.starts_with('/')) {
            places.push_back(descriptorPath.substr(0, slash + 1) + name);
        }
        for (const std::string& path : places) {
            DecodedPage page = width < 1 || height < 1
                                   ? ReadPageFileAtOwnSize(path, fit.mostPixels, stop)
                                   : ReadPageFile(path, width, height, stop, fit);
            if (page.reason == kOverPagePixelsReason) {
                pathsRead.push_back(path);
                const size_t idAt = pageLabel.rfind(' ');
                messages += PageLineStart(descriptorPath) + "page" +
                            (idAt == std::string::npos ? "" : pageLabel.substr(idAt)) +
                            " is not made: " + kOverPagePixelsReason + "\n";
                return nullptr;
            }
            if (page.status == DecodeStatus::kCannotOpen) {
                noteFailure(path, page.reason);
                continue;
            }
            pathsRead.push_back(path);
            if (page.status == DecodeStatus::kEndedEarly) {
                messages += UnloadedPageLine(descriptorPath, path);
            }
            if (page.image != nullptr) {
                return std::move(page.image);
            }
            noteFailure(path, page.reason);
            break;
        }
    }
    messages += PageLineStart(descriptorPath) + "cannot load the page image" + pageLabel + ": " +
                (failures.empty() ? "no file named" : EscapeControlBytes(failures)) + "\n";
    return nullptr;
}

// A page the font names, in page id order: to be looked up and decoded, or a line saying why it
// is not made.
struct PageJob {
    size_t id = 0;
    bool make = false;
    std::unique_ptr<Image> image;
    std::string messages;
    std::vector<std::string> pathsRead;
};

// The most threads that decode the pages of one font side by side.
constexpr unsigned kMostDecodeThreads = 16;

// Decodes the pages of the jobs that are to be made, side by side on up to one thread per
// processor, this one among them; every thread ends before this returns.
void RunPageJobs(const BitmapFont& font, const std::string& descriptorPath,
                 std::vector<PageJob>& jobs, bool severalPages, const std::atomic<bool>* stop,
                 PageFit fit, bool inSeries, bool invertField) {
    const size_t toMake = static_cast<size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](const PageJob& job) { return job.make; }));
    if (inSeries) {
        // Pages sized by their pictures, too many to be sure of at their scale: in id order,
        // each within the pixels the ones before it left.
        for (PageJob& job : jobs) {
            if (!job.make || (stop != nullptr && stop->load(std::memory_order_relaxed))) {
                continue;
            }
            const std::string& file = severalPages ? font.pageFiles[job.id].file : font.pageFile;
            const std::string label = severalPages ? " of page " + std::to_string(job.id) : "";
            job.image = LoadPage(file, descriptorPath, font.scaleW, font.scaleH, label,
                                 job.messages, job.pathsRead, stop, fit);
            if (job.image != nullptr) {
                fit.mostPixels -= int64_t{job.image->width} * job.image->height;
                if (IsDistanceFieldFont(font)) {
                    MakeDistanceFieldPage(*job.image, static_cast<float>(font.distanceRange),
                                          invertField);
                }
            }
        }
        return;
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t index = next.fetch_add(1); index < jobs.size(); index = next.fetch_add(1)) {
            PageJob& job = jobs[index];
            if (!job.make || (stop != nullptr && stop->load(std::memory_order_relaxed))) {
                continue;
            }
            const std::string& file = severalPages ? font.pageFiles[job.id].file : font.pageFile;
            const std::string label = severalPages ? " of page " + std::to_string(job.id) : "";
            job.image = LoadPage(file, descriptorPath, font.scaleW, font.scaleH, label,
                                 job.messages, job.pathsRead, stop, fit);
            // A distance-field page is made ready for drawing here too, off the window's thread.
            if (job.image != nullptr && IsDistanceFieldFont(font)) {
                MakeDistanceFieldPage(*job.image, static_cast<float>(font.distanceRange),
                                      invertField);
            }
        }
    };
    const size_t threads = std::min<size_t>(
        {toMake, std::max(1u, std::thread::hardware_concurrency()), kMostDecodeThreads});
    std::vector<std::jthread> helpers;
    for (size_t helper = 1; helper < threads; ++helper) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // Fewer threads: the ones there are decode the rest.
        }
    }
    work();
}

// Gives the font the pages decoded for it and writes their lines on standard error. Returns
// whether any page was to be made.
bool HandOverPages(BitmapFont& font, DecodedPages& decoded) {
    WriteAllBytes(STDERR_FILENO, decoded.messages);
    if (font.pagesCountReal >= 2) {
        font.pageImages.assign(font.pageFiles.size(), nullptr);
        for (size_t id = 0; id < decoded.pages.size() && id < font.pageImages.size(); ++id) {
            font.pageImages[id] = KeepImage(std::move(decoded.pages[id]));
        }
        // Page lines that name one file share its image.
        for (size_t id = 0; id < decoded.sharedWith.size() && id < font.pageImages.size(); ++id) {
            if (decoded.sharedWith[id] < id) {
                font.pageImages[id] = font.pageImages[decoded.sharedWith[id]];
            }
        }
        return decoded.anyPage;
    }
    font.pageImage = KeepImage(std::move(decoded.page));
    return true;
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

DecodedPages DecodePageImages(const BitmapFont& font, const std::string& descriptorPath,
                              const std::atomic<bool>* stop, PageSizing sizing, bool invertField) {
    DecodedPages decoded;
    const bool byPicture = sizing == PageSizing::kPicture;
    // A font that names pages but gives no page size has each at its own size, where the
    // pictures are what sizes the pages.
    const bool ownSizes = byPicture && TakesOwnPageSizes(font);
    if (!ownSizes && !PageSizeCause(font).empty()) {
        return decoded;  // No page of this size can be made at all.
    }
    const PageFit fit{byPicture, kMaxImagePixels};
    // Pages of their own sizes are made one after the other, each within what those before it
    // left of 2^28 pixels.
    bool inSeries = ownSizes;
    const bool severalPages = font.pagesCountReal >= 2;
    std::vector<PageJob> jobs;
    if (severalPages && byPicture) {
        // Each file once, whatever number of page lines name it; at their scale the pages would
        // fit together, or else they are made one after the other within what is left.
        decoded.sharedWith.assign(font.pageFiles.size(), SIZE_MAX);
        std::vector<size_t> firstIds;
        for (size_t id = 0; id < font.pageFiles.size(); ++id) {
            if (!font.pageFiles[id].named) {
                continue;
            }
            for (const size_t first : firstIds) {
                if (font.pageFiles[first].file == font.pageFiles[id].file) {
                    decoded.sharedWith[id] = first;
                    break;
                }
            }
            if (decoded.sharedWith[id] != SIZE_MAX) {
                continue;
            }
            firstIds.push_back(id);
            PageJob job;
            job.id = id;
            job.make = true;
            jobs.push_back(std::move(job));
        }
        decoded.anyPage = !jobs.empty();
        if (!ownSizes) {
            const int64_t pagePixels = int64_t{font.scaleW} * font.scaleH;
            inSeries = static_cast<int64_t>(jobs.size()) > kMaxImagePixels / pagePixels;
        }
    } else if (severalPages) {
        const std::vector<size_t> made = PageIdsToMake(font);
        decoded.anyPage = !made.empty();
        for (size_t id = 0; id < font.pageFiles.size(); ++id) {
            if (!font.pageFiles[id].named) {
                continue;
            }
            PageJob job;
            job.id = id;
            job.make = std::find(made.begin(), made.end(), id) != made.end();
            if (!job.make) {
                job.messages = PageLineStart(descriptorPath) + "page " + std::to_string(id) +
                               " is not made: with it the pages would hold more than 2^28 "
                               "pixels\n";
            }
            jobs.push_back(std::move(job));
        }
    } else {
        decoded.anyPage = true;
        PageJob job;
        job.make = true;
        jobs.push_back(std::move(job));
    }
    RunPageJobs(font, descriptorPath, jobs, severalPages, stop, fit, inSeries, invertField);
    if (severalPages) {
        decoded.pages.resize(font.pageFiles.size());
    }
    for (PageJob& job : jobs) {
        decoded.messages += job.messages;
        decoded.pathsRead.insert(decoded.pathsRead.end(), job.pathsRead.begin(),
                                 job.pathsRead.end());
        (severalPages ? decoded.pages[job.id] : decoded.page) = std::move(job.image);
    }
    return decoded;
}

bool KeepPageImages(BitmapFont& font, DecodedPages& decoded) {
    if (font.pagesCountReal < 2) {
        font.pageImage = nullptr;
    }
    if (!PageImageCause(font).empty()) {
        PrintLine("Error: Can not ImageCreate()");
        return false;
    }
    return HandOverPages(font, decoded);
}

bool LoadPageImage(BitmapFont& font, const std::string& descriptorPath) {
    DecodedPages decoded;
    if (PageImageCause(font).empty()) {
        decoded = DecodePageImages(font, descriptorPath);
    }
    return KeepPageImages(font, decoded);
}

bool LoadFontPages(BitmapFont& font, const std::string& descriptorPath,
                   std::vector<std::string>* pathsRead, bool invertField) {
    if (font.pagesCountReal < 2) {
        font.pageImage = nullptr;
    }
    if (!TakesOwnPageSizes(font) && !PageSizeCause(font).empty()) {
        return false;
    }
    DecodedPages decoded =
        DecodePageImages(font, descriptorPath, nullptr, PageSizing::kPicture, invertField);
    if (pathsRead != nullptr) {
        pathsRead->insert(pathsRead->end(), decoded.pathsRead.begin(), decoded.pathsRead.end());
    }
    return HandOverPages(font, decoded);
}

std::string PageImageCause(const BitmapFont& font) {
    if (!ScreenIsOpen()) {
        return "no window: " + ScreenFailure();
    }
    return PageSizeCause(font);
}

bool TakesOwnPageSizes(const BitmapFont& font) {
    return (font.scaleW < 1 || font.scaleH < 1) &&
           std::any_of(font.pageFiles.begin(), font.pageFiles.end(),
                       [](const PageFile& page) { return page.named; });
}

std::string PageSizeCause(const BitmapFont& font) {
    const std::string size = std::to_string(font.scaleW) + "x" + std::to_string(font.scaleH);
    if (font.scaleW < 1 || font.scaleH < 1) {
        // The numbers as read: a value above 2147483647 has wrapped round (4294967295 reads -1).
        return "scaleW " + std::to_string(font.scaleW) + " and scaleH " +
               std::to_string(font.scaleH) +
               " as read; a common line must give both of at least 1 (values above 2147483647 "
               "wrap round)";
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
        WriteAllBytes(STDERR_FILENO, UnloadedPageLine("", bmpPath));
    }
    return true;
}

void FreePageImage(BitmapFont& font) {
    DestroyImage(font.pageImage);
    font.pageImage = nullptr;
    // Page lines that name one file share its image: each image goes once.
    std::sort(font.pageImages.begin(), font.pageImages.end());
    font.pageImages.erase(std::unique(font.pageImages.begin(), font.pageImages.end()),
                          font.pageImages.end());
    for (Image* page : font.pageImages) {
        DestroyImage(page);
    }
    font.pageImages.clear();
}
