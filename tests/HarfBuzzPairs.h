#pragma once

// The kerning of two characters as HarfBuzz's own shaping of the two-character text gives it, for
// checking glyphbake's pairs against: every default feature on, the script guessed from the text.

#include <hb.h>

#include <cstdint>
#include <optional>
#include <string>

// One font file opened by HarfBuzz at a pixel size (positions in 26.6 pixels).
class ShapingFont {
public:
    ShapingFont(const std::string& path, int32_t pixelSize) {
        blob_ = hb_blob_create_from_file_or_fail(path.c_str());
        if (blob_ == nullptr) {
            return;
        }
        face_ = hb_face_create(blob_, 0);
        font_ = hb_font_create(face_);
        hb_font_set_scale(font_, pixelSize * 64, pixelSize * 64);
    }
    ShapingFont(const ShapingFont&) = delete;
    ShapingFont& operator=(const ShapingFont&) = delete;
    ~ShapingFont() {
        hb_font_destroy(font_);
        hb_face_destroy(face_);
        hb_blob_destroy(blob_);
    }
    bool Opened() const { return font_ != nullptr; }

    // How far HarfBuzz draws the second character from where the first one's advance alone
    // would put it, in whole pixels (halves away from zero); none where the shaping does not
    // keep the two characters' own glyphs (a ligature, a mark composed with its base).
    std::optional<int32_t> PairAmount(uint32_t first, uint32_t second) const {
        hb_buffer_t* buffer = hb_buffer_create();
        const uint32_t text[] = {first, second};
        hb_buffer_add_utf32(buffer, text, 2, 0, 2);
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_shape(font_, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        std::optional<int64_t> shift;
        hb_codepoint_t firstGlyph = 0;
        hb_codepoint_t secondGlyph = 0;
        if (count == 2 && hb_font_get_nominal_glyph(font_, first, &firstGlyph) &&
            hb_font_get_nominal_glyph(font_, second, &secondGlyph) &&
            infos[0].codepoint == firstGlyph && infos[1].codepoint == secondGlyph) {
            shift = int64_t{positions[0].x_advance} -
                    hb_font_get_glyph_h_advance(font_, infos[0].codepoint) + positions[1].x_offset;
        }
        hb_buffer_destroy(buffer);
        if (!shift) {
            return std::nullopt;
        }
        return static_cast<int32_t>(*shift >= 0 ? (*shift + 32) / 64 : -((-*shift + 32) / 64));
    }

private:
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
};
