/*
 * Packs the places of a descriptor's records into evenly stepping runs, finds a place again by
 * record number, and notes numbers that do not read wholly. The reader sets places.current before
 * it stores a record. The Note functions then file that place under the record's kind, through
 * AddPlace for chars, pages and kernings. AppendPlaces joins two lists built apart, and PlaceOf
 * searches the finished runs. That search needs firstRecord to rise from 0 without gaps, which
 * holds because a new run starts at list.count and the count grows with each record added.
 */
#include "RecordPlaces.h"

#include <algorithm>

#include "RecordStore.h"
#include "TextFields.h"

// Places 5, 6, 7, 20, 21 become two runs: records 0 to 2 from place 5 and records 3 and 4 from
// place 20, both with step 1. A step may also be zero or negative.
void AddPlace(PlaceList& list, int64_t place) {
    if (!list.runs.empty()) {
        PlaceRun& last = list.runs.back();
        const int64_t next = last.firstPlace + last.step * last.count;
        // A run of one record takes any step; a longer one only its own.
        if (last.count == 1) {
            last.step = place - last.firstPlace;
            ++last.count;
            ++list.count;
            return;
        }
        if (place == next) {
            ++last.count;
            ++list.count;
            return;
        }
    }
    list.runs.push_back(PlaceRun{list.count, place, 0, 1});
    ++list.count;
}

// Costs time by the runs of other, not by its records. The two must be different lists, as runs
// are pushed onto list while those of other are walked.
void AppendPlaces(PlaceList& list, const PlaceList& other, int64_t shift) {
    for (const PlaceRun& run : other.runs) {
        // The first two records of a run may join the run before, as they would one by one;
        // the rest follow as a run of their own or with them.
        int64_t done = 0;
        while (done < run.count && done < 2) {
            AddPlace(list, run.firstPlace + shift + run.step * done);
            ++done;
        }
        if (done == run.count) {
            continue;
        }
        PlaceRun& last = list.runs.back();
        const int64_t next = run.firstPlace + shift + run.step * done;
        // The run before may hold a single record here. Appending 3, 5, 7, 9 to 1, 2 lets 3 join
        // the old run and 5 open a new one, so 7 and 9 become a third run with step 2.
        if (last.count >= 2 && last.step == run.step &&
            last.firstPlace + last.step * last.count == next) {
            last.count += run.count - done;
        } else {
            // list.count is still the number of the first record left over, so it must be raised
            // after this push.
            list.runs.push_back(PlaceRun{list.count, next, run.step, run.count - done});
        }
        list.count += run.count - done;
    }
}

int64_t PlaceOf(const PlaceList& list, int64_t record) {
    if (record < 0 || record >= list.count) {
        return -1;
    }
    const auto after = std::upper_bound(
        list.runs.begin(), list.runs.end(), record,
        [](int64_t wanted, const PlaceRun& run) { return wanted < run.firstRecord; });
    // The first run starts at record 0 and record is not negative, so there is a run before after.
    // With runs from records 0 and 3, record 4 lands in the second, one step past its first place.
    const PlaceRun& run = *(after - 1);
    return run.firstPlace + run.step * (record - run.firstRecord);
}

