/*
 * Turns a font already read into a descriptor, and new pages where needed, for the engines asked
 * for. CheckTargetForm tells whether the form and the file name suit them. ConvertForTargets
 * copies the header, renumbers glyphs, drops those a target cannot hold, plans the pages, settles
 * kerning and header, and builds the bytes in memory. These steps share one Run: what they cannot
 * repair goes to its unfixable list, what they changed to its notes, and they go on. The end
 * decides: without --lossy one unfixable item means no files, with it each becomes a warning.
 */
#include "convert/TargetConversion.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "convert/CodePages.h"
#include "convert/TargetRun.h"
#include "check/CheckOutput.h"
#include "check/FontSource.h"
#include "check/engines/LoaderNeeds.h"
#include "check/rules/FontChecks.h"
#include "cli/CommandLine.h"
#include "cli/Messages.h"
#include "font/DescriptorWriter.h"
#include "render/PageDecoders.h"

namespace convert_internal {

// Gives an engine without an entry the default needs, so that callers can read a fact without a
// null test. The default is static because a reference to it is returned.
const LoaderNeeds& Needs(Engine engine) {
    static const LoaderNeeds kNone{};
    const LoaderNeeds* needs = NeedsOf(engine);
    return needs != nullptr ? *needs : kNone;
}

// Picks the verb by looking for " and " in the joined names: "a and b" with "needs" and "need"
// gives "a and b need", while "a" gives "a needs". Names joined in another way would get the
// singular.
std::string Does(const std::string& names, std::string_view one, std::string_view many) {
    const bool several = names.find(" and ") != std::string::npos;
    return names + " " + std::string(several ? many : one);
}

// Takes the fact as a pointer to member, so that one loop serves each yes-or-no need. With no
// engines the answer is false.
bool AnyNeeds(const std::vector<Engine>& engines, bool LoaderNeeds::*fact) {
    return std::any_of(engines.begin(), engines.end(),
                       [&](Engine engine) { return Needs(engine).*fact; });
}

// Words a count together with one example. A tally of one shows its item in brackets, a larger one
// shows "the first" and that item, and a tally of 0 shows no brackets, as it has no first item.
// The text in after stands between the count and the brackets.
std::string TallyText(const Tally& tally, std::string_view one, std::string_view many,
                      std::string_view after) {
    return Counted(tally.count, one, many) + std::string(after) +
           (tally.count == 1  ? " (" + tally.first + ")"
            : tally.count > 1 ? " (the first " + tally.first + ")"
                              : "");
}

// Records a problem and returns; it does not stop the conversion. The caller goes on and leaves
// the font in the state that lossy describes, because that state is what gets written under
// --lossy. Without --lossy, ConvertForTargets drops the result when this list is not empty.
void Refuse(Run& run, std::string what, std::string why, std::string lossy) {
    run.unfixable.push_back(Unfixable{std::move(what), std::move(why), std::move(lossy)});
}

// Strips one pair of quotes at most. The size test keeps a lone quote from counting as both the
// opening and the closing one. The result is a view into the caller's text and is valid no longer
// than that text.
std::string_view WithoutQuotes(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// A bare file name has an empty parent path, which does not name a folder, so it becomes the
// current one: "font.fnt" gives ".", "out/font.fnt" gives "out".
std::filesystem::path FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Either value alone counts, so both must be cleared to make a font a plain bitmap font, as
// CheckHeader does.
bool HasDistanceFieldLine(const BitmapFont& font) {
    return !font.fieldType.empty() || font.distanceRange != 0;
}

}  // namespace convert_internal

namespace {

namespace fs = std::filesystem;
using namespace convert_internal;

// Here 0 stands for no limit, so a plain minimum would wrongly let it win: 0 and 300 give 300, 512
// and 300 give 300, and 0 and 0 stay 0.
size_t Stricter(size_t limit, size_t other) {
    return other == 0 ? limit : limit == 0 ? other : std::min(limit, other);
}

// Narrows the engines' needs to one set that satisfies each of them: page kinds by intersection,
// limits by the smallest, and the folder rule as soon as one engine has it.
JointNeeds JoinNeeds(const TargetRequest& request) {
    JointNeeds joint;
    for (const Engine engine : request.engines) {
        const LoaderNeeds& needs = Needs(engine);
        joint.pageKinds &= needs.pageKinds;
        joint.largestId = std::min(joint.largestId, needs.largestId);
        // The id limit of the binary form counts only when that form is written, so that other
        // forms keep the ids it would lose.
        if (request.form == DescriptorForm::kBinary) {
            joint.largestId = std::min(joint.largestId, needs.largestBinaryId);
        }
        // An engine that takes several pages leaves the side limit alone; it is narrowed by those
        // that need a single page.
        if (needs.onePage) {
            joint.largestPageSide = std::min(joint.largestPageSide, needs.largestPageSide);
        }
        joint.longestLine = Stricter(joint.longestLine, needs.longestLine);
        joint.longestPageFile = Stricter(joint.longestPageFile, needs.longestPageFile);
        joint.pagesWithinFolder = joint.pagesWithinFolder || needs.pagesWithinFolder;
    }
    return joint;
}
// Whether a char record of the file gave id 0, read again with the places of its records: the
// count of records read cannot tell a record of zeros from an id given twice.
bool GivesIdZero(const std::string& input) {
    FontSource source;
    int errorNumber = 0;
    // A file that cannot be read again settles nothing; the answer is then to keep the record.
    if (OpenFontSource(input, source, errorNumber) != SourceStatus::kRead) {
        return true;
    }
    const std::vector<int32_t>& ids = source.places.charIds;
    return std::find(ids.begin(), ids.end(), 0) != ids.end();
}

// The glyphs the table holds as records, in id order, each with its id.
std::vector<GlyphInfo> GlyphRecords(const BitmapFont& font, const std::string& input) {
    // Example: a table whose one filled entry is 65, with 2 records read. As 2 == 1 + 1, the zero
    // entry 0 may be the second record, or id 65 may have been given twice, and GivesIdZero
    // decides. With 1 record read, entry 0 is a gap like entries 1 to 64 and is skipped.
    int64_t filled = 0;
    for (const GlyphInfo& glyph : font.glyphs) {
        filled += glyph != GlyphInfo{} ? 1 : 0;
    }
    // An all-zero entry 0 is a record of id 0 when it is the only entry, or the one record the
    // count of records read holds beyond the others, as the writers take it; where that count
    // may hold an id given twice instead, the file itself says (standard input is not read
    // again).
    const bool emptyFirstIsRecord =
        font.glyphs.size() == 1 ||
        (int64_t{font.charsCountReal} == filled + 1 && !font.glyphs.empty() &&
         font.glyphs[0] == GlyphInfo{} && (input == "-" || GivesIdZero(input)));
    std::vector<GlyphInfo> glyphs;
    // A negative count would become a huge size in the cast, hence the floor of 0.
    glyphs.reserve(static_cast<size_t>(std::max(font.charsCountReal, 0)));
    for (size_t index = 0; index < font.glyphs.size() && index <= kMaxGlyphId; ++index) {
        GlyphInfo glyph = font.glyphs[index];
        if (glyph == GlyphInfo{} && !(index == 0 && emptyFirstIsRecord)) {
            continue;
        }
        // The place in the table becomes the glyph's id. The list has no gaps, so from here on the
        // field is the one thing that tells the id.
        glyph.id = static_cast<int32_t>(index);
        glyphs.push_back(glyph);
    }
    return glyphs;
}

// The size of a glyph table that holds every glyph at its id.
size_t TableSize(const std::vector<GlyphInfo>& glyphs) {
    // Starting at -1 makes an empty list give size 0; ids 0 and 65 give 66.
    int32_t highest = -1;
    for (const GlyphInfo& glyph : glyphs) {
        highest = std::max(highest, glyph.id);
    }
    return static_cast<size_t>(highest + 1);
}

// Makes the kerning pairs what glyphview reads of them: the last amount of a pair given twice,
// at the place of its first.
void ResolvePairs(std::vector<KerningPair>& pairs, int64_t& repeated) {
    // hardware_concurrency may return 0 when the number is not known, so at least one thread is
    // asked for.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const std::vector<std::pair<size_t, size_t>> repeats = RepeatedPairs(pairs, threads);
    repeated = static_cast<int64_t>(repeats.size());
    if (repeats.empty()) {
        return;
    }
    // Marks the repeats instead of erasing them, because the indices in repeats must stay valid
    // until the last is used. Example: pairs (65, 86) of -1, (65, 86) of -3 and (65, 84) of -2.
    // The first gets -3, the second is marked, and two pairs remain in their old order.
    std::vector<uint8_t> later(pairs.size(), 0);
    for (const auto& [again, first] : repeats) {
        // In the order of the later ones, so that the last amount is the one kept.
        pairs[first].amount = pairs[again].amount;
        later[again] = 1;
    }
    // Compacts in place: kept does not run ahead of index, so an entry is read before its place is
    // written over.
    size_t kept = 0;
    for (size_t index = 0; index < pairs.size(); ++index) {
        if (later[index] == 0) {
            pairs[kept++] = pairs[index];
        }
    }
    pairs.resize(kept);
}

// A list of numbers separated by commas, as many as count, each read as the readers read them.
std::string NumberListText(std::string_view text, size_t count) {
    std::string list;
    size_t at = 0;
    for (size_t index = 0; index < count; ++index) {
        std::string_view item;
        // Once the text is used up, at stands past its end and the remaining items are empty. For
        // "1,2" and a count of 4, at goes from 0 to 2 to 4, and the third and fourth numbers are
        // parsed from empty text. Items beyond count are dropped.
        if (at <= text.size()) {
            const size_t comma = std::min(text.find(',', at), text.size());
            item = text.substr(at, comma - at);
            at = comma + 1;
        }
        list += index == 0 ? "" : ",";
        list += std::to_string(ParseInteger(item));
    }
    return list;
}
// The text in double quotes, where it holds none of its own inside.
std::string QuotedWhole(std::string_view text) {
    const std::string_view inner = WithoutQuotes(text);
    // With a quote inside, new outer quotes would not make one quoted value, so the text is
    // returned as it came.
    if (inner.find('"') != std::string_view::npos) {
        return std::string(text);
    }
    return "\"" + std::string(inner) + "\"";
}

// Godot's channel setups: packed pages hold the glyph in each channel with alpha 0 (2 with an
// outline); unpacked pages are RGBA colour (all 0) or white glyphs in alpha (0, 4, 4, 4).
bool GodotDrawsChannels(const BitmapFont& font) {
    if (font.packed != 0) {
        return font.alphaChnl == 0 || (font.alphaChnl == 2 && font.outline > 0);
    }
    const bool rgbZero = font.redChnl == 0 && font.greenChnl == 0 && font.blueChnl == 0;
    const bool rgbOne = font.redChnl == 4 && font.greenChnl == 4 && font.blueChnl == 4;
    return font.alphaChnl == 0 && (rgbZero || rgbOne);
}

// Cuts the face so that the info line stays within the line limit; the face is not drawn.
bool CutFace(std::string& face, size_t longest) {
    // The limit counts the bytes between the quotes; the two quotes come on top of it.
    std::string inner(WithoutQuotes(face));
    if (inner.size() <= longest) {
        return false;
    }
    size_t cut = longest;
    // A byte of the form 10xxxxxx continues a character. For the bytes 61 C3 A9 and a limit of 2,
    // the cut would fall on A9, so it moves back to 1 and the two-byte character goes as a whole.
    // Reading inner[cut] is within range, since the text is longer than the limit.
    while (cut > 0 && (static_cast<unsigned char>(inner[cut]) & 0xC0) == 0x80) {
        --cut;  // Not inside a UTF-8 sequence.
    }
    inner.resize(cut);
    face = "\"" + inner + "\"";
    return true;
}
// Gives a font of unicode=0 Unicode ids, for engines that need them.
void RemapToUnicode(Run& run, BitmapFont& out, std::vector<GlyphInfo>& glyphs,
                    std::vector<KerningPair>& pairs) {
    const std::vector<Engine>& engines = run.request.engines;
    // A font that already says Unicode also returns here, so that its ids are not translated a
    // second time.
    if (!AnyNeeds(engines, &LoaderNeeds::unicodeIds) || out.unicode != 0) {
        return;
    }
    const std::string who =
        EnginesWhere(engines, [](const LoaderNeeds& needs) { return needs.unicodeIds; });
    // Set before the early returns: ids below 0x80 are the same in Unicode, so a font of those
    // needs no more than the flag. The charset is copied before it is replaced, because the copy
    // names the code page.
    out.unicode = 1;
    const bool anyHigh = std::any_of(glyphs.begin(), glyphs.end(),
                                     [](const GlyphInfo& glyph) { return glyph.id >= 0x80; });
    const std::string charset(WithoutQuotes(out.charset));
    out.charset = "\"\"";
    if (!anyHigh) {
        return;
    }
    const std::string converter = ConverterOfCharset(charset);
    if (converter.empty()) {
        Refuse(run, "the charset " + ShownValue(charset) + ", which names no code page",
               Does(who, "needs", "need") +
                   " Unicode ids, and the ids above 127 of this font stand for no known "
                   "characters",
               "written with its ids as they are");
        return;
    }
    std::map<int32_t, int32_t> newId;
    Tally remapped;
    Tally kept;
    std::string error;
    for (const GlyphInfo& glyph : glyphs) {
        // Ids below 0x80 stay as they are. So do ids above 0xFF when the code page has single-byte
        // characters, since it has no such codes to translate.
        if (glyph.id < 0x80 || (glyph.id > 0xFF && !IsDoubleByteConverter(converter))) {
            continue;
        }
        const int32_t codePoint = CodePageToUnicode(converter, glyph.id, error);
        // A result of -2 means that the conversion itself failed, with the reason in error. No
        // glyph or pair has been changed at this point, so returning leaves the ids whole. Other
        // negative results concern this one id, which is then kept.
        if (codePoint == -2) {
            Refuse(run, "the ids of code page " + converter, error,
                   "written with its ids as they are");
            return;
        }
        if (codePoint < 0) {
            kept.Add(CodePointName(glyph.id));
        } else if (codePoint != glyph.id) {
            newId[glyph.id] = codePoint;
            remapped.Add(CodePointName(glyph.id) + " now " + CodePointName(codePoint));
        }
    }
    // Later ids win where two come to one, as a later char line of an id does.
    std::map<int32_t, GlyphInfo> byId;
    Tally lost;
    // Goes through the glyphs by rising old id; emplace adds nothing when the new id is taken, and
    // the later glyph then replaces the earlier. In windows-1252, 0x80 becomes U+20AC. If the font
    // also has a glyph at 0x20AC, that one comes later and wins, and the glyph from 0x80 is lost.
    for (GlyphInfo glyph : glyphs) {
        const auto found = newId.find(glyph.id);
        if (found != newId.end()) {
            glyph.id = found->second;
        }
        const auto [place, added] = byId.emplace(glyph.id, glyph);
        if (!added) {
            lost.Add(CodePointName(glyph.id));
            place->second = glyph;
        }
    }
    // Rebuilt from the map, the list is again in id order, now that of the new ids.
    glyphs.clear();
    for (const auto& entry : byId) {
        glyphs.push_back(entry.second);
    }
    // Both sides of a pair still hold old ids, so pairs follow their glyphs. Two pairs may become
    // the same pair here; KeptPairs runs later and merges them.
    for (KerningPair& pair : pairs) {
        const auto first = newId.find(pair.first);
        const auto second = newId.find(pair.second);
        pair.first = first != newId.end() ? first->second : pair.first;
        pair.second = second != newId.end() ? second->second : pair.second;
    }
    if (remapped.count > 0) {
        run.notes.push_back(
            "ids 128 to 255 of unicode=0 taken through " + converter + " (charset " +
            ShownValue(charset.empty() ? std::string("ANSI") : charset) + ") to Unicode, for " +
            who + ": " + TallyText(remapped, "glyph has a new id", "glyphs have new ids"));
    }
    if (kept.count > 0) {
        run.notes.push_back(TallyText(kept, "id has", "ids have") + " no character in " +
                            converter + ": kept as it is");
    }
    if (lost.count > 0) {
        Refuse(run, TallyText(lost, "glyph", "glyphs", " whose new id another glyph has"),
               "two glyphs cannot share an id", "the glyph of the lower old id left out");
    }
}

// Leaves out what no target holds: ids past the limit, glyphs MonoGame.Extended cannot convert.
void DropUnheld(Run& run, std::vector<GlyphInfo>& glyphs) {
    const std::vector<Engine>& engines = run.request.engines;
    Tally above;
    Tally negative;
    const bool notNegative = AnyNeeds(engines, &LoaderNeeds::positionsNotNegative);
    Tally backwards;
    const bool advancesNotNegative = AnyNeeds(engines, &LoaderNeeds::advancesNotNegative);
    std::vector<GlyphInfo> kept;
    // A glyph left out is counted under one reason, the id limit before the negative values. A
    // negative xadvance is counted apart, because it is corrected and does not by itself remove
    // the glyph.
    for (GlyphInfo& glyph : glyphs) {
        if (advancesNotNegative && glyph.xadvance < 0) {
            backwards.Add(CodePointName(glyph.id));
            glyph.xadvance = 0;  // What --lossy writes: the nearest advance such a loader keeps.
        }
        if (glyph.id > run.joint.largestId) {
            above.Add(CodePointName(glyph.id));
        } else if (notNegative &&
                   (glyph.x < 0 || glyph.y < 0 || glyph.width < 0 || glyph.height < 0)) {
            negative.Add(CodePointName(glyph.id));
        } else {
            kept.push_back(glyph);
        }
    }
    glyphs = std::move(kept);
    if (above.count > 0) {
        const int32_t limit = run.joint.largestId;
        const bool binary = run.request.form == DescriptorForm::kBinary;
        // Names the engines that set the joint limit. As in JoinNeeds, the limit of the binary
        // form counts only when that form is written.
        const std::string who = EnginesWhere(engines, [&](const LoaderNeeds& needs) {
            return needs.largestId <= limit || (binary && needs.largestBinaryId <= limit);
        });
        const std::string why =
            limit == 0xFF ? Does(who, "loses", "lose") +
                                " ids above 255 from the binary form (the text form keeps them)"
                          : Does(who, "keeps", "keep") + " ids of 16 bits";
        char shown[16];
        std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(limit));
        Refuse(run, TallyText(above, "glyph", "glyphs", " above " + std::string(shown)), why,
               "left out");
    }
    if (negative.count > 0) {
        Refuse(run, TallyText(negative, "glyph", "glyphs", " of a negative x, y, width or height"),
               "monogame-extended throws on them", "left out");
    }
    if (backwards.count > 0) {
        Refuse(
            run, TallyText(backwards, "glyph", "glyphs", " of a negative xadvance"),
            Does(EnginesWhere(engines,
                              [](const LoaderNeeds& needs) { return needs.advancesNotNegative; }),
                 "takes", "take") +
                " a negative xadvance as the glyph's width",
            "written as 0");
    }
}

// The pairs of glyphs the font keeps, each once.
std::vector<KerningPair> KeptPairs(Run& run, std::vector<KerningPair> pairs,
                                   const std::vector<GlyphInfo>& glyphs) {
    // Repeats are merged before pairs without glyphs go, so the first count can include pairs that
    // the second step then leaves out.
    int64_t repeated = 0;
    ResolvePairs(pairs, repeated);
    int64_t withoutGlyph = 0;
    if (AnyNeeds(run.request.engines, &LoaderNeeds::pairsNeedGlyphs)) {
        // Flags indexed by id make each lookup a single step, however many pairs there are. The
        // range is tested first in has, because a pair may name a negative id or one above the
        // highest glyph.
        std::vector<uint8_t> held(TableSize(glyphs), 0);
        for (const GlyphInfo& glyph : glyphs) {
            held[static_cast<size_t>(glyph.id)] = 1;
        }
        const auto has = [&](int32_t id) {
            return id >= 0 && static_cast<size_t>(id) < held.size() &&
                   held[static_cast<size_t>(id)] != 0;
        };
        // The pairs that stay keep their order. The number left out is the distance from the new
        // end to the old one, so it has to be taken before the erase.
        const auto end = std::remove_if(pairs.begin(), pairs.end(), [&](const KerningPair& pair) {
            return !has(pair.first) || !has(pair.second);
        });
        withoutGlyph = pairs.end() - end;
        pairs.erase(end, pairs.end());
    }
    if (repeated > 0) {
        run.notes.push_back(
            Counted(repeated, "kerning pair was given again", "kerning pairs were given again") +
            ": the last amount of each kept, as glyphview reads them");
    }
    if (withoutGlyph > 0) {
        run.notes.push_back(Counted(withoutGlyph, "kerning pair of a glyph the font lacks",
                                    "kerning pairs of glyphs the font lacks") +
                            " left out, for " +
                            EnginesWhere(run.request.engines, [](const LoaderNeeds& needs) {
                                return needs.pairsNeedGlyphs;
                            }));
    }
    return pairs;
}
// What the whole font must be for the engines: its header, its channels, its distance field.
void CheckHeader(Run& run, BitmapFont& out, const std::vector<GlyphInfo>& glyphs,
                 bool pagesRewritten) {
    const std::vector<Engine>& engines = run.request.engines;
    // Judges the glyphs that DropUnheld has left, so a font that lost its last glyph there counts
    // as one without chars.
    if (AnyNeeds(engines, &LoaderNeeds::needsChars) && glyphs.empty()) {
        Refuse(
            run, "a font without chars",
            Does(EnginesWhere(engines, [](const LoaderNeeds& needs) { return needs.needsChars; }),
                 "refuses", "refuse") +
                " it",
            "written without");
    }
    // A glyph counts here when both sides are above 0, so a font holding nothing but a space
    // without pixels is refused. An empty list fails this test too.
    if (AnyNeeds(engines, &LoaderNeeds::needsGlyphOfPixels) &&
        std::none_of(glyphs.begin(), glyphs.end(),
                     [](const GlyphInfo& glyph) { return glyph.width > 0 && glyph.height > 0; })) {
        Refuse(run, "a font without a glyph of pixels",
               Does(EnginesWhere(engines,
                                 [](const LoaderNeeds& needs) { return needs.needsGlyphOfPixels; }),
                    "refuses", "refuse") +
                   " it",
               "written without");
    }
    if (AnyNeeds(engines, &LoaderNeeds::needsLineHeight) && out.lineHeight <= 0) {
        Refuse(run, "lineHeight=" + std::to_string(out.lineHeight),
               Does(EnginesWhere(engines,
                                 [](const LoaderNeeds& needs) { return needs.needsLineHeight; }),
                    "refuses", "refuse") +
                   " a line height of 0",
               "written as it is");
    }
    if (HasDistanceFieldLine(out)) {
        const uint8_t form = FormBit(run.request.form);
        const std::string without = EnginesWhere(engines, [&](const LoaderNeeds& needs) {
            return (needs.distanceFieldForms & form) == 0;
        });
        if (!without.empty()) {
            // Words the reason: if one of the engines draws distance fields in some form, the
            // message names the form asked for as the obstacle; otherwise it says that they draw
            // none.
            const bool elsewhere = std::any_of(engines.begin(), engines.end(), [](Engine engine) {
                return Needs(engine).distanceFieldForms != 0;
            });
            Refuse(run, "a distance field (" + ShownValue(out.fieldType) + ")",
                   Does(without, "draws", "draw") + " none" +
                       (elsewhere ? " in the " + std::string(DescriptorFormName(run.request.form)) +
                                        " form"
                                  : ""),
                   "written as a bitmap font, without it");
            // Changed under --lossy alone; in strict mode the refusal above already keeps the font
            // from being written.
            if (run.request.lossy) {
                out.fieldType.clear();
                out.distanceRange = 0;
            }
        }
    }
    if (AnyNeeds(engines, &LoaderNeeds::readsChannels) && !GodotDrawsChannels(out)) {
        const std::string who =
            EnginesWhere(engines, [](const LoaderNeeds& needs) { return needs.readsChannels; });
        // In packed pages the channel values say where the glyphs are, so resetting them would
        // change what is drawn, and the font is refused. Unpacked pages can take the setup of
        // zeros, which draws them by their own colours and alpha, so a note is enough.
        if (out.packed != 0) {
            Refuse(run, "packed=1 with alphaChnl=" + std::to_string(out.alphaChnl),
                   Does(who, "draws", "draw") +
                       " packed pages only with alphaChnl 0 (or 2 with an outline)",
                   "written as it is");
        } else {
            run.notes.push_back(
                "alphaChnl, redChnl, greenChnl and blueChnl set to 0 (the pages' colours and "
                "alpha as they are, as glyphview draws them), a setup " +
                who + " draws");
            out.alphaChnl = out.redChnl = out.greenChnl = out.blueChnl = 0;
        }
    } else if (AnyNeeds(engines, &LoaderNeeds::readsChannels) && pagesRewritten &&
               out.packed == 0) {
        // Rewritten pages are straight RGBA, so values that described the channels of the old
        // pages no longer fit them, even if the engine could have drawn that setup.
        out.alphaChnl = out.redChnl = out.greenChnl = out.blueChnl = 0;
    }
    // Looks at out.kernings, which must hold the final pairs before CheckHeader is called.
    if (AnyNeeds(engines, &LoaderNeeds::binaryLosesKerning) &&
        run.request.form == DescriptorForm::kBinary && !out.kernings.empty()) {
        Refuse(run,
               Counted(static_cast<int64_t>(out.kernings.size()), "kerning pair", "kerning pairs"),
               Does(EnginesWhere(engines,
                                 [](const LoaderNeeds& needs) { return needs.binaryLosesKerning; }),
                    "reads", "read") +
                   " half of a binary font's pairs (the text form keeps them all)",
               "left out");
        if (run.request.lossy) {
            out.kernings.clear();
        }
    }
    if (AnyNeeds(engines, &LoaderNeeds::xmlSpacingNotNegative) &&
        run.request.form == DescriptorForm::kXml && out.spacing.find('-') != std::string::npos) {
        const std::string before = out.spacing;
        std::string kept;
        size_t at = 0;
        // The loop still runs when at equals the size, so that an empty last item is read too. For
        // "-1,2": at 0 reads -1 and writes 0, at 3 reads 2, and at 5 the loop ends with "0,2".
        while (at <= out.spacing.size()) {
            const size_t comma = std::min(out.spacing.find(',', at), out.spacing.size());
            const int32_t value =
                ParseInteger(std::string_view(out.spacing).substr(at, comma - at));
            kept += (kept.empty() ? "" : ",") + std::to_string(std::max(value, 0));
            at = comma + 1;
        }
        out.spacing = kept;
        run.notes.push_back(
            "spacing " + before + " written as " + kept + " (it is not drawn): " +
            Does(EnginesWhere(engines,
                              [](const LoaderNeeds& needs) { return needs.xmlSpacingNotNegative; }),
                 "stops", "stop") +
            " at XML of a negative spacing");
    }
    // 0 means no line limit and has to be tested first, or the face would be cut to nothing. A
    // quarter of the line leaves the rest to the other fields of the info line: a limit of 400
    // bytes cuts the face to 100.
    if (run.joint.longestLine != 0 && CutFace(out.face, run.joint.longestLine / 4)) {
        run.notes.push_back("the face cut to " + std::to_string(run.joint.longestLine / 4) +
                            " bytes, so that the info line stays within the " +
                            std::to_string(run.joint.longestLine) + " bytes a line may have");
    }
}

// Writes the converted record as a reader leaves one: glyphs at their ids, pages by index,
// counts of records.
DescriptorWriting WriteTarget(const Run& run, BitmapFont& out, const std::vector<GlyphInfo>& glyphs,
                              const PagePlan& plan) {
    // The record as a reader leaves it: glyphs at their ids, pages by index, counts of records.
    if (!glyphs.empty()) {
        // Ids 65 and 66 give 67 entries, of which 0 to 64 stay zero as gaps. The counts set below
        // come from the list, not the table, so gaps are not counted while a glyph of zeros at id
        // 0 is.
        out.glyphs.assign(TableSize(glyphs), GlyphInfo{});
        for (const GlyphInfo& glyph : glyphs) {
            out.glyphs[static_cast<size_t>(glyph.id)] = glyph;
        }
    }
    out.charsCount = out.charsCountReal = static_cast<int32_t>(glyphs.size());
    out.kerningsCount = out.kerningsCountReal = static_cast<int32_t>(out.kernings.size());
    out.pageFiles.clear();
    for (const std::string& file : plan.files) {
        out.pageFiles.push_back(PageFile{true, file});
    }
    out.pagesCountReal = static_cast<int32_t>(plan.files.size());
    out.pages = out.pagesCountReal;
    // The single page fields hold the last page: two files give pages 2, pageId 1 and the second
    // file's name.
    out.pageId = plan.files.empty() ? 0 : out.pagesCountReal - 1;
    out.pageFile = plan.files.empty() ? std::string() : plan.files.back();

    return WriteDescriptor(out, run.request.form,
                           run.request.lossy ? WriteMode::kLossy : WriteMode::kStrict);
}
}  // namespace

