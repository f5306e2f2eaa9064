/*
 * Turns recipes into the bytes of small picture files held in memory, and reads PNGs back into
 * pixels. PNG samples are packed into rows and then written by libpng, whose callbacks reach the
 * growing string through one shared PngOutput; extra chunks are spliced in afterwards. TGAs are
 * put together by hand from header, colour map and pixels, while WebP goes through libwebp and BMP
 * through MakeBmp. Fields that libpng or libwebp rejects give an empty string. The chunk helpers
 * change a field of a finished PNG and keep its checksum right.
 */
#include "RenderPageWriters.h"

#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "RenderBmpWriter.h"

namespace {

// Given to libpng twice, as the pointer for output and as the pointer for errors, so that both
// callbacks find their state without globals. It must outlive the write struct.
struct PngOutput {
    std::string bytes;
    std::jmp_buf jump = {};
};

void WritePngData(png_structp png, png_bytep data, size_t length) {
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    output->bytes.append(reinterpret_cast<const char*>(data), length);
}

void FlushPngData(png_structp) {}

// libpng requires that an error handler does not return, so this one jumps back to the setjmp in
// WritePng, where the second return gives 1.
[[noreturn]] void OnWriteError(png_structp png, png_const_charp) {
    std::longjmp(static_cast<PngOutput*>(png_get_error_ptr(png))->jump, 1);
}

void OnWriteWarning(png_structp, png_const_charp) {}

// Samples per pixel. Palette pictures fall under the default with grey, since a pixel is then a
// single index.
int ChannelsOf(int colorType) {
    switch (colorType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// The rows as PNG stores them: samples below 8 bits packed from the high bits, 16-bit samples
// big-endian.
std::vector<std::vector<png_byte>> PackedRows(const PngRecipe& fields) {
    const size_t channels = static_cast<size_t>(ChannelsOf(fields.colorType));
    std::vector<std::vector<png_byte>> rows(fields.height);
    for (uint32_t row = 0; row < fields.height; ++row) {
        std::vector<png_byte>& bytes = rows[row];
        const size_t perRow = fields.width * channels;
        // Bits are rounded up to whole bytes: 13 samples of 1 bit take (13 + 7) / 8 = 2 bytes. The
        // zero fill matters, because samples below 8 bits are or-ed into their byte.
        bytes.assign((perRow * static_cast<size_t>(fields.bitDepth) + 7) / 8, 0);
        for (size_t index = 0; index < perRow; ++index) {
            // Samples that the recipe leaves out count as 0, so a picture can be given by its size
            // alone.
            const size_t sampleIndex = row * perRow + index;
            const uint16_t sample =
                sampleIndex < fields.samples.size() ? fields.samples[sampleIndex] : 0;
            if (fields.bitDepth == 16) {
                bytes[index * 2] = static_cast<png_byte>(sample >> 8);
                bytes[index * 2 + 1] = static_cast<png_byte>(sample);
            } else if (fields.bitDepth == 8) {
                bytes[index] = static_cast<png_byte>(sample);
            } else {
                const size_t bit = index * static_cast<size_t>(fields.bitDepth);
                // For 2-bit samples, index 5 starts at bit 10: byte 1, with a shift of 8 - 2 - 2 =
                // 4. A sample wider than the depth would spill into its left neighbour, as nothing
                // masks it here.
                const int shift = 8 - fields.bitDepth - static_cast<int>(bit % 8);
                bytes[bit / 8] = static_cast<png_byte>(bytes[bit / 8] | sample << shift);
            }
        }
    }
    return rows;
}

// A longjmp back into this function runs no destructors, so its own locals are plain arrays and
// structs. The rows and their pointers belong to MakePng, which frees them on either outcome.
bool WritePng(PngOutput& output, png_structp png, png_infop info, const PngRecipe& fields,
              png_bytepp rowPointers) {
    // The first pass gives 0 and goes on; any libpng error raised below comes back here with 1 and
    // ends the write.
    if (setjmp(output.jump) != 0) {
        return false;
    }
    png_set_write_fn(png, &output, WritePngData, FlushPngData);
    png_set_IHDR(png, info, fields.width, fields.height, fields.bitDepth, fields.colorType,
                 fields.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // Entries past 256 are dropped, since the array holds no more and a PNG palette cannot either.
    const int paletteSize = static_cast<int>(std::min<size_t>(fields.palette.size(), 256));
    for (int index = 0; index < paletteSize; ++index) {
        palette[index] = png_color{fields.palette[static_cast<size_t>(index)][0],
                                   fields.palette[static_cast<size_t>(index)][1],
                                   fields.palette[static_cast<size_t>(index)][2]};
    }
    if (paletteSize > 0) {
        png_set_PLTE(png, info, palette, paletteSize);
    }
    png_byte alpha[256];
    const int alphaCount = static_cast<int>(std::min<size_t>(fields.paletteAlpha.size(), 256));
    if (alphaCount > 0) {
        std::memcpy(alpha, fields.paletteAlpha.data(), static_cast<size_t>(alphaCount));
    }
    // libpng reads gray for grey pictures and red, green and blue for RGB ones, so the first value
    // fills both gray and red and the colour type need not be looked at.
    png_color_16 transparent = {};
    // The single colour wins when a recipe gives both it and palette alpha: a PNG has at most one
    // tRNS chunk.
    if (fields.transparentColor.has_value()) {
        transparent.gray = (*fields.transparentColor)[0];
        transparent.red = (*fields.transparentColor)[0];
        transparent.green = (*fields.transparentColor)[1];
        transparent.blue = (*fields.transparentColor)[2];
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    } else if (alphaCount > 0) {
        png_set_tRNS(png, info, alpha, alphaCount, nullptr);
    }
    // The header, palette and transparency must all be set by now, as this call writes them ahead
    // of the pixels. png_write_image then makes the seven passes of an interlaced picture itself
    // from the full rows.
    png_write_info(png, info);
    png_write_image(png, rowPointers);
    png_write_end(png, info);
    return true;
}

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the bytes
// already gathered. The bytes 00 00 01 0D give 269.
uint32_t BigEndian32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index) {
        value = value << 8 | static_cast<unsigned char>(bytes[offset + index]);
    }
    return value;
}

// Overwrites four bytes that must already be there; callers that add a number append four zeros
// first.
void PutBigEndian32(std::string& bytes, size_t offset, uint32_t value) {
    for (size_t index = 0; index < 4; ++index) {
        bytes[offset + index] = static_cast<char>(value >> (24 - 8 * index));
    }
}

// A whole chunk: length, type, data and checksum.
std::string PngChunk(const char* type, const std::string& data) {
    // Room for the length and the type. The length counts the data alone, while the checksum below
    // covers type and data but not the length, hence the start at byte 4 and the size plus 4.
    std::string chunk(8, '\0');
    PutBigEndian32(chunk, 0, static_cast<uint32_t>(data.size()));
    chunk.replace(4, 4, type);
    chunk += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                            static_cast<uInt>(data.size() + 4));
    chunk.append(4, '\0');
    PutBigEndian32(chunk, chunk.size() - 4, static_cast<uint32_t>(crc));
    return chunk;
}

void AppendLittle16(std::string& bytes, uint32_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// One pixel as the TGA stores it: B, G, R (and A for 32 bits), or the grey byte.
std::string TgaPixel(const TgaRecipe& fields, uint32_t pixel) {
    std::string bytes;
    if (fields.bits == 8) {
        bytes.push_back(static_cast<char>(pixel & 0xFF));
        return bytes;
    }
    bytes.push_back(static_cast<char>(pixel & 0xFF));
    bytes.push_back(static_cast<char>((pixel >> 8) & 0xFF));
    bytes.push_back(static_cast<char>((pixel >> 16) & 0xFF));
    if (fields.bits == 32) {
        bytes.push_back(static_cast<char>(pixel >> 24));
    }
    return bytes;
}

}  // namespace

std::string MakePng(const PngRecipe& fields) {
    PngOutput output;
    // The same PngOutput is registered here for errors and in WritePng for output.
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnWriteError, OnWriteWarning);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<png_byte>> rows = PackedRows(fields);
    // These point into the vectors in rows, which must not be resized or destroyed before WritePng
    // is done.
    std::vector<png_bytep> rowPointers;
    for (std::vector<png_byte>& row : rows) {
        rowPointers.push_back(row.data());
    }
    const bool written = WritePng(output, png, info, fields, rowPointers.data());
    // Reached after a failed write as well, so the libpng structs are released on both paths.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        return {};
    }
    if (fields.colorSpaceChunks) {
        // Right after IHDR: a gamma of 0.2, chromaticities, sRGB and an ICC profile. A reader
        // that honoured any of them would change every sample.
        std::string profile(200, '\x11');
        // compressBound gives the largest size the result may take; compress then puts the real
        // size in packedSize, and the string is cut to it so that no padding follows the stream.
        uLongf packedSize = compressBound(static_cast<uLong>(profile.size()));
        std::string packed(packedSize, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef*>(profile.data()),
                 static_cast<uLong>(profile.size()));
        packed.resize(packedSize);
        std::string chromaticities;
        for (const uint32_t value :
             {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
            chromaticities.append(4, '\0');
            PutBigEndian32(chromaticities, chromaticities.size() - 4, value);
        }
        // The explicit lengths keep the zero bytes, at which a plain C string would end. PNG
        // stores gamma times 100000, so 0x4E20 = 20000 is 0.2. In the iCCP data, the first zero
        // ends the profile name and the second is the compression method.
        const std::string chunks = PngChunk("gAMA", std::string("\0\0\x4E\x20", 4)) +
                                   PngChunk("cHRM", chromaticities) +
                                   PngChunk("sRGB", std::string(1, '\0')) +
                                   PngChunk("iCCP", std::string("none\0\0", 6) + packed);
        output.bytes.insert(33, chunks);  // After the signature and the 25 bytes of IHDR.
    }
    return output.bytes;
}

