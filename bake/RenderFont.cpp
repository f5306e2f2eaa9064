// The FreeType step of glyphbake: glyph bitmaps, metrics and kerning at one pixel size.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include FT_BITMAP_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bake/GlyphBake.h"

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

std::string CodePointName(uint32_t code) {
    char name[16] = {};
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return name;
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
    size_t face = 0;  // Which of the bake's fonts it comes from: 0 the main one.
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
bool DistanceFieldsCanFit(const std::vector<FT_Face>& faces, const std::vector<CharGlyph>& chosen,
                          const BakeOptions& options, std::string& error) {
    const int64_t pageArea = PageAreaLimit(options);
    const int64_t padded = 2 * static_cast<int64_t>(options.padding);
    int64_t leastArea = 0;
    for (const CharGlyph& candidate : chosen) {
        const FT_Face face = faces[candidate.face];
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

// Kerning is looked up for every pair: 8192 characters make 67 million pairs, a few seconds.
// Beyond that the square of lookups takes longer than anyone waits for a bake.
constexpr size_t kMaxKernedChars = 8192;

// Adds the kerning pairs among the glyphs of one font: its GPOS kerning when it has one, its
// kern table otherwise.
void KernFace(FT_Face face, const std::string& path, const std::vector<CharGlyph>& rendered,
              int32_t size, BakedFont& font) {
    if (rendered.empty()) {
        return;
    }
    const bool gpos = FontHasGposKerning(path);
    if (rendered.size() > kMaxKernedChars) {
        font.kerningSkipped = font.kerningSkipped || gpos || FT_HAS_KERNING(face);
        return;
    }
    if (gpos) {
        // A font whose GPOS table kerns is kerned by it alone, as shapers do, even where it
        // also keeps an old kern table.
        std::vector<KerningGlyph> kerned;
        kerned.reserve(rendered.size());
        for (const CharGlyph& glyph : rendered) {
            kerned.push_back({glyph.code, glyph.glyphIndex});
        }
        const std::vector<BakedKerning> pairs = GposKerningPairs(path, kerned, size);
        font.kernings.insert(font.kernings.end(), pairs.begin(), pairs.end());
        return;
    }
    if (!FT_HAS_KERNING(face)) {
        return;
    }
    for (const CharGlyph& left : rendered) {
        for (const CharGlyph& right : rendered) {
            FT_Vector delta = {0, 0};
            int32_t amount = 0;
            if (FT_Get_Kerning(face, left.glyphIndex, right.glyphIndex, FT_KERNING_DEFAULT,
                               &delta) == 0 &&
                PixelsFromFixed26Dot6(delta.x, amount) && amount != 0) {
                font.kernings.push_back(
                    {static_cast<int32_t>(left.code), static_cast<int32_t>(right.code), amount});
            }
        }
    }
}

// A font opened for the bake: its file and FreeType's face at the pixel size.
struct OpenFace {
    std::string path;
    FaceHandle face;
};

// Opens the font at the pixel size with its Unicode map (or a symbol font's own). False with a
// message naming the file when it cannot be.
bool OpenFontFace(FT_Library library, const std::string& path, int32_t size, OpenFace& opened,
                  std::string& error) {
    // FreeType says only that it could not open the file; the system tells why.
    const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    const int reason = probe < 0                    ? errno
                       : fstat(probe, &status) != 0 ? errno
                       : S_ISDIR(status.st_mode)    ? EISDIR
                                                    : 0;
    if (probe >= 0) {
        close(probe);
    }
    if (reason != 0) {
        error = "cannot open font " + path + ": " + std::strerror(reason);
        return false;
    }
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &rawFace) != 0) {
        error = "cannot open font " + path + ": not a font that FreeType reads";
        return false;
    }
    FaceHandle face(rawFace);
    // Unicode when the font has it; a symbol font's own map otherwise.
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0 && face->charmap == nullptr &&
        face->num_charmaps > 0) {
        FT_Set_Charmap(face.get(), face->charmaps[0]);
    }
    if (face->charmap == nullptr) {
        error = "the font " + path + " maps no characters";
        return false;
    }
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size)) != 0 ||
        face->size == nullptr) {
        error = "the font " + path + " has no size of " + std::to_string(size) + " pixels";
        return false;
    }
    opened.path = path;
    opened.face = std::move(face);
    return true;
}