// Starts from every form and takes away what an engine does not read, so 0 means that they share
// none. An empty list of engines keeps every form.
uint8_t SharedForms(const std::vector<Engine>& engines) {
    uint8_t forms = kEveryForm;
    for (const Engine engine : engines) {
        forms &= Needs(engine).forms;
    }
    return forms;
}

std::string FormsText(uint8_t forms) {
    std::vector<std::string_view> names;
    for (const DescriptorForm form : {DescriptorForm::kText, DescriptorForm::kXml,
                                      DescriptorForm::kBinary, DescriptorForm::kJson}) {
        if ((forms & FormBit(form)) != 0) {
            names.push_back(DescriptorFormName(form));
        }
    }
    std::string text;
    // Joins the names as a sentence does: two become "a and b", three "a, b and c". The first
    // index is tested before the last, so a single name gets nothing in front of it, and no names
    // give an empty text.
    for (size_t index = 0; index < names.size(); ++index) {
        text += index == 0 ? "" : index + 1 == names.size() ? " and " : ", ";
        text += names[index];
    }
    return text;
}

// Returns at the first fault, so error holds one message. ConvertForTargets does not repeat these
// tests.
bool CheckTargetForm(const TargetRequest& request, std::string& error) {
    // Comes first because Needs hides an engine without an entry behind default values, which the
    // tests below would take for real ones.
    for (const Engine engine : request.engines) {
        if (NeedsOf(engine) == nullptr) {
            error = "--target " + std::string(EngineName(engine)) +
                    ": glyphview cannot yet convert for it";
            return false;
        }
    }
    const uint8_t shared = SharedForms(request.engines);
    const std::string names =
        EnginesWhere(request.engines, [](const LoaderNeeds&) { return true; });
    // Lists what each engine reads, so that the user can see which targets have to be converted
    // for separately.
    if (shared == 0) {
        std::string each;
        for (const Engine engine : request.engines) {
            each += (each.empty() ? "" : ", ") + std::string(EngineName(engine)) + " reads " +
                    FormsText(Needs(engine).forms);
        }
        error = "no form is read by every target (" + each + ")";
        return false;
    }
    if ((shared & FormBit(request.form)) == 0) {
        error = std::string("the ") + DescriptorFormName(request.form) + " form is not read by " +
                EnginesWhere(request.engines,
                             [&](const LoaderNeeds& needs) {
                                 return (needs.forms & FormBit(request.form)) == 0;
                             }) +
                ": " + names + " read " + FormsText(shared) +
                " (chosen by OUTPUT's extension .fnt, .xml, .bin, .json or by --to)";
        return false;
    }
    // Standard output has no file name whose ending could be wrong.
    if (request.output == "-") {
        return true;
    }
    // The comparison minds case, so "font.FNT" does not count as ending in ".fnt". An ending of
    // ".xml" is accepted just for an engine that also loads by that name.
    const auto endsWith = [&](std::string_view ending) { return request.output.ends_with(ending); };
    for (const Engine engine : request.engines) {
        const LoaderNeeds& needs = Needs(engine);
        if (needs.fntExtension && !endsWith(".fnt") && !(needs.xmlExtension && endsWith(".xml"))) {
            error =
                std::string(EngineName(engine)) + " loads a BMFont only from a file named *.fnt" +
                (needs.xmlExtension ? " or *.xml" : "") + ", not " + QuotedValue(request.output);
            return false;
        }
    }
    return true;
}

