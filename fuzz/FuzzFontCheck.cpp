// The check of glyphview --check on any bytes: the diagnostics are sound (places within the
// input, one line of UTF-8 each, counts that add up, at most kShownPerId of an id), the lines
// and the JSON document say the same, and the text form's lines checked in slices on threads
// give what one reading gives.

#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "check/Checks.h"
#include "check/CheckOutput.h"
#include "FuzzChecks.h"
#include "font/RecordPlaces.h"

namespace {

// A folder no page is found in: the pages the input names are looked for there, so that only
// absolute names reach a file at all.
constexpr const char* kNoFolder = "/nonexistent-glyphview-fuzz/";

// The input as CheckFontSource sees a descriptor held in memory, read with the plan.
void HoldInput(std::string_view input, const TextReadPlan& plan, FontSource& source) {
    source.plan = plan;
    source.path = "fuzz.fnt";
    source.folder = kNoFolder;
    source.memory.assign(input);
    source.fault = ReadDescriptorBytesWithPlaces(source.font, source.memory, &source.places);
    source.form = source.fault.form;
    source.bytes = font_internal::PositionalInput{source.memory, -1};
    source.size = static_cast<int64_t>(source.memory.size());
}

bool IsOneLineOfUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length;) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0 || codePoint == '\n' || codePoint == '\r') {
            return false;
        }
    }
    return true;
}

std::string CheckDiagnostics(const Diagnostics& diagnostics, std::string_view input) {
    const int64_t lines = 1 + std::count(input.begin(), input.end(), '\n') +
                          std::count(input.begin(), input.end(), '\r');
    std::vector<int64_t> shown(static_cast<size_t>(Finding::kCount), 0);
    for (const Diagnostic& diagnostic : diagnostics.shown) {
        const auto index = static_cast<size_t>(diagnostic.finding);
        if (index >= shown.size()) {
            return "a diagnostic of no kind";
        }
        ++shown[index];
        const DiagnosticPlace& place = diagnostic.place;
        if (place.line < 0 || place.line > lines || place.byte < -1 ||
            place.byte > static_cast<int64_t>(input.size()) ||
            (place.line > 0 && place.byte >= 0)) {
            return "diagnostic [" + std::string(KindOf(diagnostic.finding).id) + "] at line " +
                   std::to_string(place.line) + ", byte " + std::to_string(place.byte) +
                   " of an input of " + std::to_string(lines) + " lines, " +
                   std::to_string(input.size()) + " bytes";
        }
        if (diagnostic.text.empty() || !IsOneLineOfUtf8(diagnostic.text)) {
            return "the text of a diagnostic [" + std::string(KindOf(diagnostic.finding).id) +
                   "] is no line of UTF-8";
        }
    }
    for (size_t index = 0; index < shown.size(); ++index) {
        if (shown[index] != diagnostics.kept[index] || shown[index] > kShownPerId ||
            diagnostics.found[index] < diagnostics.kept[index]) {
            return "the counts of [" + std::string(FindingKinds()[index].id) + "] do not add up";
        }
    }
    return {};
}

// The lines of the text output against the JSON document: each diagnostic put back into its
// line, the unshown counts and the totals. (RapidJSON's Document, which the tests read it
// with, offsets a null pointer, which the fuzzers' sanitizer stops at.)
std::string CompareOutputs(const FontOutcome& outcome) {
    const std::string text = TextReport(outcome);
    const std::string json = JsonReport({outcome});
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return "the JSON document does not parse";
    }
    std::string rebuilt;
    const nlohmann::json& font = document["fonts"][0];
    const std::string file = font["file"].get<std::string>();
    for (const nlohmann::json& diagnostic : font["diagnostics"]) {
        rebuilt += diagnostic["file"].get<std::string>();
        if (diagnostic.contains("line")) {
            rebuilt += ":" + std::to_string(diagnostic["line"].get<int64_t>());
            if (diagnostic.contains("column")) {
                rebuilt += ":" + std::to_string(diagnostic["column"].get<int64_t>());
            }
        } else if (diagnostic.contains("byte")) {
            rebuilt += ": byte " + std::to_string(diagnostic["byte"].get<int64_t>());
        }
        rebuilt += ": " + diagnostic["level"].get<std::string>() + ": " +
                   diagnostic["text"].get<std::string>() + " [" +
                   diagnostic["id"].get<std::string>() + "]\n";
    }
    for (const nlohmann::json& unshown : font["unshown"]) {
        rebuilt += file + ": " + unshown["level"].get<std::string>() + ": " +
                   std::to_string(unshown["count"].get<int64_t>()) +
                   " more like these not shown [" + unshown["id"].get<std::string>() + "]\n";
    }
    rebuilt += file + ": " + Counted(font["errors"].get<int64_t>(), "error", "errors") + ", " +
               Counted(font["warnings"].get<int64_t>(), "warning", "warnings") + "\n";
    if (rebuilt != text) {
        return "the JSON document and the lines differ:\n" + rebuilt + "against\n" + text;
    }
    return {};
}

}  // namespace

std::string CheckFontChecks(std::string_view input) {
    CheckSettings settings;
    settings.coverage = true;
    int64_t badByte = 0;
    // The text asked for: the input's first bytes where they are UTF-8.
    AddTextCodePoints(input.substr(0, std::min<size_t>(input.size(), 16)), settings.text, badByte);
    FontSource whole;
    HoldInput(input, TextReadPlan{}, whole);
    FontOutcome outcome;
    outcome.file = "fuzz.fnt";
    outcome.form = whole.form;
    outcome.diagnostics = CheckFontSource(whole, settings);
    if (std::string failure = CheckDiagnostics(outcome.diagnostics, input); !failure.empty()) {
        return failure;
    }
    if (std::string failure = CompareOutputs(outcome); !failure.empty()) {
        return failure;
    }
    // The same in slices of a few dozen bytes on two threads: the record, which the plan does
    // not change for bytes in memory, is kept.
    TextReadPlan& sliced = whole.plan;
    sliced.wholeFileLimit = 16;
    sliced.sliceBytes = 48;
    sliced.chunkBytes = 64;
    sliced.threads = 2;
    FontOutcome slicedOutcome = outcome;
    slicedOutcome.diagnostics = CheckFontSource(whole, settings);
    if (TextReport(slicedOutcome) != TextReport(outcome)) {
        return "the lines checked in slices differ:\n" + TextReport(slicedOutcome) + "against\n" +
               TextReport(outcome);
    }
    return {};
}