// The ranges sorted and joined where they overlap or touch, for a binary search.
std::vector<CharRange> JoinedRanges(std::vector<CharRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const CharRange& left, const CharRange& right) {
        return left.first < right.first;
    });
    std::vector<CharRange> joined;
    for (const CharRange& range : ranges) {
        if (!joined.empty() && int64_t{range.first} <= int64_t{joined.back().last} + 1) {
            joined.back().last = std::max(joined.back().last, range.last);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

bool InJoinedRanges(const std::vector<CharRange>& ranges, uint64_t code) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), code,
                                        [](uint64_t value, const CharRange& range) {
                                            return value < static_cast<uint64_t>(range.first);
                                        });
    return after != ranges.begin() && code <= static_cast<uint64_t>(std::prev(after)->last);
}

// A gray bitmap over the given buffer, for FreeType to render an outline into.
FT_Bitmap GrayTarget(std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = static_cast<unsigned>(height);
    target.width = static_cast<unsigned>(width);
    target.pitch = width;
    target.buffer = pixels.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    return target;
}

// The glyph and its outline, rendered on one grid: the glyph's own pixel box grown by the
// outline's width on every side.
struct OutlinedBitmap {
    int32_t left = 0;  // Of the grid, in pixels from the origin, y upwards.
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> glyph;
    std::vector<uint8_t> outline;  // The stroke around the edge joined with the glyph itself.
};