// Takes off the last extension and no more: "out/font.fnt" with index 0 gives "out/font_0.png",
// and "font.v2.fnt" with index 1 gives "font.v2_1.png".
std::string PageFileBeside(std::string_view output, size_t index) {
    fs::path path{std::string(output)};
    path.replace_extension();
    return path.string() + "_" + std::to_string(index) + ".png";
}

// Hands back files, messages and exit status in memory and writes no file itself. Files are added
// at the very end, so each early return leaves the list empty and carries messages alone.
TargetConversion ConvertForTargets(const BitmapFont& font, const DescriptorFault& fault,
                                   const TargetRequest& request) {
    TargetConversion conversion;
    const std::string& outputName = request.output;
    // A broken font still holds the records read before the fault. They are converted under
    // --lossy alone, and the fault is reported either way.
    if (fault.broken()) {
        conversion.exitStatus = 1;
        conversion.messages.push_back(DescribeDescriptorFault(request.input, fault));
        if (!request.lossy) {
            conversion.messages.push_back(MessageText(
                {outputName}, "nothing written: " + request.input +
                                  " has a fault; --lossy converts what was read before it"));
            return conversion;
        }
        conversion.messages.push_back(MessageText(
            {outputName},
            "warning: holds only what was read of " + request.input + " before its fault"));
    }
    Run run{request, JoinNeeds(request), {}, {}, {}};
    // Filled field by field. Glyphs, kerning pairs and record counts are not copied, since later
    // steps change them and WriteTarget sets the counts from what is left.
    BitmapFont out;
    // Face and charset in double quotes, as BMFont writes them and every loader reads them.
    out.face = QuotedWhole(font.face);
    out.size = font.size;
    out.bold = font.bold;
    out.italic = font.italic;
    out.charset = QuotedWhole(font.charset);
    out.unicode = font.unicode;
    out.stretchH = font.stretchH;
    out.smooth = font.smooth;
    out.aa = font.aa;
    // Padding comes out as four numbers and spacing as two, however many the font gave.
    out.padding = NumberListText(font.padding, 4);
    out.spacing = NumberListText(font.spacing, 2);
    out.outline = font.outline;
    out.lineHeight = font.lineHeight;
    out.base = font.base;
    out.scaleW = font.scaleW;
    out.scaleH = font.scaleH;
    out.packed = font.packed;
    out.alphaChnl = font.alphaChnl;
    out.redChnl = font.redChnl;
    out.greenChnl = font.greenChnl;
    out.blueChnl = font.blueChnl;
    out.fieldType = font.fieldType;
    out.distanceRange = font.distanceRange;
    out.pageFiles = font.pageFiles;

    // The order of these steps matters. Ids are translated first, because the limits in DropUnheld
    // apply to the ids that will be written. PlanPages then works with the glyphs that stay, and
    // KeptPairs below tests the pairs against the same list.
    std::vector<GlyphInfo> glyphs = GlyphRecords(font, run.request.input);
    std::vector<KerningPair> pairs = font.kernings;
    RemapToUnicode(run, out, glyphs, pairs);
    DropUnheld(run, glyphs);
    PagePlan plan;
    PlanPages(run, out, glyphs, plan);
    // The pages kept as they are are decoded beside the rest of the work and the writing of the
    // descriptor, which read nothing of them.
    std::vector<std::pair<size_t, std::string>> unloaded;
    // The thread works through references to plan and unloaded, which are declared before it and
    // so outlive it. Its result in unloaded must not be read until the join below.
    std::thread verifying;
    if (!plan.toVerify.empty()) {
        try {
            verifying = std::thread([&plan, &unloaded] { unloaded = VerifyKeptPages(plan); });
        } catch (const std::system_error&) {
            // When the system gives no thread, the same check runs here. The thread object then
            // stays not joinable, which is why joinable is tested before the join.
            unloaded = VerifyKeptPages(plan);
        }
    }
    out.kernings = KeptPairs(run, std::move(pairs), glyphs);
    // Comes after KeptPairs because it looks at out.kernings, and before plan.written can be
    // cleared because it asks whether pages were rewritten.
    CheckHeader(run, out, glyphs, !plan.written.empty());
    if (request.output == "-" && !plan.written.empty()) {
        Refuse(run, "pages to write beside OUTPUT",
               "standard output has no folder to write them in",
               "the descriptor written without them");
        plan.written.clear();
    }
    // Builds the descriptor's bytes while the page check may still be running. If the font is
    // refused below, these bytes are simply dropped.
    DescriptorWriting writing = WriteTarget(run, out, glyphs, plan);
    if (verifying.joinable()) {
        verifying.join();
    }
    // Failed pages are refused here, after the join, so the thread has no need to touch run. The
    // index is a place in plan.pages, while the message shows the page's own id.
    for (const auto& [index, reason] : unloaded) {
        const InputPage& page = plan.pages[index];
        Refuse(run,
               "page " + std::to_string(page.id) + " (" + ShownValue(page.file) +
                   ") does not load (" + reason + ")",
               Does(EnginesWhere(request.engines,
                                 [](const LoaderNeeds& needs) { return needs.pagesMustLoad; }),
                    "refuses", "refuse") +
                   " a font whose page does not load",
               "its page line kept as it is");
    }

    // By now every step has added its refusals, so the user sees them all in one go and not one
    // for each attempt.
    if (!run.unfixable.empty() && !request.lossy) {
        conversion.exitStatus = 1;
        for (const Unfixable& item : run.unfixable) {
            conversion.messages.push_back(MessageText(
                {outputName}, "cannot be made to load: " + item.what + ": " + item.why));
        }
        conversion.messages.push_back(MessageText(
            {outputName}, "nothing written; --lossy writes what can be written instead"));
        return conversion;
    }
    // Reached with refusals under --lossy alone; each warning also says what was written instead.
    for (const Unfixable& item : run.unfixable) {
        conversion.messages.push_back(MessageText(
            {outputName}, "warning: " + item.what + ": " + item.why + "; " + item.lossy));
    }
    for (const std::string& warning : run.warnings) {
        conversion.messages.push_back(MessageText({outputName}, "warning: " + warning));
    }
    for (const std::string& note : run.notes) {
        conversion.messages.push_back(MessageText({outputName}, "note: " + note));
    }

    const WriteMode mode = request.lossy ? WriteMode::kLossy : WriteMode::kStrict;
    // Apart from the engines' needs, the form itself may be unable to hold a value. At most 10
    // such values are listed, and the closing message gives the full count.
    if (!writing.written) {
        conversion.exitStatus = 1;
        const size_t listed = std::min<size_t>(writing.problems.size(), 10);
        for (size_t index = 0; index < listed; ++index) {
            conversion.messages.push_back(MessageText(
                {outputName},
                DescribeDescriptorProblem(writing.problems[index], WriteMode::kStrict)));
        }
        conversion.messages.push_back(MessageText(
            {outputName}, "nothing written: " + Counted(writing.problemCount, "value", "values") +
                              " that the form cannot hold; --lossy writes what it holds instead"));
        return conversion;
    }
    // A descriptor that was written can still have problems to report; these are warnings and do
    // not hold the files back.
    for (const DescriptorProblem& problem : writing.problems) {
        conversion.messages.push_back(
            MessageText({outputName}, "warning: " + DescribeDescriptorProblem(problem, mode)));
    }
    conversion.written = true;
    // The descriptor goes first and the pages written for it follow. Their bytes are moved, not
    // copied, so writing and plan.written are spent after this.
    conversion.files.push_back(ConvertedFile{request.output, std::move(writing.bytes)});
    for (ConvertedFile& file : plan.written) {
        conversion.files.push_back(std::move(file));
    }
    conversion.pagesRead = std::move(plan.read);
    if (!run.unfixable.empty()) {
        conversion.exitStatus = 0;
    }
    return conversion;
}
