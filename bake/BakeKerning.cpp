// Kerning from a font's GPOS table, as HarfBuzz's shaping applies its kern feature.

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bake/GlyphBake.h"

namespace {

struct BlobCloser {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceCloser {
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct FontCloser {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct BufferCloser {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
using BlobHandle = std::unique_ptr<hb_blob_t, BlobCloser>;
using HbFaceHandle = std::unique_ptr<hb_face_t, FaceCloser>;
using HbFontHandle = std::unique_ptr<hb_font_t, FontCloser>;
using BufferHandle = std::unique_ptr<hb_buffer_t, BufferCloser>;

// Only the kern feature positions the glyphs: every feature that HarfBuzz turns on by itself
// and that could substitute a glyph or move it for another reason is turned off, so that each
// glyph stays the one the character maps to, as it is on the page.
constexpr const char* kFeatures[] = {
    "kern",  "-ccmp", "-locl", "-rlig", "-liga", "-clig", "-calt", "-rclt", "-init", "-medi",
    "-fina", "-isol", "-med2", "-fin2", "-fin3", "-mset", "-mark", "-mkmk", "-curs", "-dist",
    "-abvm", "-blwm", "-rvrn", "-ltra", "-ltrm", "-frac", "-numr", "-dnom", "-abvs", "-blws",
    "-pres", "-psts", "-haln", "-akhn", "-rphf", "-pref", "-blwf", "-half", "-pstf", "-vatu",
    "-cjct", "-nukt", "-abvf", "-cfar", "-rkrf", "-stch", "-ljmo", "-vjmo", "-tjmo",
};

std::vector<hb_feature_t> KerningFeatures() {
    std::vector<hb_feature_t> features;
    for (const char* text : kFeatures) {
        hb_feature_t feature{};
        if (hb_feature_from_string(text, -1, &feature) != 0) {
            features.push_back(feature);
        }
    }
    return features;
}

// The script a pair starting with this character is shaped in: the character's own, or Latin
// for the characters every script shares (digits, punctuation), whose lookups fonts register
// with Latin or as the default.
hb_script_t ScriptOf(hb_unicode_funcs_t* unicode, uint32_t code) {
    const hb_script_t script = hb_unicode_script(unicode, code);
    if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
        script == HB_SCRIPT_UNKNOWN) {
        return HB_SCRIPT_LATIN;
    }
    return script;
}

// A HarfBuzz font of the face at the pixel size, its positions in 26.6 pixels as FreeType gives
// the advances. Each thread has its own: the caches inside one font are shared by every thread
// that shapes with it, which makes a font shaped from several threads many times slower.
HbFontHandle MakeFont(hb_face_t* face, int32_t pixelSize) {
    HbFontHandle font(hb_font_create(face));
    const int scale = pixelSize * 64;
    hb_font_set_scale(font.get(), scale, scale);
    hb_font_make_immutable(font.get());
    return font;
}

// Shapes, for each left character of the slice, the text "L R0 L R1 L R2 ..." of it followed by
// every character, which gives in one buffer the pairs (L, Ri) at the even positions and
// (Ri, L) at the odd ones; only the first are kept: the second come again when Ri is the left.
void ShapeSlice(hb_face_t* face, int32_t pixelSize, const std::vector<KerningGlyph>& glyphs,
                hb_language_t language, const std::vector<hb_feature_t>& features, size_t begin,
                size_t end, std::vector<BakedKerning>& pairs) {
    const HbFontHandle font = MakeFont(face, pixelSize);
    const BufferHandle buffer(hb_buffer_create());
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<uint32_t> text(glyphs.size() * 2);
    for (size_t index = 0; index < glyphs.size(); ++index) {
        text[2 * index + 1] = glyphs[index].code;
    }
    for (size_t left = begin; left < end; ++left) {
        const KerningGlyph& first = glyphs[left];
        for (size_t index = 0; index < glyphs.size(); ++index) {
            text[2 * index] = first.code;
        }
        hb_buffer_clear_contents(buffer.get());
        hb_buffer_add_utf32(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                            static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer.get(), ScriptOf(unicode, first.code));
        hb_buffer_set_language(buffer.get(), language);
        hb_buffer_set_cluster_level(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
        hb_shape(font.get(), buffer.get(), features.data(), static_cast<unsigned>(features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), nullptr);
        const hb_position_t nominal = hb_font_get_glyph_h_advance(font.get(), first.glyphIndex);
        // Each character is its own cluster, numbered by its place in the text. Where the font
        // still joined two (a base and a combining mark) or replaced a glyph, that pair is left
        // out; the others keep their places.
        for (unsigned place = 0; place + 1 < count; ++place) {
            const uint32_t cluster = infos[place].cluster;
            if (cluster % 2 != 0 || infos[place + 1].cluster != cluster + 1) {
                continue;
            }
            const KerningGlyph& second = glyphs[cluster / 2];
            if (infos[place].codepoint != first.glyphIndex ||
                infos[place + 1].codepoint != second.glyphIndex) {
                continue;
            }
            // The second glyph is drawn this far from where the first one's own advance puts it.
            const int64_t shift = static_cast<int64_t>(positions[place].x_advance) - nominal +
                                  positions[place + 1].x_offset;
            int32_t amount = 0;
            if (PixelsFromFixed26Dot6(shift, amount) && amount != 0) {
                pairs.push_back(
                    {static_cast<int32_t>(first.code), static_cast<int32_t>(second.code), amount});
            }
        }
    }
}

// Shapes one short text in each script the characters need, before any thread does: what
// HarfBuzz makes once on first use (the face's tables, the shape plans) is then made here.
void PrepareShaping(hb_face_t* face, int32_t pixelSize, const std::vector<KerningGlyph>& glyphs,
                    hb_language_t language, const std::vector<hb_feature_t>& features) {
    const HbFontHandle font = MakeFont(face, pixelSize);
    const BufferHandle buffer(hb_buffer_create());
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> done;
    for (const KerningGlyph& glyph : glyphs) {
        const hb_script_t script = ScriptOf(unicode, glyph.code);
        if (std::find(done.begin(), done.end(), script) != done.end()) {
            continue;
        }
        done.push_back(script);
        const uint32_t text[] = {glyph.code, glyph.code};
        hb_buffer_clear_contents(buffer.get());
        hb_buffer_add_utf32(buffer.get(), text, 2, 0, 2);
        hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer.get(), script);
        hb_buffer_set_language(buffer.get(), language);
        hb_buffer_set_cluster_level(buffer.get(), HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
        hb_shape(font.get(), buffer.get(), features.data(), static_cast<unsigned>(features.size()));
    }
}

}  // namespace

bool PixelsFromFixed26Dot6(int64_t value, int32_t& pixels) {
    constexpr int64_t kLimit = int64_t{1000000} * 64;
    if (value > kLimit || value < -kLimit) {
        return false;
    }
    pixels = static_cast<int32_t>(value >= 0 ? (value + 32) / 64 : -((-value + 32) / 64));
    return true;
}

bool FontHasGposKerning(const std::string& fontPath) {
    const BlobHandle blob(hb_blob_create_from_file_or_fail(fontPath.c_str()));
    if (blob == nullptr) {
        return false;
    }
    const HbFaceHandle face(hb_face_create(blob.get(), 0));
    const hb_tag_t kern = HB_TAG('k', 'e', 'r', 'n');
    unsigned count = 0;
    const unsigned total =
        hb_ot_layout_table_get_feature_tags(face.get(), HB_OT_TAG_GPOS, 0, &count, nullptr);
    for (unsigned start = 0; start < total; start += 64) {
        hb_tag_t tags[64];
        count = 64;
        hb_ot_layout_table_get_feature_tags(face.get(), HB_OT_TAG_GPOS, start, &count, tags);
        for (unsigned tag = 0; tag < count; ++tag) {
            if (tags[tag] == kern) {
                return true;
            }
        }
    }
    return false;
}

std::vector<BakedKerning> GposKerningPairs(const std::string& fontPath,
                                           const std::vector<KerningGlyph>& glyphs,
                                           int32_t pixelSize) {
    std::vector<BakedKerning> pairs;
    const BlobHandle blob(hb_blob_create_from_file_or_fail(fontPath.c_str()));
    if (blob == nullptr || glyphs.empty()) {
        return pairs;
    }
    const HbFaceHandle face(hb_face_create(blob.get(), 0));
    hb_face_make_immutable(face.get());
    const hb_language_t language = hb_language_from_string("en", -1);
    const std::vector<hb_feature_t> features = KerningFeatures();
    PrepareShaping(face.get(), pixelSize, glyphs, language, features);
    // The left characters are shared out among threads; each one's pairs come out in order, and
    // the slices are joined in order.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    const size_t sliceCount = std::min(threads, (glyphs.size() + 63) / 64);
    std::vector<std::vector<BakedKerning>> slices(std::max<size_t>(sliceCount, 1));
    if (slices.size() == 1) {
        ShapeSlice(face.get(), pixelSize, glyphs, language, features, 0, glyphs.size(), slices[0]);
    } else {
        std::vector<std::thread> workers;
        for (size_t slice = 0; slice < slices.size(); ++slice) {
            const size_t begin = glyphs.size() * slice / slices.size();
            const size_t end = glyphs.size() * (slice + 1) / slices.size();
            const auto shape = [&, begin, end, slice] {
                ShapeSlice(face.get(), pixelSize, glyphs, language, features, begin, end,
                           slices[slice]);
            };
            // Where the system gives no more threads, this one shapes the slice itself.
            try {
                workers.emplace_back(shape);
            } catch (const std::system_error&) {
                shape();
            }
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    for (std::vector<BakedKerning>& slice : slices) {
        pairs.insert(pairs.end(), slice.begin(), slice.end());
    }
    return pairs;
}
