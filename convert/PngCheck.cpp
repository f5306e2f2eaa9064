/*
 * Decodes a PNG to its end to learn whether it loads, keeping none of its pixels. The work has two
 * stages, header then rows, because the row buffer's size is known only after the header and the
 * buffer must be made outside the functions that libpng jumps back into. A libpng error lands in
 * OnError, which stores the text in the shared RowReader and jumps to the stage that was running;
 * that stage returns false and PngReadsWhole passes the text on.
 */
#include "convert/PngCheck.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What the jump point's function shares with libpng's callbacks. The functions that set it
// (ReadRows) hold only plain values and call only libpng; the row buffer is made before them.
struct RowReader {
    std::jmp_buf jump = {};
    char reason[160] = {};
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    auto* reader = static_cast<RowReader*>(png_get_error_ptr(png));
    // A longer message is cut to 159 characters and the final zero.
    std::snprintf(reader->reason, sizeof reader->reason, "%s", message);
    std::longjmp(reader->jump, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The rows a row of the widest page takes: 2^28 pixels of 8 bytes at most.
constexpr png_uint_32 kLargestSide = png_uint_32{1} << 28;

bool ReadHeader(RowReader& reader, png_structp png, png_infop info, size_t* rowBytes, int* passes,
                png_uint_32* height) {
    // Each stage sets the jump point anew, since a jump into a function that has already returned
    // is undefined.
    if (setjmp(reader.jump) != 0) {
        return false;
    }
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_read_info(png, info);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    *height = png_get_image_height(png, info);
    return true;
}

bool ReadRows(RowReader& reader, png_structp png, png_infop info, png_bytep row, int passes,
              png_uint_32 height) {
    if (setjmp(reader.jump) != 0) {
        return false;
    }
    // An interlaced page takes 7 passes over its full height, all into the same row buffer.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
        }
    }
    png_read_end(png, info);
    return true;
}

struct Handles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    // Takes null handles too, so it also serves a start that failed halfway.
    ~Handles() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool PngReadsWhole(const std::string& path, std::string& reason) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    RowReader reader;
    // Declared after file and reader, so that libpng's structures are destroyed before the two
    // objects they point to.
    Handles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnError, OnWarning);
    handles.info = handles.png == nullptr ? nullptr : png_create_info_struct(handles.png);
    if (handles.info == nullptr) {
        reason = "libpng could not start";
        return false;
    }
    png_init_io(handles.png, file.get());
    size_t rowBytes = 0;
    int passes = 1;
    png_uint_32 height = 0;
    if (!ReadHeader(reader, handles.png, handles.info, &rowBytes, &passes, &height)) {
        reason = reader.reason;
        return false;
    }
    std::vector<png_byte> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        reason = "no memory for a row";
        return false;
    }
    if (!ReadRows(reader, handles.png, handles.info, row.data(), passes, height)) {
        reason = reader.reason;
        return false;
    }
    return true;
}
