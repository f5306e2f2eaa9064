#include "check/Checks.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <future>
#include <string>
#include <system_error>
#include <unordered_map>

#include "check/engines/Engines.h"
#include "check/rules/FontChecks.h"
#include "check/rules/PageChecks.h"
#include "check/rules/TextCoverage.h"
#include "check/rules/TextTolerance.h"

namespace {

// The groups of checks, in the order they run: those after the pages' group see the pages.
constexpr FontCheck kFontChecks[] = {
    CheckFault,   CheckTextForm, CheckLenientNumbers, CheckCounts,     CheckPages,    CheckGlyphs,
    CheckKerning, CheckMetrics,  CheckDistanceField,  CheckTextGlyphs, CheckCoverage, CheckEngines,
};

}  // namespace

Diagnostics CheckFontSource(FontSource& source, const CheckSettings& settings) {
    Diagnostics diagnostics = MakeDiagnostics(&settings.filter);
    source.glyphIndex = IndexGlyphs(source);
    // The text form's lines are read again from the bytes, which takes about as long as all
    // the other checks: that group runs beside the ones after it, each into diagnostics of its
    // own, put together afterwards in the order of the table. It only reads the source, which
    // the checks after it do not change for it.
    Diagnostics lines = MakeDiagnostics(&settings.filter);
    Diagnostics after = MakeDiagnostics(&settings.filter);
    std::future<void> linesChecked;
    Diagnostics* into = &diagnostics;
    for (const FontCheck check : kFontChecks) {
        if (check != CheckTextForm) {
            check(source, settings, *into);
            continue;
        }
        into = &after;
        try {
            linesChecked =
                std::async(std::launch::async, [&] { CheckTextForm(source, settings, lines); });
        } catch (const std::system_error&) {
            CheckTextForm(source, settings, lines);  // No thread to be had: here, then.
        }
    }
    if (linesChecked.valid()) {
        linesChecked.get();
    }
    MergeDiagnostics(diagnostics, lines);
    MergeDiagnostics(diagnostics, after);
    CheckZeroKerning(source, diagnostics);
    OrderByPlace(diagnostics);
    return diagnostics;
}

bool AddTextCodePoints(std::string_view text, std::vector<TextCodePoint>& codePoints,
                       int64_t& badByte) {
    std::unordered_map<int32_t, size_t> indexes;
    for (size_t index = 0; index < codePoints.size(); ++index) {
        indexes.emplace(codePoints[index].codePoint, index);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t length = static_cast<int64_t>(text.size());
    for (int64_t offset = 0; offset < length;) {
        // U8_NEXT takes an int32_t length: a long text is decoded a window at a time, each
        // starting where a code point does.
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - offset, 1 << 30));
        int32_t index = 0;
        while (index < window) {
            const int32_t start = index;
            UChar32 codePoint = 0;
            U8_NEXT(bytes + offset, index, window, codePoint);
            if (codePoint < 0) {
                if (index == window && offset + window < length) {
                    index = start;  // Cut by the window: decoded again in the next one.
                    break;
                }
                badByte = offset + start;
                return false;
            }
            const auto [found, added] = indexes.emplace(codePoint, codePoints.size());
            if (added) {
                codePoints.push_back(TextCodePoint{codePoint, 0});
            }
            ++codePoints[found->second].uses;
        }
        offset += index;
    }
    return true;
}
