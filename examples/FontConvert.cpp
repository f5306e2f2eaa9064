// Writes a BMFont descriptor in another form, read and written through the glyphview library:
//   font_convert INPUT OUTPUT text|xml|binary|json [--lossy]
// A value the form cannot hold is refused, one line for each, and nothing is written; with
// --lossy the form's nearest writing is written, with one warning for each kind of change.

#include <glyphview/Descriptor.h>
#include <glyphview/DescriptorWriter.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool FormNamed(const std::string& name, DescriptorForm& form) {
    const struct {
        const char* name;
        DescriptorForm form;
    } forms[] = {{"text", DescriptorForm::kText},
                 {"xml", DescriptorForm::kXml},
                 {"binary", DescriptorForm::kBinary},
                 {"json", DescriptorForm::kJson}};
    for (const auto& candidate : forms) {
        if (name == candidate.name) {
            form = candidate.form;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    DescriptorForm form = DescriptorForm::kText;
    const bool lossy = argc == 5 && std::strcmp(argv[4], "--lossy") == 0;
    if ((argc != 4 && !lossy) || !FormNamed(argv[3], form)) {
        std::fprintf(stderr, "usage: font_convert INPUT OUTPUT text|xml|binary|json [--lossy]\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    BitmapFont font;
    DescriptorFault fault;
    if (!ReadDescriptorFile(font, input, fault)) {
        std::fprintf(stderr, "font_convert: cannot read %s\n", input.c_str());
        return 1;
    }
    if (fault.broken()) {
        // Only what was read before the fault is there: a broken font is not converted.
        std::fprintf(stderr, "font_convert: %s\n", DescribeDescriptorFault(input, fault).c_str());
        return 1;
    }
    const WriteMode mode = lossy ? WriteMode::kLossy : WriteMode::kStrict;
    const DescriptorWriting writing = WriteDescriptor(font, form, mode);
    for (const DescriptorProblem& problem : writing.problems) {
        std::fprintf(stderr, "font_convert: %s: %s%s\n", output.c_str(), lossy ? "warning: " : "",
                     DescribeDescriptorProblem(problem, mode).c_str());
    }
    if (!writing.written) {
        const long long unlisted =
            writing.problemCount - static_cast<long long>(writing.problems.size());
        if (unlisted > 0) {
            std::fprintf(stderr, "font_convert: %s: and %lld more\n", output.c_str(), unlisted);
        }
        return 1;
    }
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(writing.bytes.data(), 1, writing.bytes.size(), file) != writing.bytes.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "font_convert: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %s form, %zu bytes\n", output.c_str(), DescriptorFormName(form),
                writing.bytes.size());
    return 0;
}
