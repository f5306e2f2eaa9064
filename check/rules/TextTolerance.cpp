/*
 * Turns what the descriptor readers forgave, or stopped at, into diagnostics. CheckTextForm sends
 * the lines of a text descriptor through CheckToleratedLine, which hands a line on to CheckFields
 * only when its split and its keyword can be relied on. CheckFault reports the fault that ended
 * the reading, and CheckLenientNumbers the numbers noted in the record places, worded by the same
 * NumberReadingText that CheckFields uses. CheckTextForm also leaves the kerning lines whose
 * amount a fraction turned into 0 in the source, so it has to run before CheckZeroKerning reads
 * them.
 */
#include "check/rules/TextTolerance.h"

#include <string>
#include <vector>

#include "check/CheckOutput.h"
#include "font/ReadingFaults.h"
#include "font/RecordStore.h"

namespace {

using Keyword = TextKeyword;

// The keys a line of the keyword reads, as the readers store them.
std::span<const TextKey> KeysOf(Keyword keyword) {
    return TextKeysOf(keyword);
}

// The index of the key among the keyword's keys, or -1; the key at hint first, as fields
// nearly always come in the order of the table, which is BMFont's.
int IndexOfKey(std::span<const TextKey> keys, std::string_view name, size_t hint) {
    // The hint is a field's position, which passes the end of the table on a line with more fields
    // than keys.
    if (hint < keys.size() && keys[hint].name == name) {
        return static_cast<int>(hint);
    }
    for (size_t index = 0; index < keys.size(); ++index) {
        if (keys[index].name == name) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// The longest of the keys that the value ends with and is longer than: the key of a field that
// a missing space joined to this one ("128512x" of id=128512x=704).
std::string_view JoinedKey(std::span<const TextKey> keys, std::string_view value) {
    std::string_view joined;
    for (const TextKey& key : keys) {
        // A value that is nothing but a key has no value of its own in front, so it does not
        // count. Where one key is the end of another, the longer one wins.
        if (value.size() > key.name.size() && value.ends_with(key.name) &&
            key.name.size() > joined.size()) {
            joined = key.name;
        }
    }
    return joined;
}

std::string_view KeywordName(Keyword keyword) {
    switch (keyword) {
        case Keyword::kInfo:
            return "info";
        case Keyword::kCommon:
            return "common";
        case Keyword::kPage:
            return "page";
        case Keyword::kChars:
            return "chars";
        case Keyword::kChar:
            return "char";
        case Keyword::kKernings:
            return "kernings";
        case Keyword::kKerning:
            return "kerning";
        case Keyword::kDistanceField:
            return "distanceField";
        case Keyword::kNone:
            break;
    }
    return "";
}

// One record of the kind, for the numbers of the XML and JSON forms.
std::string_view RecordNoun(RecordKind kind) {
    switch (kind) {
        case RecordKind::kInfo:
            return "info record";
        case RecordKind::kCommon:
            return "common record";
        case RecordKind::kPage:
            return "page record";
        case RecordKind::kChars:
            return "chars record";
        case RecordKind::kChar:
            return "char record";
        case RecordKind::kKernings:
            return "kernings record";
        case RecordKind::kKerning:
            return "kerning record";
        case RecordKind::kDistanceField:
            return "distanceField record";
    }
    return "record";
}

// Whether the value's first byte after blanks and a sign is a digit.
bool StartsWithDigit(std::string_view value) {
    // A blank or empty value gives npos, which must not be used as an index and fails the last
    // test. " -7a" steps from the sign at 1 to the 7 at 2 and is true; a lone "-" ends there and
    // is false.
    size_t index = value.find_first_not_of(" \t\n\v\f\r");
    if (index != std::string_view::npos && (value[index] == '+' || value[index] == '-')) {
        ++index;
    }
    return index < value.size() && value[index] >= '0' && value[index] <= '9';
}

// The separator is "=" for a field of a text line and a blank for a number of the XML and JSON
// forms.
std::string NumberReadingText(std::string_view key, std::string_view value, NumberReading reading,
                              std::string_view separator) {
    const std::string written = Joined({ShownValue(key), separator, ShownValue(value)});
    const std::string reads = std::to_string(ParseInteger(value));
    if (reading == NumberReading::kFraction) {
        // A kerning amount under 1 is no kerning at all once its fraction goes.
        const bool noKerning = (key == "amount") && reads == "0";
        return Joined({written, " has a fraction, which is dropped: it reads ", reads,
                       noKerning ? ", so the pair changes nothing" : ""});
    }
    // A reading of 0 does not tell a number from none, so the digit test settles it: "12px" reads
    // 12 and "0px" reads 0, both with a dropped rest, while "px" has no number to start with.
    if (reads != "0" || StartsWithDigit(value)) {
        return Joined({written, " reads ", reads, ": what follows the number is dropped"});
    }
    return Joined({written, " does not start with a number: it reads 0"});
}

// The fields of a line of a known keyword.
void CheckFields(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    std::span<const TextKey> keys = KeysOf(line.keyword);
    const DiagnosticPlace place{line.number, -1};
    const std::string_view keyword = KeywordName(line.keyword);
    const std::string_view noun = LineNoun(line.keyword);
    uint32_t seen = 0;  // The keys given so far, by their index.
    for (size_t position = 0; position < line.fields.size(); ++position) {
        const TextField& field = line.fields[position];
        if (field.pieces == 0) {
            continue;  // A field of "=" alone names nothing.
        }
        const int index = IndexOfKey(keys, field.key, position);
        if (index < 0) {
            ReportRepeating(diagnostics, Finding::kTextUnknownKey,
                            Joined({keyword, " ", field.key}), noun, place, [&] {
                                return Joined({ShownValue(field.key), " is no key of a ",
                                               KeywordName(line.keyword), " line; it is skipped"});
                            });
            continue;
        }
        // One bit for each index, so a keyword can have at most 32 keys: a shift by 32 or more is
        // undefined.
        const uint32_t bit = uint32_t{1} << index;
        // Tested before the bit is set, so the first field of a key is silent and each later one
        // is reported. A repeated field still goes through the checks below, as its value is the
        // one kept.
        if ((seen & bit) != 0) {
            ReportRepeating(
                diagnostics, Finding::kTextRepeatedKey, Joined({keyword, " ", field.key}), noun,
                place, [&] {
                    return Joined({ShownValue(field.key), " is given twice; the later value ",
                                   ShownValue(field.value), " is kept"});
                });
        }
        seen |= bit;
        const TextKey& key = keys[static_cast<size_t>(index)];
        // Comes after the test for repeats, so a second file is still reported, while an "=" in a
        // file name is not taken for a missing space.
        if (key.name == "file" && line.keyword == Keyword::kPage) {
            continue;  // The page file is the whole field after "file=", "=" and all.
        }
        // More than two pieces means a second "=" in the field. In "id=128512x=704" the value is
        // "128512x", which ends with the key x: the message says that id becomes 128512 and x
        // stays unset.
        if (field.pieces > 2) {
            const std::string_view joined = JoinedKey(keys, field.value);
            if (!joined.empty()) {
                ReportRepeating(
                    diagnostics, Finding::kTextMissingSpace,
                    Joined({keyword, " ", field.key, " ", joined}), noun, place, [&] {
                        return Joined({"no space before \"", joined, "=\": \"",
                                       ShownValue(field.piece), "\" sets ", ShownValue(field.key),
                                       " to ", std::to_string(ParseInteger(field.value)),
                                       " and leaves ", joined, " unset"});
                    });
                // One cause gives one finding: the value is not reported for its suffix as well.
                continue;
            }
            // The " =" that ends the fold key keeps these apart from suffixes of the same key
            // without a second "=", whose message differs.
            if (key.number) {
                ReportRepeating(diagnostics, Finding::kNumberSuffix,
                                Joined({keyword, " ", field.key, " ="}), noun, place, [&] {
                                    return Joined({ShownValue(field.piece), " reads ",
                                                   std::to_string(ParseInteger(field.value)),
                                                   ": what follows its second \"=\" is dropped"});
                                });
            }
            continue;
        }
        if (!key.number) {
            continue;
        }
        const NumberReading reading = ReadingOfNumber(field.value);
        if (reading != NumberReading::kWhole) {
            const Finding finding = reading == NumberReading::kFraction ? Finding::kNumberFraction
                                                                        : Finding::kNumberSuffix;
            // Amounts that a fraction leaves 0 say so: they fold apart from the others.
            const bool noKerning = reading == NumberReading::kFraction && (field.key == "amount") &&
                                   ParseInteger(field.value) == 0;
            // An amount of 0.5 reads 0 and has its line noted; 1.5 reads 1 and is only reported.
            if (noKerning && line.keyword == Keyword::kKerning) {
                NoteFractionZeroAmount(findings.tally, line.number);
            }
            ReportRepeating(
                diagnostics, finding, Joined({keyword, " ", field.key, noKerning ? " 0" : ""}),
                noun, place,
                [&] { return NumberReadingText(field.key, field.value, reading, "="); });
        }
    }
}

constexpr TextLineCheck kTextLineChecks[] = {CheckToleratedLine};

}  // namespace

// Looks for causes from the widest down: a tab, an open quote, an unknown keyword, then the fields
// one by one. Each of the first three ends the check of the line, so one slip does not bring a row
// of findings that only follow from it.
void CheckToleratedLine(const TextLine& line, LineFindings& findings) {
    Diagnostics& diagnostics = findings.diagnostics;
    const DiagnosticPlace place{line.number, -1};
    // Stands before the early return, so the mark is reported even when the line that carries it
    // is blank or plain.
    if (line.byteOrderMark) {
        Report(diagnostics, Finding::kTextByteOrderMark, place, [] {
            return std::string(
                "the file starts with a UTF-8 byte-order mark, which glyphview skips and other "
                "readers take for a part of the first keyword");
        });
    }
    if (line.keywordPiece.empty() || line.plain) {
        return;  // A blank line, or one with nothing to tolerate.
    }
    // A tab or an unclosed quote changes how the whole line splits: what else looks wrong in
    // it follows from them.
    if (const size_t tab = line.tab; tab != std::string_view::npos) {
        // The keyword piece has to be a view into the line's text: the pointer difference is where
        // it starts, the sum where it ends. For two blanks, "char", a tab and "id=5", the piece
        // starts at 2, is 9 long and ends at 11; the tab at 6 is inside it and is shown as column
        // 7.
        const bool inKeyword =
            tab < line.keywordPiece.size() +
                      static_cast<size_t>(line.keywordPiece.data() - line.text.data());
        const std::string_view keyword =
            inKeyword ? std::string_view("a keyword") : KeywordName(line.keyword);
        ReportRepeating(
            diagnostics, Finding::kTextTab, keyword, LineNoun(line.keyword), place, [&] {
                return Joined({"a tab (column ", std::to_string(tab + 1),
                               ") is no field separator: ",
                               inKeyword ? Joined({"\"", ShownValue(line.keywordPiece),
                                                   "\" is read as the line's keyword, and the line "
                                                   "is skipped"})
                                         : std::string("the fields around it are read as one")});
            });
        return;
    }
    // A quote left open by the line's last byte (Glyph Designer's letter=""" for the quote
    // glyph) takes nothing with it: the line reads as it stands.
    const size_t quote = line.unclosedQuote;
    // Blanks after the quote do not count. In info face="Arial size=32 the quote is at 10 and the
    // last byte at 23, so it is reported, as column 11; a quote that is itself the last byte is
    // let pass.
    const size_t last = line.text.find_last_not_of(' ');
    if (quote != std::string_view::npos && quote != last) {
        Report(diagnostics, Finding::kTextUnclosedQuote, place, [&] {
            return Joined({"the double quote at column ", std::to_string(quote + 1),
                           " is not closed: the rest of the line is read as one field"});
        });
        return;
    }
    // Comes after the tab test because a tab stuck to the keyword makes it unknown too, and the
    // tab explains more.
    if (line.keyword == Keyword::kNone) {
        ReportRepeating(diagnostics, Finding::kTextUnknownLine, line.keywordPiece, "such line",
                        place, [&] {
                            return Joined({"a line of the unknown keyword \"",
                                           ShownValue(line.keywordPiece), "\" is skipped"});
                        });
        return;
    }
    CheckFields(line, findings);
}

void CheckFault(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const DescriptorFault& fault = source.fault;
    if (!fault.broken()) {
        return;
    }
    Finding finding = Finding::kXmlFault;
    // The two reasons that do not depend on the form are tested first, or they would be reported
    // as a fault of its syntax. kXmlFault is left for a form that is none of the three below.
    if (fault.reason == font_internal::kOutOfMemory) {
        finding = Finding::kOutOfMemory;
    } else if (fault.reason == font_internal::kChangedWhileRead) {
        finding = Finding::kFileChanged;
    } else if (fault.form == DescriptorForm::kBinary) {
        finding = Finding::kBinaryFault;
    } else if (fault.form == DescriptorForm::kJson) {
        finding = Finding::kJsonFault;
    } else if (fault.form == DescriptorForm::kText) {
        finding = Finding::kLineTooLong;
    }
    const bool bytes = fault.form == DescriptorForm::kBinary;
    DiagnosticPlace place = PlaceAt(fault.position, bytes);
    // A column says something only beside a line; a place without a line is left as PlaceAt made
    // it.
    if (place.line > 0) {
        place.column = fault.column;  // The XML and JSON readers know it.
    }
    Report(diagnostics, finding, place, [&] {
        return Joined({ShownValue(fault.reason, 200), "; the checks see what was read before it"});
    });
}

void CheckTextForm(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    if (source.form != DescriptorForm::kText) {
        return;
    }
    TextLineTally tally;
    CheckTextLines(source, kTextLineChecks, diagnostics, tally);
    // Read by CheckZeroKerning once this group has run: no group beside it looks at them.
    source.fractionZeroLines = std::move(tally.fractionZeroAmounts);
    source.fractionZeroCount = tally.fractionZeroCount;
    // Told once for the file, at the first such line, with the counts, as in "3 of 120 lines".
    if (tally.crlfLines > 0) {
        Report(diagnostics, Finding::kTextCrLf, DiagnosticPlace{tally.firstCrlfLine, -1}, [&] {
            return Joined({std::to_string(tally.crlfLines), " of ", std::to_string(tally.lines),
                           " lines end in CR LF, which glyphview reads as LF"});
        });
    }
    const RecordPlaces& places = source.places;
    // The char and kerning lines counted in this walk have to match the records stored earlier: 96
    // char lines against 95 stored chars mean that the file changed in between. After a fault the
    // reader has stopped early and the counts can differ without any change, so they are not
    // compared.
    if (!source.fault.broken() && (tally.changed || tally.charLines != places.chars.count ||
                                   tally.kerningLines != places.kernings.count)) {
        Report(diagnostics, Finding::kFileChanged, DiagnosticPlace{},
               [] { return std::string("changed while it was checked: check it again"); });
    }
}

void CheckLenientNumbers(FontSource& source, const CheckSettings&, Diagnostics& diagnostics) {
    const RecordPlaces& places = source.places;
    for (const LenientNumber& number : places.lenientNumbers) {
        const Finding finding = number.reading == NumberReading::kFraction
                                    ? Finding::kNumberFraction
                                    : Finding::kNumberSuffix;
        const bool noKerning = number.reading == NumberReading::kFraction &&
                               (number.key == "amount") && ParseInteger(number.value) == 0;
        // The number of the record kind keeps the same key of two kinds apart, and the " 0" sets
        // lost kernings apart as in CheckFields. AddRepeats below must be given the same text as
        // ReportRepeating.
        const std::string key = Joined({std::to_string(static_cast<int>(number.record)), " ",
                                        number.key, noKerning ? " 0" : ""});
        const std::string_view noun = RecordNoun(number.record);
        ReportRepeating(
            diagnostics, finding, key, noun, PlaceAt(number.place, places.bytes, places.columns),
            [&] { return NumberReadingText(number.key, number.value, number.reading, " "); });
        // The later records that gave the same key a number of the same reading.
        if (number.repeats > 0 && !AddRepeats(diagnostics, finding, key, number.repeats)) {
            // Repeats that AddRepeats does not take are still counted, so the total stays whole.
            CountUnshown(diagnostics, finding, number.repeats);
        }
    }
    // The numbers neither kept nor counted as repeats of a kept one.
    int64_t listed[2] = {0, 0};
    for (const LenientNumber& number : places.lenientNumbers) {
        // Slot 0 is for fractions and slot 1 for the rest, split as the findings above. Two kept
        // fractions with 3 and 0 repeats make 4 + 1 = 5; with a fractionCount of 12, 7 are left to
        // count as unshown.
        listed[number.reading == NumberReading::kFraction ? 0 : 1] += 1 + number.repeats;
    }
    CountUnshown(diagnostics, Finding::kNumberFraction,
                 std::max<int64_t>(places.fractionCount - listed[0], 0));
    CountUnshown(diagnostics, Finding::kNumberSuffix,
                 std::max<int64_t>(places.suffixCount - listed[1], 0));
}
