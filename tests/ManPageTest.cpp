// The manual pages document every option the programs take: each option that --help lists
// stands in the page's source as a troff option name (dashes escaped).

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "ProcessRunner.h"

namespace {

namespace fs = std::filesystem;

// The long options ("--size") that a --help text names at the start of its lines.
std::set<std::string> OptionsListed(const std::string& help) {
    std::set<std::string> options;
    const std::regex option(R"((?:^|\n)\s+(--[a-z][a-z-]*))");
    for (auto match = std::sregex_iterator(help.begin(), help.end(), option);
         match != std::sregex_iterator(); ++match) {
        options.insert((*match)[1].str());
    }
    return options;
}

// The option as troff source writes it: every dash escaped.
std::string TroffName(const std::string& option) {
    std::string escaped;
    for (const char byte : option) {
        escaped += byte == '-' ? std::string("\\-") : std::string(1, byte);
    }
    return escaped;
}

// Whether the page has a tagged paragraph (.TP) whose tag line names the option.
bool HasItemFor(const std::string& page, const std::string& option) {
    for (size_t at = page.find("\n.TP\n"); at != std::string::npos;
         at = page.find("\n.TP\n", at + 1)) {
        const size_t tagStart = at + 5;
        const std::string tag = page.substr(tagStart, page.find('\n', tagStart) - tagStart);
        for (size_t found = tag.find(option); found != std::string::npos;
             found = tag.find(option, found + 1)) {
            const size_t end = found + option.size();
            if (found > 0 && tag[found - 1] == ' ' && (end == tag.size() || tag[end] == ' ')) {
                return true;
            }
        }
    }
    return false;
}

TEST(ManPages, GlyphviewPageNamesEverySwitchAndExitStatus) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "app" / "glyphview.1");
    ASSERT_FALSE(page.empty());
    for (const char* option : {"\\-\\-dump", "\\-\\-help", "\\-h", "/?"}) {
        EXPECT_TRUE(HasItemFor(page, option)) << option;
    }
    for (const char* status : {".B 0\n", ".B 1\n", ".B 255\n"}) {
        EXPECT_NE(page.find(status), std::string::npos) << status;
    }
}

#if defined(GLYPHBAKE_BINARY)
TEST(ManPages, GlyphbakePageNamesEveryOptionOfItsHelp) {
    const std::string page = ReadFileBytes(fs::path(GLYPHVIEW_SOURCE_DIR) / "bake" / "glyphbake.1");
    ASSERT_FALSE(page.empty());
    const ProcessResult help = RunProcess({GLYPHBAKE_BINARY, "--help"});
    ASSERT_EQ(help.exitStatus, 0);
    const std::set<std::string> options = OptionsListed(help.standardOutput);
    EXPECT_GE(options.size(), 8u) << help.standardOutput;
    for (const std::string& option : options) {
        EXPECT_TRUE(HasItemFor(page, TroffName(option))) << option;
    }
}
#endif

}  // namespace
