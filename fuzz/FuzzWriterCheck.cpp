// The check of the descriptor writers: whatever font an input gives, each form's writer either
// writes it so that its reader gives the record back (but for what the form fixes), or refuses
// it and names why; a lossy writing always reads back whole and holds what the form holds.

#include <string>
#include <string_view>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorWriter.h"
#include "DumpReport.h"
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

std::string CheckForm(const BitmapFont& font, DescriptorForm form) {
    const DescriptorWriting strict = WriteDescriptor(font, form);
    const DescriptorWriting lossy = WriteDescriptor(font, form, WriteMode::kLossy);
    if (std::string failure = CheckWritings(strict, lossy); !failure.empty()) {
        return failure;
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
    ReadDescriptorBytes(font, input);
    if (font.glyphs.size() > static_cast<size_t>(kLargestFuzzedId) + 1) {
        return {};
    }
    for (const DescriptorForm form : {DescriptorForm::kText, DescriptorForm::kXml,
                                      DescriptorForm::kBinary, DescriptorForm::kJson}) {
        if (std::string failure = CheckForm(font, form); !failure.empty()) {
            return std::string(DescriptorFormName(form)) + ": " + failure;
        }
    }
    return {};
}
