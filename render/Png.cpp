#include "render/Png.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "render/MemoryPages.h"
#include "render/ScratchBudget.h"

// libpng reports errors by calling back, and the callback must not return: it jumps back with
// longjmp. A longjmp that skips the destructor of a live C++ object is undefined, so the two
// functions that set the jump point (ReadPngHeader, ReadPngRows) hold only plain values and call
// only libpng; every buffer is made before them and freed after them.

namespace {

struct PngReader {
    ByteStream* stream = nullptr;
    std::jmp_buf jump = {};
    char reason[160] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->reason, sizeof reader->reason, "%s", message);
    std::longjmp(reader->jump, 1);
}

// Warnings (a bad checksum on a chunk that is ignored anyway, for one) change nothing drawn.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngData(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (ReadBytes(*reader->stream, out, length) != length) {
        png_error(png, "the file ends early");
    }
}

// Chunks that change nothing drawn: read past without being looked at, so that gamma and colour
// space chunks are ignored and no text or profile is ever inflated.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
    "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kIgnoredChunkCount = 18;

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    bool transparency = false;  // A tRNS chunk.
    bool interlaced = false;
};

bool ReadPngHeader(PngReader& reader, png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(reader.jump) != 0) {
        return false;
    }
    png_set_read_fn(png, &reader, ReadPngData);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->colorType = png_get_color_type(png, info);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    return true;
}

// Where each picture row is decoded to. A row that lies in the image, of a picture no wider than
// the image, goes straight into the image; a wider one into scratch (one row, or one per image
// row when interlaced, since each pass adds to the row left by the pass before). Rows below the
// image go to one discarded row.
struct RowTargets {
    uint32_t* image = nullptr;
    png_uint_32 imageWidth = 0;
    png_uint_32 imageRows = 0;    // Picture rows that land in the image.
    png_uint_32 copyColumns = 0;  // Picture columns that land in the image.
    uint32_t* scratch = nullptr;  // Null: rows go straight into the image.
    bool scratchPerRow = false;
    uint32_t* discard = nullptr;
    png_uint_32 pictureWidth = 0;
};

uint32_t* RowTarget(const RowTargets& targets, png_uint_32 row) {
    if (row >= targets.imageRows) {
        return targets.discard;
    }
    if (targets.scratch == nullptr) {
        return targets.image + static_cast<size_t>(row) * targets.imageWidth;
    }
    return targets.scratchPerRow ? targets.scratch + static_cast<size_t>(row) * targets.pictureWidth
                                 : targets.scratch;
}

void CopyScratchRow(const RowTargets& targets, png_uint_32 row) {
    std::memcpy(targets.image + static_cast<size_t>(row) * targets.imageWidth,
                RowTarget(targets, row), static_cast<size_t>(targets.copyColumns) * 4);
}

bool ReadPngRows(PngReader& reader, png_structp png, png_infop info, png_uint_32 height,
                 const RowTargets& targets) {
    if (setjmp(reader.jump) != 0) {
        return false;
    }
    // Every kind to 8-bit samples with alpha: palettes to colour, tRNS to alpha, grey of 1, 2
    // or 4 bits scaled to 8, 16-bit samples to their high byte, grey to colour, a full alpha
    // where there is none. Then the byte order of 0xAARRGGBB in memory.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
    } else {
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(targets.pictureWidth) * 4) {
        png_error(png, "unexpected row size after conversion");
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row) {
            png_read_row(png, reinterpret_cast<png_bytep>(RowTarget(targets, row)), nullptr);
            if (targets.scratch != nullptr && !targets.scratchPerRow && row < targets.imageRows) {
                CopyScratchRow(targets, row);
            }
        }
    }
    // The chunks after the pixels, up to IEND, are read and their checksums checked too: a file
    // cut off after its pixels is still refused.
    png_read_end(png, nullptr);
    return true;
}

// The read structures, freed on every way out.
struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngHandles() = default;
    PngHandles(const PngHandles&) = delete;
    PngHandles& operator=(const PngHandles&) = delete;
    ~PngHandles() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Alpha in the samples or a tRNS chunk: blended; grey alone: white by the grey value; colour or
// a palette alone: the mask colour.
DrawRule RuleOf(const PngHeader& header) {
    if ((header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || header.transparency) {
        return DrawRule::kAlphaBlend;
    }
    return header.colorType == PNG_COLOR_TYPE_GRAY ? DrawRule::kGreyCoverage : DrawRule::kMaskColor;
}

// Images of at least this many pixels (2048 x 2048) have their memory mapped in one call before
// it is filled, rather than by a fault for each page: beside a window's start, which maps its
// libraries meanwhile, the faults of so large an image cost more than the call. Smaller ones
// are decoded before the window is up, and the call would hold up the window's start instead
// (it keeps the window from mapping anything while it runs).
constexpr int64_t kPopulatedPixels = int64_t{1} << 22;

DecodeResult Refused(const std::string& reason) {
    return DecodeResult{DecodeStatus::kRefused, reason};
}

}  // namespace