// Starts after the 8-byte signature and steps by 12 bytes (length, type and checksum) plus the
// data. IHDR at 8 holds 13 bytes, so the next chunk is at 33. Only the first chunk of a type is
// found.
size_t FindPngChunk(const std::string& png, const char* type) {
    size_t offset = 8;
    while (offset + 8 <= png.size()) {
        if (png.compare(offset + 4, 4, type) == 0) {
            return offset;
        }
        offset += 12 + BigEndian32(png, offset);
    }
    return std::string::npos;
}

// offset counts from the start of the file, not of the chunk. The value has to go in before the
// checksum is taken. For IHDR at 8 with 13 bytes, the checksum lies at 8 + 8 + 13 = 29.
void PatchPngChunk(std::string& png, size_t chunkStart, size_t offset, uint32_t value) {
    PutBigEndian32(png, offset, value);
    const uint32_t length = BigEndian32(png, chunkStart);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + chunkStart + 4),
                            static_cast<uInt>(length + 4));
    PutBigEndian32(png, chunkStart + 8 + length, static_cast<uint32_t>(crc));
}

// The pushes up to the descriptor byte form the fixed header of 18 bytes, in the order the format
// lays down; the ID, the colour map and the pixels follow.
std::string MakeTga(const TgaRecipe& fields) {
    std::string bytes;
    bytes.push_back(static_cast<char>(fields.id.size()));
    bytes.push_back(static_cast<char>(fields.colorMapType));
    bytes.push_back(static_cast<char>(fields.imageType));
    AppendLittle16(bytes, 0);  // First colour map entry.
    AppendLittle16(bytes, fields.colorMapLength);
    bytes.push_back(static_cast<char>(fields.colorMapBits));
    AppendLittle16(bytes, 0);  // Origin x and y: unused by readers.
    AppendLittle16(bytes, 0);
    AppendLittle16(bytes, fields.width);
    AppendLittle16(bytes, fields.height);
    bytes.push_back(static_cast<char>(fields.bits));
    // The low four bits count the alpha bits and 0x20 marks a top origin: 8 alpha bits with rows
    // from the top give 0x28.
    bytes.push_back(static_cast<char>((fields.alphaBits & 0x0F) | (fields.topOrigin ? 0x20 : 0) |
                                      fields.extraDescriptorBits));
    bytes += fields.id;
    // Each entry takes whole bytes, so 15 bits need 2. Without entries nothing is added, even if
    // the colour map type is set.
    bytes.append(static_cast<size_t>(fields.colorMapLength) * ((fields.colorMapBits + 7) / 8),
                 '\x40');
    // Pixels in stored order: rows from the bottom unless the origin is at the top.
    std::vector<uint32_t> stored;
    for (uint32_t index = 0; index < fields.height; ++index) {
        // With a height of 3 and a bottom origin, the rows go out as 2, 1, 0.
        const uint32_t row = fields.topOrigin ? index : fields.height - 1 - index;
        for (uint32_t column = 0; column < fields.width; ++column) {
            const size_t at = static_cast<size_t>(row) * fields.width + column;
            stored.push_back(at < fields.pixels.size() ? fields.pixels[at] : 0);
        }
    }
    if (fields.imageType < 8) {
        for (const uint32_t pixel : stored) {
            bytes += TgaPixel(fields, pixel);
        }
        return bytes;
    }
    // Runs of two or more equal pixels become repeat packets, the rest raw packets; packets
    // hold at most 128 pixels and may run across rows, as writers do.
    size_t index = 0;
    while (index < stored.size()) {
        size_t run = 1;
        // Whole 32-bit values are compared, so pixels that differ only in alpha do not form a run
        // even where 24 bits drop it. The limit is 128 because a packet keeps its count, less one,
        // in seven bits.
        while (index + run < stored.size() && run < 128 && stored[index + run] == stored[index]) {
            ++run;
        }
        if (run >= 2) {
            // The high bit marks a repeat packet, and one pixel follows it: a run of 5 is written
            // as 0x84.
            bytes.push_back(static_cast<char>(0x80 | (run - 1)));
            bytes += TgaPixel(fields, stored[index]);
            index += run;
            continue;
        }
        // The pixel at index is known to differ from the next one or to be the last, so it goes in
        // at once. More are taken until one starts a pair: A B C C gives a raw packet of A and B,
        // then a repeat packet of two C.
        size_t raw = 1;
        while (
            index + raw < stored.size() && raw < 128 &&
            (index + raw + 1 >= stored.size() || stored[index + raw] != stored[index + raw + 1])) {
            ++raw;
        }
        bytes.push_back(static_cast<char>(raw - 1));
        for (size_t offset = 0; offset < raw; ++offset) {
            bytes += TgaPixel(fields, stored[index + offset]);
        }
        index += raw;
    }
    return bytes;
}