// Loads the glyph's outline and renders it filled and stroked by the stroker. False when the
// glyph has no outline to stroke (a bitmap glyph) or FreeType fails.
bool RenderOutlinedGlyph(FT_Library library, FT_Face face, FT_UInt glyphIndex, FT_Stroker stroker,
                         int32_t outline, OutlinedBitmap& out) {
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    out = OutlinedBitmap{};
    if (slot->outline.n_contours <= 0 || slot->outline.n_points <= 0) {
        return true;  // Nothing to draw (a space): the empty bitmap it is.
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The whole pixels the outline touches, as FreeType's own rendering takes them.
    const int64_t left = box.xMin >> 6;
    const int64_t bottom = box.yMin >> 6;
    const int64_t right = (box.xMax + 63) >> 6;
    const int64_t top = (box.yMax + 63) >> 6;
    if (right - left + 2 * outline > kBakeMaxPageSide ||
        top - bottom + 2 * outline > kBakeMaxPageSide) {
        return false;
    }
    out.left = static_cast<int32_t>(left) - outline;
    out.top = static_cast<int32_t>(top) + outline;
    out.width = static_cast<int32_t>(right - left) + 2 * outline;
    out.height = static_cast<int32_t>(top - bottom) + 2 * outline;
    const size_t area = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    out.glyph.assign(area, 0);
    out.outline.assign(area, 0);
    // The grid's lower left corner becomes the origin; FreeType clips to the bitmap.
    FT_Outline_Translate(&slot->outline, -static_cast<FT_Pos>(out.left) * 64,
                         -static_cast<FT_Pos>(out.top - out.height) * 64);
    FT_Bitmap glyphTarget = GrayTarget(out.glyph, out.width, out.height);
    if (FT_Outline_Get_Bitmap(library, &slot->outline, &glyphTarget) != 0) {
        return false;
    }
    FT_Glyph stroked = nullptr;
    if (FT_Get_Glyph(slot, &stroked) != 0) {
        return false;
    }
    // FT_Glyph_Stroke replaces the glyph by its stroke (or leaves it alone when it fails).
    const bool strokedOk =
        FT_Glyph_Stroke(&stroked, stroker, 1) == 0 && stroked->format == FT_GLYPH_FORMAT_OUTLINE;
    bool rendered = false;
    if (strokedOk) {
        FT_Bitmap strokeTarget = GrayTarget(out.outline, out.width, out.height);
        rendered =
            FT_Outline_Get_Bitmap(library, &reinterpret_cast<FT_OutlineGlyph>(stroked)->outline,
                                  &strokeTarget) == 0;
    }
    FT_Done_Glyph(stroked);
    if (!rendered) {
        return false;
    }
    for (size_t index = 0; index < area; ++index) {
        out.outline[index] = std::max(out.outline[index], out.glyph[index]);
    }
    return true;
}

struct StrokerCloser {
    void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
using StrokerHandle = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, StrokerCloser>;

}  // namespace

bool RenderFont(BakedFont& font, const BakeOptions& options, std::string& error) {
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
    // The main font first, then each fallback: a character comes from the first that maps it.
    std::vector<OpenFace> faces(1 + options.fallbackPaths.size());
    for (size_t index = 0; index < faces.size(); ++index) {
        const std::string& path = index == 0 ? options.fontPath : options.fallbackPaths[index - 1];
        if (!OpenFontFace(library.get(), path, options.size, faces[index], error)) {
            return false;
        }
    }
    const FT_Face mainFace = faces.front().face.get();
    int32_t ascender = 0;
    int32_t lineHeight = 0;
    // The ascender is rounded up so that no glyph's top lies above the line top.
    if (!PixelsFromFixed26Dot6(static_cast<int64_t>(mainFace->size->metrics.ascender) + 31,
                               ascender) ||
        !PixelsFromFixed26Dot6(mainFace->size->metrics.height, lineHeight)) {
        error = "the font " + options.fontPath + " has line metrics out of range";
        return false;
    }
    font.face = CleanFaceName(mainFace->family_name);
    font.size = options.size;
    font.bold = (mainFace->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0;
    font.italic = (mainFace->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 1 : 0;
    font.base = ascender;
    font.lineHeight = lineHeight > 0 ? lineHeight : options.size;
    font.glyphs.clear();
    font.kernings.clear();
    font.missingChars.clear();
    font.distanceRange = options.sdfRange;
    font.outline = options.outline;
    font.outlineColour = options.outlineColour;

    const std::vector<CharRange> ranges = JoinedRanges(options.chars);
    std::vector<CharGlyph> chosen;
    std::vector<bool> taken;
    for (size_t faceIndex = 0; faceIndex < faces.size(); ++faceIndex) {
        const FT_Face face = faces[faceIndex].face.get();
        FT_UInt glyphIndex = 0;
        FT_ULong code = FT_Get_First_Char(face, &glyphIndex);
        while (glyphIndex != 0) {
            if (code <= static_cast<FT_ULong>(kBakeMaxCodePoint) && InJoinedRanges(ranges, code)) {
                if (taken.empty()) {
                    taken.assign(static_cast<size_t>(kBakeMaxCodePoint) + 1, false);
                }
                if (!taken[code]) {
                    taken[code] = true;
                    chosen.push_back({static_cast<uint32_t>(code), glyphIndex, faceIndex});
                }
            }
            const FT_ULong next = FT_Get_Next_Char(face, code, &glyphIndex);
            // A broken map that does not rise could loop for ever.
            if (next <= code) {
                break;
            }
            code = next;
        }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const CharGlyph& left, const CharGlyph& right) { return left.code < right.code; });
    for (const int32_t code : options.fileChars) {
        if (taken.empty() || !taken[static_cast<size_t>(code)]) {
            font.missingChars.push_back(code);
        }
    }

    StrokerHandle stroker;
    if (options.outline > 0) {
        FT_Stroker rawStroker = nullptr;
        if (FT_Stroker_New(library.get(), &rawStroker) != 0) {
            error = "cannot start FreeType's stroker";
            return false;
        }
        stroker.reset(rawStroker);
        // Round caps and joins keep the stroke within its width of the edge, inside the grid.
        FT_Stroker_Set(stroker.get(), static_cast<FT_Fixed>(options.outline) * 64,
                       FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }

    std::vector<FT_Face> faceList;
    for (const OpenFace& open : faces) {
        faceList.push_back(open.face.get());
    }
    if (options.sdfRange > 0 && !DistanceFieldsCanFit(faceList, chosen, options, error)) {
        return false;
    }
    const int64_t pageArea = PageAreaLimit(options);
    int64_t totalArea = 0;
    std::vector<CharGlyph> rendered;
    for (const CharGlyph& candidate : chosen) {
        const FT_Face face = faces[candidate.face].face.get();
        OutlinedBitmap outlined;
        bool hasOutline = false;
        if (options.outline > 0) {
            hasOutline = RenderOutlinedGlyph(library.get(), face, candidate.glyphIndex,
                                             stroker.get(), options.outline, outlined);
        }
        // A glyph without an outline to stroke (a bitmap glyph) is baked as it is.
        if (!hasOutline && !LoadGlyphBitmap(face, candidate.glyphIndex, options.sdfRange > 0)) {
            ++font.skippedGlyphs;
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int64_t width = hasOutline ? outlined.width : bitmap.width;
        const int64_t height = hasOutline ? outlined.height : bitmap.rows;
        if (width > kBakeMaxPageSide || height > kBakeMaxPageSide) {
            error = "glyph " + CodePointName(candidate.code) +
                    " is larger than the largest page at size " + std::to_string(options.size);
            return false;
        }
        const int64_t padded = 2 * static_cast<int64_t>(options.padding);
        totalArea += (width + padded) * (height + padded);
        if (totalArea > pageArea) {
            error = OutgrownPagesError(options);
            return false;
        }
        BakedGlyph glyph;
        int32_t xadvance = 0;
        int32_t left = 0;
        int32_t top = 0;
        if (hasOutline) {
            glyph.coverage = std::move(outlined.glyph);
            glyph.outlineCoverage = std::move(outlined.outline);
            left = outlined.left;
            top = outlined.top;
        } else {
            if (!CopyCoverage(bitmap, glyph.coverage, options.sdfRange > 0)) {
                ++font.skippedGlyphs;
                continue;
            }
            if (options.outline > 0) {
                glyph.outlineCoverage = glyph.coverage;
            }
            left = slot->bitmap_left;
            top = slot->bitmap_top;
        }
        if (!PixelsFromFixed26Dot6(slot->advance.x, xadvance) || left > kMetricLimit ||
            left < -kMetricLimit || top > kMetricLimit || top < -kMetricLimit) {
            ++font.skippedGlyphs;
            continue;
        }
        glyph.id = static_cast<int32_t>(candidate.code);
        glyph.bitmapWidth = static_cast<int32_t>(width);
        glyph.bitmapHeight = static_cast<int32_t>(height);
        glyph.xoffset = left;
        // Measured from the main font's line top, so every glyph's baseline, a fallback's too,
        // lands on base.
        glyph.yoffset = font.base - top;
        glyph.xadvance = xadvance;
        font.glyphs.push_back(std::move(glyph));
        rendered.push_back(candidate);
    }
    if (font.glyphs.empty()) {
        error = "the font " + options.fontPath + " holds none of the characters asked for";
        return false;
    }

    // Each font kerns its own characters; between two fonts there is no pair to give.
    for (size_t faceIndex = 0; faceIndex < faces.size(); ++faceIndex) {
        std::vector<CharGlyph> ofFace;
        for (const CharGlyph& glyph : rendered) {
            if (glyph.face == faceIndex) {
                ofFace.push_back(glyph);
            }
        }
        KernFace(faces[faceIndex].face.get(), faces[faceIndex].path, ofFace, options.size, font);
    }
    std::sort(font.kernings.begin(), font.kernings.end(),
              [](const BakedKerning& left, const BakedKerning& right) {
                  return left.first != right.first ? left.first < right.first
                                                   : left.second < right.second;
              });
    return true;
}