// Only classifies the text; the value itself comes from ReadInteger. The order of the tests
// matters: plain digits, blank text, a base prefix, then a signed decimal with what follows it.
NumberReading ReadingOfNumber(std::string_view text) {
    // Nearly every number is plain digits, with a minus sign at most.
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    size_t end = sign;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    if (end == text.size() && end > sign) {
        return NumberReading::kWhole;
    }
    size_t index = 0;
    while (index < text.size() && text[index] == ' ') {
        ++index;
    }
    const auto isDigit = [](char byte) { return byte >= '0' && byte <= '9'; };
    // Blanks after the number are dropped as harmlessly as those before it.
    const auto restIsBlank = [&](size_t from) {
        for (; from < text.size(); ++from) {
            if (text[from] != ' ' && (text[from] < '\t' || text[from] > '\r')) {
                return false;
            }
        }
        return true;
    };
    if (index == text.size()) {
        return NumberReading::kWhole;
    }
    if (text.size() - index >= 2 && text[index] == '&') {
        // "&H1F", "&O17", "&B101" and "&17": the digits of the base, as ParseInteger reads them.
        unsigned radix = 8;
        const char selector = text[index + 1];
        if (selector == 'H' || selector == 'h') {
            radix = 16;
            index += 2;
        } else if (selector == 'O' || selector == 'o') {
            index += 2;
        } else if (selector == 'B' || selector == 'b') {
            radix = 2;
            index += 2;
        } else {
            index += 1;
        }
        const size_t digitsStart = index;
        for (; index < text.size(); ++index) {
            const char byte = text[index];
            // Above any radix, so a byte that is no digit ends the number just as an 8 does in
            // "&O18", which then counts as a suffix.
            unsigned digit = 99;
            if (isDigit(byte)) {
                digit = static_cast<unsigned>(byte - '0');
            } else if (byte >= 'a' && byte <= 'f') {
                digit = static_cast<unsigned>(byte - 'a' + 10);
            } else if (byte >= 'A' && byte <= 'F') {
                digit = static_cast<unsigned>(byte - 'A' + 10);
            }
            if (digit >= radix) {
                break;
            }
        }
        return index > digitsStart && restIsBlank(index) ? NumberReading::kWhole
                                                         : NumberReading::kSuffix;
    }
    while (index < text.size() &&
           (text[index] == ' ' || (text[index] >= '\t' && text[index] <= '\r'))) {
        ++index;
    }
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        ++index;
    }
    const size_t digitsStart = index;
    while (index < text.size() && isDigit(text[index])) {
        ++index;
    }
    if (index == digitsStart) {
        return NumberReading::kSuffix;  // No number at all: it reads 0.
    }
    if (restIsBlank(index)) {
        return NumberReading::kWhole;
    }
    // There is a byte to look at here, since restIsBlank is true at the end of the text. "12.7"
    // and "12." are fractions, while "12.7px" falls through to a suffix.
    if (text[index] == '.') {
        ++index;
        while (index < text.size() && isDigit(text[index])) {
            ++index;
        }
        if (restIsBlank(index)) {
            return NumberReading::kFraction;
        }
    }
    return NumberReading::kSuffix;
}

// Pushes one id for each place, so that entry k of charIds belongs to record k of chars.
void NoteGlyphRecord(RecordPlaces& places, int32_t id) {
    AddPlace(places.chars, places.current);
    places.charIds.push_back(id);
}

void NotePageRecord(RecordPlaces& places, int32_t id) {
    AddPlace(places.pages, places.current);
    places.pageIds.push_back(id);
}

void NoteKerningRecord(RecordPlaces& places) {
    AddPlace(places.kernings, places.current);
}

void NoteHeaderRecord(RecordPlaces& places, RecordKind kind) {
    places.headers.push_back(HeaderPlace{kind, places.current});
}

// The totals rise before the search for an earlier entry, so they include repeats and numbers that
// are not kept. If x is 12.7 in 100 chars, one entry is kept with 99 repeats and fractionCount is
// 100.
void NoteNumber(RecordPlaces& places, RecordKind record, std::string_view key,
                std::string_view value) {
    const NumberReading reading = ReadingOfNumber(value);
    if (reading == NumberReading::kWhole) {
        return;
    }
    int64_t& count =
        reading == NumberReading::kFraction ? places.fractionCount : places.suffixCount;
    ++count;
    if (reading == NumberReading::kFraction && record == RecordKind::kKerning &&
        font_internal::SameText(key, "amount") && font_internal::ReadInteger(value) == 0) {
        places.fractionZeroAmounts.push_back(places.current);
    }
    // The same key of the same kind of record read the same way before: one more of it. The
    // latest such number is looked at first, as records repeat their keys in one order.
    std::vector<LenientNumber>& kept = places.lenientNumbers;
    // Without a match the loop passes every kept entry, so this ends as the full number kept of
    // this reading, and fractions and suffixes each have their own limit.
    size_t ofReading = 0;
    for (size_t at = kept.size(); at-- > 0;) {
        LenientNumber& earlier = kept[at];
        if (earlier.reading != reading) {
            continue;
        }
        ++ofReading;
        if (earlier.record == record && earlier.key == key) {
            ++earlier.repeats;
            return;
        }
    }
    if (ofReading < kKeptNumbers) {
        kept.push_back(LenientNumber{places.current, record, reading, std::string(key),
                                     std::string(value.substr(0, kLongestKeptValue))});
    }
}
