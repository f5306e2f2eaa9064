// The FreeType step of glyphbake: glyph bitmaps, metrics and kerning at one pixel size.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "GlyphBake.h"

namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using FaceHandle = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Metrics of a hostile font can be anything; a million pixels is far beyond any real glyph and
// keeps every later sum well inside 32 bits.
constexpr int64_t kMetricLimit = 1000000;

// A 26.6 fixed-point value in whole pixels, halves away from zero. False when out of range.
bool PixelsFrom26Dot6(int64_t value, int32_t& pixels) {
    if (value > kMetricLimit * 64 || value < -kMetricLimit * 64) {
        return false;
    }
    const int64_t rounded = value >= 0 ? (value + 32) / 64 : -((-value + 32) / 64);
    pixels = static_cast<int32_t>(rounded);
    return true;
}

std::string CodePointName(uint32_t code) {
    char name[16] = {};
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return name;
}

bool InRanges(const std::vector<CharRange>& ranges, uint64_t code) {
    return std::any_of(ranges.begin(), ranges.end(), [code](const CharRange& range) {
        return code >= static_cast<uint64_t>(range.first) &&
               code <= static_cast<uint64_t>(range.last);
    });
}

// The face name goes into a quoted descriptor field: quotes and control bytes cannot.
std::string CleanFaceName(const char* name) {
    std::string cleaned = name != nullptr ? name : "";
    for (char& byte : cleaned) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 32 || value == 127 || byte == '"') {
            byte = '_';
        }
    }
    return cleaned.empty() ? "unknown" : cleaned;
}

struct CharGlyph {
    uint32_t code = 0;
    FT_UInt glyphIndex = 0;
};

// Copies the rendered bitmap as one coverage byte per pixel, top row first. False for pixel
// modes that carry no coverage (colour bitmaps). A distance field's bytes are copied as they
// are: FreeType gives its edge as 128 whatever its count of grey levels says.
bool CopyCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& coverage, bool distances) {
    const size_t width = bitmap.width;
    const size_t rows = bitmap.rows;
    const size_t stride =
        static_cast<size_t>(bitmap.pitch < 0 ? -static_cast<int64_t>(bitmap.pitch) : bitmap.pitch);
    coverage.assign(width * rows, 0);
    if (width == 0 || rows == 0) {
        return true;
    }
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays >= 2;
    if (!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        return false;
    }
    if (bitmap.buffer == nullptr) {
        return false;
    }
    const uint32_t levels = gray ? bitmap.num_grays - 1u : 1u;
    for (size_t row = 0; row < rows; ++row) {
        // A negative pitch means the rows are stored bottom row first.
        const size_t storedRow = bitmap.pitch < 0 ? rows - 1 - row : row;
        const unsigned char* source = bitmap.buffer + storedRow * stride;
        for (size_t column = 0; column < width; ++column) {
            uint32_t level = 0;
            if (gray && distances) {
                coverage[row * width + column] = source[column];
                continue;
            }
            if (gray) {
                level = std::min<uint32_t>(source[column], levels);
            } else {
                level = (source[column / 8] >> (7 - column % 8)) & 1u;
            }
            coverage[row * width + column] =
                static_cast<uint8_t>((level * 255 + levels / 2) / levels);
        }
    }
    return true;
}

// Loads the glyph and renders its bitmap: coverage, or a distance field. A glyph without an
// outline to measure from (a space) has no field: it renders as the empty bitmap it is.
bool LoadGlyphBitmap(FT_Face face, FT_UInt glyphIndex, bool distanceField) {
    if (!distanceField) {
        return FT_Load_Glyph(face, glyphIndex, FT_LOAD_RENDER) == 0;
    }
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const bool emptyOutline =
        slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours <= 0;
    return FT_Render_Glyph(slot, emptyOutline ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_SDF) == 0;
}

