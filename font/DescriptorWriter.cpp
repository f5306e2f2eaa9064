// The entry of the descriptor writers: it picks the writer for the form and keeps the bytes only
// where the writing may stand.

#include "DescriptorWriter.h"

#include <new>
#include <stdexcept>
#include <string>

#include "FormWriters.h"
#include "WriterCommon.h"

namespace {

// About the bytes a glyph record and a kerning pair take in the form: room reserved for them
// once, so that the bytes of a large font are not copied again and again as they grow.
struct RecordSizes {
    size_t glyph = 0;
    size_t pair = 0;
};

RecordSizes SizesIn(DescriptorForm form) {
    switch (form) {
        case DescriptorForm::kXml:
            return {150, 60};
        case DescriptorForm::kBinary:
            return {20, 10};
        case DescriptorForm::kJson:
            return {150, 55};
        case DescriptorForm::kText:
            break;
    }
    return {110, 45};
}

size_t EstimatedSize(const BitmapFont& font, DescriptorForm form) {
    size_t glyphs = 0;
    for (const GlyphInfo& glyph : font.glyphs) {
        glyphs += glyph != GlyphInfo{};
    }
    const RecordSizes sizes = SizesIn(form);
    return 4096 + glyphs * sizes.glyph + font.kernings.size() * sizes.pair;
}

void WriteForm(const BitmapFont& font, DescriptorForm form, font_internal::ProblemLog& log,
               std::string& out) {
    switch (form) {
        case DescriptorForm::kText:
            font_internal::WriteTextForm(font, log, out);
            break;
        case DescriptorForm::kXml:
            font_internal::WriteXmlForm(font, log, out);
            break;
        case DescriptorForm::kBinary:
            font_internal::WriteBinaryForm(font, log, out);
            break;
        case DescriptorForm::kJson:
            font_internal::WriteJsonForm(font, log, out);
            break;
    }
}

// A writing whose bytes did not fit in memory: nothing is written, in either mode.
DescriptorWriting OutOfMemory() {
    DescriptorWriting writing;
    DescriptorProblem problem;
    problem.field = "font";
    problem.reason = "takes more memory to write than there is";
    problem.instead = "nothing written";
    writing.problems.push_back(problem);
    writing.problemCount = 1;
    return writing;
}

}  // namespace

DescriptorWriting WriteDescriptor(const BitmapFont& font, DescriptorForm form, WriteMode mode) {
    font_internal::ProblemLog log;
    log.mode = mode;
    DescriptorWriting writing;
    try {
        try {
            writing.bytes.reserve(EstimatedSize(font, form));
        } catch (const std::bad_alloc&) {
            // Only room asked for ahead: the bytes may still fit as they come.
        }
        WriteForm(font, form, log, writing.bytes);
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    } catch (const std::length_error&) {
        return OutOfMemory();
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
