// The entry of the descriptor writers: it picks the writer for the form and keeps the bytes only
// where the writing may stand.

#include "DescriptorWriter.h"

#include <string>

#include "WriterCommon.h"
#include "FormWriters.h"

DescriptorWriting WriteDescriptor(const BitmapFont& font, DescriptorForm form, WriteMode mode) {
    font_internal::ProblemLog log;
    log.mode = mode;
    DescriptorWriting writing;
    switch (form) {
        case DescriptorForm::kText:
            font_internal::WriteTextForm(font, log, writing.bytes);
            break;
        case DescriptorForm::kXml:
            font_internal::WriteXmlForm(font, log, writing.bytes);
            break;
        case DescriptorForm::kBinary:
            font_internal::WriteBinaryForm(font, log, writing.bytes);
            break;
        case DescriptorForm::kJson:
            font_internal::WriteJsonForm(font, log, writing.bytes);
            break;
    }
    writing.problems = std::move(log.problems);
    writing.problemCount = log.count;
    writing.written = mode == WriteMode::kLossy || log.count == 0;
    if (!writing.written) {
        std::string().swap(writing.bytes);  // Nothing of a refused font is kept.
    }
    return writing;
}

std::string DescribeDescriptorProblem(const DescriptorProblem& problem, WriteMode mode) {
    std::string line;
    if (problem.glyph >= 0) {
        line = "glyph " + std::to_string(problem.glyph);
    } else if (problem.pair >= 0) {
        line = "kerning pair " + std::to_string(problem.pair);
    } else if (problem.page >= 0) {
        line = "page " + std::to_string(problem.page);
    }
    if (mode == WriteMode::kLossy && problem.count > 1) {
        line += (line.empty() ? "" : " and ") + std::to_string(problem.count - 1) + " more";
    }
    if (!line.empty()) {
        line += ": ";
    }
    line += problem.field;
    if (!problem.value.empty()) {
        line += ' ';
        line += problem.value;
    }
    line += ' ';
    line += problem.reason;
    if (mode == WriteMode::kLossy) {
        line += "; ";
        line += problem.instead;
    }
    return line;
}

const char* DescriptorFormName(DescriptorForm form) {
    switch (form) {
        case DescriptorForm::kXml:
            return "XML";
        case DescriptorForm::kBinary:
            return "binary";
        case DescriptorForm::kJson:
            return "JSON";
        case DescriptorForm::kText:
            break;
    }
    return "text";
}