std::string SolidBmp(uint32_t rgb) {
    BmpRecipe fields;
    fields.width = 2;
    fields.height = 2;
    fields.bits = 24;
    // BMP stores blue first, so 0x112233 becomes 33 22 11 for each of the two pixels.
    const std::vector<uint8_t> row = {
        static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16),
        static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
    fields.rows = {row, row};
    return MakeBmp(fields);
}

// Lays out samples for colour types 0, 2 and 6; other types would need a different number of
// samples per pixel.
std::string SolidPng(uint32_t rgb, int colorType) {
    PngRecipe fields;
    fields.width = 2;
    fields.height = 2;
    fields.colorType = colorType;
    for (int pixel = 0; pixel < 4; ++pixel) {
        if (colorType == 0) {
            fields.samples.push_back(static_cast<uint16_t>(rgb & 0xFF));
            continue;
        }
        fields.samples.push_back(static_cast<uint16_t>((rgb >> 16) & 0xFF));
        fields.samples.push_back(static_cast<uint16_t>((rgb >> 8) & 0xFF));
        fields.samples.push_back(static_cast<uint16_t>(rgb & 0xFF));
        if (colorType == 6) {
            fields.samples.push_back(0x80);
        }
    }
    return MakePng(fields);
}

// Four equal pixels make one repeat packet, 0x83 and four bytes, even across the two rows.
std::string SolidTga(uint32_t argb) {
    TgaRecipe fields;
    fields.imageType = 10;
    fields.bits = 32;
    fields.width = 2;
    fields.height = 2;
    fields.pixels.assign(4, argb);
    return MakeTga(fields);
}