DecodeResult DecodePng(ByteStream& stream, Image* image) {
    if (!CanDecodeInto(image)) {
        return Refused("no image to decode into");
    }
    // Lasts until libpng's rows and the scratch rows below are freed.
    ScratchReservation reservation;
    PngReader reader;
    reader.stream = &stream;
    PngHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnPngError, OnPngWarning);
    if (handles.png == nullptr) {
        return Refused("out of memory");
    }
    handles.info = png_create_info_struct(handles.png);
    if (handles.info == nullptr) {
        return Refused("out of memory");
    }
    PngHeader header;
    if (!ReadPngHeader(reader, handles.png, handles.info, &header)) {
        return Refused(std::string("PNG: ") + reader.reason);
    }
    if (uint64_t{header.width} * header.height > static_cast<uint64_t>(kMaxImagePixels)) {
        return Refused("PNG of " + std::to_string(header.width) + "x" +
                       std::to_string(header.height) + " pixels, more than 2^28");
    }
    if (!FitImageToPicture(*image, header.width, header.height)) {
        return Refused(kOverPagePixelsReason);
    }

    RowTargets targets;
    targets.imageWidth = static_cast<png_uint_32>(image->width);
    targets.imageRows = std::min(header.height, static_cast<png_uint_32>(image->height));
    targets.copyColumns = std::min(header.width, static_cast<png_uint_32>(image->width));
    targets.pictureWidth = header.width;
    targets.scratchPerRow = header.interlaced;
    // libpng keeps two rows of up to 8 bytes a pixel (16-bit samples before they are stripped);
    // a picture wider than the image adds its scratch rows, one taller the discarded row.
    const size_t scratchPixels =
        (header.width > targets.imageWidth
             ? size_t{header.width} * (header.interlaced ? targets.imageRows : 1)
             : 0) +
        (header.height > targets.imageRows ? header.width : 0);
    HoldScratch(reservation, size_t{header.width} * 16 + scratchPixels * 4);
    // Scratch rows are left unset: libpng writes every pixel of a row before it is read, the
    // passes of an interlaced picture together.
    std::unique_ptr<uint32_t[]> scratch;
    std::unique_ptr<uint32_t[]> discard;
    std::vector<int32_t> covered;
    try {
        if (header.width > targets.imageWidth) {
            scratch = std::make_unique_for_overwrite<uint32_t[]>(
                static_cast<size_t>(header.width) * (header.interlaced ? targets.imageRows : 1));
            targets.scratch = scratch.get();
        }
        if (header.height > targets.imageRows) {
            discard = std::make_unique_for_overwrite<uint32_t[]>(header.width);
            targets.discard = discard.get();
        }
        covered.assign(static_cast<size_t>(image->height), 0);
    } catch (const std::bad_alloc&) {
        return Refused("out of memory");
    }
    // Pixel memory is taken only now that the header is accepted. While it is filled and
    // decoded into it is kept out of forks, and let go of before it may be freed below.
    const bool hadPixels = !image->pixels.empty();
    if (!ReservePixels(*image)) {
        return Refused("out of memory");
    }
    bool decoded = false;
    {
        const ForkExclusion exclusion(image->pixels.data(),
                                      image->pixels.capacity() * sizeof(uint32_t));
        if (!hadPixels && int64_t{image->width} * image->height >= kPopulatedPixels) {
            PopulateMemory(image->pixels.data(), image->pixels.capacity() * sizeof(uint32_t));
        }
        if (!ProvidePixels(*image)) {
            return Refused("out of memory");
        }
        targets.image = image->pixels.data();
        decoded = ReadPngRows(reader, handles.png, handles.info, header.height, targets);
    }
    if (!decoded) {
        // Whatever part of the picture was written is not shown; pixels given to the image for
        // this file go again.
        if (!hadPixels) {
            std::vector<uint32_t>().swap(image->pixels);
            return Refused(std::string("PNG: ") + reader.reason);
        }
        for (png_uint_32 row = 0; row < targets.imageRows; ++row) {
            uint32_t* pixels = targets.image + static_cast<size_t>(row) * targets.imageWidth;
            std::fill(pixels, pixels + targets.copyColumns, kMaskColor);
        }
        return Refused(std::string("PNG: ") + reader.reason);
    }
    if (targets.scratch != nullptr && targets.scratchPerRow) {
        for (png_uint_32 row = 0; row < targets.imageRows; ++row) {
            CopyScratchRow(targets, row);
        }
    }
    std::fill(covered.begin(), covered.begin() + targets.imageRows,
              static_cast<int32_t>(targets.copyColumns));
    image->coveredColumns.swap(covered);
    image->rule = RuleOf(header);
    return DecodeResult{DecodeStatus::kComplete, "", static_cast<int32_t>(header.width),
                        static_cast<int32_t>(header.height)};
}
