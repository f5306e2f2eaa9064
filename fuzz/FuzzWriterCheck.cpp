// The check of the descriptor writers and of --convert over them: whatever font an input gives,
// each form's writer either writes it so that its reader gives the record back (but for what the
// form fixes), or refuses it and names why; a lossy writing always reads back whole and holds
// what the form holds; and the conversion writes exactly those writings, or nothing, and says so.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "font/BitmapFont.h"
#include "app/ConvertMode.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"
#include "app/DumpReport.h"
#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "WrittenForms.h"

namespace {

bool IsReadable(DescriptorForm form) {
    for (const DescriptorForm readable : ReadableForms()) {
        if (readable == form) {
            return true;
        }
    }
    return false;
}

// Reads a writing in the form it was written in; empty when it reads whole and in that form.
std::string ReadWriting(const std::string& bytes, DescriptorForm form, BitmapFont& font) {
    const DescriptorFault fault = ReadDescriptorBytes(font, bytes);
    if (fault.form != form) {
        return "the writing does not start as its form does";
    }
    if (fault.broken()) {
        return "the writing reads with a fault at " + std::to_string(fault.position) + ": " +
               fault.reason;
    }
    return {};
}

// The strict writing against the lossy one: the same bytes where the strict one takes the font,
// and where it refuses, no bytes, problems named, and the lossy writing warning of them.
std::string CheckWritings(const DescriptorWriting& strict, const DescriptorWriting& lossy) {
    if (!lossy.written) {
        return "the lossy writing wrote nothing";
    }
    if (strict.written) {
        if (strict.problemCount != 0 || !strict.problems.empty()) {
            return "a strict writing was written with problems";
        }
        if (lossy.bytes != strict.bytes || !lossy.problems.empty()) {
            return "the lossy writing of a font the strict one takes differs from it";
        }
        return {};
    }
    if (!strict.bytes.empty() || strict.problems.empty() ||
        strict.problems.size() > kListedProblems ||
        strict.problemCount < static_cast<int64_t>(strict.problems.size())) {
        return "a refused writing holds bytes, or lists its problems wrongly";
    }
    if (lossy.problems.empty() || lossy.problemCount != strict.problemCount) {
        return "the lossy writing warns of other losses than the strict one refuses";
    }
    for (const DescriptorProblem& problem : strict.problems) {
        const std::string line = DescribeDescriptorProblem(problem, WriteMode::kStrict);
        if (problem.field.empty() || problem.reason.empty() ||
            line.find_first_of("\r\n") != std::string::npos) {
            return "a problem without a field or reason, or not on one line: " + line;
        }
    }
    return {};
}

// What a lossy writing wrote, read back, is what the form holds: written again, nothing is
// refused but binary page names of unequal length, which a lossy writing keeps as they are.
std::string CheckLossyHolds(const BitmapFont& readBack, DescriptorForm form) {
    const DescriptorWriting again = WriteDescriptor(readBack, form);
    for (const DescriptorProblem& problem : again.problems) {
        if (problem.reason.find("share one length") == std::string::npos) {
            return "what a lossy writing wrote is refused when written again: " +
                   DescribeDescriptorProblem(problem, WriteMode::kStrict);
        }
    }
    return {};
}

bool OneLineEach(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        if (message.empty() || message.find_first_of("\r\n") != std::string::npos) {
            return false;
        }
    }
    return true;
}

// What --convert makes of the font, strictly and lossily: the writers' bytes where they wrote
// them, nothing for a font with a fault unless lossy, the first ten refused values named and
// then counted, one warning for each kind of change, every message on one line.
std::string CheckConversions(const BitmapFont& font, const DescriptorFault& fault,
                             DescriptorForm form, const DescriptorWriting& strict,
                             const DescriptorWriting& lossy) {
    const Conversion refusing = ConvertFont(font, fault, "in", "out", form, false);
    const Conversion lossily = ConvertFont(font, fault, "in", "out", form, true);
    if (!OneLineEach(refusing.messages) || !OneLineEach(lossily.messages)) {
        return "a conversion's message is empty or not one line";
    }
    const int faultStatus = fault.broken() ? 1 : 0;
    const size_t faultLines = fault.broken() ? 2 : 0;
    if (!lossily.written || lossily.bytes != lossy.bytes || lossily.exitStatus != faultStatus ||
        lossily.messages.size() != lossy.problems.size() + faultLines) {
        return "the lossy conversion is not the lossy writing with a warning for each change";
    }
    if (fault.broken()) {
        if (refusing.written || refusing.exitStatus != 1 || refusing.messages.size() != 2 ||
            refusing.messages.front() != DescribeDescriptorFault("in", fault)) {
            return "a font with a fault is converted, or its refusal is told otherwise";
        }
        return {};
    }
    if (strict.written) {
        if (!refusing.written || refusing.bytes != strict.bytes || refusing.exitStatus != 0 ||
            !refusing.messages.empty()) {
            return "the conversion of a font the form holds is not the strict writing";
        }
        return {};
    }
    const size_t listed = std::min(strict.problems.size(), kListedConversionProblems);
    if (refusing.written || !refusing.bytes.empty() || refusing.exitStatus != 1 ||
        refusing.messages.size() != listed + 1 ||
        !refusing.messages.back().starts_with("out: nothing written")) {
        return "a refused conversion writes, or does not name ten values and count them";
    }
    return {};
}

std::string CheckForm(const BitmapFont& font, const DescriptorFault& fault, DescriptorForm form) {
    const DescriptorWriting strict = WriteDescriptor(font, form);
    const DescriptorWriting lossy = WriteDescriptor(font, form, WriteMode::kLossy);
    if (std::string failure = CheckWritings(strict, lossy); !failure.empty()) {
        return failure;
    }
    if (std::string failure = CheckConversions(font, fault, form, strict, lossy);
        !failure.empty()) {
        return "--convert: " + failure;
    }
    if (!IsReadable(form)) {
        return {};
    }
    BitmapFont readBack;
    if (std::string failure = ReadWriting(lossy.bytes, form, readBack); !failure.empty()) {
        return "lossy: " + failure;
    }
    if (!strict.written) {
        return CheckLossyHolds(readBack, form);
    }
    const BitmapFont expected = ReadBackOf(font, form);
    if (std::string difference = DescribeFontDifference(readBack, expected); !difference.empty()) {
        return "read back: " + difference;
    }
    std::string report;
    std::string expectedReport;
    if (CaptureStandardOutput([&] { DumpReport(readBack); }, report) &&
        CaptureStandardOutput([&] { DumpReport(expected); }, expectedReport) &&
        report != expectedReport) {
        return "the report of the writing read back differs";
    }
    return {};
}

}  // namespace

std::string CheckDescriptorWriters(std::string_view input) {
    if (DetectDescriptorForm(input) == DescriptorForm::kText &&
        LargestCharId(input) > kLargestFuzzedId) {
        return {};
    }
    BitmapFont font;
    const DescriptorFault fault = ReadDescriptorBytes(font, input);
    if (font.glyphs.size() > static_cast<size_t>(kLargestFuzzedId) + 1) {
        return {};
    }
    for (const DescriptorForm form : {DescriptorForm::kText, DescriptorForm::kXml,
                                      DescriptorForm::kBinary, DescriptorForm::kJson}) {
        if (std::string failure = CheckForm(font, fault, form); !failure.empty()) {
            return std::string(DescriptorFormName(form)) + ": " + failure;
        }
    }
    return {};
}