PngPixels ReadPngPixels(const std::string& bytes) {
    PngPixels picture;
    png_image image;
    // libpng's simplified reader needs a zeroed struct with the version set before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return picture;
    }
    // Has to be read before format is overwritten below, as until then it describes the file and
    // afterwards the output asked for.
    picture.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // B, G, R, A in memory: 0xAARRGGBB on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    picture.width = static_cast<int32_t>(image.width);
    picture.height = static_cast<int32_t>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    // A row stride of 0 means rows without padding. On failure only the pixels are cleared and the
    // size stays, so callers must look at the pixels to tell.
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        picture.pixels.clear();
    }
    return picture;
}

std::string MakeWebp(const WebpRecipe& fields) {
    const int channels = fields.alpha ? 4 : 3;
    std::vector<uint8_t> samples;
    for (const uint32_t pixel : fields.pixels) {
        samples.insert(samples.end(),
                       {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                        static_cast<uint8_t>(pixel)});
        if (fields.alpha) {
            samples.push_back(static_cast<uint8_t>(pixel >> 24));
        }
    }
    WebPConfig config;
    WebPPicture picture;
    // A pixel list that does not match the size is turned away here, before libwebp is given a
    // buffer it would read past.
    if (samples.size() != static_cast<size_t>(fields.width) * fields.height * channels ||
        WebPConfigInit(&config) == 0 || WebPPictureInit(&picture) == 0) {
        return {};
    }
    config.lossless = fields.lossless ? 1 : 0;
    config.quality = fields.quality;
    // The colour of fully transparent pixels is kept as given, not made what compresses best.
    config.exact = 1;
    // Keeps the samples as ARGB instead of converting them to YUV on import, which would lose
    // colour before a lossless encoding.
    picture.use_argb = 1;
    picture.width = fields.width;
    picture.height = fields.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const int stride = fields.width * channels;
    const bool imported = fields.alpha
                              ? WebPPictureImportRGBA(&picture, samples.data(), stride) != 0
                              : WebPPictureImportRGB(&picture, samples.data(), stride) != 0;
    // A failed import skips the encoder, yet both paths go through the two cleanup calls below.
    // The bytes are copied out first, because clearing the writer frees its memory.
    const bool encoded = imported && WebPEncode(&config, &picture) != 0;
    std::string bytes;
    if (encoded) {
        bytes.assign(reinterpret_cast<const char*>(writer.mem), writer.size);
    }
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return bytes;
}

std::string SolidWebp(uint32_t argb) {
    WebpRecipe fields;
    fields.width = 2;
    fields.height = 2;
    fields.pixels.assign(4, argb);
    return MakeWebp(fields);
}
