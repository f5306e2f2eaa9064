#include "render/PngWriter.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

// libpng reports errors by calling back, and the callback must not return: it jumps back with
// longjmp. A longjmp that skips the destructor of a live C++ object is undefined, so the
// function that sets the jump point (WriteRows) holds only plain values and calls only libpng
// and the callbacks below, which catch whatever the sink throws.

namespace {

// libpng hands its output over in pieces of its own size; they are gathered to this size before
// the sink gets them, so that a file is written in a few large writes.
constexpr size_t kPieceSize = size_t{1} << 20;

struct PngWriting {
    const PngSink* sink = nullptr;
    std::vector<char>* buffer = nullptr;
    size_t used = 0;
    bool sinkFailed = false;
    std::jmp_buf jump = {};
    char reason[160] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* writing = static_cast<PngWriting*>(png_get_error_ptr(png));
    std::snprintf(writing->reason, sizeof writing->reason, "%s", message);
    std::longjmp(writing->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Hands the gathered bytes to the sink; false when it refuses them or throws.
bool Flush(PngWriting& writing) {
    if (writing.used == 0) {
        return true;
    }
    bool written = false;
    try {
        written = (*writing.sink)(std::string_view(writing.buffer->data(), writing.used));
    } catch (...) {
        written = false;
    }
    writing.used = 0;
    writing.sinkFailed = !written;
    return written;
}

void WritePngData(png_structp png, png_bytep data, size_t length) {
    auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
    std::vector<char>& buffer = *writing->buffer;
    while (length > 0) {
        const size_t room = buffer.size() - writing->used;
        const size_t count = length < room ? length : room;
        std::copy(data, data + count, buffer.data() + writing->used);
        writing->used += count;
        data += count;
        length -= count;
        if (writing->used == buffer.size() && !Flush(*writing)) {
            png_error(png, "the file could not be written");
        }
    }
}

void FlushPngData(png_structp) {}

bool WriteRows(PngWriting& writing, png_structp png, png_infop info, const Canvas& canvas,
               bool withAlpha, PngCompression compression) {
    if (setjmp(writing.jump) != 0) {
        return false;
    }
    png_set_write_fn(png, &writing, WritePngData, FlushPngData);
    png_set_compression_level(png, compression.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
    png_set_compression_strategy(png, compression.strategy);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width),
                 static_cast<png_uint_32>(canvas.height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // A pixel 0xAARRGGBB in memory is B, G, R, A on a little-endian machine and A, R, G, B on a
    // big-endian one; libpng reorders it, and leaves the alpha byte out of an RGB file.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        if (!withAlpha) {
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        }
    } else if (withAlpha) {
        png_set_swap_alpha(png);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int32_t row = 0; row < canvas.height; ++row) {
        const uint32_t* pixels = canvas.pixels.data() + static_cast<size_t>(row) * canvas.width;
        // libpng takes a row it does not change through a pointer that is not const.
        png_write_row(png, const_cast<png_bytep>(reinterpret_cast<const png_byte*>(pixels)));
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

PngCompression DefaultPngCompression() {
    return PngCompression{6, PNG_FILTER_NONE, PNG_Z_DEFAULT_STRATEGY};
}

bool WritePng(const Canvas& canvas, bool withAlpha, const PngSink& sink, std::string& error,
              PngCompression compression) {
    if (canvas.width < 1 || canvas.height < 1 ||
        canvas.pixels.size() < static_cast<size_t>(int64_t{canvas.width} * canvas.height)) {
        error = "the picture has no pixels";
        return false;
    }
    std::vector<char> buffer;
    try {
        buffer.resize(kPieceSize);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    PngWriting writing;
    writing.sink = &sink;
    writing.buffer = &buffer;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    const bool written = WriteRows(writing, png, info, canvas, withAlpha, compression);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        error = writing.sinkFailed ? "the file could not be written" : writing.reason;
        return false;
    }
    if (!Flush(writing)) {
        error = "the file could not be written";
        return false;
    }
    return true;
}

std::string EncodePngToMemory(const Canvas& canvas, bool withAlpha, std::string& error,
                              PngCompression compression) {
    std::string bytes;
    const PngSink append = [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    };
    if (!WritePng(canvas, withAlpha, append, error, compression)) {
        return {};
    }
    return bytes;
}
