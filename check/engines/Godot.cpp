// The rules of Godot 4's loader.

#include <algorithm>
#include <string>
#include <vector>

#include "check/engines/EngineInput.h"

namespace {

constexpr Engine kGodot = Engine::kGodot;

// Godot tells the binary form by "BMF" and reads anything else as text.
bool ReadsForm(const EngineInput& input) {
    // Decides two things: CheckGodot stops early when this is false, and CheckEngines then leaves
    // out the line rules.
    return input.source.form == DescriptorForm::kText ||
           input.source.form == DescriptorForm::kBinary;
}

using Keyword = TextKeyword;

// The channel setups Godot draws: packed pages hold the glyph in each channel with alpha 0 (2
// with an outline); unpacked pages are RGBA colour (all 0) or white glyphs in alpha (0, 4, 4, 4).
bool GodotDrawsChannels(const BitmapFont& font) {
    if (font.packed != 0) {
        // Alpha 2 without an outline is not accepted: packed=1 alphaChnl=2 outline=0 gives false.
        return font.alphaChnl == 0 || (font.alphaChnl == 2 && font.outline > 0);
    }
    const bool rgbZero = font.redChnl == 0 && font.greenChnl == 0 && font.blueChnl == 0;
    const bool rgbOne = font.redChnl == 4 && font.greenChnl == 4 && font.blueChnl == 4;
    // The three colour channels must agree, so red 4, green 4, blue 0 fails both tests. Alpha must
    // be 0 in either case, which rules out an unpacked font with its glyph in alpha alone, such as
    // alpha 1.
    return font.alphaChnl == 0 && (rgbZero || rgbOne);
}

void CheckGodotBinary(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const int version = BinaryVersion(input);
    if (version != 3) {
        // The place is a byte offset with no line: 3 is where the version byte stands, right after
        // "BMF".
        Flag(diagnostics, kGodot, Finding::kGodotBinaryVersion, DiagnosticPlace{0, 3}, [&] {
            return Joined(
                {"reads only version 3 of the binary form, not version ", Decimal(version)});
        });
    }
    for (const BlockPlace& block : source.places.blocks) {
        std::string problem;
        // An info block may be longer than 15 bytes, as the font's name follows its fixed part,
        // but a common block must match exactly: 14 fails for both, 16 only for common. Types 3 to
        // 5 pass at any size here.
        if (block.type == 1 && block.size < 15) {
            problem = Joined({"an info block of ", Decimal(block.size), " bytes, under 15"});
        } else if (block.type == 2 && block.size != 15) {
            problem = Joined({"a common block of ", Decimal(block.size), " bytes, not 15"});
        } else if (block.type < 1 || block.type > 5) {
            problem = Joined({"a block of type ", Decimal(block.type)});
        }
        // The branches exclude each other, so a block yields one finding at most, placed at its
        // own offset. An empty problem means that the block is accepted.
        if (!problem.empty()) {
            Flag(diagnostics, kGodot, Finding::kGodotBinaryBlock, DiagnosticPlace{0, block.offset},
                 [&] {
                     return Joined({"refuses ", problem});
                 });
        }
    }
}

// Common must come before the pages and chars, info before the chars.
void CheckGodotOrder(const FontSource& source, Diagnostics& diagnostics) {
    // The first header of each kind is compared, since one that stands early enough has already
    // given the loader its values when the pages and chars arrive.
    const int64_t common = FirstHeaderPlace(source, RecordKind::kCommon);
    const int64_t info = FirstHeaderPlace(source, RecordKind::kInfo);
    const int64_t page = PlaceOf(source.places.pages, 0);
    const int64_t glyph = PlaceOf(source.places.chars, 0);
    const auto before = [&](int64_t early, int64_t late, std::string_view what,
                            std::string_view header, std::string_view fields) {
        // A negative place means the record is absent, and then there is no order to judge. With
        // the first char at 40 and common at 90, the finding points at the char.
        if (early >= 0 && late >= 0 && early < late) {
            Flag(diagnostics, kGodot, Finding::kGodotLineOrder, RecordAt(source, early), [&] {
                return Joined({"reads ", what, " before the ", header, " record that follows (",
                               fields, " are not yet known): it draws them wrongly or fails"});
            });
        }
    };
    // Only the first page and the first char are tested, so a font gets three order findings at
    // most, not one for each glyph.
    before(page, common, "a page", "common", "packed and the channels");
    before(glyph, common, "a char", "common", "base, packed and the channels");
    before(glyph, info, "a char", "info", "unicode and charset");
}

void CheckGodot(const EngineInput& input, Diagnostics& diagnostics) {
    const FontSource& source = input.source;
    const BitmapFont& font = source.font;
    if (!ReadsForm(input)) {
        Flag(diagnostics, kGodot, Finding::kGodotForm, DiagnosticPlace{}, [&] {
            return Joined({"Godot 4 reads only the text and binary forms: ",
                           FormPhrase(source.form), " loads as an empty font"});
        });
        // The rules below describe how the loader treats data it has read, so they would mean
        // nothing for a form it does not read.
        return;
    }
    const bool binary = source.form == DescriptorForm::kBinary;
    if (binary) {
        CheckGodotBinary(input, diagnostics);
    }
    CheckGodotOrder(source, diagnostics);
    // The header must exist as well: without an info record, unicode=0 would be a value that no
    // record gave.
    const bool notUnicode = HasHeader(source, RecordKind::kInfo) && font.unicode == 0;
    if (notUnicode) {
        Flag(diagnostics, kGodot, Finding::kGodotNotUnicode, HeaderAt(source, RecordKind::kInfo),
             [] {
                 return std::string(
                     "Godot 4 refuses unicode=0 where it says \"Non-unicode version of BMFont "
                     "is not supported\" (Godot 3 loads it: --target godot3)");
             });
        const std::vector<int32_t>& records = source.glyphIndex.lastRecord;
        // Covers the upper half of a single-byte code page; ids below 0x80 are not reported. The
        // table may be shorter than 256 entries, and the second test keeps the index inside it:
        // with 200 entries the loop ends after id 199.
        for (int32_t id = 0x80; id <= 0xFF && id < static_cast<int32_t>(records.size()); ++id) {
            if (records[static_cast<size_t>(id)] >= 0) {
                Flag(diagnostics, kGodot, Finding::kGodotCodePage, GlyphAt(source, id), [&] {
                    return Joined(
                        {CodePointName(id), " is remapped through the code page of ",
                         font.charset.empty() ? std::string("ANSI") : ShownValue(font.charset),
                         " in a font that is not unicode"});
                });
            }
        }
    }
    // Both causes lose ids above 255, so a single call reports each glyph once. For a binary font
    // that is also not unicode, the text gives the unicode reason. Together with the loop above,
    // ids 0x80 to 0xFF are reported as remapped and those from 0x100 as lost.
    if (notUnicode || binary) {
        FlagIdsAbove(source, diagnostics, kGodot, Finding::kGodotIdAbove255, 0xFF,
                     notUnicode ? "becomes 0 in a font that is not unicode: the glyph is lost"
                                : "is dropped from binary files, whose unicode bit is read in "
                                  "the wrong bit order");
    }
    for (const PageSource& page : source.pages) {
        // The draw rule is looked at only for a page that decoded, so an unreadable image is not
        // reported here as one without alpha.
        if (page.decoded && page.rule == DrawRule::kMaskColor) {
            Flag(diagnostics, kGodot, Finding::kGodotPageFormat, PageAt(source, page.id), [&] {
                return Joined({"page ", Decimal(page.id),
                               " has no alpha channel: Godot 4 loads only RGBA8 images"});
            });
        }
    }
    // Without a common record there are no stated channels to judge and no header to point at.
    if (HasHeader(source, RecordKind::kCommon) && !GodotDrawsChannels(font)) {
        Flag(diagnostics, kGodot, Finding::kGodotChannels, HeaderAt(source, RecordKind::kCommon),
             [&] {
                 return Joined(
                     {"packed=", Decimal(font.packed), " alphaChnl=", Decimal(font.alphaChnl),
                      " redChnl=", Decimal(font.redChnl), " greenChnl=", Decimal(font.greenChnl),
                      " blueChnl=", Decimal(font.blueChnl),
                      ": Godot 4 says \"Unsupported BMFont texture format\""});
             });
    }
    ForEachGlyph(source, [&](const GlyphInfo& glyph) {
        // Zero is a valid advance and passes. By the text below, a glyph of width 10 with
        // xadvance=-2 moves the pen by 11.
        if (glyph.xadvance < 0) {
            Flag(diagnostics, kGodot, Finding::kGodotNegativeAdvance, GlyphAt(source, glyph.id),
                 [&] {
                     return Joined({CodePointName(glyph.id), " has xadvance=",
                                    Decimal(glyph.xadvance), ", which is taken as width + 1"});
                 });
        }
    });
}

// Runs for each line of a text descriptor in the pass that CheckEngines shares among the engines,
// so it must judge a line by itself and keep nothing between calls.
void CheckGodotLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    // Comes before the keyword test, so that a tab is reported on lines of unknown type too. The
    // line's type is the key, which gives one diagnostic for all char lines with tabs, not
    // thousands.
    if (line.tab != std::string_view::npos) {
        FlagRepeating(diagnostics, kGodot, Finding::kGodotTab, LineType(line), line, [] {
            return std::string("splits keys on spaces only: the keys after a tab are lost");
        });
    }
    if (line.keyword == Keyword::kNone) {
        return;
    }
    for (const TextField& field : line.fields) {
        if (!IsNumberKey(field.key)) {
            continue;
        }
        // Quotes come off first, so that "12" and 12 are judged alike. A negative result means
        // there is nothing to report for the value; otherwise it is the number shown as Godot's
        // reading.
        const int64_t reading = GodotDigitsReading(Unquoted(field.value));
        if (reading >= 0) {
            // Keyed by the field's name, so the same key misread on many lines is reported once
            // with a count.
            FlagRepeating(diagnostics, kGodot, Finding::kGodotNumber, field.key, line, [&] {
                return Joined({ShownValue(field.key), "=", ShownValue(field.value), " reads ",
                               Decimal(reading), ": every digit counts, up to a \".\""});
            });
        }
    }
    // Only the field's presence matters: amount=0 passes. This uses Flag, not FlagRepeating, so
    // each such line gets its own finding.
    if (line.keyword == Keyword::kKerning && FieldOf(line, "amount") == nullptr) {
        Flag(diagnostics, kGodot, Finding::kGodotKerningAmount, LineAt(line.number),
             [] { return std::string("refuses a kerning line without amount"); });
    }
}

}  // namespace

// Values are matched to the members of EngineRules by position, so their order must follow the
// struct. The name is what EngineName puts on every finding above.
extern const EngineRules kGodotRules = {Engine::kGodot, "godot", ReadsForm, CheckGodot,
                                        CheckGodotLine};
