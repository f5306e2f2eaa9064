#pragma once

// What the tests of glyphview --convert share: the program run in a folder, the report of a
// file as the program prints it and of a font as the program would print it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "app/DumpReport.h"
#include "ProcessRunner.h"

// Runs glyphview with the arguments in the folder.
inline ProcessResult RunGlyphview(const std::filesystem::path& folder,
                                  const std::vector<std::string>& arguments,
                                  std::optional<std::string> standardInput = std::nullopt) {
    std::vector<std::string> argv = {GLYPHVIEW_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    RunOptions options;
    options.workingDirectory = folder;
    options.standardInput = std::move(standardInput);
    options.timeoutSeconds = 120;
    return RunProcess(argv, options);
}

// The --dump report of a font as the program prints it.
inline std::string ReportOf(const BitmapFont& font) {
    return CaptureStandardOutput([&] { DumpReport(font); });
}

// The font in the file, as the program reads it.
inline BitmapFont FontIn(const std::filesystem::path& path, DescriptorFault& fault) {
    BitmapFont font;
    ReadDescriptorFile(font, path.string(), fault);
    return font;
}

// The file name ending a descriptor in the form gets: "json", "xml", "bin" or "fnt".
inline const char* ExtensionOf(DescriptorForm form) {
    switch (form) {
        case DescriptorForm::kXml:
            return "xml";
        case DescriptorForm::kBinary:
            return "bin";
        case DescriptorForm::kJson:
            return "json";
        case DescriptorForm::kText:
            break;
    }
    return "fnt";
}

inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}