// Whether the distance fields of the glyphs can fit the pages, told from their outlines before
// any field is made (FreeType's SDF renderer takes far longer than the outlines do). Each field
// is at least the outline's box, whole pixels of it, and half the range on every side, so the
// sum of those areas is a bound below what the fields take: past the pages' area, or past the
// page (the largest one) for one glyph, they cannot fit. Returns false with the error.
bool DistanceFieldsCanFit(FT_Face face, const std::vector<CharGlyph>& chosen,
                          const BakeOptions& options, std::string& error) {
    const int64_t pageArea = PageAreaLimit(options);
    const int64_t padded = 2 * static_cast<int64_t>(options.padding);
    int64_t leastArea = 0;
    for (const CharGlyph& candidate : chosen) {
        if (FT_Load_Glyph(face, candidate.glyphIndex, FT_LOAD_DEFAULT) != 0) {
            continue;  // Skipped later, when it does not render either.
        }
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0) {
            continue;
        }
        FT_BBox box{};
        FT_Outline_Get_CBox(&slot->outline, &box);
        const int64_t width = (static_cast<int64_t>(box.xMax) - box.xMin) / 64 + options.sdfRange;
        const int64_t height = (static_cast<int64_t>(box.yMax) - box.yMin) / 64 + options.sdfRange;
        if (width > kBakeMaxPageSide || height > kBakeMaxPageSide) {
            error = "glyph " + CodePointName(candidate.code) +
                    " is larger than the largest page at size " + std::to_string(options.size);
            return false;
        }
        const bool pageGiven = options.pageWidth > 0 && options.pageHeight > 0;
        if (pageGiven &&
            (width + padded > options.pageWidth || height + padded > options.pageHeight)) {
            error = "the glyphs do not fit a " + std::to_string(options.pageWidth) + "x" +
                    std::to_string(options.pageHeight) + " page at size " +
                    std::to_string(options.size);
            return false;
        }
        leastArea += (width + padded) * (height + padded);
        if (leastArea > pageArea) {
            error = OutgrownPagesError(options);
            return false;
        }
    }
    return true;
}

// Kerning is looked up pair by pair: 8192 characters make 67 million lookups, a few seconds.
// Beyond that the square of lookups takes longer than anyone waits for a bake.
constexpr size_t kMaxKernedChars = 8192;

}  // namespace

bool RenderFont(BakedFont& font, const BakeOptions& options, std::string& error) {
    // FreeType says only that it could not open the file; the system tells why.
    const int probe = open(options.fontPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    const int reason = probe < 0                    ? errno
                       : fstat(probe, &status) != 0 ? errno
                       : S_ISDIR(status.st_mode)    ? EISDIR
                                                    : 0;
    if (probe >= 0) {
        close(probe);
    }
    if (reason != 0) {
        error = "cannot open font " + options.fontPath + ": " + std::strerror(reason);
        return false;
    }
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    const LibraryHandle library(rawLibrary);
    if (options.sdfRange > 0) {
        // The spread is the distance each side of the edge: half the range. Both SDF renderers,
        // from outlines and from bitmaps, are set alike.
        FT_Int spread = options.sdfRange / 2;
        if (FT_Property_Set(library.get(), "sdf", "spread", &spread) != 0) {
            error = "this FreeType has no SDF renderer";
            return false;
        }
        FT_Property_Set(library.get(), "bsdf", "spread", &spread);
    }
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), options.fontPath.c_str(), 0, &rawFace) != 0) {
        error = "cannot open font " + options.fontPath + ": not a font that FreeType reads";
        return false;
    }
    const FaceHandle face(rawFace);
    // Unicode when the font has it; a symbol font's own map otherwise.
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0 && face->charmap == nullptr &&
        face->num_charmaps > 0) {
        FT_Set_Charmap(face.get(), face->charmaps[0]);
    }
    if (face->charmap == nullptr) {
        error = "the font " + options.fontPath + " maps no characters";
        return false;
    }
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(options.size)) != 0 ||
        face->size == nullptr) {
        error = "the font " + options.fontPath + " has no size of " + std::to_string(options.size) +
                " pixels";
        return false;
    }
    int32_t ascender = 0;
    int32_t lineHeight = 0;
    // The ascender is rounded up so that no glyph's top lies above the line top.
    if (!PixelsFrom26Dot6(static_cast<int64_t>(face->size->metrics.ascender) + 31, ascender) ||
        !PixelsFrom26Dot6(face->size->metrics.height, lineHeight)) {
        error = "the font " + options.fontPath + " has line metrics out of range";
        return false;
    }
    font.face = CleanFaceName(face->family_name);
    font.size = options.size;
    font.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0;
    font.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 1 : 0;
    font.base = ascender;
    font.lineHeight = lineHeight > 0 ? lineHeight : options.size;
    font.glyphs.clear();
    font.kernings.clear();
    font.distanceRange = options.sdfRange;

    std::vector<CharGlyph> chosen;
    FT_UInt glyphIndex = 0;
    FT_ULong code = FT_Get_First_Char(face.get(), &glyphIndex);
    while (glyphIndex != 0) {
        if (code <= static_cast<FT_ULong>(kBakeMaxCodePoint) && InRanges(options.chars, code)) {
            chosen.push_back({static_cast<uint32_t>(code), glyphIndex});
        }
        const FT_ULong next = FT_Get_Next_Char(face.get(), code, &glyphIndex);
        // A broken map that does not rise could loop for ever.
        if (next <= code) {
            break;
        }
        code = next;
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const CharGlyph& left, const CharGlyph& right) { return left.code < right.code; });

    if (options.sdfRange > 0 && !DistanceFieldsCanFit(face.get(), chosen, options, error)) {
        return false;
    }
    const int64_t pageArea = PageAreaLimit(options);
    int64_t totalArea = 0;
    std::vector<CharGlyph> rendered;
    for (const CharGlyph& candidate : chosen) {
        if (!LoadGlyphBitmap(face.get(), candidate.glyphIndex, options.sdfRange > 0)) {
            ++font.skippedGlyphs;
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.width > static_cast<unsigned>(kBakeMaxPageSide) ||
            bitmap.rows > static_cast<unsigned>(kBakeMaxPageSide)) {
            error = "glyph " + CodePointName(candidate.code) +
                    " is larger than the largest page at size " + std::to_string(options.size);
            return false;
        }
        const int64_t padded = 2 * static_cast<int64_t>(options.padding);
        totalArea += (static_cast<int64_t>(bitmap.width) + padded) *
                     (static_cast<int64_t>(bitmap.rows) + padded);
        if (totalArea > pageArea) {
            error = OutgrownPagesError(options);
            return false;
        }
        BakedGlyph glyph;
        int32_t xadvance = 0;
        if (!CopyCoverage(bitmap, glyph.coverage, options.sdfRange > 0) ||
            !PixelsFrom26Dot6(slot->advance.x, xadvance) || slot->bitmap_left > kMetricLimit ||
            slot->bitmap_left < -kMetricLimit || slot->bitmap_top > kMetricLimit ||
            slot->bitmap_top < -kMetricLimit) {
            ++font.skippedGlyphs;
            continue;
        }
        glyph.id = static_cast<int32_t>(candidate.code);
        glyph.bitmapWidth = static_cast<int32_t>(bitmap.width);
        glyph.bitmapHeight = static_cast<int32_t>(bitmap.rows);
        glyph.xoffset = slot->bitmap_left;
        // Measured from the line top, so every glyph's baseline lands on base.
        glyph.yoffset = font.base - slot->bitmap_top;
        glyph.xadvance = xadvance;
        font.glyphs.push_back(std::move(glyph));
        rendered.push_back(candidate);
    }
    if (font.glyphs.empty()) {
        error = "the font " + options.fontPath + " holds none of the characters asked for";
        return false;
    }

    if (FT_HAS_KERNING(face.get())) {
        if (rendered.size() > kMaxKernedChars) {
            font.kerningSkipped = true;
        } else {
            for (const CharGlyph& left : rendered) {
                for (const CharGlyph& right : rendered) {
                    FT_Vector delta = {0, 0};
                    int32_t amount = 0;
                    if (FT_Get_Kerning(face.get(), left.glyphIndex, right.glyphIndex,
                                       FT_KERNING_DEFAULT, &delta) == 0 &&
                        PixelsFrom26Dot6(delta.x, amount) && amount != 0) {
                        font.kernings.push_back({static_cast<int32_t>(left.code),
                                                 static_cast<int32_t>(right.code), amount});
                    }
                }
            }
        }
    }
    return true;
}
